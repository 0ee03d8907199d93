/* Fuzz target: rule text through the compiler. Any text compiles without
 * touching memory outside it; the dictionary stores, loads back to the same
 * bytes and answers like its reloaded copy. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dsp/rng.h"
#include "frontend/ctxcompile.h"

static PhonemeSet* fuzz_set(void)
{
    static const char* names[] = {"a", "k", "sil", "ai", "n", "y", "s", ""};
    static const int32_t cats[] = {1, 4, 11, 2, 3, 10, 0, 5};
    PhonemeInventory* inv = phset_new(8);
    for (int i = 0; i < 8; i++) {
        inv->names[i] = strdup(names[i]);
        inv->categories[i] = cats[i];
    }
    rng_srand(1);
    return phset_build_hash(inv);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    /* Unknown-token messages would flood the output. */
    if (!freopen("/dev/null", "w", stderr)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PhonemeSet* set = fuzz_set();
    char* text = (char*)malloc(size + 1);
    memcpy(text, data, size);
    text[size] = '\0';
    ContextRuleDict* d = ctxr_compile(set, text);
    free(text);
    if (!d) abort();
    for (int32_t k = 0; k < d->rule_count; k++)
        if (!d->rules[k]) abort();
    int32_t len = 0;
    char* out = ctxr_store_bytes(d, &len);
    ContextRuleDict* back = ctxr_load_bytes(set, out, len);
    if (!back) abort();
    int32_t len2 = 0;
    char* out2 = ctxr_store_bytes(back, &len2);
    if (len2 != len || memcmp(out, out2, (size_t)len) != 0) abort();
    for (int32_t i = -1; i < 8; i++) {
        int32_t x[3] = {i, (i + 3) % 8, 7 - i}, y[3] = {(i + 1) % 8, i, 2};
        RuleResult a = ctxr_apply(d, x, y), b = ctxr_apply(back, x, y);
        if (memcmp(&a, &b, sizeof a) != 0) abort();
    }
    free(out);
    free(out2);
    ctxr_free(back);
    ctxr_free(d);
    return 0;
}
