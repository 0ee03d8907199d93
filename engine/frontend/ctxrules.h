/*
 * ctxrules.h: compiled context-rule dictionaries, their byte form and their
 * application.
 *
 * A dictionary is an ordered list of rules. Each rule tests two contexts of
 * three phoneme indices, x and y, through six predicate slots; the first rule
 * whose six slots all hold gives a RuleResult of three flags and three values
 * that replace or adjust three numbers (ctxr_adjust_values).
 *
 * Naming across documents: ctxr_adjust_values is also called
 * ctxr_apply_result; an "indexed PhonemeSet" is a PhonemeSet (phoneset.h).
 *
 * Byte form (little-endian, no padding): int32 rule count n, then n rule
 * records of 24 bytes (six uint16 predicate codes, six uint16 arguments),
 * then n result records of 18 bytes (three uint16 flags, three float32).
 *
 * Script side (bridge built separately): `rcxc` wraps ctxr_load_bytes (no
 * result on NULL), `ccxc` wraps ctxr_store_bytes (the buffer becomes a string
 * and is freed), the userdata "__gc" calls ctxr_free, and the method
 * dict:apply(first, second, values) does six phset_index_of lookups on
 * dict->phonemes (x[0], y[0], x[1], y[1], x[2], y[2]), ctxr_apply and
 * ctxr_adjust_values, then writes the three values back.
 *
 * Index -1 is "no phoneme" (the lookup of a name on an empty hash slot): it
 * has category 0 and never equals a named phoneme. Any index outside the
 * set is treated the same way.
 */
#ifndef LIRENTA_FRONTEND_CTXRULES_H
#define LIRENTA_FRONTEND_CTXRULES_H

#include <stdint.h>

#include "frontend/phoneset.h"

/* (index, category, opposite index, opposite category, argument) -> 1 or 0 */
typedef int32_t (*ContextPredicate)(int32_t index, int32_t category, int32_t other_index,
                                    int32_t other_category, int32_t arg);

/* Predicate codes: positions in ctxr_predicates and codes of the byte form. */
enum {
    CTXR_ANY = 0,
    CTXR_CODA = 1,
    CTXR_STOP = 2,
    CTXR_SEMIVOWEL = 3,
    CTXR_VOWEL = 4,
    CTXR_DIPHTHONG = 5,
    CTXR_CONSONANT = 6,
    CTXR_DIFFERS = 7,
    CTXR_SAME = 8,
    CTXR_CATEGORY_DIFFERS = 9,
    CTXR_SAME_CATEGORY = 10,
    CTXR_PHONEME = 11,
    CTXR_NONE = 12,
    CTXR_PREDICATE_COUNT = 13
};

int32_t ctxr_pred_any(int32_t i, int32_t c, int32_t oi, int32_t oc, int32_t arg);
int32_t ctxr_pred_coda(int32_t i, int32_t c, int32_t oi, int32_t oc, int32_t arg);
int32_t ctxr_pred_stop(int32_t i, int32_t c, int32_t oi, int32_t oc, int32_t arg);
int32_t ctxr_pred_semivowel(int32_t i, int32_t c, int32_t oi, int32_t oc, int32_t arg);
int32_t ctxr_pred_vowel(int32_t i, int32_t c, int32_t oi, int32_t oc, int32_t arg);
int32_t ctxr_pred_diphthong(int32_t i, int32_t c, int32_t oi, int32_t oc, int32_t arg);
/* Category none of vowel, diphthong, silence (0 and unknown numbers pass). */
int32_t ctxr_pred_consonant(int32_t i, int32_t c, int32_t oi, int32_t oc, int32_t arg);
int32_t ctxr_pred_differs(int32_t i, int32_t c, int32_t oi, int32_t oc, int32_t arg);
int32_t ctxr_pred_same(int32_t i, int32_t c, int32_t oi, int32_t oc, int32_t arg);
int32_t ctxr_pred_category_differs(int32_t i, int32_t c, int32_t oi, int32_t oc, int32_t arg);
int32_t ctxr_pred_same_category(int32_t i, int32_t c, int32_t oi, int32_t oc, int32_t arg);
/* index = arg, for a phoneme (index >= 0); "no phoneme" is never named. */
int32_t ctxr_pred_phoneme(int32_t i, int32_t c, int32_t oi, int32_t oc, int32_t arg);
int32_t ctxr_pred_none(int32_t i, int32_t c, int32_t oi, int32_t oc, int32_t arg);

/* The thirteen predicates in code order. */
extern const ContextPredicate ctxr_predicates[CTXR_PREDICATE_COUNT];

typedef struct ContextRule {
    ContextPredicate pred[6]; /* slots 0..2 test x, slots 3..5 test y */
    int32_t arg[6];           /* phoneme index of a CTXR_PHONEME slot, else 0 */
} ContextRule;

typedef struct RuleResult {
    int32_t assign[3]; /* nonzero: replace the number; 0: adjust it */
    float value[3];
} RuleResult;

typedef struct ContextRuleDict {
    int32_t rule_count;
    PhonemeSet* phonemes;  /* the dictionary's own clone */
    ContextRule** rules;   /* rule_count rules (room may be larger) */
    RuleResult* results;   /* result k belongs to rule k */
} ContextRuleDict;

/* The code of a predicate: its position among the first twelve entries of
 * ctxr_predicates, CTXR_NONE for any other pointer. */
int32_t ctxr_predicate_code(ContextPredicate p);

/* Rebuilds a dictionary from its byte form; the dictionary gets a clone of
 * set. NULL when length < 4, the count is negative or above length, a rule or
 * result record is cut short, set is NULL, or memory runs out (nothing stays
 * allocated). Codes of 13 and more load as CTXR_NONE; bytes after the form
 * are ignored. */
ContextRuleDict* ctxr_load_bytes(const PhonemeSet* set, const char* bytes, int32_t length);

/* A new buffer of 4 + 42 x rule_count bytes holding the byte form, its length
 * in *length; the caller frees it. NULL (and *length 0) only when memory runs
 * out or the form would not fit a 32-bit length. */
char* ctxr_store_bytes(const ContextRuleDict* dict, int32_t* length);

/* Frees the clone, every non-NULL rule below rule_count, both arrays and the
 * record; NULL is ignored. */
void ctxr_free(ContextRuleDict* dict);

/* The result of the first rule whose six slots hold for the contexts x and y,
 * by value; all zeros when none does. */
RuleResult ctxr_apply(const ContextRuleDict* dict, const int32_t x[3], const int32_t y[3]);

/* ctxr_apply on the indices that phset_index_of gives on dict->phonemes for
 * the six names, looked up in the order x[0], y[0], x[1], y[1], x[2], y[2]. */
RuleResult ctxr_apply_names(const ContextRuleDict* dict, const char* const x[3],
                            const char* const y[3]);

/* For each k: a nonzero flag replaces values[k]; else a value above 0 is
 * added (single precision); else values[k] is scaled by 2^value in double
 * precision and rounded once to float. */
void ctxr_adjust_values(RuleResult result, float values[3]);

#endif
