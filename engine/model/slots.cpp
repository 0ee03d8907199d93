/*
 * slots.cpp: numbered-slot containers, boxed values and counted arrays.
 */
#include "model/slots.h"

#include <assert.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

/* ---- Boxed values ---------------------------------------------------- */

void *box_new(int32_t value)
{
    // Returns NULL when allocation fails; callers such as slots_set_box check for that before
    // storing the cell.
    int32_t *cell = (int32_t *)malloc(sizeof(int32_t));
    if (cell) memcpy(cell, &value, sizeof value);
    return cell;
}

void *box_new_float(float f)
{
    // The float's bit pattern is copied rather than converted, so box_float later returns exactly
    // the same float, including NaN payloads and -0.
    int32_t bits;
    memcpy(&bits, &f, sizeof bits);
    return box_new(bits);
}

void *box_copy(const void *cell)
{
    // A NULL cell gives NULL. slots_copy_member only calls copy functions on present members, so a
    // NULL there always means allocation failed.
    if (!cell) return NULL;
    int32_t bits;
    memcpy(&bits, cell, sizeof bits);
    return box_new(bits);
}

void box_free(void *cell)
{
    free(cell);
}

int32_t box_int(const void *cell)
{
    int32_t v;
    memcpy(&v, cell, sizeof v);
    return v;
}

float box_float(const void *cell)
{
    float v;
    memcpy(&v, cell, sizeof v);
    return v;
}

/* ---- Counted arrays -------------------------------------------------- */

/* The block starts one word before the handle. */
static int32_t *carr_block(const float *arr)
{
    // The handle points one 32-bit word past the start of the block, where the count n is stored.
    return (int32_t *)((char *)arr - sizeof(int32_t));
}

float *carr_new(int32_t n)
{
    if (n < 0) return NULL;
    // The cast to size_t happens before adding 1, so n = INT32_MAX cannot overflow. For example, n
    // = 3 allocates 4 zeroed words: block[0] = 3, and the handle is &block[1].
    int32_t *block = (int32_t *)calloc((size_t)n + 1, sizeof(int32_t));
    if (!block) return NULL;
    block[0] = n;
    return (float *)(block + 1);
}

void *carr_copy(const void *arr)
{
    if (!arr) return NULL;
    int32_t n = carr_length((const float *)arr);
    float *copy = carr_new(n);
    // An empty array skips the memcpy but still gets its own block, so the copy and the source can
    // be freed independently.
    if (copy && n > 0) memcpy(copy, arr, (size_t)n * sizeof(float));
    return copy;
}

void carr_free(void *arr)
{
    // The whole block is freed from its real start, not from the handle, which is offset by one
    // word.
    if (arr) free(carr_block((const float *)arr));
}

int32_t carr_length(const float *arr)
{
    int32_t n;
    memcpy(&n, carr_block(arr), sizeof n);
    return n;
}

/* ---- Containers ------------------------------------------------------ */

SlotContainer *slots_new(int32_t n)
{
    if (n < 0) return NULL;
    SlotContainer *c = (SlotContainer *)calloc(1, sizeof(SlotContainer));
    if (!c) return NULL;
    // With n == 0 the three arrays stay NULL; slots_grow later reallocs them from NULL, which
    // realloc treats as malloc.
    if (n > 0) {
        c->members = (void **)calloc((size_t)n, sizeof(void *));
        c->frees = (SlotFreeFn *)calloc((size_t)n, sizeof(SlotFreeFn));
        c->copies = (SlotCopyFn *)calloc((size_t)n, sizeof(SlotCopyFn));
        // Any failed allocation frees all three arrays and the container; free(NULL) covers the
        // ones that succeeded or were never made.
        if (!c->members || !c->frees || !c->copies) {
            free(c->members);
            free(c->frees);
            free(c->copies);
            free(c);
            return NULL;
        }
    }
    c->count = n;
    return c;
}

/* Grows the three arrays to exactly n entries, the new ones empty. When one
 * resize fails the container keeps its count (arrays already grown simply
 * have unused room) and -1 is returned. */
static int slots_grow(SlotContainer *c, int32_t n)
{
    size_t old = (size_t)c->count, len = (size_t)n;
    // The arrays are resized one at a time. If a later realloc fails, the earlier arrays stay
    // larger, but count is unchanged, so the extra room is unused until the next grow.
    void **m = (void **)realloc(c->members, len * sizeof(void *));
    if (!m) return -1;
    c->members = m;
    SlotFreeFn *f = (SlotFreeFn *)realloc(c->frees, len * sizeof(SlotFreeFn));
    if (!f) return -1;
    c->frees = f;
    SlotCopyFn *k = (SlotCopyFn *)realloc(c->copies, len * sizeof(SlotCopyFn));
    if (!k) return -1;
    c->copies = k;
    // Only the entries from the old count upward are new; they are emptied, and the existing slots
    // keep their members.
    for (size_t i = old; i < len; i++) {
        c->members[i] = NULL;
        c->frees[i] = NULL;
        c->copies[i] = NULL;
    }
    c->count = n;
    return 0;
}

/* Releases an owned member of slot i and empties the slot. */
static void slots_clear(SlotContainer *c, int32_t i)
{
    // The slot is emptied before the free function runs, so the container never holds a pointer to
    // released memory.
    void *old = c->members[i];
    SlotFreeFn f = c->frees[i];
    c->members[i] = NULL;
    c->frees[i] = NULL;
    c->copies[i] = NULL;
    if (old && f) f(old);
}

int slots_attach(SlotContainer *c, int32_t i, void *member, SlotFreeFn free_fn, SlotCopyFn copy_fn)
{
    if (!c || i < 0) return -1;
    if (i >= c->count) {
        // Refusing INT32_MAX keeps i + 1 from overflowing. For example, a container of count 2
        // attached at i = 5 grows to count 6, with slots 2 to 4 empty.
        if (i == INT32_MAX || slots_grow(c, i + 1) != 0) return -1;
    }
    if (member && c->members[i] == member) {
        /* Re-attaching the held member: releasing it first would leave the
         * slot pointing at freed memory. */
        assert(!"slots_attach: member is already held by this slot");
    } else if (c->members[i]) {
        // slots_clear releases the old member only if it was stored with a free function; borrowed
        // members are dropped without being freed.
        slots_clear(c, i);
    }
    c->members[i] = member;
    c->frees[i] = free_fn;
    c->copies[i] = copy_fn;
    return 0;
}

void *slots_get(const SlotContainer *c, int32_t i)
{
    // A slot beyond count reads as empty, the same as an unset slot.
    if (!c || i < 0 || i >= c->count) return NULL;
    return c->members[i];
}

void slots_remove(SlotContainer *c, int32_t i)
{
    if (!c || i < 0 || i >= c->count || !c->members[i]) return;
    slots_clear(c, i);
}

/* The member a copy of slot i holds: a duplicate when the slot has a copy
 * function, else the shared pointer. Sets *failed when a copy function
 * returns nothing for a present member. */
static void *slots_copy_member(const SlotContainer *s, int32_t i, int *failed)
{
    void *m = s->members[i];
    // An empty slot, or a member without a copy function, is returned as is, so the copy shares
    // that pointer.
    if (!m || !s->copies[i]) return m;
    void *dup = s->copies[i](m);
    if (!dup) *failed = 1;
    return dup;
}

SlotContainer *slots_copy(const SlotContainer *src)
{
    if (!src) return NULL;
    // The new container starts with every slot empty, so freeing it after a failure at slot i
    // releases only the duplicates already made.
    SlotContainer *c = slots_new(src->count);
    if (!c) return NULL;
    for (int32_t i = 0; i < src->count; i++) {
        int failed = 0;
        void *m = slots_copy_member(src, i, &failed);
        if (failed) {
            slots_free(c);
            return NULL;
        }
        c->members[i] = m;
        // A shared member is stored without functions, so freeing the copy never releases memory
        // the source still owns.
        if (m && src->copies[i]) {
            c->frees[i] = src->frees[i];
            c->copies[i] = src->copies[i];
        }
    }
    return c;
}

int slots_assign(SlotContainer *dst, const SlotContainer *src)
{
    if (!dst || !src) return -1;
    // Without this early return, clearing dst would also clear src before anything was copied.
    if (dst == src) return 0;
    for (int32_t i = 0; i < dst->count; i++) {
        // dst keeps its count; slots at src->count and above are left empty.
        if (dst->members[i]) slots_clear(dst, i);
    }
    for (int32_t i = 0; i < src->count; i++) {
        if (!src->members[i]) continue;
        int failed = 0;
        void *m = slots_copy_member(src, i, &failed);
        if (failed) return -1;
        // The free function goes with the member only when it was duplicated; shared members
        // become borrowed in dst.
        SlotFreeFn f = src->copies[i] ? src->frees[i] : NULL;
        SlotCopyFn k = src->copies[i];
        if (slots_attach(dst, i, m, f, k) != 0) {
            // The duplicate was not stored, so it is released here. A shared member has no f and
            // is left alone.
            if (f) f(m);
            return -1;
        }
    }
    return 0;
}

void slots_free(SlotContainer *c)
{
    if (!c) return;
    for (int32_t i = 0; i < c->count; i++) {
        // Only members with a free function are released; borrowed members belong to someone else.
        if (c->members[i] && c->frees[i]) c->frees[i](c->members[i]);
    }
    free(c->members);
    free(c->frees);
    free(c->copies);
    free(c);
}

/* ---- Boxed slot shorthands ------------------------------------------ */

static int slots_set_box(SlotContainer *c, int32_t i, void *cell)
{
    if (!cell) return -1;
    // slots_attach leaves a refused member with the caller, so the fresh cell is freed here.
    if (slots_attach(c, i, cell, box_free, box_copy) != 0) {
        box_free(cell);
        return -1;
    }
    return 0;
}

int slots_set_int(SlotContainer *c, int32_t i, int32_t value)
{
    // Checking the arguments first means a refused call never allocates a cell.
    if (!c || i < 0) return -1;
    return slots_set_box(c, i, box_new(value));
}

int slots_set_float(SlotContainer *c, int32_t i, float value)
{
    if (!c || i < 0) return -1;
    return slots_set_box(c, i, box_new_float(value));
}

int slots_get_int(const SlotContainer *c, int32_t i, int32_t *out)
{
    const void *cell = slots_get(c, i);
    // An empty or out-of-range slot returns 0 and leaves *out untouched.
    if (!cell) return 0;
    *out = box_int(cell);
    return 1;
}

int slots_get_float(const SlotContainer *c, int32_t i, float *out)
{
    const void *cell = slots_get(c, i);
    if (!cell) return 0;
    *out = box_float(cell);
    return 1;
}
