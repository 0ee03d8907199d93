/*
 * Checks by example how Coordinator converts between pixels and ticks or pitches, snaps times to
 * its grid, and turns notes into screen rectangles, including values at the ends of the integer
 * ranges. It also checks how CoordinatorBase turns a width into the range of visible quarters.
 * Each test starts from a fresh Coordinator and changes only the fields it needs, so the defaults
 * pinned in the first test underlie every later expectation.
 */
#include "panels/CoordinatorBase.h"

#include <gtest/gtest.h>

namespace CoordinatorTest_cpp
{

namespace
{
// Only onset, duration and pitch are set; every other Note field keeps its default.
Note makeNote (juce::int64 onset, juce::int64 duration, int pitch)
{
    Note n;
    n.onset = onset;
    n.duration = duration;
    n.pitch = pitch;
    return n;
}

// T is the number of ticks in one quarter note.
constexpr juce::int64 T = ticksPerQuarterNote;
}

TEST (Coordinator, InitialValuesMapQuartersToHundredPixels)
{
    Coordinator c;
    EXPECT_EQ (c.xToTicks (0.0, false), 0);
    EXPECT_EQ (c.xToTicks (100.0, false), T);
    // At 100 pixels per quarter, 50 pixels is half a quarter, so this pins T at 705600000 ticks.
    EXPECT_DOUBLE_EQ (c.ticksToX (352800000), 50.0);
    // The default grid is an eighth of a quarter (705600000 / 8).
    EXPECT_EQ (c.snapTicks, 88200000);
    EXPECT_EQ (c.lowestNotePitch, 23);
    EXPECT_EQ (c.highestNotePitch, 96);

    c.leftQuarter = 2.0;
    // With the view starting at quarter 2, 50 pixels adds 0.5 quarter: 2 + 50 / 100 = 2.5.
    EXPECT_DOUBLE_EQ (c.xToQuarters (50.0), 2.5);
    EXPECT_DOUBLE_EQ (c.ticksToX (3 * T), 100.0);
}

// One pixel per tick, so that the fractional part of x is a fraction of a tick.
TEST (Coordinator, XToTicksTruncatesTowardZero)
{
    Coordinator c;
    // Setting pixels per quarter to T makes one pixel exactly one tick.
    c.pixelsPerQuarter = (double) T;

    struct Case { double x; juce::int64 ticks; };
    for (auto k : { Case { 2.7, 2 }, Case { 2.2, 2 }, Case { -2.7, -2 }, Case { -0.9, 0 } })
        EXPECT_EQ (c.xToTicks (k.x, false), k.ticks) << k.x;
}

TEST (Coordinator, SnapGoesToTheNearestGridLineHalfWayToTheLater)
{
    Coordinator c;
    c.pixelsPerQuarter = (double) T;     // x in ticks
    const auto grid = c.snapTicks;

    struct Case { juce::int64 past; juce::int64 expectedOffset; };
    for (auto k : { Case { 0, 0 }, Case { 1, 0 }, Case { grid / 2 - 1, 0 },
                    Case { grid / 2, grid }, Case { grid - 1, grid } })
    {
        auto x = (double) (5 * grid + k.past);
        EXPECT_EQ (c.xToTicks (x, true), 5 * grid + k.expectedOffset) << k.past;
    }
}

// "No Snapping" is a step of 1; a hand-edited setting can give 0 or less,
// which must not reach the division.
TEST (Coordinator, SnapStepsOfOneOrLessLeaveTheTicksAlone)
{
    Coordinator c;
    for (juce::int64 step : { 1, 0, -5 })
    {
        c.snapTicks = step;
        for (double x : { 0.0, 33.3, 123.456, -7.5 })
            EXPECT_EQ (c.xToTicks (x, true), c.xToTicks (x, false)) << step << " " << x;
    }
}

TEST (Coordinator, RoundToGridStaysInRangeAtTheTopOfTheTicks)
{
    const auto top = std::numeric_limits<juce::int64>::max();
    const juce::int64 grid = 88200000;
    // Rounding the largest tick up would overflow, so the result must fall to the grid line at or
    // below it.
    auto r = roundToGrid (top, grid);
    EXPECT_LE (r, top);
    EXPECT_EQ (r % grid, 0);
    EXPECT_GT (r, top - grid);

    Coordinator c;
    // A far-off x must still come back as a multiple of the grid.
    EXPECT_EQ (c.xToTicks (1.0e300, true) % c.snapTicks, 0);
}

TEST (Coordinator, YToPitchSnapsUpToTheRowsPitch)
{
    Coordinator c;
    struct Case { double y; bool snap; double pitch; };
    // With the default top pitch 70 and 24-pixel rows, y = 23.9 is still in the top row (70), y =
    // 24 starts row 69, and y = -1 lies above the top row (71).
    for (auto k : { Case { 0, true, 70 }, Case { 1, true, 70 }, Case { 23.9, true, 70 },
                    Case { 24, true, 69 }, Case { 12, false, 69.5 }, Case { -1, true, 71 } })
        EXPECT_DOUBLE_EQ (c.yToPitch (k.y, k.snap), k.pitch) << k.y;
}

TEST (Coordinator, NoteBounds)
{
    Coordinator c;
    // The top is (70 - 60) * 24 = 240, and one quarter at 100 pixels per quarter is 100 pixels
    // wide.
    EXPECT_EQ (c.getNoteBounds (makeNote (0, T, 60)), juce::Rectangle<int> (0, 240, 100, 24));
    EXPECT_EQ (c.getNoteBounds (makeNote (0, T, 70)).getY(), 0);
    EXPECT_EQ (c.getNoteBounds (makeNote (0, T, 72)).getY(), -48);
    EXPECT_DOUBLE_EQ (c.durationToWidth (makeNote (0, T / 2, 60)), 50.0);

    // Halves round to even: 0.5 -> 0, 1.5 -> 2.
    c.pixelsPerQuarter = 2.0;
    // An onset of T / 4 at 2 pixels per quarter is 0.5 px, so it rounds to 0; 3T / 4 is 1.5 px, so
    // it rounds to 2.
    EXPECT_EQ (c.getNoteBounds (makeNote (T / 4, T / 2, 60)).getX(), 0);
    EXPECT_EQ (c.getNoteBounds (makeNote (3 * T / 4, T / 2, 60)).getX(), 2);

    // The row height is truncated.
    c.keyHeight = 10.9;
    c.topPitch = 70.5;
    auto b = c.getNoteBounds (makeNote (0, T, 70));
    // (70.5 - 70) * 10.9 = 5.45, so the top lands on 5.
    EXPECT_EQ (b.getY(), 5);
    EXPECT_EQ (b.getHeight(), 10);
}

// Bars of notes that touch in time touch on screen, also where the shared
// edge falls on a half pixel (left + width then lands on either side of it).
TEST (Coordinator, TouchingNotesGiveTouchingBars)
{
    struct Case { double pixelsPerQuarter, leftQuarter; juce::int64 onset, duration; };
    // These onsets and durations put the shared edge on fractional pixels.
    for (auto k : { Case { 100, 0, 0, T }, Case { 100, 0.37, 211680000, 317520000 },
                    Case { 10, 12.5, 15593760000, 10478160000 },
                    Case { 10, 12.5, 11360160000, 1799280000 },
                    Case { 10, 12.5, 15170400000, 11677680000 } })
    {
        Coordinator c;
        c.pixelsPerQuarter = k.pixelsPerQuarter;
        c.leftQuarter = k.leftQuarter;
        auto first = c.getNoteBounds (makeNote (k.onset, k.duration, 60));
        auto second = c.getNoteBounds (makeNote (k.onset + k.duration, T, 61));
        EXPECT_EQ (first.getRight(), second.getX()) << k.onset << " " << k.duration;
    }
}

TEST (Coordinator, FarAwayNotesGiveHeldBounds)
{
    Coordinator c;
    // An onset near the largest tick maps beyond int, so x is held at the int maximum and the
    // width stays non-negative.
    auto b = c.getNoteBounds (makeNote (std::numeric_limits<juce::int64>::max() - 5, T, 60));
    EXPECT_EQ (b.getX(), std::numeric_limits<int>::max());
    EXPECT_GE (b.getWidth(), 0);
}

TEST (CoordinatorBase, VisibleQuarterRange)
{
    Coordinator c;
    c.leftQuarter = 3.0;
    c.pixelsPerQuarter = 50.0;
    CoordinatorBase base (&c);

    struct Case { int width; double end; };
    // 100 pixels at 50 per quarter spans quarters 3 to 5; a zero or negative width gives an empty
    // range at the left quarter.
    for (auto k : { Case { 100, 5.0 }, Case { 0, 3.0 }, Case { -40, 3.0 } })
    {
        auto r = base.getVisibleQuarterRange (k.width);
        EXPECT_DOUBLE_EQ (r.getStart(), 3.0);
        EXPECT_DOUBLE_EQ (r.getEnd(), k.end) << k.width;
    }
}

} // namespace CoordinatorTest_cpp
