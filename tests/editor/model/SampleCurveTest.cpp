/*
 * Drives SampleCurve through thousands of random edits, mirroring each one on a std::map<int,
 * float> that serves as the reference, then compares the two containers whole in both directions.
 * A second test checks how long drawn stretches are cut into blocks and how the extremes of the
 * int index range are handled. Each run is reproducible because the generator is seeded with the
 * span itself.
 */
#include <gtest/gtest.h>

#include "model/SampleCurve.h"

#include <map>
#include <random>

namespace SampleCurveTest_cpp
{

namespace
{
    using Reference = std::map<int, float>;

    // ASSERT_EQ inside a void helper only leaves the helper, so a size mismatch stops the walk
    // before j can run past r's end, while the calling test goes on.
    void expectSame (const SampleCurve& c, const Reference& r)
    {
        ASSERT_EQ (c.size(), r.size());
        auto j = r.begin();

        for (const auto& [index, value] : c)
        {
            ASSERT_EQ (index, j->first);
            ASSERT_EQ (value, j->second);
            ++j;
        }

        // Backwards too.
        auto rj = r.rbegin();

        // The reverse walk checks only the indices, since the forward walk has already matched the
        // values.
        for (auto i = c.rbegin(); i != c.rend(); ++i, ++rj)
            ASSERT_EQ (i->first, rj->first);
    }
}

// Random edits in narrow and wide index ranges, each checked against
// std::map: contents, order, look-ups and the iterators the edits return.
TEST (SampleCurve, BehavesLikeAMap)
{
    for (const int span : { 40, 3000, 20000 })
    {
        SCOPED_TRACE (span);
        std::mt19937 rng ((unsigned) span);
        // Indices run from -span/4 to span, e.g. -10..40 for span 40, so negative indices are
        // covered and small spans hit the same indices often, which exercises overwrites and
        // duplicate inserts.
        std::uniform_int_distribution<int> index (-span / 4, span);
        SampleCurve c;
        Reference r;

        for (int step = 0; step < 4000; ++step)
        {
            const int k = index (rng);
            const float v = (float) (rng() % 100);

            // Remainders 0 to 7 edit the curve or probe it through iterators; only a remainder of
            // 8 falls through to the look-ups in default.
            switch (rng() % 9)
            {
                case 0: c[k] = v; r[k] = v; break;
                // Only the inserted flag is compared, since iterators of two different container
                // types cannot be compared directly.
                case 1: EXPECT_EQ (c.insert_or_assign (k, v).second, r.insert_or_assign (k, v).second); break;
                case 2: EXPECT_EQ (c.try_emplace (k, v).second, r.try_emplace (k, v).second); break;
                case 3: EXPECT_EQ (c.erase (k), r.erase (k)); break;

                case 4:
                {
                    // A run: every index of the range takes the value.
                    const int n = (int) (rng() % (unsigned) (span / 4 + 1));
                    // The range is half-open, [k, k + n), as the reference loop shows, and n may
                    // be 0, which writes nothing. The end is passed as long long, so a caller can
                    // name an end past the int maximum (see the edges case below).
                    c.assignRange (k, (long long) k + n, v);

                    for (int i = k; i < k + n; ++i)
                        r[i] = v;

                    break;
                }

                case 5:
                {
                    auto ci = c.lower_bound (k);
                    auto ri = r.lower_bound (k);

                    if (ri != r.end())
                    {
                        ASSERT_EQ (ci->first, ri->first);
                        // Erasing by iterator must return the next element, as std::map does,
                        // including end when the last element goes.
                        ci = c.erase (ci);
                        ri = r.erase (ri);
                        ASSERT_EQ (ci == c.end(), ri == r.end());

                        if (ri != r.end())
                        {
                            EXPECT_EQ (ci->first, ri->first);
                        }
                    }

                    break;
                }

                case 6:
                {
                    const int n = (int) (rng() % 50);
                    // n can be 0, or both bounds can land on the same element, giving an empty
                    // range that must erase nothing and still return a usable iterator.
                    auto ci = c.erase (c.lower_bound (k), c.lower_bound (k + n));
                    auto ri = r.erase (r.lower_bound (k), r.lower_bound (k + n));
                    ASSERT_EQ (ci == c.end(), ri == r.end());
                    break;
                }

                case 7:
                {
                    // Writing through an iterator.
                    auto ci = c.find (k);
                    ASSERT_EQ (ci == c.end(), r.find (k) == r.end());

                    if (ci != c.end())
                    {
                        // Writing through the iterator must change the stored value, which the
                        // final expectSame confirms.
                        ci->second = v;
                        r[k] = v;
                    }

                    break;
                }

                default:
                {
                    const auto cu = c.upper_bound (k);
                    const auto ru = r.upper_bound (k);
                    ASSERT_EQ (cu == c.end(), ru == r.end());

                    if (ru != r.end())
                    {
                        EXPECT_EQ (cu->first, ru->first);
                    }

                    EXPECT_EQ (c.count (k), r.count (k));
                    break;
                }
            }
        }

        expectSame (c, r);

        // Equality does not depend on how the values are split into blocks.
        SampleCurve copy (r.begin(), r.end());
        EXPECT_EQ (copy, c);
        // span * 2 lies past the largest index the loop can draw (span), so this adds a new sample
        // rather than overwriting one.
        copy[span * 2] = 1.0f;
        EXPECT_NE (copy, c);
    }
}

// A long drawn stretch is stored in blocks of bounded size (so no edit moves
// more than a block), and an erased sample in its middle splits it.
TEST (SampleCurve, BlocksStayBounded)
{
    SampleCurve c;
    // With no block holding more than blockCapacity, 3 * blockCapacity + 5 samples need at least
    // four blocks, and the test expects exactly four.
    c.assignRange (0, 3 * SampleCurve::blockCapacity + 5, 1.0f);
    EXPECT_EQ (c.size(), (size_t) (3 * SampleCurve::blockCapacity + 5));
    EXPECT_EQ (c.getNumBlocks(), 4u);

    for (int i = 3 * SampleCurve::blockCapacity + 5; i < 4 * SampleCurve::blockCapacity + 10; ++i)
        c[i] = 2.0f;

    // Extending to 4 * blockCapacity + 10 samples in all must take exactly five blocks.
    EXPECT_EQ (c.getNumBlocks(), 5u);
    c.erase (10);
    // Erasing index 10 leaves a gap inside the first stretch, which is split in two, so the count
    // goes from 5 to 6.
    EXPECT_EQ (c.getNumBlocks(), 6u);
    EXPECT_FALSE (c.contains (10));
    EXPECT_EQ (c.at (11), 1.0f);
    EXPECT_THROW (c.at (10), std::out_of_range);

    // The ends of the index range.
    SampleCurve edges;
    edges[std::numeric_limits<int>::max()] = 1.0f;
    edges[std::numeric_limits<int>::min()] = 2.0f;
    // The end max + 5 is clipped to the int range: max - 2 and max - 1 are added and max is
    // overwritten, so together with min the curve holds 4 samples.
    edges.assignRange ((long long) std::numeric_limits<int>::max() - 2, (long long) std::numeric_limits<int>::max() + 5, 3.0f);
    EXPECT_EQ (edges.size(), 4u);
    EXPECT_EQ (edges.rbegin()->first, std::numeric_limits<int>::max());
    // No index follows the int maximum, so upper_bound there must give end.
    EXPECT_EQ (edges.upper_bound (std::numeric_limits<int>::max()), edges.end());
}

} // namespace SampleCurveTest_cpp
