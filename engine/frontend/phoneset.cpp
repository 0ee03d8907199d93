/*
 * phoneset.cpp: phoneme inventories and their string hash index.
 */
#include "frontend/phoneset.h"

#include <stdlib.h>
#include <string.h>

#include "dsp/rng.h"

// Indexed by category number, with entry 0 left NULL, so codes 1..11 read their word directly and
// the search below starts at 1 and never passes NULL to strcmp.
static const char* const phset_category_words[12] = {
    NULL, "vowel", "diphthong", "coda", "stop", "fricative", "affricate",
    "aspirate", "nasal", "liquid", "semivowel", "silence"
};

// A linear whole-word strcmp over the eleven words: "nasal" gives 8, while "Nasal", "" or an
// unknown word gives PHCAT_NONE.
int32_t phset_category_code(const char* word)
{
    if (!word) return PHCAT_NONE;
    for (int32_t c = 1; c <= 11; c++)
        if (strcmp(word, phset_category_words[c]) == 0) return c;
    return PHCAT_NONE;
}

const char* phset_category_word(int32_t code)
{
    return (code >= 1 && code <= 11) ? phset_category_words[code] : NULL;
}

/* calloc that never returns NULL for an empty request. */
static void* phset_zalloc(size_t n, size_t size)
{
    // calloc of zero bytes may return NULL, which would look like running out of memory; asking
    // for one element keeps an empty inventory or slot table apart from a real allocation failure.
    return calloc(n ? n : 1, size);
}

PhonemeInventory* phset_new(int32_t count)
{
    if (count < 0) return NULL;
    PhonemeInventory* inv = (PhonemeInventory*)calloc(1, sizeof(PhonemeInventory));
    if (!inv) return NULL;
    inv->count = count;
    inv->categories = (int32_t*)phset_zalloc((size_t)count, sizeof(int32_t));
    inv->names = (char**)phset_zalloc((size_t)count, sizeof(char*));
    inv->pair_values = (float**)phset_zalloc((size_t)count, sizeof(float*));
    // The record came from calloc, so the pointers that failed are NULL and phset_inventory_free
    // can release a partly built inventory; rows not yet allocated are NULL too.
    if (!inv->categories || !inv->names || !inv->pair_values) {
        phset_inventory_free(inv);
        return NULL;
    }
    for (int32_t i = 0; i < count; i++) {
        inv->pair_values[i] = (float*)phset_zalloc((size_t)count, sizeof(float));
        if (!inv->pair_values[i]) {
            phset_inventory_free(inv);
            return NULL;
        }
    }
    return inv;
}

void phset_inventory_free(PhonemeInventory* inv)
{
    if (!inv) return;
    free(inv->categories);
    if (inv->names)
        for (int32_t i = 0; i < inv->count; i++) free(inv->names[i]);
    free(inv->names);
    if (inv->pair_values)
        for (int32_t i = 0; i < inv->count; i++) free(inv->pair_values[i]);
    free(inv->pair_values);
    free(inv);
}

PhonemeInventory* phset_inventory_copy(const PhonemeInventory* src)
{
    if (!src) return NULL;
    int32_t n = src->count;
    PhonemeInventory* inv = phset_new(n);
    if (!inv) return NULL;
    // Names that are NULL in the source stay NULL in the copy; pair_values rows are copied whole,
    // n floats each.
    memcpy(inv->categories, src->categories, (size_t)n * sizeof(int32_t));
    for (int32_t i = 0; i < n; i++) {
        if (src->names[i]) {
            size_t len = strlen(src->names[i]);
            inv->names[i] = (char*)malloc(len + 1);
            if (!inv->names[i]) {
                phset_inventory_free(inv);
                return NULL;
            }
            memcpy(inv->names[i], src->names[i], len + 1);
        }
        memcpy(inv->pair_values[i], src->pair_values[i], (size_t)n * sizeof(float));
    }
    return inv;
}

/* h = start; h = h * multiplier + b for each byte b taken as signed, mod 2^32. */
static uint32_t phset_hash(uint32_t start, uint32_t multiplier, const char* name)
{
    uint32_t h = start;
    for (const char* p = name; *p; p++)
        h = h * multiplier + (uint32_t)(int32_t)(signed char)*p;
    return h;
}

uint32_t phset_slot_of(const PhonemeSet* set, const char* name)
{
    // slot_count must be nonzero or the modulo divides by zero; phset_index_of checks this before
    // calling.
    return phset_hash(set->hash_start, set->hash_multiplier, name) % set->slot_count;
}

static int phset_name_cmp(const void* a, const void* b)
{
    return strcmp(*(const char* const*)a, *(const char* const*)b);
}

/* 1 when every name is present and no two are equal. */
static int phset_names_distinct(const PhonemeInventory* inv)
{
    int32_t n = inv->count;
    for (int32_t i = 0; i < n; i++)
        if (!inv->names[i]) return 0;
    // With fewer than two names no duplicate is possible, so the sort is skipped.
    if (n < 2) return 1;
    const char** sorted = (const char**)malloc((size_t)n * sizeof(char*));
    if (!sorted) return 0;
    memcpy(sorted, inv->names, (size_t)n * sizeof(char*));
    // Sorting a copy of the pointers puts equal names next to each other, so one pass finds any
    // duplicate; the inventory's own order is left unchanged.
    qsort(sorted, (size_t)n, sizeof(char*), phset_name_cmp);
    int ok = 1;
    for (int32_t i = 1; i < n && ok; i++)
        if (strcmp(sorted[i - 1], sorted[i]) == 0) ok = 0;
    free(sorted);
    return ok;
}

PhonemeSet* phset_build_hash_bounded(PhonemeInventory* inv, int32_t max_draws)
{
    if (!inv) return NULL;
    /* Equal names never get slots of their own: the search would not end. */
    if (inv->count > INT32_MAX / 4 || !phset_names_distinct(inv)) {
        phset_inventory_free(inv);
        return NULL;
    }
    PhonemeSet* set = (PhonemeSet*)calloc(1, sizeof(PhonemeSet));
    if (!set) {
        phset_inventory_free(inv);
        return NULL;
    }
    int32_t n = inv->count;
    set->inventory = inv;
    // Four slots per name means a successful table always leaves at least three quarters of its
    // slots at -1.
    set->slot_count = 4u * (uint32_t)n;
    set->slots = (int32_t*)phset_zalloc(set->slot_count, sizeof(int32_t));
    if (!set->slots) {
        phset_free(set);
        return NULL;
    }
    int32_t failed = 0;
    // Each attempt draws a fresh pair, resets every slot to -1 and inserts the names in list
    // order; the first occupied slot ends the attempt.
    for (;;) {
        // A max_draws of zero or below returns NULL before any pair is drawn.
        if (failed >= max_draws) {
            /* Names that collide under every pair tried: give up. */
            phset_free(set);
            return NULL;
        }
        set->hash_start = (uint32_t)rng_rand();
        set->hash_multiplier = (uint32_t)rng_rand();
        for (uint32_t s = 0; s < set->slot_count; s++) set->slots[s] = -1;
        int32_t i = 0;
        for (; i < n; i++) {
            uint32_t s = phset_slot_of(set, inv->names[i]);
            if (set->slots[s] != -1) break;
            set->slots[s] = i;
        }
        if (i == n) break;
        failed++;
    }
    // The count includes the successful pair, so success on the first draw stores 1.
    set->draws = failed + 1;
    return set;
}

PhonemeSet* phset_build_hash(PhonemeInventory* inv)
{
    return phset_build_hash_bounded(inv, PHSET_MAX_DRAWS);
}

int32_t phset_index_of(const PhonemeSet* set, const char* name)
{
    if (!set || set->slot_count == 0 || !name) return -1;
    // The name is never compared with the slot's owner, so an unknown name can return a member's
    // index.
    return set->slots[phset_slot_of(set, name)];
}

int32_t phset_category_of(const PhonemeSet* set, const char* name)
{
    int32_t e = phset_index_of(set, name);
    // Any negative entry, whether an empty slot or no slots at all, maps to PHCAT_NONE.
    return e < 0 ? PHCAT_NONE : set->inventory->categories[e];
}

float phset_pair_value(const PhonemeSet* set, const char* first, const char* second)
{
    int32_t a = phset_index_of(set, first);
    int32_t b = phset_index_of(set, second);
    if (a < 0 || b < 0) return 0.0f;
    return set->inventory->pair_values[a][b];
}

PhonemeSet* phset_clone(const PhonemeSet* src)
{
    if (!src) return NULL;
    PhonemeSet* set = (PhonemeSet*)calloc(1, sizeof(PhonemeSet));
    if (!set) return NULL;
    set->slot_count = src->slot_count;
    set->hash_start = src->hash_start;
    set->hash_multiplier = src->hash_multiplier;
    set->draws = src->draws;
    // The hash parameters are copied, so the copied slots stay valid without rehashing; on failure
    // phset_free releases whichever parts exist.
    set->slots = (int32_t*)phset_zalloc(src->slot_count, sizeof(int32_t));
    set->inventory = phset_inventory_copy(src->inventory);
    if (!set->slots || !set->inventory) {
        phset_free(set);
        return NULL;
    }
    memcpy(set->slots, src->slots, (size_t)src->slot_count * sizeof(int32_t));
    return set;
}

void phset_free(PhonemeSet* set)
{
    if (!set) return;
    free(set->slots);
    // The set owns its inventory, so freeing the set also frees every name and pair-value row.
    phset_inventory_free(set->inventory);
    free(set);
}
