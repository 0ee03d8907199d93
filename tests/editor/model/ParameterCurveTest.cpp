/*
 * Tests how a Track stores parameter curves as maps from sample index to value, one sample every
 * interval of ticks: single points, straight lines, point lists, kind numbers outside the known
 * set, the interval setting and copy and move of a ParameterSet. Each write returns a vector of
 * ParameterChange holding the sample index, old value and new value of every sample it changed,
 * and nothing for samples left equal. The worked examples tie rounding and clamping to concrete
 * ticks.
 */
#include <gtest/gtest.h>

#include "model/Track.h"

namespace ParameterCurveTest_cpp
{

namespace
{
    // The tests below assume the track still uses this interval, except where setParameterInterval
    // changes it.
    constexpr juce::int64 I = defaultParameterInterval;
}

TEST (ParameterCurve, PointsRoundToTheNearestSample)
{
    Track t;
    // I / 2 rounds up to sample 1 and I / 2 - 1 rounds down to sample 0; an empty slot reports 0
    // as its old value.
    EXPECT_EQ (t.setParameterPoint (loudness, I / 2, 1.0f), (std::vector<ParameterChange> { { 1, 0.0f, 1.0f } }));
    EXPECT_EQ (t.setParameterPoint (loudness, I / 2 - 1, 2.0f), (std::vector<ParameterChange> { { 0, 0.0f, 2.0f } }));
    // Before tick 0: the rounded index is 0.
    EXPECT_EQ (t.setParameterPoint (loudness, -1000000, 3.0f), (std::vector<ParameterChange> { { 0, 2.0f, 3.0f } }));
    // A line that ends at or before 1.5 intervals before tick 0 writes nothing.
    EXPECT_TRUE (t.drawParameterLine (loudness, -10 * I, 5.0f, -3 * I / 2, 5.0f).empty());
    // Only samples 0 and 1 are stored after these writes.
    EXPECT_EQ (t.getParameterCurve (loudness).size(), 2u);
}

TEST (ParameterCurve, LineValuesAreFloatArithmeticOfTheRatio)
{
    Track t;
    const auto changes = t.drawParameterLine (tension, 0, 0.0f, 10 * I, 100.0f);
    ASSERT_EQ (changes.size(), 11u);
    EXPECT_EQ (changes.front(), (ParameterChange { 0, 0.0f, 0.0f }));    // zeros are stored

    for (int s = 0; s <= 10; ++s)
    {
        // The test repeats the code's float expression so the comparison can be exact; at s = 3,
        // (float) 0.3 times 100 gives 30.000002f, not 30.
        const float expected = (float) (s / 10.0) * 100.0f + 0.0f;
        EXPECT_EQ (changes[(size_t) s].sampleIndex, s);
        EXPECT_EQ (changes[(size_t) s].newValue, expected) << s;
        EXPECT_EQ (t.getParameterCurve (tension).at (s), expected);
    }

    EXPECT_EQ (changes[3].newValue, 30.000002f);

    // The same line again changes nothing; reversed ends give the same line.
    EXPECT_TRUE (t.drawParameterLine (tension, 0, 0.0f, 10 * I, 100.0f).empty());
    EXPECT_TRUE (t.drawParameterLine (tension, 10 * I, 100.0f, 0, 0.0f).empty());

    // Overdrawing part of it reports old and new values.
    const auto over = t.drawParameterLine (tension, 2 * I, 0.0f, 3 * I, 0.0f);
    // Samples 2 and 3 each report the old line value and the new 0.
    EXPECT_EQ (over, (std::vector<ParameterChange> { { 2, 20.0f, 0.0f }, { 3, 30.000002f, 0.0f } }));
}

TEST (ParameterCurve, EndsBetweenSamplesAreClamped)
{
    Track t;
    // Samples 1..3 lie inside [0.6 I, 2.6 I]; sample 1's tick is clamped to the start.
    const auto changes = t.drawParameterLine (gender, 3 * I / 5, 10.0f, 13 * I / 5, 30.0f);
    ASSERT_EQ (changes.size(), 3u);
    EXPECT_EQ (changes[0].sampleIndex, 1);
    // Sample 1 sits at tick I, so the ratio is (I - 0.6 I) / (2 I) = 0.2, giving about 14 once
    // rounded in floats, hence the tolerant comparison.
    EXPECT_FLOAT_EQ (changes[0].newValue, (float) ((double) (I - 3 * I / 5) / (double) (13 * I / 5 - 3 * I / 5)) * 20.0f + 10.0f);
    EXPECT_EQ (changes[2].sampleIndex, 3);
    EXPECT_EQ (changes[2].newValue, 30.0f);                 // clamped to the end
}

TEST (ParameterCurve, PointListsStoreEraseAndStopAtBadValues)
{
    Track t;
    // The list stops at the NaN, so sample 3 is never written.
    t.setParameterPoints (breathiness, { { 1, 5.0f }, { 2, std::nanf ("") }, { 3, 7.0f } });
    EXPECT_EQ (t.getParameterCurve (breathiness), (ParameterSet::Curve { { 1, 5.0f } }));

    t.setParameterPoints (breathiness, { { 4, 1.0f }, { 1, 0.0f }, { 5, HUGE_VALF }, { 6, 1.0f } });
    // Only sample 4 remains: sample 1's earlier 5 is gone and the infinite value at 5 stops the
    // list before sample 6.
    EXPECT_EQ (t.getParameterCurve (breathiness), (ParameterSet::Curve { { 4, 1.0f } }));

    // A non-finite value at either end makes the line write nothing.
    EXPECT_TRUE (t.drawParameterLine (breathiness, 0, std::nanf (""), I, 1.0f).empty());
    EXPECT_TRUE (t.drawParameterLine (breathiness, 0, 1.0f, I, -HUGE_VALF).empty());
}

TEST (ParameterCurve, UnknownKindsUseThePitchCurve)
{
    Track t;
    // Kinds 9, -1 and 7 are outside the known set, so they all land in the same map as pitchDelta,
    // as the address check below confirms.
    t.setParameterPoint (9, 0, 4.0f);
    t.setParameterPoints (-1, { { 2, 8.0f } });
    EXPECT_EQ (t.getParameterCurve (pitchDelta), (ParameterSet::Curve { { 0, 4.0f }, { 2, 8.0f } }));
    EXPECT_EQ (&t.getParameterCurve (7), &t.getParameterCurve (pitchDelta));
    EXPECT_NE (&t.getParameterCurve (gender), &t.getParameterCurve (pitchDelta));
}

TEST (ParameterCurve, IntervalMustBePositive)
{
    Track t;
    // A zero or negative interval is refused and leaves the old interval in place.
    EXPECT_FALSE (t.setParameterInterval (0));
    EXPECT_FALSE (t.setParameterInterval (-5));
    EXPECT_EQ (t.parameters.getInterval(), I);
    EXPECT_TRUE (t.setParameterInterval (1000));
    // With an interval of 1000, tick 1499 rounds to sample 1.
    t.setParameterPoint (voicing, 1499, 1.0f);
    EXPECT_EQ (t.getParameterCurve (voicing).count (1), 1u);
}

TEST (ParameterCurve, SetCopiesAndMoves)
{
    ParameterSet a;
    a.setInterval (77);
    a.getCurve (loudness)[3] = 1.0f;

    ParameterSet copy (a);
    EXPECT_EQ (copy, a);

    ParameterSet moved (std::move (copy));
    EXPECT_EQ (moved, a);
    EXPECT_TRUE (copy.getCurve (loudness).empty());

    ParameterSet target;
    target.getCurve (gender)[1] = 2.0f;
    // Unlike DBDefaults, move assignment does not hand the target's old gender curve to the
    // source.
    target = std::move (moved);
    EXPECT_EQ (target, a);
    EXPECT_TRUE (moved.getCurve (gender).empty());            // emptied, not exchanged
}

} // namespace ParameterCurveTest_cpp
