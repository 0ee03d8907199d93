/*
 * ctxrules.cpp: context-rule predicates, the dictionary's byte form and rule
 * application.
 */
#include "frontend/ctxrules.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "model/binio.h"

// Every predicate takes the same five arguments, so one table can hold all of them; each one
// leaves unnamed the parameters it ignores and returns 1 or 0.
int32_t ctxr_pred_any(int32_t, int32_t, int32_t, int32_t, int32_t) { return 1; }
int32_t ctxr_pred_coda(int32_t, int32_t c, int32_t, int32_t, int32_t) { return c == PHCAT_CODA; }
int32_t ctxr_pred_stop(int32_t, int32_t c, int32_t, int32_t, int32_t) { return c == PHCAT_STOP; }
int32_t ctxr_pred_semivowel(int32_t, int32_t c, int32_t, int32_t, int32_t)
{
    return c == PHCAT_SEMIVOWEL;
}
int32_t ctxr_pred_vowel(int32_t, int32_t c, int32_t, int32_t, int32_t) { return c == PHCAT_VOWEL; }
int32_t ctxr_pred_diphthong(int32_t, int32_t c, int32_t, int32_t, int32_t)
{
    return c == PHCAT_DIPHTHONG;
}
// In ctxr_apply a missing phoneme gets category PHCAT_NONE, so a consonant slot matches "no
// phoneme" as well.
int32_t ctxr_pred_consonant(int32_t, int32_t c, int32_t, int32_t, int32_t)
{
    return c != PHCAT_VOWEL && c != PHCAT_DIPHTHONG && c != PHCAT_SILENCE;
}
// These compare with the index at the same position in the opposite context, so two missing
// phonemes (-1 and -1) count as the same.
int32_t ctxr_pred_differs(int32_t i, int32_t, int32_t oi, int32_t, int32_t) { return i != oi; }
int32_t ctxr_pred_same(int32_t i, int32_t, int32_t oi, int32_t, int32_t) { return i == oi; }
int32_t ctxr_pred_category_differs(int32_t, int32_t c, int32_t, int32_t oc, int32_t)
{
    return c != oc;
}
int32_t ctxr_pred_same_category(int32_t, int32_t c, int32_t, int32_t oc, int32_t)
{
    return c == oc;
}
int32_t ctxr_pred_phoneme(int32_t i, int32_t, int32_t, int32_t, int32_t arg)
{
    /* A rule that names a phoneme outside the set (arg -1, or 65535 once
     * stored) must not match "no phoneme" either way. */
    return i >= 0 && i == arg;
}
int32_t ctxr_pred_none(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

// A predicate's code is its position here, so this order must match the CTXR_ enum,
// ctxr_predicate_code and the codes of the byte form.
const ContextPredicate ctxr_predicates[CTXR_PREDICATE_COUNT] = {
    ctxr_pred_any,       ctxr_pred_coda,       ctxr_pred_stop,
    ctxr_pred_semivowel, ctxr_pred_vowel,      ctxr_pred_diphthong,
    ctxr_pred_consonant, ctxr_pred_differs,    ctxr_pred_same,
    ctxr_pred_category_differs, ctxr_pred_same_category, ctxr_pred_phoneme,
    ctxr_pred_none,
};

// The search checks only the first twelve entries, so ctxr_pred_none and any pointer not in the
// table both get code CTXR_NONE.
int32_t ctxr_predicate_code(ContextPredicate p)
{
    for (int32_t c = 0; c < CTXR_NONE; c++)
        if (ctxr_predicates[c] == p) return c;
    return CTXR_NONE;
}

/* ---- byte form ---- */

static const int64_t CTXR_RULE_BYTES = 24;
// A rule record is 6 codes × 2 bytes plus 6 arguments × 2 bytes = 24 bytes; a result record is 3
// flags × 2 bytes plus 3 floats × 4 bytes = 18 bytes.
static const int64_t CTXR_RESULT_BYTES = 18;

// This also frees a dictionary that ctxr_load_bytes built only in part: rules starts zeroed by
// calloc, so slots not yet filled are NULL and free ignores them.
void ctxr_free(ContextRuleDict* dict)
{
    if (!dict) return;
    phset_free(dict->phonemes);
    if (dict->rules)
        for (int32_t k = 0; k < dict->rule_count; k++) free(dict->rules[k]);
    free(dict->rules);
    free(dict->results);
    free(dict);
}

ContextRuleDict* ctxr_load_bytes(const PhonemeSet* set, const char* bytes, int32_t length)
{
    if (!set || !bytes || length < 4) return NULL;
    const unsigned char* b = (const unsigned char*)bytes;
    // A count above INT32_MAX turns negative after the cast and is rejected by the next check.
    int32_t n = (int32_t)bin_get_u32(b);
    /* The count is bounded by the number of bytes before anything is made. */
    if (n < 0 || n > length) return NULL;

    ContextRuleDict* dict = (ContextRuleDict*)calloc(1, sizeof(ContextRuleDict));
    if (!dict) return NULL;
    dict->rule_count = n;
    dict->phonemes = phset_clone(set);
    // An empty dictionary still gets one-element arrays, so the NULL check below does not treat
    // zero rules as running out of memory.
    dict->rules = (ContextRule**)calloc(n ? (size_t)n : 1, sizeof(ContextRule*));
    dict->results = (RuleResult*)calloc(n ? (size_t)n : 1, sizeof(RuleResult));
    if (!dict->phonemes || !dict->rules || !dict->results) {
        ctxr_free(dict);
        return NULL;
    }
    int64_t pos = 4;
    for (int32_t k = 0; k < n; k++) {
        // The check uses 64-bit arithmetic. Example with one rule: 46 bytes (4 + 24 + 18) load,
        // but 45 bytes fail at the result record and free everything built so far.
        if ((int64_t)length - pos < CTXR_RULE_BYTES) {
            ctxr_free(dict);
            return NULL;
        }
        ContextRule* r = (ContextRule*)calloc(1, sizeof(ContextRule));
        if (!r) {
            ctxr_free(dict);
            return NULL;
        }
        for (int s = 0; s < 6; s++) {
            uint32_t code = bin_get_u16(b + pos + 2 * s);
            if (code > CTXR_NONE) code = CTXR_NONE;
            r->pred[s] = ctxr_predicates[code];
            r->arg[s] = (int32_t)bin_get_u16(b + pos + 12 + 2 * s);
        }
        dict->rules[k] = r;
        pos += CTXR_RULE_BYTES;
    }
    for (int32_t k = 0; k < n; k++) {
        if ((int64_t)length - pos < CTXR_RESULT_BYTES) {
            ctxr_free(dict);
            return NULL;
        }
        RuleResult* res = &dict->results[k];
        for (int s = 0; s < 3; s++) {
            res->assign[s] = (int32_t)bin_get_u16(b + pos + 2 * s);
            uint32_t bits = bin_get_u32(b + pos + 6 + 4 * s);
            // The bits are copied unchanged into the float, so no numeric conversion takes place.
            memcpy(&res->value[s], &bits, 4);
        }
        pos += CTXR_RESULT_BYTES;
    }
    return dict;
}

char* ctxr_store_bytes(const ContextRuleDict* dict, int32_t* length)
{
    *length = 0;
    if (!dict) return NULL;
    int32_t n = dict->rule_count;
    // Example: two rules need 4 + 42 × 2 = 88 bytes.
    int64_t total = 4 + (CTXR_RULE_BYTES + CTXR_RESULT_BYTES) * (int64_t)n;
    if (total > INT32_MAX) return NULL;
    unsigned char* out = (unsigned char*)malloc((size_t)total);
    if (!out) return NULL;
    bin_put_u32(out, (uint32_t)n);
    unsigned char* p = out + 4;
    for (int32_t k = 0; k < n; k++, p += CTXR_RULE_BYTES) {
        const ContextRule* r = dict->rules[k];
        for (int s = 0; s < 6; s++) {
            // A NULL rule is written as six never-matching codes with argument 0, so after a
            // reload it is a real rule that never matches.
            bin_put_u16(p + 2 * s, (uint16_t)(r ? ctxr_predicate_code(r->pred[s]) : CTXR_NONE));
            // Arguments keep only 16 bits, so an index of -1 is stored as 65535.
            bin_put_u16(p + 12 + 2 * s, r ? (uint16_t)r->arg[s] : 0);
        }
    }
    for (int32_t k = 0; k < n; k++, p += CTXR_RESULT_BYTES) {
        const RuleResult* res = &dict->results[k];
        for (int s = 0; s < 3; s++) {
            bin_put_u16(p + 2 * s, (uint16_t)res->assign[s]);
            bin_put_f32(p + 6 + 4 * s, res->value[s]);
        }
    }
    *length = (int32_t)total;
    return (char*)out;
}

/* ---- application ---- */

RuleResult ctxr_apply(const ContextRuleDict* dict, const int32_t x[3], const int32_t y[3])
{
    // With no match, all flags and values are 0, and ctxr_adjust_values then scales each number by
    // 2^0, leaving it unchanged.
    RuleResult none;
    memset(&none, 0, sizeof none);
    // A dictionary with no phoneme set gets a count of 0, which makes every index "no phoneme".
    const PhonemeInventory* inv = dict->phonemes ? dict->phonemes->inventory : NULL;
    int32_t count = inv ? inv->count : 0;
    /* Indices outside the set are "no phoneme" (-1) with category 0. */
    int32_t xi[3], yi[3], cx[3], cy[3];
    // Example with 40 phonemes: x = {3, -1, 40} becomes xi = {3, -1, -1}, with categories
    // {categories[3], PHCAT_NONE, PHCAT_NONE}.
    for (int k = 0; k < 3; k++) {
        xi[k] = (x[k] >= 0 && x[k] < count) ? x[k] : -1;
        yi[k] = (y[k] >= 0 && y[k] < count) ? y[k] : -1;
        cx[k] = xi[k] >= 0 ? inv->categories[xi[k]] : PHCAT_NONE;
        cy[k] = yi[k] >= 0 ? inv->categories[yi[k]] : PHCAT_NONE;
    }
    // Rules are tried in stored order and the first full match wins, so an earlier, broader rule
    // hides any later one.
    for (int32_t i = 0; i < dict->rule_count; i++) {
        const ContextRule* r = dict->rules[i];
        if (!r) continue;
        int s = 0;
        // Slots 0..2 take x as their own context and y as the opposite one; slots 3..5 swap the
        // two, pairing slot s with position s - 3.
        for (; s < 3; s++)
            if (!r->pred[s](xi[s], cx[s], yi[s], cy[s], r->arg[s])) break;
        if (s < 3) continue;
        for (; s < 6; s++) {
            int k = s - 3;
            if (!r->pred[s](yi[k], cy[k], xi[k], cx[k], r->arg[s])) break;
        }
        if (s == 6) return dict->results[i];
    }
    return none;
}

// dict must not be NULL. An unknown name yields whatever phset_index_of returns, and ctxr_apply
// then maps any index outside the set to -1.
RuleResult ctxr_apply_names(const ContextRuleDict* dict, const char* const x[3],
                            const char* const y[3])
{
    int32_t xi[3], yi[3];
    for (int k = 0; k < 3; k++) {
        xi[k] = phset_index_of(dict->phonemes, x[k]);
        yi[k] = phset_index_of(dict->phonemes, y[k]);
    }
    return ctxr_apply(dict, xi, yi);
}

// Example with values[k] = 8: flag set and value 2 gives 2; flag 0 and value 1.5 gives 9.5; flag 0
// and value -1 gives 8 × 0.5 = 4; flag 0 and value 0 leaves 8.
void ctxr_adjust_values(RuleResult result, float values[3])
{
    for (int k = 0; k < 3; k++) {
        float u = result.value[k];
        if (result.assign[k] != 0)
            values[k] = u;
        else if (u > 0.0f)
            values[k] = values[k] + u;
        else
            values[k] = (float)((double)values[k] * exp2((double)u));
    }
}
