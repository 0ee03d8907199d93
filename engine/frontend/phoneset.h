/*
 * phoneset.h: phoneme sets of the linguistic front end.
 *
 * A PhonemeInventory is the list of phoneme names of a language, each with a
 * category number; a PhonemeSet is an inventory together with a string hash
 * index that turns a name into the phoneme's 0-based position (its index)
 * with one pass over the name and one table read.
 *
 * Naming across documents: some descriptions call the inventory made by
 * phset_new a "PhonemeSet" (fields count, categories, names) and the result
 * of phset_build_hash an "indexed PhonemeSet". Here the first is
 * PhonemeInventory and the second PhonemeSet; the functions are the same.
 *
 * Script side (the vudezor bridge, built separately): the function `clpd`
 * fills an inventory from the script's phoneme object (phset_new, one heap
 * copy per name, phset_category_code of each category word) and wraps the
 * result of phset_build_hash in a userdata whose "__gc" calls phset_free.
 * Its methods wrap these calls:
 *   set:list()          -> inventory->names[0 .. count-1]
 *   set:index(name)     -> phset_index_of (pushed as a float; -1 = no slot)
 *   set:categorize(name)-> phset_category_word(phset_category_of(...)), nil
 *                          for code 0
 * A NULL result of phset_build_hash (duplicate names, no collision-free
 * index found) means "no set" for the script.
 *
 * Lookups never compare names: a name outside the set gives -1 when its
 * hash slot is empty, else the index of the member owning that slot.
 */
#ifndef LIRENTA_FRONTEND_PHONESET_H
#define LIRENTA_FRONTEND_PHONESET_H

#include <stdint.h>

/* Category numbers; every other category word gives PHCAT_NONE. */
enum {
    PHCAT_NONE = 0,
    PHCAT_VOWEL = 1,
    PHCAT_DIPHTHONG = 2,
    PHCAT_CODA = 3,
    PHCAT_STOP = 4,
    PHCAT_FRICATIVE = 5,
    PHCAT_AFFRICATE = 6,
    PHCAT_ASPIRATE = 7,
    PHCAT_NASAL = 8,
    PHCAT_LIQUID = 9,
    PHCAT_SEMIVOWEL = 10,
    PHCAT_SILENCE = 11
};

typedef struct PhonemeInventory {
    int32_t count;
    int32_t* categories;   /* count category numbers, list order */
    char** names;          /* count owned heap strings, NULL until filled */
    float** pair_values;   /* count rows of count floats, all 0.0 */
} PhonemeInventory;

typedef struct PhonemeSet {
    uint32_t slot_count;       /* 4 x count */
    uint32_t hash_start;       /* drawn, 0..32767 */
    uint32_t hash_multiplier;  /* drawn, 0..32767 */
    int32_t* slots;            /* slot_count entries: -1 or a phoneme index */
    PhonemeInventory* inventory;
    int32_t draws;             /* parameter pairs drawn until collision-free */
} PhonemeSet;

/* Upper bound on the parameter pairs phset_build_hash draws before it gives
 * up on a list whose names collide under every pair tried. */
#define PHSET_MAX_DRAWS (1 << 24)

/* A new inventory of count phonemes: categories 0, names NULL, pair values
 * 0.0. NULL when count is negative or memory runs out. */
PhonemeInventory* phset_new(int32_t count);

/* Deep copy; NULL when inv is NULL or memory runs out. */
PhonemeInventory* phset_inventory_copy(const PhonemeInventory* inv);

/* Frees categories, names, pair-value rows and the record; NULL is ignored. */
void phset_inventory_free(PhonemeInventory* inv);

/* Builds the collision-free hash index over a filled inventory and takes
 * ownership of it. The hash parameters are drawn from rng_rand(), two per
 * attempt, until no two names share a slot. Returns NULL (and frees the
 * inventory) when a name is missing, two names are equal, no collision-free
 * pair was found within PHSET_MAX_DRAWS draws, or memory runs out. */
PhonemeSet* phset_build_hash(PhonemeInventory* inv);

/* The same with an explicit bound on the number of parameter pairs. */
PhonemeSet* phset_build_hash_bounded(PhonemeInventory* inv, int32_t max_draws);

/* The hash slot of a name in a built set with at least one slot. */
uint32_t phset_slot_of(const PhonemeSet* set, const char* name);

/* The entry of the name's slot: the index of a member, -1 for an empty slot,
 * and -1 for every name in a set of zero phonemes. */
int32_t phset_index_of(const PhonemeSet* set, const char* name);

/* The category number of the phoneme in the name's slot; 0 for an empty slot
 * or an empty set. */
int32_t phset_category_of(const PhonemeSet* set, const char* name);

/* pair_values at the row of first's slot entry and the column of second's;
 * 0.0 when either slot is empty. */
float phset_pair_value(const PhonemeSet* set, const char* first, const char* second);

/* An independent deep copy answering every lookup as set does; NULL when set
 * is NULL or memory runs out. */
PhonemeSet* phset_clone(const PhonemeSet* set);

/* Frees the slots, the inventory and the record; NULL is ignored. */
void phset_free(PhonemeSet* set);

/* The category number of a category word (case-sensitive, whole word); 0 for
 * any other word and for NULL. */
int32_t phset_category_code(const char* word);

/* The word of a category number 1..11, NULL for any other number. */
const char* phset_category_word(int32_t code);

#endif
