/*
 * Tests the slot layer: boxed scalars, counted float arrays, and SlotContainer, whose slots hold
 * members together with optional free and copy functions. Members attached with both functions are
 * owned, meaning the container releases them when they are replaced, removed or freed and
 * duplicates them on copy. Members attached with NULL functions are borrowed and are shared, never
 * released. Tracked members count every copy and every release in globals that the Slots fixture
 * resets before each test, and one chosen id makes its copy fail, so the tests can check exact
 * release counts on success and on partial failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "model/slots.h"

namespace test_slots_cpp
{

/* A member type that counts how often it is copied and released, so that
 * ownership mistakes (double or missing releases) show as wrong counts.
 * ASan adds use-after-free and leak detection on top. */
namespace {
// A heap member with only an id, read back through id_at.
struct Tracked {
    int id;
};
// Global counters read by the tests: successful copies, non-NULL releases, and the id whose copy
// returns NULL.
int g_frees = 0;
int g_copies = 0;
int g_fail_copy_id = -1; /* a copy of this id fails, as when memory runs out */

// Counts only non-NULL releases, so a container calling this on an empty member does not change
// g_frees.
void tracked_free(void *m)
{
    if (m) g_frees++;
    free(m);
}

// The failing id returns NULL without counting. Any other id gives a new heap copy and increments
// g_copies.
void *tracked_copy(const void *m)
{
    const Tracked *t = (const Tracked *)m;
    if (t->id == g_fail_copy_id) return NULL;
    Tracked *c = (Tracked *)malloc(sizeof(Tracked));
    c->id = t->id;
    g_copies++;
    return c;
}

Tracked *tracked_new(int id)
{
    Tracked *t = (Tracked *)malloc(sizeof(Tracked));
    t->id = id;
    return t;
}

// Returns -1 for an empty or out-of-range slot; the tests use only non-negative ids, so -1 always
// means empty.
int id_at(const SlotContainer *c, int i)
{
    const Tracked *t = (const Tracked *)slots_get(c, i);
    return t ? t->id : -1;
}

class Slots : public ::testing::Test {
protected:
    // Resets the counters so that each test's expected counts start from zero.
    void SetUp() override
    {
        g_frees = 0;
        g_copies = 0;
        g_fail_copy_id = -1;
    }
};
} // namespace

TEST_F(Slots, BoxKeepsExactBitPatterns)
{
    const uint32_t patterns[] = {0x80000000u /* -0.0 */, 0x7FC12345u /* quiet NaN with payload */,
                                 0xFF800001u /* signalling NaN */, 0x00000001u /* denormal */};
    for (uint32_t bits : patterns) {
        float f;
        memcpy(&f, &bits, 4);
        void *a = box_new_float(f);
        // The value goes through both a copy and box_float, and the bits must survive both.
        // box_int on the float box must return the same bits.
        void *b = box_copy(a);
        uint32_t got;
        float g = box_float(b);
        memcpy(&got, &g, 4);
        EXPECT_EQ(got, bits);
        EXPECT_EQ((uint32_t)box_int(b), bits);
        box_free(a);
        box_free(b);
    }
    void *i = box_new(-123456);
    EXPECT_EQ(box_int(i), -123456);
    box_free(i);
    box_free(NULL);
}

TEST_F(Slots, CountedArrays)
{
    // A zero-length array is still a non-NULL allocation, and its copy is a distinct pointer of
    // length 0.
    float *z = carr_new(0);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(carr_length(z), 0);
    float *zc = (float *)carr_copy(z);
    ASSERT_NE(zc, nullptr);
    EXPECT_NE(zc, z);
    EXPECT_EQ(carr_length(zc), 0);

    // New arrays are zero-filled. Writing a[2] after the copy shows that b has its own storage.
    float *a = carr_new(5);
    ASSERT_EQ(carr_length(a), 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(a[i], 0.0f);
    for (int i = 0; i < 5; i++) a[i] = (float)i * 1.5f;
    float *b = (float *)carr_copy(a);
    a[2] = 99.0f;
    ASSERT_EQ(carr_length(b), 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(b[i], (float)i * 1.5f);

    EXPECT_EQ(carr_new(-1), nullptr);
    carr_free(NULL);
    carr_free(z);
    carr_free(zc);
    carr_free(a);
    carr_free(b);
}

TEST_F(Slots, GetIsBoundedAndRefusesBadArguments)
{
    // Valid indices run from 0 to count - 1; an index equal to count, a negative index or a NULL
    // container all read as empty.
    SlotContainer *c = slots_new(3);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(slots_set_int(c, 1, 7), 0);
    EXPECT_EQ(slots_get(c, 0), nullptr);   /* empty slot */
    EXPECT_NE(slots_get(c, 1), nullptr);
    EXPECT_EQ(slots_get(c, 3), nullptr);   /* == count */
    EXPECT_EQ(slots_get(c, 100), nullptr); /* above count */
    EXPECT_EQ(slots_get(c, -1), nullptr);
    EXPECT_EQ(slots_get(NULL, 0), nullptr);

    /* Refused operations change nothing and leave the member with the caller. */
    Tracked *t = tracked_new(1);
    EXPECT_EQ(slots_attach(c, -1, t, tracked_free, tracked_copy), -1);
    EXPECT_EQ(slots_attach(NULL, 0, t, tracked_free, tracked_copy), -1);
    EXPECT_EQ(c->count, 3);
    EXPECT_EQ(g_frees, 0);
    free(t);
    slots_remove(c, -1);
    slots_remove(NULL, 0);
    EXPECT_EQ(slots_set_float(c, -2, 1.0f), -1);
    EXPECT_EQ(slots_set_int(NULL, 0, 1), -1);
    EXPECT_EQ(slots_copy(NULL), nullptr);
    EXPECT_EQ(slots_assign(NULL, c), -1);
    EXPECT_EQ(slots_assign(c, NULL), -1);
    EXPECT_EQ(slots_new(-1), nullptr);
    // slots_get_int returns 0 for an empty slot and leaves v at 42; a filled slot returns 1 and
    // writes 7.
    int32_t v = 42;
    EXPECT_EQ(slots_get_int(c, 0, &v), 0);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(slots_get_int(c, 1, &v), 1);
    EXPECT_EQ(v, 7);
    slots_free(c);
    slots_free(NULL);
}

TEST_F(Slots, AttachGrowsExactlyWithEmptyGap)
{
    SlotContainer *c = slots_new(3);
    // Attaching at index 18 grows the container to exactly 19 slots. Slots 0 to 17 get NULL
    // members and NULL functions, including slots 0 to 2, which existed already.
    slots_attach(c, 18, tracked_new(18), tracked_free, tracked_copy);
    ASSERT_EQ(c->count, 19);
    for (int i = 0; i < 18; i++) {
        EXPECT_EQ(c->members[i], nullptr) << i;
        EXPECT_EQ(c->frees[i], nullptr) << i;
        EXPECT_EQ(c->copies[i], nullptr) << i;
    }
    EXPECT_EQ(id_at(c, 18), 18);

    /* A container made empty grows from nothing. */
    SlotContainer *e = slots_new(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(slots_get(e, 0), nullptr);
    slots_set_float(e, 2, 2.5f);
    EXPECT_EQ(e->count, 3);
    float f = 0;
    EXPECT_EQ(slots_get_float(e, 2, &f), 1);
    EXPECT_EQ(f, 2.5f);
    slots_free(e);

    slots_free(c);
    // Only the member in slot 18 was owned, so freeing the container releases exactly one member.
    EXPECT_EQ(g_frees, 1);
}

TEST_F(Slots, AttachOverOwnedReleasesOnceAndOverBorrowedNever)
{
    SlotContainer *c = slots_new(4);
    Tracked *borrowed = tracked_new(50);

    // Count trace: replacing owned id 1 gives 1 release. Replacing the borrowed id 50 gives none.
    // Clearing slot 0 releases id 2, giving 2. Removing slot 1 releases id 3, giving 3. The final
    // slots_free finds nothing owned left.
    slots_attach(c, 0, tracked_new(1), tracked_free, tracked_copy);
    slots_attach(c, 0, tracked_new(2), tracked_free, tracked_copy);
    EXPECT_EQ(g_frees, 1);
    EXPECT_EQ(id_at(c, 0), 2);

    slots_attach(c, 1, borrowed, NULL, NULL);
    slots_attach(c, 1, tracked_new(3), tracked_free, tracked_copy);
    EXPECT_EQ(g_frees, 1); /* the borrowed member is untouched */
    EXPECT_EQ(borrowed->id, 50);

    /* Clearing with NULL releases the owned member, count stays. */
    slots_attach(c, 0, NULL, NULL, NULL);
    EXPECT_EQ(g_frees, 2);
    EXPECT_EQ(slots_get(c, 0), nullptr);
    EXPECT_EQ(c->count, 4);

    slots_remove(c, 1);
    EXPECT_EQ(g_frees, 3);
    EXPECT_EQ(slots_get(c, 1), nullptr);
    /* Removing an empty slot or one beyond count changes nothing. */
    slots_remove(c, 1);
    slots_remove(c, 10);
    EXPECT_EQ(g_frees, 3);
    EXPECT_EQ(c->count, 4);

    slots_free(c);
    EXPECT_EQ(g_frees, 3);
    free(borrowed);
}

#ifdef NDEBUG
// In release builds, attaching the pointer a slot already holds must not release it first, or the
// member would be read after being freed.
TEST_F(Slots, ReattachingTheHeldMemberKeepsIt)
{
    SlotContainer *c = slots_new(1);
    Tracked *t = tracked_new(7);
    slots_attach(c, 0, t, tracked_free, tracked_copy);
    slots_attach(c, 0, t, tracked_free, tracked_copy);
    EXPECT_EQ(g_frees, 0);
    EXPECT_EQ(id_at(c, 0), 7); /* still alive: ASan would report a freed read */
    slots_free(c);
    EXPECT_EQ(g_frees, 1);
}
#else
// In debug builds the same reattach aborts with a message containing "already held". The
// threadsafe death-test style reruns the test in a child process.
TEST_F(Slots, ReattachingTheHeldMemberIsCaught)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SlotContainer *c = slots_new(1);
            Tracked *t = tracked_new(7);
            slots_attach(c, 0, t, tracked_free, tracked_copy);
            slots_attach(c, 0, t, tracked_free, tracked_copy);
        },
        "already held");
}
#endif

TEST_F(Slots, CopyDuplicatesOwnedAndSharesBorrowed)
{
    Tracked *borrowed = tracked_new(9);
    SlotContainer *c = slots_new(5);
    slots_attach(c, 0, tracked_new(1), tracked_free, tracked_copy);
    slots_attach(c, 2, borrowed, NULL, NULL);
    slots_set_int(c, 4, 77);

    // Only the owned Tracked member calls tracked_copy, so g_copies is 1. The int box in slot 4
    // gets a new box with the same value, and the borrowed slot keeps the same pointer with NULL
    // functions.
    SlotContainer *d = slots_copy(c);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->count, 5);
    EXPECT_EQ(g_copies, 1);
    EXPECT_NE(slots_get(d, 0), slots_get(c, 0));
    EXPECT_EQ(id_at(d, 0), 1);
    EXPECT_EQ(slots_get(d, 2), (void *)borrowed);
    EXPECT_EQ(d->frees[2], nullptr);
    EXPECT_EQ(d->copies[2], nullptr);
    EXPECT_EQ(slots_get(d, 1), nullptr);
    EXPECT_EQ(slots_get(d, 3), nullptr);
    int32_t v = 0;
    ASSERT_EQ(slots_get_int(d, 4, &v), 1);
    EXPECT_EQ(v, 77);
    EXPECT_NE(slots_get(d, 4), slots_get(c, 4));

    /* A copy of the copy still shares the borrowed member. */
    SlotContainer *e = slots_copy(d);
    EXPECT_EQ(slots_get(e, 2), (void *)borrowed);

    // Freeing the source leaves the copy's member alive. The three releases are id 1 in c and its
    // copies in d and e.
    slots_free(c);
    EXPECT_EQ(id_at(d, 0), 1);
    slots_free(d);
    slots_free(e);
    EXPECT_EQ(g_frees, 3); /* the original and its two copies of slot 0 */
    EXPECT_EQ(borrowed->id, 9);
    free(borrowed);
}

TEST_F(Slots, CopyThatCannotCopyAMemberReleasesItsPartialWork)
{
    SlotContainer *c = slots_new(3);
    slots_attach(c, 0, tracked_new(1), tracked_free, tracked_copy);
    slots_attach(c, 1, tracked_new(2), tracked_free, tracked_copy);
    slots_attach(c, 2, tracked_new(3), tracked_free, tracked_copy);
    // The copy of id 3 fails after ids 1 and 2 were copied. slots_copy returns NULL and releases
    // both copies, so g_copies and g_frees are each 2, and c is left unchanged.
    g_fail_copy_id = 3;
    EXPECT_EQ(slots_copy(c), nullptr);
    EXPECT_EQ(g_copies, 2);
    EXPECT_EQ(g_frees, 2); /* both copies made before the failure */
    EXPECT_EQ(id_at(c, 2), 3);

    /* Assign stops at the failing member and keeps what it attached. */
    SlotContainer *d = slots_new(1);
    slots_attach(d, 0, tracked_new(40), tracked_free, tracked_copy);
    // Assign replaces d's id 40 and then grows d while attaching copies of ids 1 and 2. At id 3 it
    // stops with -1, leaving slot 2 empty.
    EXPECT_EQ(slots_assign(d, c), -1);
    EXPECT_EQ(id_at(d, 0), 1);
    EXPECT_EQ(id_at(d, 1), 2);
    EXPECT_EQ(slots_get(d, 2), nullptr);
    slots_free(d);
    slots_free(c);
    // 2 partial copies + id 40 + d's 2 copies + c's 3 originals = 8.
    EXPECT_EQ(g_frees, 2 + 1 + 2 + 3);
}

TEST_F(Slots, AssignIntoLargerDestination)
{
    Tracked *borrowed = tracked_new(60);
    SlotContainer *d = slots_new(12);
    // Owned ids 100 to 110 sit at the six even indices, and slot 11 holds a borrowed member.
    for (int i = 0; i < 12; i += 2) slots_attach(d, i, tracked_new(100 + i), tracked_free, tracked_copy);
    slots_attach(d, 11, borrowed, NULL, NULL);

    SlotContainer *s = slots_new(3);
    slots_attach(s, 0, tracked_new(1), tracked_free, tracked_copy);
    slots_attach(s, 2, tracked_new(3), tracked_free, tracked_copy);

    // Assigning a smaller source keeps d's count of 12. All six owned members are released, and
    // every slot past the source's highest index is emptied, including the borrowed slot 11.
    ASSERT_EQ(slots_assign(d, s), 0);
    EXPECT_EQ(d->count, 12);
    EXPECT_EQ(g_frees, 6); /* every former owned member, not the borrowed one */
    EXPECT_EQ(id_at(d, 0), 1);
    EXPECT_NE(slots_get(d, 0), slots_get(s, 0));
    EXPECT_EQ(slots_get(d, 1), nullptr);
    EXPECT_EQ(id_at(d, 2), 3);
    for (int i = 3; i < 12; i++) {
        EXPECT_EQ(slots_get(d, i), nullptr) << i;
        EXPECT_EQ(d->frees[i], nullptr) << i;
    }

    /* Into a smaller destination: it grows to the highest occupied slot. */
    SlotContainer *small = slots_new(1);
    slots_assign(small, s);
    EXPECT_EQ(small->count, 3);
    EXPECT_EQ(id_at(small, 2), 3);

    /* Assigning a container to itself leaves it intact. */
    EXPECT_EQ(slots_assign(s, s), 0);
    EXPECT_EQ(id_at(s, 0), 1);
    EXPECT_EQ(id_at(s, 2), 3);

    slots_free(d);
    slots_free(s);
    slots_free(small);
    EXPECT_EQ(g_frees, 6 + 2 + 2 + 2);
    free(borrowed);
}

TEST_F(Slots, AssignKeepsSharedMembersBorrowed)
{
    Tracked *shared = tracked_new(5);
    SlotContainer *s = slots_new(2);
    slots_attach(s, 1, shared, NULL, NULL);
    SlotContainer *d = slots_new(2);
    // A borrowed source member stays borrowed in the destination: the same pointer with a NULL
    // free function, so nothing is ever released.
    slots_assign(d, s);
    EXPECT_EQ(slots_get(d, 1), (void *)shared);
    EXPECT_EQ(d->frees[1], nullptr);
    slots_free(d);
    slots_free(s);
    EXPECT_EQ(g_frees, 0);
    free(shared);
}

} // namespace test_slots_cpp
