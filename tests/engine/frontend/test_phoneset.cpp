/*
 * Tests a phoneme set that maps each name to a member index through a seeded string hash into a
 * slot table, redrawing the hash's start value and multiplier from the rng until every member owns
 * a distinct slot. Lookups for index, category and pair value hash the name and read its slot
 * without comparing names, so an outsider either finds an empty slot or answers as that slot's
 * owner. The tests also cover the deep-copying clone, the category word table, builds that must
 * return NULL, and frees that accept NULL.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "dsp/rng.h"
#include "frontend/phoneset.h"
#include "frontend_util.h"

namespace test_phoneset_cpp
{

namespace {

/* Names that are not members of the test set, some of which fall on
 * occupied slots. */
std::vector<std::string> outsiders()
{
    // Mixes near-misses of members (a case change, a trailing space, a doubled letter) with the
    // empty name and two high bytes, then pads with 200 generated names so that some are bound to
    // land on occupied slots.
    std::vector<std::string> v = {"", "b", "A", "kk", "sil ", "\xC3\xA9", "zzz", "ng"};
    for (int i = 0; i < 200; i++) v.push_back("q" + std::to_string(i));
    return v;
}

} // namespace

TEST(PhonemeSet, MembersGiveTheirPositionAndCategory)
{
    // Seeding first fixes which hash pair is drawn, so the slot layout checked below is
    // reproducible.
    rng_srand(1);
    SetPtr set(make_test_phoneset());
    ASSERT_TRUE(set);
    const PhonemeInventory* inv = set->inventory;
    ASSERT_EQ(inv->count, 11);
    // Four slots per member in every shown case: 11 gives 44, 1 gives 4 and 0 gives 0.
    EXPECT_EQ(set->slot_count, 44u);
    EXPECT_GE(set->draws, 1);
    // Expected category codes of the eleven test members, in index order.
    const int expect_cat[11] = {1, 4, 11, 2, 3, 10, 5, 0, 4, 1, 1};
    for (int i = 0; i < inv->count; i++) {
        EXPECT_EQ(phset_index_of(set.get(), inv->names[i]), i) << inv->names[i];
        EXPECT_EQ(phset_category_of(set.get(), inv->names[i]), expect_cat[i]) << inv->names[i];
    }
    /* Invariant of the index: every member once, in its own slot; the rest -1. */
    int filled = 0;
    // Walks the raw table rather than looking names up, so a member stored in two slots would push
    // filled past the member count.
    for (uint32_t s = 0; s < set->slot_count; s++) {
        int32_t e = set->slots[s];
        if (e == -1) continue;
        filled++;
        ASSERT_GE(e, 0);
        ASSERT_LT(e, inv->count);
        EXPECT_EQ(phset_slot_of(set.get(), inv->names[e]), s);
    }
    EXPECT_EQ(filled, inv->count);
}

TEST(PhonemeSet, OutsidersGiveEmptySlotOrTheSlotOwner)
{
    rng_srand(7);
    SetPtr set(make_test_phoneset());
    ASSERT_TRUE(set);
    int empty = 0, aliased = 0;
    for (const std::string& name : outsiders()) {
        // All three lookups must agree with reading slots[slot] directly: index_of returns
        // whatever occupies the slot the name hashes to.
        int32_t idx = phset_index_of(set.get(), name.c_str());
        int32_t cat = phset_category_of(set.get(), name.c_str());
        uint32_t slot = phset_slot_of(set.get(), name.c_str());
        EXPECT_EQ(idx, set->slots[slot]);
        if (idx < 0) {
            empty++;
            EXPECT_EQ(idx, -1);
            EXPECT_EQ(cat, 0);
            // With no occupant there is no row in pair_values, so the pair value falls back to 0.
            EXPECT_EQ(phset_pair_value(set.get(), name.c_str(), "a"), 0.0f);
        } else {
            aliased++;
            EXPECT_EQ(cat, set->inventory->categories[idx]);
        }
    }
    /* 11 of 44 slots are taken, so both outcomes occur among 208 names. */
    EXPECT_GT(empty, 0);
    EXPECT_GT(aliased, 0);
}

TEST(PhonemeSet, HashOfEmptyNameAndHighBytes)
{
    rng_srand(3);
    SetPtr set(make_test_phoneset());
    ASSERT_TRUE(set);
    const uint32_t S = set->hash_start, M = set->hash_multiplier, N = set->slot_count;
    // With no bytes to fold in, the hash stays at the start value.
    EXPECT_EQ(phset_slot_of(set.get(), ""), S % N);
    /* A byte from 0x80 up adds its value minus 256. */
    uint32_t h = S * M + (uint32_t)(0xC3 - 256);
    h = h * M + (uint32_t)(0xA9 - 256);
    EXPECT_EQ(phset_slot_of(set.get(), "\xC3\xA9"), h % N);
    // Bytes below 0x80 add their plain value, so no correction is needed here.
    uint32_t h2 = (S * M + (uint32_t)'k') * M + (uint32_t)'k';
    EXPECT_EQ(phset_slot_of(set.get(), "kk"), h2 % N);
}

TEST(PhonemeSet, ParametersAreTheNextTwoDraws)
{
    rng_srand(12345);
    // Reads the two draws that follow this seed; reseeding lets make_phoneset see the same two
    // values.
    uint32_t a = (uint32_t)rng_rand(), b = (uint32_t)rng_rand();
    rng_srand(12345);
    SetPtr set(make_phoneset({{"a", "vowel"}}));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->hash_start, a);
    EXPECT_EQ(set->hash_multiplier, b);
    EXPECT_EQ(set->slot_count, 4u);
    EXPECT_EQ(set->draws, 1); /* one name always fits the first pair */
}

TEST(PhonemeSet, LargerSetNeedsSeveralDrawsAndStillIndexesEveryName)
{
    rng_srand(1);
    std::vector<std::pair<std::string, std::string>> items;
    // Forty names make a collision under the first pair likely, and with this seed at least one
    // redraw happens.
    for (int i = 0; i < 40; i++) items.push_back({"p" + std::to_string(i), "vowel"});
    SetPtr set(make_phoneset(items));
    ASSERT_TRUE(set);
    EXPECT_GT(set->draws, 1);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(phset_index_of(set.get(), items[i].first.c_str()), i);
}

TEST(PhonemeSet, CloneAnswersLikeTheOriginal)
{
    rng_srand(99);
    SetPtr set(make_test_phoneset());
    ASSERT_TRUE(set);
    // Index 1 is "k" and index 2 is "sil", so this sets the value for the pair ("k", "sil"), which
    // the clone must carry over.
    set->inventory->pair_values[1][2] = 0.25f;
    SetPtr clone(phset_clone(set.get()));
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->hash_start, set->hash_start);
    EXPECT_EQ(clone->hash_multiplier, set->hash_multiplier);
    EXPECT_EQ(clone->draws, set->draws);
    // Distinct inventory and name pointers show that the clone copies the strings instead of
    // sharing them.
    EXPECT_NE(clone->inventory, set->inventory);
    EXPECT_NE(clone->inventory->names[0], set->inventory->names[0]);
    std::vector<std::string> names = outsiders();
    for (int i = 0; i < set->inventory->count; i++) names.push_back(set->inventory->names[i]);
    for (const std::string& n : names) {
        EXPECT_EQ(phset_index_of(clone.get(), n.c_str()), phset_index_of(set.get(), n.c_str()));
        EXPECT_EQ(phset_category_of(clone.get(), n.c_str()),
                  phset_category_of(set.get(), n.c_str()));
    }
    EXPECT_EQ(phset_pair_value(clone.get(), "k", "sil"), 0.25f);
    /* The clone shares nothing: freeing the original leaves it intact. */
    set.reset();
    EXPECT_EQ(phset_index_of(clone.get(), "sil"), 2);
    EXPECT_STREQ(clone->inventory->names[2], "sil");
}

// No seed here: a new set's pair values are zero whichever hash pair is drawn.
TEST(PhonemeSet, PairValuesOfANewSetAreZero)
{
    SetPtr set(make_test_phoneset());
    ASSERT_TRUE(set);
    EXPECT_EQ(phset_pair_value(set.get(), "a", "k"), 0.0f);
    // pair_values is indexed [first][second], so writing ("a","k") leaves ("k","a") at 0.
    set->inventory->pair_values[0][1] = 1.5f;
    EXPECT_EQ(phset_pair_value(set.get(), "a", "k"), 1.5f);
    EXPECT_EQ(phset_pair_value(set.get(), "k", "a"), 0.0f);
}

TEST(PhonemeSet, EmptySetHasNoSlotsAndAnswersNoPhoneme)
{
    // With no members nothing can collide, so the first draw is accepted, and lookups on zero
    // slots still answer -1, 0 and 0.0.
    SetPtr set(make_phoneset({}));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->slot_count, 0u);
    EXPECT_EQ(set->draws, 1);
    EXPECT_EQ(phset_index_of(set.get(), "a"), -1);
    EXPECT_EQ(phset_index_of(set.get(), ""), -1);
    EXPECT_EQ(phset_category_of(set.get(), "a"), 0);
    EXPECT_EQ(phset_pair_value(set.get(), "a", "a"), 0.0f);
    SetPtr clone(phset_clone(set.get()));
    ASSERT_TRUE(clone);
    EXPECT_EQ(phset_index_of(clone.get(), "a"), -1);
}

TEST(PhonemeSet, ListsThatNeverIndexAreRejected)
{
    /* Equal names: found before any draw. */
    EXPECT_EQ(make_phoneset({{"a", "vowel"}, {"k", "stop"}, {"a", "vowel"}}), nullptr);
    /* A missing name. */
    PhonemeInventory* inv = phset_new(2);
    inv->names[0] = strdup("a");
    // A NULL entry among the names makes the build return NULL.
    EXPECT_EQ(phset_build_hash(inv), nullptr);
    /* Eleven names (44 slots) with two one-byte names 44 apart share a slot
     * under every pair: the bounded search gives up. */
    inv = phset_new(11);
    // Each one-byte name hashes to S * M + byte, and 0x4D - 0x21 = 44, so the two sums differ by a
    // multiple of the slot count whatever S and M are.
    const char* names[11] = {"\x21", "\x4D", "bb", "cc", "dd", "ee", "ff", "gg", "hh", "ii", "jj"};
    for (int i = 0; i < 11; i++) inv->names[i] = strdup(names[i]);
    EXPECT_EQ(phset_build_hash_bounded(inv, 2000), nullptr);
    EXPECT_EQ(phset_build_hash(NULL), nullptr);
}

TEST(PhonemeSet, CategoryWords)
{
    const char* words[12] = {NULL, "vowel", "diphthong", "coda", "stop", "fricative",
                             "affricate", "aspirate", "nasal", "liquid", "semivowel", "silence"};
    // Codes 1 to 11 map both ways; matching is exact and case-sensitive, so variants differing in
    // case, spacing, plural or digits give 0.
    for (int c = 1; c <= 11; c++) {
        EXPECT_EQ(phset_category_code(words[c]), c);
        EXPECT_STREQ(phset_category_word(c), words[c]);
    }
    for (const char* w : {"Vowel", "vowel ", "", "vowels", "VOWEL", "1"})
        EXPECT_EQ(phset_category_code(w), 0) << w;
    EXPECT_EQ(phset_category_code(NULL), 0);
    // Codes outside 1 to 11, including 0, have no word.
    EXPECT_EQ(phset_category_word(0), nullptr);
    EXPECT_EQ(phset_category_word(12), nullptr);
    EXPECT_EQ(phset_category_word(-1), nullptr);
}

TEST(PhonemeSet, InventoryCopyAndNullFrees)
{
    PhonemeInventory* inv = phset_new(2);
    ASSERT_TRUE(inv);
    inv->names[0] = strdup("x");
    inv->names[1] = strdup("yy");
    // A category and an asymmetric pair value let the copy be checked for all three tables, not
    // just the names.
    inv->categories[1] = 8;
    inv->pair_values[1][0] = -2.0f;
    PhonemeInventory* cp = phset_inventory_copy(inv);
    ASSERT_TRUE(cp);
    EXPECT_EQ(cp->count, 2);
    EXPECT_STREQ(cp->names[1], "yy");
    EXPECT_NE(cp->names[1], inv->names[1]);
    EXPECT_EQ(cp->categories[1], 8);
    EXPECT_EQ(cp->pair_values[1][0], -2.0f);
    phset_inventory_free(inv);
    phset_inventory_free(cp);
    // Both free functions accept NULL, and a negative size makes phset_new fail.
    phset_inventory_free(NULL);
    phset_free(NULL);
    EXPECT_EQ(phset_new(-1), nullptr);
}

} // namespace test_phoneset_cpp
