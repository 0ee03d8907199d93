/*
 * Tests an interval tree keyed by begin, end and a copy number, both against hand-written
 * expectations and, in the randomised test, against a plain vector used as a model. The tests use
 * three queries: findContaining (ranges holding a point, both ends inclusive), findOverlapping
 * (ranges crossing a span, ends exclusive, so touching ranges do not overlap) and findContained
 * (ranges lying inside a span, ends inclusive). Insert and remove return whether the set changed.
 * After each change the tests call checkInvariants, which writes the reason for any failure into
 * the string it is given.
 */
#include <gtest/gtest.h>

#include "model/IntervalTree.h"

#include <algorithm>
#include <random>

namespace IntervalTreeTest_cpp
{

using Tree = Intervals::IntervalTree<long long, unsigned>;
using Iv = Tree::IntervalType;

namespace
{
    // Puts both the brute-force results and the tree's results in one order (begin, end, copy
    // number), so the two vectors compare equal whatever order each side produced; the tree's own
    // ordering is asserted separately.
    std::vector<Iv> sorted (std::vector<Iv> v)
    {
        std::sort (v.begin(), v.end(), [] (const Iv& a, const Iv& b)
        {
            if (a.begin != b.begin) return a.begin < b.begin;
            if (a.end != b.end) return a.end < b.end;
            return a.copyNumber < b.copyNumber;
        });
        return v;
    }

    // A failed invariant check prints the reason that checkInvariants wrote into why.
    void expectValid (const Tree& t)
    {
        std::string why;
        EXPECT_TRUE (t.checkInvariants (&why)) << why;
    }
}

TEST (IntervalTree, CopyNumbersTellIdenticalRangesApart)
{
    Tree t;
    // Copy numbers 1 and 2 make two distinct keys for the same span (0, 100), so both inserts
    // succeed and the size is 2.
    EXPECT_TRUE (t.insert (Iv (0, 100, 1)));
    EXPECT_TRUE (t.insert (Iv (0, 100, 2)));
    EXPECT_EQ (t.size(), 2u);
    // An exact duplicate key is refused with false and the size stays 2.
    EXPECT_FALSE (t.insert (Iv (0, 100, 1)));
    EXPECT_EQ (t.size(), 2u);

    EXPECT_TRUE (t.remove (Iv (0, 100, 2)));
    const auto left = t.findContaining (50);
    ASSERT_EQ (left.size(), 1u);
    EXPECT_EQ (left[0], Iv (0, 100, 1));
    // Removal needs the whole key: a key already removed, or one that differs only in its begin,
    // returns false and leaves the size at 1.
    EXPECT_FALSE (t.remove (Iv (0, 100, 2)));
    EXPECT_FALSE (t.remove (Iv (5, 100, 1)));
    EXPECT_EQ (t.size(), 1u);
    expectValid (t);
}

TEST (IntervalTree, ConstructionOrdersTheEnds)
{
    // Ends given in reverse are swapped by the constructor, and the two-argument form gives copy
    // number 0.
    const Iv x (100, 0);
    EXPECT_EQ (x.begin, 0);
    EXPECT_EQ (x.end, 100);
    EXPECT_EQ (x.copyNumber, 0u);
}

TEST (IntervalTree, TouchingRangesContainTheirCommonTickButDoNotOverlap)
{
    Tree t;
    t.insert (Iv (0, 100, 1));
    t.insert (Iv (100, 200, 1));
    // A zero-length range at 50, inside the first range.
    t.insert (Iv (50, 50, 1));

    // Overlap is strict, so (0, 100) meets (100, 200) only at tick 100 and is left out, while the
    // point query at 100 includes both ends and returns both ranges.
    EXPECT_EQ (t.findOverlapping (100, 200), (std::vector<Iv> { Iv (100, 200, 1) }));
    EXPECT_EQ (t.findContaining (100), (std::vector<Iv> { Iv (0, 100, 1), Iv (100, 200, 1) }));

    // A zero-length range: found by a point query and a span around it, not by its own span.
    EXPECT_EQ (t.findContaining (50), (std::vector<Iv> { Iv (0, 100, 1), Iv (50, 50, 1) }));
    const auto around = t.findOverlapping (0, 100);
    EXPECT_NE (std::find (around.begin(), around.end(), Iv (50, 50, 1)), around.end());
    // Under the strict test begin < b && end > a, the span (50, 50) fails 50 < 50 for every range,
    // so it cannot find the range it equals.
    const auto own = t.findOverlapping (50, 50);
    EXPECT_EQ (std::find (own.begin(), own.end(), Iv (50, 50, 1)), own.end());
}

TEST (IntervalTree, ResultsComeInKeyOrderWithEndsAsSpecified)
{
    Tree t;
    t.insert (Iv (10, 30, 1));
    t.insert (Iv (10, 50, 1));
    t.insert (Iv (10, 20, 1));
    t.insert (Iv (0, 40, 1));
    t.insert (Iv (20, 25, 1));

    // Point and overlap queries: ascending begin, then descending end.
    EXPECT_EQ (t.findContaining (20), (std::vector<Iv> { Iv (0, 40, 1), Iv (10, 50, 1), Iv (10, 30, 1),
                                                           Iv (10, 20, 1), Iv (20, 25, 1) }));
    EXPECT_EQ (t.findOverlapping (24, 26), (std::vector<Iv> { Iv (0, 40, 1), Iv (10, 50, 1), Iv (10, 30, 1),
                                                                Iv (20, 25, 1) }));
    // Containment: ascending begin, then ascending end.
    EXPECT_EQ (t.findContained (10, 30), (std::vector<Iv> { Iv (10, 20, 1), Iv (10, 30, 1), Iv (20, 25, 1) }));
}

TEST (IntervalTree, RemovingTheLastRangeOfAnInnerNodeKeepsTheRestFindable)
{
    Tree t;

    // Sixty-three ranges with begins 0, 10, ..., 620, each 15 long, so neighbouring ranges overlap
    // by 5.
    for (long long k = 0; k < 63; ++k)
        t.insert (Iv (k * 10, k * 10 + 15, 1));

    // Nodes high in the tree have two children; empty them one by one.
    for (long long k : { 31LL, 15LL, 47LL, 7LL, 0LL, 62LL })
    {
        ASSERT_TRUE (t.remove (Iv (k * 10, k * 10 + 15, 1)));
        expectValid (t);
    }

    // 63 inserted minus 6 removed leaves 57, and (-1000, 1000) encloses every range up to 635, so
    // all 57 must still be found.
    EXPECT_EQ (t.size(), 57u);
    EXPECT_EQ (t.findContained (-1000, 1000).size(), 57u);
}

TEST (IntervalTree, EmptyTreeAndClear)
{
    Tree t;
    EXPECT_TRUE (t.findContaining (0).empty());
    EXPECT_TRUE (t.findOverlapping (-10, 10).empty());
    // Removing from an empty tree returns false rather than failing.
    EXPECT_FALSE (t.remove (Iv (0, 1, 1)));

    for (int i = 0; i < 100; ++i)
        t.insert (Iv (i, i + 5, 1));

    // After clear, the tree must pass its invariant check and accept new insertions.
    t.clear();
    EXPECT_EQ (t.size(), 0u);
    EXPECT_TRUE (t.findContained (-1000, 1000).empty());
    expectValid (t);
    t.insert (Iv (3, 4, 1));
    EXPECT_EQ (t.size(), 1u);
    expectValid (t);
}

// Randomised sequences of insertions, removals and queries against a plain
// list, with the structural invariants checked after every change.
TEST (IntervalTree, MatchesBruteForceOnRandomSequences)
{
    // Nine seeds; seeds 3, 6 and 9 use a span of 20 instead of 400.
    for (unsigned seed = 1; seed <= 9; ++seed)
    {
        std::mt19937 rng (seed);
        // Small coordinate ranges make shared begins, identical spans and
        // touching ends common.
        const long long span = seed % 3 == 0 ? 20 : 400;
        // With span 20, begins fall in [-5, 20] and lengths in [0, 5], so zero-length ranges and
        // repeated keys appear often.
        std::uniform_int_distribution<long long> pos (-span / 4, span);
        std::uniform_int_distribution<long long> len (0, span / 4);
        // op picks the action: 0-3 insert, 4-6 remove, 7-9 query.
        std::uniform_int_distribution<int> op (0, 9);
        std::uniform_int_distribution<unsigned> copy (1, 3);

        Tree t;
        std::vector<Iv> model;

        for (int step = 0; step < 3000; ++step)
        {
            const int o = op (rng);

            if (o < 4)
            {
                const long long b = pos (rng);
                const Iv x (b, b + len (rng), copy (rng));
                // The model holds each key at most once, so insert must return true exactly when
                // the key is absent from it.
                const bool present = std::find (model.begin(), model.end(), x) != model.end();
                ASSERT_EQ (t.insert (x), ! present);

                if (! present)
                    model.push_back (x);
            }
            else if (o < 7)
            {
                Iv x;

                // When the model is not empty, 8 draws in 10 remove a key known to be present; the
                // others build a random key that is usually absent, which exercises the false
                // return.
                if (! model.empty() && op (rng) < 8)
                {
                    x = model[std::uniform_int_distribution<size_t> (0, model.size() - 1) (rng)];
                }
                else
                {
                    const long long b = pos (rng);
                    x = Iv (b, b + len (rng), copy (rng));
                }

                auto it = std::find (model.begin(), model.end(), x);
                ASSERT_EQ (t.remove (x), it != model.end());

                if (it != model.end())
                    model.erase (it);
            }
            else
            {
                // b is never below a because lengths are non-negative.
                const long long a = pos (rng), b = a + len (rng);
                std::vector<Iv> containing, overlapping, contained;

                for (const auto& x : model)
                {
                    // Brute-force definitions: containing is inclusive at both ends, overlapping
                    // is strict at both ends, contained is inclusive at both ends.
                    if (x.begin <= a && a <= x.end)  containing.push_back (x);
                    if (x.begin < b && x.end > a)    overlapping.push_back (x);
                    if (x.begin >= a && x.end <= b)  contained.push_back (x);
                }

                const auto gotContaining = t.findContaining (a);
                const auto gotOverlapping = t.findOverlapping (a, b);
                const auto gotContained = t.findContained (a, b);

                ASSERT_EQ (sorted (gotContaining), sorted (containing)) << "seed " << seed << " step " << step;
                ASSERT_EQ (sorted (gotOverlapping), sorted (overlapping)) << "seed " << seed << " step " << step;
                ASSERT_EQ (sorted (gotContained), sorted (contained)) << "seed " << seed << " step " << step;

                // Ascending begins in every result.
                for (const auto* r : { &gotContaining, &gotOverlapping, &gotContained })
                    for (size_t i = 1; i < r->size(); ++i)
                        ASSERT_LE ((*r)[i - 1].begin, (*r)[i].begin);
            }

            ASSERT_EQ (t.size(), model.size());

            // The invariant check runs only after inserts and removals (o < 7); query steps skip
            // it.
            if (o < 7)
            {
                std::string why;
                ASSERT_TRUE (t.checkInvariants (&why)) << why << " (seed " << seed << ", step " << step << ")";
            }
        }

        // Drain completely.
        for (const auto& x : model)
            ASSERT_TRUE (t.remove (x));

        // Removing every key still held in the model must empty the tree completely.
        EXPECT_EQ (t.size(), 0u);
        expectValid (t);
    }
}

} // namespace IntervalTreeTest_cpp
