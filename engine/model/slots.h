/*
 * slots.h: numbered-slot containers, boxed values and counted arrays.
 *
 * The whole speech model lives in SlotContainers: one per model
 * configuration and one per frame (slot numbers in model/conf.h). Each slot
 * holds a member pointer together with the member's free and copy
 * functions:
 *   - a member stored with a free function is owned: the container releases
 *     it when the slot is overwritten, removed or cleared, and when the
 *     container is freed;
 *   - a member stored without functions is borrowed and never released;
 *   - a container copy duplicates members that have a copy function and
 *     shares (borrows) the others.
 * Callers keep one rule: a free function is only ever stored with a copy
 * function, and functions only with a non-NULL member.
 *
 * Scalars are boxed (one 32-bit heap cell holding an int or a float's bits;
 * which one is a property of the slot) and float vectors are CountedArrays,
 * so that every member has a free and a copy function.
 *
 * Every free function and the copy functions below have exactly the slot
 * function types, so they can be stored in slots without casts.
 */
#ifndef LIRENTA_MODEL_SLOTS_H
#define LIRENTA_MODEL_SLOTS_H

#include <stdint.h>

typedef void (*SlotFreeFn)(void *member);
typedef void *(*SlotCopyFn)(const void *member);

typedef struct SlotContainer {
    void **members;      /* member of each slot; NULL = empty */
    SlotFreeFn *frees;   /* per slot: releases the member, or NULL (borrowed) */
    SlotCopyFn *copies;  /* per slot: duplicates the member, or NULL (shared) */
    int32_t count;       /* length of the three arrays */
} SlotContainer;

/* ---- Boxed values ---------------------------------------------------- */

/* New cell holding the 32-bit value (an int, or a float's bit pattern). */
void *box_new(int32_t value);
/* New cell holding the bit pattern of f, unchanged (NaN payloads, -0). */
void *box_new_float(float f);
/* Copy function of boxed values: a new cell with the same 32 bits. */
void *box_copy(const void *cell);
/* Free function of boxed values; NULL is ignored. */
void box_free(void *cell);
/* The cell's bits read as an int or as a float. */
int32_t box_int(const void *cell);
float box_float(const void *cell);

/* ---- Counted arrays ---------------------------------------------------
 * One block of n + 1 32-bit words: the count n, then n floats. The handle
 * is the address of element 0, usable directly as a float array. */

/* New array of n zero elements; NULL when n < 0 or memory runs out. */
float *carr_new(int32_t n);
/* Copy function: a new array with the same count and elements. */
void *carr_copy(const void *arr);
/* Free function: releases the whole block; NULL is ignored. */
void carr_free(void *arr);
/* Element count of the array. */
int32_t carr_length(const float *arr);

/* ---- Containers -------------------------------------------------------
 * Functions taking a container refuse a NULL container and negative slot
 * numbers: getters return NULL, the others change nothing. Operations that
 * return int give 0 on success and -1 when refused or out of memory. */

/* New container of n empty slots; NULL when n < 0 or memory runs out. */
SlotContainer *slots_new(int32_t n);
/* New container with the same count: members with a copy function are
 * duplicated (stored with the source's functions), the others shared
 * without functions. NULL when a copy cannot be made. */
SlotContainer *slots_copy(const SlotContainer *src);
/* Empties dst (releasing its owned members) and fills it with copies of
 * src's members as slots_copy makes them; dst grows as needed and never
 * shrinks. Assigning a container to itself leaves it unchanged. On
 * failure dst holds the members attached so far. */
int slots_assign(SlotContainer *dst, const SlotContainer *src);
/* Releases every owned member, the arrays and the container; NULL ignored. */
void slots_free(SlotContainer *c);
/* Member of slot i, or NULL when the slot is empty or beyond count. */
void *slots_get(const SlotContainer *c, int32_t i);
/* Stores (member, free, copy) in slot i, growing the container exactly to
 * i + 1 slots when needed; an owned member already in the slot is released
 * first. Attaching NULL without functions clears a slot. The member must
 * not be the one the slot already holds (asserted; without assertions the
 * member is kept and only the functions are replaced). When -1 is
 * returned the member was not stored and still belongs to the caller. */
int slots_attach(SlotContainer *c, int32_t i, void *member, SlotFreeFn free_fn, SlotCopyFn copy_fn);
/* Releases the member of slot i and empties the slot; count unchanged. */
void slots_remove(SlotContainer *c, int32_t i);

/* Stores a new boxed int / float in slot i (with box_free and box_copy).
 * On failure the slot is unchanged. */
int slots_set_int(SlotContainer *c, int32_t i, int32_t value);
int slots_set_float(SlotContainer *c, int32_t i, float value);
/* Reads the boxed value of slot i into *out; 1 when the slot holds a
 * member, else 0 with *out untouched. */
int slots_get_int(const SlotContainer *c, int32_t i, int32_t *out);
int slots_get_float(const SlotContainer *c, int32_t i, float *out);

#endif
