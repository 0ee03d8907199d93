/* Fuzz target: the byte form of context-rule dictionaries.
 * Any input must load or be refused without touching memory outside it;
 * a loaded dictionary must store back as its own form (codes above 12 as 12)
 * and be applicable to any contexts. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dsp/rng.h"
#include "frontend/ctxrules.h"

static PhonemeSet* fuzz_set(void)
{
    static const char* names[] = {"a", "k", "sil", "ai", "n", "y", "s"};
    static const int32_t cats[] = {1, 4, 11, 2, 3, 10, 0};
    PhonemeInventory* inv = phset_new(7);
    for (int i = 0; i < 7; i++) {
        inv->names[i] = strdup(names[i]);
        inv->categories[i] = cats[i];
    }
    rng_srand(1);
    return phset_build_hash(inv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PhonemeSet* set = fuzz_set();
    if (size > (size_t)INT32_MAX) return 0;
    /* Copy into an exact-size block so any over-read is caught. */
    char* bytes = (char*)malloc(size ? size : 1);
    if (size) memcpy(bytes, data, size);
    ContextRuleDict* d = ctxr_load_bytes(set, bytes, (int32_t)size);
    if (d) {
        int32_t len = 0;
        char* out = ctxr_store_bytes(d, &len);
        if (!out || (int64_t)len != 4 + 42 * (int64_t)d->rule_count || (size_t)len > size) abort();
        for (int32_t k = 0; k < d->rule_count; k++)
            for (int s = 0; s < 6; s++) {
                const unsigned char* in = (const unsigned char*)bytes + 4 + 24 * k + 2 * s;
                unsigned code = in[0] | (in[1] << 8);
                if (code > 12) code = 12;
                if ((unsigned char)out[4 + 24 * k + 2 * s] != code) abort();
            }
        for (int32_t k = 0; k < d->rule_count; k++)
            if (memcmp(out + 4 + 24 * k + 12, bytes + 4 + 24 * k + 12, 12) != 0) abort();
        int64_t res = 4 + 24 * (int64_t)d->rule_count;
        if (memcmp(out + res, bytes + res, (size_t)(len - res)) != 0) abort();
        free(out);
        int32_t x[3] = {0, 3, -1}, y[3] = {6, 2, 1};
        RuleResult r = ctxr_apply(d, x, y);
        float v[3] = {1.0f, 2.0f, 3.0f};
        ctxr_adjust_values(r, v);
        ctxr_free(d);
    }
    free(bytes);
    return 0;
}
