/*
 * Tests a project's time map: conversions between ticks, quarters, seconds and measures over its
 * tempo markers and time signatures. The helpers below replace the project's whole marker or
 * signature list, so each test starts from a known map instead of the defaults. One test checks
 * ticksToSeconds against an exact rational integration run through pyref_run, then sends every
 * converted time back through secondsToTicks. Others cover marker lookup and replacement, refusal
 * of non-positive or non-finite values, bar-line lookup across meter changes and the merging of
 * close tempo markers.
 */
#include <gtest/gtest.h>

#include "model/Project.h"
#include "support/pyref.h"

namespace TimeMapTest_cpp
{

namespace
{
    // The reference script below hard-codes 705600000 ticks per quarter in its rate, so the table
    // test agrees only while Q keeps that value.
    constexpr juce::int64 Q = ticksPerQuarterNote;

    // Removes index 0 until the count reaches zero, so the loop ends only if removeTempoMarker
    // shrinks the list for a pointer it holds. Each marker is then added as a heap copy in the
    // given order. A copy at an occupied position replaces the one there, so duplicate positions
    // leave a single marker.
    void setTempos (Project& p, std::initializer_list<TempoMarker> markers)
    {
        while (p.getNumTempoMarkers() > 0)
            p.removeTempoMarker (p.getTempoMarker (0));

        for (const auto& m : markers)
            p.addTempoMarker (new TempoMarker (m));
    }

    // Same pattern for time signatures. Unlike tempo markers, signatures at one measure are all
    // kept. An empty list leaves the project with none, which the measure test relies on.
    void setSignatures (Project& p, std::initializer_list<TimeSignature> signatures)
    {
        while (p.getNumTimeSignatures() > 0)
            p.removeTimeSignature (p.getTimeSignature (0));

        for (const auto& s : signatures)
            p.addTimeSignature (new TimeSignature (s));
    }
}

TEST (TimeMap, UnitsAndRoundedDivision)
{
    EXPECT_EQ (quartersToTicks (1.0), Q);
    EXPECT_EQ (quartersToTicks (-0.5), -Q / 2);
    EXPECT_EQ (quartersToTicks (1e-9), 0);          // 0.7056 ticks truncates
    EXPECT_DOUBLE_EQ (ticksToQuarters (Q * 3), 3.0);
    // Both are exact fractions of Q = 705600000: 705600000 / 128 = 5512500 and 705600000 / 16 =
    // 44100000.
    EXPECT_EQ (defaultParameterInterval, 5512500);
    EXPECT_EQ (ticksPerSixteenthQuarter, 44100000);
    EXPECT_EQ (ticksPerWholeNote, 2822400000LL);

    // A positive half rounds up (5/10 gives 1, 4/10 gives 0), yet -5/10 gives 0, not -1.
    EXPECT_EQ (roundedDivide (5, 10), 1);
    EXPECT_EQ (roundedDivide (4, 10), 0);
    EXPECT_EQ (roundedDivide (-5, 10), 0);           // truncating divisions
    // Out-of-range doubles are held at the ends instead of being undefined.
    EXPECT_EQ (truncateToTicks (1e300), std::numeric_limits<juce::int64>::max());
    EXPECT_EQ (truncateToTicks (-1e300), std::numeric_limits<juce::int64>::min());
    // A NaN input gives 0 rather than either end.
    EXPECT_EQ (truncateToTicks (std::nan ("")), 0);
}

TEST (TimeMap, DefaultTempoConversions)
{
    Project p;
    // A default project runs at 120 beats per minute, so one quarter lasts 0.5 s, and negative
    // ticks map to negative seconds the same way.
    EXPECT_DOUBLE_EQ (p.ticksToSeconds (Q), 0.5);
    EXPECT_EQ (p.secondsToTicks (0.5), Q);
    EXPECT_DOUBLE_EQ (p.ticksToSeconds (-Q), -0.5);
    EXPECT_DOUBLE_EQ (p.quartersToSeconds (3.0), 1.5);
    EXPECT_DOUBLE_EQ (p.secondsToQuarters (1.5), 3.0);

    // Truncation toward zero: 1.9 ticks give 1, -1.9 give -1.
    const double tick = 1.0 / (2.0 * Q);
    // At 120 bpm a tick lasts 1/(2Q) seconds, which is how tick is built; 1.9 of them must not
    // round up to 2.
    EXPECT_EQ (p.secondsToTicks (1.9 * tick), 1);
    EXPECT_EQ (p.secondsToTicks (-1.9 * tick), -1);
}

TEST (TimeMap, TimeAtAMarkerBelongsToThatMarker)
{
    Project p;
    // Four quarters at 120 bpm take 2.0 s, and the fifth quarter, at 60 bpm, takes one more
    // second. Tick 4Q itself is counted with the marker it sits on, in both directions.
    setTempos (p, { { 0, 120.0 }, { 4 * Q, 60.0 } });
    EXPECT_DOUBLE_EQ (p.ticksToSeconds (4 * Q), 2.0);
    EXPECT_DOUBLE_EQ (p.ticksToSeconds (5 * Q), 3.0);
    EXPECT_EQ (p.secondsToTicks (2.0), 4 * Q);
    EXPECT_EQ (p.secondsToTicks (3.0), 5 * Q);
}

// A table of ticks over a map with several tempo changes against an exact
// piecewise integration in Python (rational arithmetic), then round trips.
TEST (TimeMap, ConversionTableAcrossTempoChanges)
{
    // The map has a marker before tick 0, one off the quarter grid (3Q + 12345) and two only one
    // tick apart at 7Q, so negative positions and one-tick tempo segments are exercised.
    const std::vector<TempoMarker> map = { { -2 * Q, 90.0 }, { 0, 120.0 }, { 3 * Q + 12345, 73.5 },
                                           { 7 * Q, 200.0 }, { 7 * Q + 1, 45.25 }, { 20 * Q, 133.0 } };
    Project p;
    // Markers are added in position order; the assert makes sure none was refused or replaced.
    setTempos (p, { map[0], map[1], map[2], map[3], map[4], map[5] });
    ASSERT_EQ (p.getNumTempoMarkers(), 6);

    PyArray positions, bpms, ticks;

    for (const auto& m : map)
    {
        positions.push_back ((double) m.position);
        bpms.push_back (m.beatPerMinute);
    }

    // Steps of Q/3 + 77 ticks land off the quarter grid. The range starts before the first marker
    // at -2Q, where the first tempo extends backwards, and runs past the last one at 20Q.
    for (juce::int64 t = -5 * Q; t <= 30 * Q; t += Q / 3 + 77)
        ticks.push_back ((double) t);

    // Each marker position and its two neighbours test which side of a change a tick belongs to;
    // the reference's t >= pos[i + 1] gives a tick at a marker to that marker.
    for (const auto& m : map)
        for (juce::int64 d : { -1, 0, 1 })
            ticks.push_back ((double) (m.position + d));

    // The reference counts seconds from the first marker's position (here -2Q). It adds each whole
    // segment at bpm / 60 * 705600000 ticks per second, then the part of the current segment, with
    // t - pos[0] negative before the first marker. The project's seconds must therefore count from
    // there too: tick 0 is two quarters at 90 bpm, 4/3 s, after it. Fractions keep the sum exact,
    // so only the final float conversion rounds.
    const auto out = pyref_run (R"(
from fractions import Fraction as F
pos = [int(x) for x in inputs[0]]
bpm = [F(x) for x in inputs[1]]
rate = [b / 60 * 705600000 for b in bpm]
def secs(t):
    i = 0
    s = F(0)
    while i < len(pos) - 1 and t >= pos[i + 1]:
        s += F(pos[i + 1] - pos[i]) / rate[i]
        i += 1
    return s + F(t - pos[i]) / rate[i]
outputs = [[float(secs(int(t))) for t in inputs[2]]]
)", { positions, bpms, ticks });
    ASSERT_EQ (out.size(), 1u);
    ASSERT_EQ (out[0].size(), ticks.size());

    for (size_t k = 0; k < ticks.size(); ++k)
    {
        const auto t = (juce::int64) ticks[k];
        const double s = p.ticksToSeconds (t);
        // The tolerance scales with the magnitude: 1e-12 absolute near zero, relative for larger
        // times.
        EXPECT_NEAR (s, out[0][k], 1e-12 * (1.0 + std::abs (out[0][k]))) << "tick " << t;

        // Back to ticks: within the one tick lost by truncation.
        const juce::int64 back = p.secondsToTicks (s);
        EXPECT_LE (std::llabs (back - t), 1) << "tick " << t;
    }
}

TEST (TimeMap, MarkerLookupAndReplacement)
{
    Project p;
    // getTempoMarkerAt returns the last marker at or before a tick, and the first marker for ticks
    // before all of them; 3Q - 1 still belongs to the marker at Q.
    setTempos (p, { { Q, 100.0 }, { 3 * Q, 80.0 } });
    EXPECT_EQ (p.getTempoMarkerAt (0)->position, Q);           // before all: the first
    EXPECT_EQ (p.getTempoMarkerAt (Q)->position, Q);
    EXPECT_EQ (p.getTempoMarkerAt (3 * Q - 1)->position, Q);
    EXPECT_EQ (p.getTempoMarkerAt (3 * Q)->position, 3 * Q);
    EXPECT_EQ (p.getTempoMarkerAt (100 * Q)->position, 3 * Q);

    // A marker at an occupied position replaces the one there; the returned
    // index is where the new marker sits.
    auto* replacement = new TempoMarker (Q, 150.0);
    const int i = p.addTempoMarker (replacement);
    EXPECT_EQ (p.getNumTempoMarkers(), 2);
    EXPECT_EQ (p.getTempoMarker (i), replacement);
    EXPECT_EQ (p.getTempoMarker (0)->beatPerMinute, 150.0);

    // Removing the replacement leaves only the marker at 3Q.
    p.removeTempoMarker (replacement);
    EXPECT_EQ (p.getNumTempoMarkers(), 1);
    TempoMarker stranger;
    p.removeTempoMarker (&stranger);                             // not in the list: ignored
    EXPECT_EQ (p.getNumTempoMarkers(), 1);
}

TEST (TimeMap, NonPositiveTempoAndMeterAreRefused)
{
    Project p;

    // NaN and HUGE_VAL (infinity) are refused like zero and negative tempos. Each call returns -1
    // and leaves the single default marker.
    for (double bad : { 0.0, -60.0, std::nan (""), HUGE_VAL })
        EXPECT_EQ (p.addTempoMarker (new TempoMarker (Q, bad)), -1) << bad;

    EXPECT_EQ (p.getNumTempoMarkers(), 1);
    // setTempo changes a marker in place and reports whether the value was taken; 60 bpm then
    // makes one quarter last 1.0 s.
    EXPECT_FALSE (p.setTempo (p.getTempoMarker (0), 0.0));
    EXPECT_TRUE (p.setTempo (p.getTempoMarker (0), 60.0));
    EXPECT_DOUBLE_EQ (p.ticksToSeconds (Q), 1.0);

    // The arguments are measure, beats per measure and beat unit, as the later checks on
    // s->measure and the 6/8 signature show. A zero or negative count or unit, and a negative
    // measure, are refused.
    for (auto bad : { TimeSignature (1, 0, 4), TimeSignature (1, 3, 0), TimeSignature (1, -3, 4),
                      TimeSignature (-1, 3, 4) })
        EXPECT_EQ (p.addTimeSignature (new TimeSignature (bad)), -1);

    EXPECT_EQ (p.getNumTimeSignatures(), 1);
    EXPECT_FALSE (p.setMeter (p.getTimeSignature (0), 4, 0));
    EXPECT_TRUE (p.setMeter (p.getTimeSignature (0), 3, 8));
    // Measure 1 starts one 3/8 measure after measure 0: three eighths, 3Q/2 ticks.
    EXPECT_EQ (p.measureToTicks (1), 3 * Q / 2);
}

TEST (TimeMap, MeasuresAcrossMeterChanges)
{
    Project p;
    setSignatures (p, { { 0, 4, 4 }, { 2, 3, 4 }, { 5, 6, 8 } });
    // 4/4 from measure 0, 3/4 from 2 and 6/8 from 5 give m2 = 2 * 4Q = 8Q, m3 = 11Q and m5 = 8Q +
    // 3 * 3Q = 17Q.
    const juce::int64 m2 = 2 * 4 * Q, m3 = m2 + 3 * Q, m5 = m2 + 3 * 3 * Q;

    // Before the first signature its 4/4 extends backwards, so measure -1 starts at -4Q; measure 6
    // starts one 6/8 measure, 3Q, after m5.
    struct { int measure; juce::int64 ticks; } starts[] = {
        { -1, -4 * Q }, { 0, 0 }, { 1, 4 * Q }, { 2, m2 }, { 3, m3 }, { 5, m5 }, { 6, m5 + 3 * Q },
    };

    for (const auto& c : starts)
        EXPECT_EQ (p.measureToTicks (c.measure), c.ticks) << c.measure;

    // 6/8 has the length of 3/4.
    EXPECT_EQ (TimeSignature (0, 6, 8).getMeasureLength(), TimeSignature (0, 3, 4).getMeasureLength());

    // The first bar line at or after a tick, and the signature in force there.
    struct { juce::int64 t; int measure; bool onBar; int signatureMeasure; } lookups[] = {
        { -5, 0, false, 0 }, { 0, 0, true, 0 }, { 1, 1, false, 0 }, { 4 * Q, 1, true, 0 },
        { m2 - 1, 2, false, 0 }, { m2, 2, true, 2 }, { m2 + 1, 3, false, 2 }, { m3, 3, true, 2 },
        { m5, 5, true, 5 }, { m5 + 1, 6, false, 5 }, { m5 + 100 * 3 * Q, 105, true, 5 },
    };

    // A tick between bar lines reports the next measure with onBar false. For example, m2 - 1
    // gives measure 2, yet the signature returned is the one in force at the tick, still measure
    // 0's 4/4. Ticks before 0 report measure 0.
    for (const auto& c : lookups)
    {
        // Both outputs start at wrong values so the checks prove that findMeasureAt writes them.
        bool onBar = ! c.onBar;
        int measure = -99;
        const TimeSignature* s = p.findMeasureAt (c.t, &onBar, &measure);
        ASSERT_NE (s, nullptr);
        EXPECT_EQ (measure, c.measure) << c.t;
        EXPECT_EQ (onBar, c.onBar) << c.t;
        EXPECT_EQ (s->measure, c.signatureMeasure) << c.t;

        // Every bar line found is the start of its measure.
        if (onBar)
        {
            EXPECT_EQ (p.measureToTicks (measure), c.t);
        }
    }

    // A far position does not walk bar line by bar line.
    int far = 0;
    p.findMeasureAt (std::numeric_limits<juce::int64>::max() / 2, nullptr, &far);
    EXPECT_GT (far, 1000000);

    // findTimeSignatureAtMeasure matches only a signature starting at exactly that measure: 2 has
    // one, while 3, inside the 3/4 run, has none.
    EXPECT_EQ (p.findTimeSignatureAtMeasure (2)->beatPerMeasure, 3);
    EXPECT_EQ (p.findTimeSignatureAtMeasure (3), nullptr);

    // With no signatures left, findMeasureAt returns null and leaves its outputs untouched, and
    // measureToTicks falls back to 0.
    setSignatures (p, {});
    bool onBar = true;
    int measure = 42;
    EXPECT_EQ (p.findMeasureAt (Q, &onBar, &measure), nullptr);
    EXPECT_EQ (measure, 42);
    EXPECT_EQ (p.measureToTicks (7), 0);
}

TEST (TimeMap, SignaturesAtTheSameMeasureAreAllKept)
{
    Project p;
    // The default project's 4/4 already sits at measure 0. The new signature at the same measure
    // goes after it, at index 1, instead of replacing it.
    auto* later = new TimeSignature (0, 3, 4);
    EXPECT_EQ (p.addTimeSignature (later), 1);
    EXPECT_EQ (p.getNumTimeSignatures(), 2);
    EXPECT_EQ (p.getTimeSignature (1), later);
}

TEST (TimeMap, MergingCloseTempoMarkersKeepsLaterTimes)
{
    Project p;
    // With threshold 0.5 the marker at 100 is merged away and the first takes 80 bpm, which keeps
    // tick 200 at the same time. 100 ticks at 120 plus 100 at 60 take 50/Q + 100/Q = 150/Q s, as
    // do 200 ticks at 80: 200 * 60 / (80 * Q).
    setTempos (p, { { 0, 120.0 }, { 100, 60.0 }, { 200, 90.0 } });
    const double before = p.ticksToSeconds (200);
    p.mergeCloseTempoMarkers (0.5);
    ASSERT_EQ (p.getNumTempoMarkers(), 2);
    EXPECT_EQ (p.getTempoMarker (0)->position, 0);
    EXPECT_NEAR (p.getTempoMarker (0)->beatPerMinute, 80.0, 1e-9);
    EXPECT_EQ (p.getTempoMarker (1)->position, 200);
    EXPECT_NEAR (p.ticksToSeconds (200), before, 1e-15);

    // A run within the threshold collapses step by step; a far marker stays.
    setTempos (p, { { 0, 100.0 }, { Q / 8, 110.0 }, { Q / 4, 120.0 }, { Q / 3, 130.0 }, { 10 * Q, 70.0 } });
    // Merging leaves three of these five markers, and the time of the far one at 10Q must not
    // move.
    const double far = p.ticksToSeconds (10 * Q);
    p.mergeCloseTempoMarkers (0.5);
    EXPECT_EQ (p.getNumTempoMarkers(), 3);
    EXPECT_NEAR (p.ticksToSeconds (10 * Q), far, 1e-12);

    // The same 100-tick spacing as in the first case, but with only two markers: both are kept.
    setTempos (p, { { 0, 120.0 }, { 100, 60.0 } });
    p.mergeCloseTempoMarkers (0.5);
    EXPECT_EQ (p.getNumTempoMarkers(), 2);
}

} // namespace TimeMapTest_cpp
