/*
 * Tests the base pitch pipeline: notes placed in seconds become pitch segments through
 * computeNoteTransitions, segments become spline knots through buildPitchKnots, and knots become a
 * per-frame frequency curve through evaluatePitchSpline, with computeBasePitch running the whole
 * chain on a track. Segment and knot tests compare against hand-written tables. The spline tests
 * pass knots to pyref_run, which evaluates a numpy definition of the quadratic spline and, for one
 * test, scipy's B-spline basis. The curve tests check the shape of whole phrases, a single note
 * and an empty track.
 */
#include <gtest/gtest.h>

#include "expression_fixtures.h"
#include "support/pyref.h"

#include <cmath>

namespace test_basepitch_cpp
{

using namespace expression_fixtures;

namespace
{
    using NoteEdit = std::function<void (NoteProperties&)>;

    // Start and end are in seconds. A pitch of -1 is how the tables below lay out a rest. The
    // optional edit sets the note's properties before the track takes the note.
    struct NoteLayout
    {
        double start, end;
        int pitch;
        NoteEdit edit = {};
    };

    // The expected value of one segment. The KnotTable names read type 0 as rest or tail, 1
    // attack, 2 sustain, 3 transition, 4 arrival and 5 release.
    struct SegmentRow
    {
        int type;
        double frequency, duration, depth;
    };

    // Builds a fresh project for each call, so no two cases share notes, and lays every note out
    // on track 0.
    std::vector<PitchSegment> segmentsOf (const std::vector<NoteLayout>& notes)
    {
        Project project;
        Track& t = *project.getTrack (0);

        for (const auto& n : notes)
            addNoteSeconds (t, n.start, n.end, n.pitch, n.edit);

        return ExpressionBuffer::computeNoteTransitions (t);
    }

    // Equal-tempered frequencies counted from A4 = 440 Hz at pitch 69: pitch 60 is 9 semitones
    // below it, 64 is 5 below and 72 is 3 above.
    const double f60 = 440.0 * std::pow (2.0, -9.0 / 12.0);
    const double f64 = 440.0 * std::pow (2.0, -5.0 / 12.0);
    const double f72 = 440.0 * std::pow (2.0, 3.0 / 12.0);
    // The float 0.01 widened to double, because expected values have to carry the same rounding as
    // the float properties they derive from.
    const double single01 = (double) 0.01f;

    struct SegmentCase
    {
        const char* name;
        std::vector<NoteLayout> notes;
        std::vector<SegmentRow> expected;
    };
}

// Each 12 steps double the frequency, so octaves of A4 compare exactly and pitch 60 is checked
// within rounding.
TEST (BasePitch, PitchToFrequency)
{
    EXPECT_EQ (ExpressionBuffer::pitchToFrequency (69), 440.0);
    EXPECT_EQ (ExpressionBuffer::pitchToFrequency (81), 880.0);
    EXPECT_EQ (ExpressionBuffer::pitchToFrequency (57), 220.0);
    EXPECT_NEAR (ExpressionBuffer::pitchToFrequency (60), 261.6255653005986, 1e-12);
}

// The segment table of note layouts: transitions, sustains, rests, offsets,
// scaled depths and the closing tail, with starts summing the durations.
TEST (BasePitch, NoteTransitionSegments)
{
    const double scaleHalf = ((double) 0.02f - single01) / (double) 0.02f;   // tF0Left 0.02: 0.5

    // In each case the segment durations of a note add up to its length, for example 0.07 + 0.86 +
    // 0.07 = 1.0 s for the single A4, and a 0.1 s tail closes every list. Depths are built from
    // the same float literals the properties receive, so float rounding does not use up the 1e-9
    // tolerance.
    const std::vector<SegmentCase> cases = {
        { "single A4 with everything unset",
          { { 0.0, 1.0, 69 } },
          { { 1, 440.0, 0.07, 0.0 }, { 2, 440.0, 0.86, 0.0 }, { 5, 440.0, 0.07, 0.0 }, { 0, 0.0, 0.1, 0.0 } } },

        { "empty track: only the tail", {}, { { 0, 0.0, 0.1, 0.0 } } },

        { "0.1 s note: no sustain, the transitions share it",
          { { 0.0, 0.1, 69 } },
          { { 1, 440.0, 0.05, 0.0 }, { 5, 440.0, 0.05, 0.0 }, { 0, 0.0, 0.1, 0.0 } } },

        { "two notes with a rest: depths beside the rest scaled by 0.333",
          { { 0.0, 0.5, 60, [] (NoteProperties& p) { p.dF0Left = 0.3f; p.dF0Right = 0.6f; } },
            { 0.5, 0.8, -1 },
            { 0.8, 1.2, 72, [] (NoteProperties& p) { p.dF0Left = 0.9f; } } },
          { { 1, f60, 0.07, (double) 0.3f * 0.333 }, { 2, f60, 0.36, 0.0 }, { 5, f60, 0.07, (double) 0.6f * 0.333 },
            { 0, 0.0, 0.3, 0.0 },
            { 1, f72, 0.07, (double) 0.9f * 0.333 }, { 2, f72, 0.26, 0.0 }, { 5, f72, 0.07, 0.0 },
            { 0, 0.0, 0.1, 0.0 } } },

        { "legato pair: short left transition 0.02 halves the depth",
          { { 0.0, 0.5, 60, [] (NoteProperties& p) { p.dF0Right = 0.2f; } },
            { 0.5, 1.0, 64, [] (NoteProperties& p) { p.tF0Left = 0.02f; p.dF0Left = 0.4f; } } },
          { { 1, f60, 0.07, 0.0 }, { 2, f60, 0.36, 0.0 }, { 3, f60, 0.07, (double) 0.2f },
            { 4, f64, (double) 0.02f, (double) 0.4f * scaleHalf }, { 2, f64, 0.5 - (double) 0.02f - 0.07, 0.0 },
            { 5, f64, 0.07, 0.0 },
            { 0, 0.0, 0.1, 0.0 } } },

        { "left transition 0.005 is raised to 0.01 with depth scale 0",
          { { 0.0, 0.5, 60 },
            { 0.5, 1.0, 64, [] (NoteProperties& p) { p.tF0Left = 0.005f; p.dF0Left = 0.4f; } } },
          { { 1, f60, 0.07, 0.0 }, { 2, f60, 0.36, 0.0 }, { 3, f60, 0.07, 0.0 },
            { 4, f64, single01, 0.0 }, { 2, f64, 0.5 - single01 - 0.07, 0.0 }, { 5, f64, 0.07, 0.0 },
            { 0, 0.0, 0.1, 0.0 } } },

        { "negative offset moves the boundary earlier",
          { { 0.0, 0.5, 60 }, { 0.5, 1.0, 64, [] (NoteProperties& p) { p.tF0Offset = -0.1f; } } },
          { { 1, f60, 0.07, 0.0 }, { 2, f60, 0.4 + (double) -0.1f + 0.1 - 0.14, 0.0 }, { 3, f60, 0.07, 0.0 },
            { 4, f64, 0.07, 0.0 }, { 2, f64, 0.5 - (double) -0.1f - 0.14, 0.0 }, { 5, f64, 0.07, 0.0 },
            { 0, 0.0, 0.1, 0.0 } } },

        { "a large negative offset stops at the previous note's start",
          { { 0.0, 0.3, 60 }, { 0.3, 1.0, 64, [] (NoteProperties& p) { p.tF0Offset = -2.0f; } } },
          { { 1, f60, 0.0, 0.0 }, { 3, f60, 0.0, 0.0 },
            { 4, f64, 0.07, 0.0 }, { 2, f64, 0.86, 0.0 }, { 5, f64, 0.07, 0.0 },
            { 0, 0.0, 0.1, 0.0 } } },

        { "a positive offset stops at the next note's start",
          { { 0.0, 0.3, 60 }, { 0.3, 0.6, 64, [] (NoteProperties& p) { p.tF0Offset = 1.0f; } }, { 0.6, 1.0, 67 } },
          { { 1, f60, 0.07, 0.0 }, { 2, f60, 0.6 - 0.14, 0.0 }, { 3, f60, 0.07, 0.0 },
            { 4, f64, 0.0, 0.0 }, { 3, f64, 0.0, 0.0 },
            { 4, 440.0 * std::pow (2.0, -2.0 / 12.0), 0.07, 0.0 }, { 2, 440.0 * std::pow (2.0, -2.0 / 12.0), 0.26, 0.0 },
            { 5, 440.0 * std::pow (2.0, -2.0 / 12.0), 0.07, 0.0 },
            { 0, 0.0, 0.1, 0.0 } } },

        { "after a rest the offset is ignored",
          { { 0.0, 0.3, -1 }, { 0.3, 1.0, 69, [] (NoteProperties& p) { p.tF0Offset = -0.2f; } } },
          { { 0, 0.0, 0.3, 0.0 }, { 1, 440.0, 0.07, 0.0 }, { 2, 440.0, 0.56, 0.0 }, { 5, 440.0, 0.07, 0.0 },
            { 0, 0.0, 0.1, 0.0 } } },

        { "a last note pushed past its end keeps a negative duration",
          { { 0.0, 0.5, 60 }, { 0.5, 0.6, 64, [] (NoteProperties& p) { p.tF0Offset = 0.3f; } } },
          { { 1, f60, 0.07, 0.0 }, { 2, f60, 0.5 + (double) 0.3f - 0.14, 0.0 }, { 3, f60, 0.07, 0.0 },
            { 4, f64, 0.07 * (0.6 - 0.5 - (double) 0.3f) / 0.14, 0.0 },
            { 5, f64, (0.6 - 0.5 - (double) 0.3f) * 0.5, 0.0 },
            { 0, 0.0, 0.1, 0.0 } } },
    };

    // Walks the segments while summing the expected durations, so each segment's start must equal
    // the total of the durations before it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto got = segmentsOf (c.notes);
        // A size mismatch returns from the whole test, so the cases after it go unchecked.
        ASSERT_EQ (got.size(), c.expected.size());
        double start = 0.0;

        for (size_t i = 0; i < got.size(); ++i)
        {
            SCOPED_TRACE ("segment " + std::to_string (i));
            EXPECT_EQ (got[i].type, c.expected[i].type);
            EXPECT_NEAR (got[i].frequency, c.expected[i].frequency, 1e-9);
            EXPECT_NEAR (got[i].duration, c.expected[i].duration, 1e-8);
            EXPECT_NEAR (got[i].depth, c.expected[i].depth, 1e-9);
            EXPECT_NEAR (got[i].start, start, 1e-8);
            // Exact equality: the end has to be computed as start plus duration and not rounded
            // another way.
            EXPECT_EQ (got[i].end, got[i].start + got[i].duration);
            start += c.expected[i].duration;
        }
    }
}

// The knots of each segment type, with the different followers of an attack
// and a sustain.
TEST (BasePitch, KnotTable)
{
    // Builds a segment from its frequency c, start a, end b and depth g, with the duration derived
    // as b - a.
    auto seg = [] (int type, double c, double a, double b, double g)
    {
        PitchSegment s;
        s.type = type;
        s.frequency = c;
        s.start = a;
        s.end = b;
        s.duration = b - a;
        s.depth = g;
        return s;
    };

    struct KnotCase
    {
        const char* name;
        std::vector<PitchSegment> segments;
        std::vector<PitchKnot> expected;
    };

    // The knot at an attack's start lies at frequency times (1 - depth): 200 Hz with depth 0.1
    // gives 180 and 100 Hz with 0.5 gives 50. Sustains and tails also place pinning knots 1 ms and
    // 1.5 ms after their start and 1.5 ms and 1 ms before their end, for example 0.6, 0.601,
    // 0.6015, 0.6985 and 0.699 for the tail from 0.6 to 0.7.
    const std::vector<KnotCase> cases = {
        { "attack, transition, arrival, sustain, release, tail",
          { seg (1, 200, 0.0, 0.05, 0.1), seg (3, 200, 0.05, 0.13, 0.2), seg (4, 300, 0.13, 0.21, 0.3),
            seg (2, 300, 0.21, 0.5, 0.0), seg (5, 300, 0.5, 0.6, 0.5), seg (0, 0, 0.6, 0.7, 0.0) },
          { { 0.0, 180 }, { 0.001, 200 }, { 0.0015, 200 },
            { 0.05, 180 }, { 0.07, 330 },
            { 0.13, 300 }, { 0.19, 300 },
            { 0.21, 300 },
            { 0.5, 150 }, { 0.5985, 300 }, { 0.599, 300 },
            { 0.6, 0 }, { 0.601, 0 }, { 0.6015, 0 }, { 0.6985, 0 }, { 0.699, 0 } } },

        { "attack straight into a rest holds its frequency",
          { seg (1, 100, 0.0, 0.2, 0.5), seg (0, 0, 0.2, 0.3, 0.0) },
          { { 0.0, 50 }, { 0.001, 100 }, { 0.0015, 100 }, { 0.1985, 100 }, { 0.199, 100 },
            { 0.2, 0 }, { 0.201, 0 }, { 0.2015, 0 }, { 0.2985, 0 }, { 0.299, 0 } } },

        { "attack into an arrival adds nothing more",
          { seg (1, 100, 0.0, 0.2, 0.0), seg (4, 150, 0.2, 0.4, 0.0) },
          { { 0.0, 100 }, { 0.001, 100 }, { 0.2, 150 }, { 0.35, 150 } } },

        { "last sustain and last attack pin their ends",
          { seg (2, 100, 0.0, 0.2, 0.0) },
          { { 0.0, 100 }, { 0.001, 100 }, { 0.0015, 100 }, { 0.1985, 100 }, { 0.199, 100 } } },

        { "attack into a sustain takes the sustain's frequency",
          { seg (1, 100, 0.0, 0.2, 0.0), seg (2, 120, 0.2, 0.4, 0.0), seg (0, 0, 0.4, 0.5, 0.0) },
          { { 0.0, 100 }, { 0.001, 100 }, { 0.0015, 120 },
            { 0.2, 120 }, { 0.201, 120 }, { 0.2015, 120 }, { 0.3985, 120 }, { 0.399, 120 },
            { 0.4, 0 }, { 0.401, 0 }, { 0.4015, 0 }, { 0.4985, 0 }, { 0.499, 0 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Segments go straight to buildPitchKnots, so these cases test the knot step apart from
        // the layout of notes.
        const auto got = ExpressionBuffer::buildPitchKnots (c.segments);
        ASSERT_EQ (got.size(), c.expected.size());

        for (size_t i = 0; i < got.size(); ++i)
        {
            SCOPED_TRACE ("knot " + std::to_string (i));
            EXPECT_NEAR (got[i].time, c.expected[i].time, 1e-12);
            EXPECT_NEAR (got[i].value, c.expected[i].value, 1e-9);
        }
    }
}

namespace
{
    // The spline evaluated as defined: for every knot quadruple, the three
    // pieces of the quadratic basis function over the frames whose index
    // lies between floor(knot / fl) marks, pieces over 2 ms or less left out.
    const char* splineDefinition =
        "t = inputs[0]; v = inputs[1]; fl, sig = inputs[2]\n"
        "L = int(t[-1] / fl + 1)\n"
        "j = np.arange(L); x = j * fl + sig\n"
        "out = np.zeros(L)\n"
        "for i in range(len(t) - 3):\n"
        "    e, f, g, h = t[i:i + 4]\n"
        "    def rows(a, b):\n"
        "        return (j >= np.floor(a / fl)) & (j < np.floor(b / fl))\n"
        "    if f - e > 0.002:\n"
        "        m = rows(e, f); out[m] += v[i] * (x[m] - e) ** 2 / ((g - e) * (f - e))\n"
        "    if g - f > 0.002:\n"
        "        m = rows(f, g)\n"
        "        out[m] += v[i] * ((x[m] - e) * (g - x[m]) / ((g - e) * (g - f)) + (h - x[m]) * (x[m] - f) / ((h - f) * (g - f)))\n"
        "    if h - g > 0.002:\n"
        "        m = rows(g, h); out[m] += v[i] * (h - x[m]) ** 2 / ((h - f) * (h - g))\n";

    // Packs the knot times and values as two arrays, plus a third array holding the frame length
    // and the grid shift, which the definition unpacks as fl and sig.
    std::vector<PyArray> knotInputs (const std::vector<PitchKnot>& knots, double fl, double shift)
    {
        PyArray t, v;

        for (const auto& k : knots)
        {
            t.push_back (k.time);
            v.push_back (k.value);
        }

        return { t, v, { fl, shift } };
    }
}

// A golden spline: knots spaced over 2 ms with a grid shift, against the
// definition computed by numpy, and against scipy's quadratic B-spline basis
// on the frames whose time lies in the knot interval their index is binned in.
TEST (BasePitch, GoldenSplineAgainstScipy)
{
    // Every gap between knots is over 2 ms, so the definition drops no piece of the basis, and the
    // last knot sets the frame count L = int(0.333 / fl + 1).
    const std::vector<PitchKnot> knots = {
        { 0.0, 0 }, { 0.013, 180 }, { 0.031, 220 }, { 0.052, 260 }, { 0.0805, 250 }, { 0.117, 330 },
        { 0.161, 310 }, { 0.2, 300 }, { 0.2443, 150 }, { 0.28, 90 }, { 0.3125, 0 }, { 0.333, 0 }
    };
    // A negative shift moves each frame time x = j * fl + sig earlier than its index alone would
    // place it, so a frame's time and its index can fall on opposite sides of a knot.
    const double fl = 0.005, shift = -0.0021;
    const auto got = ExpressionBuffer::evaluatePitchSpline (knots, fl, shift);

    // Returns three arrays: the definition's curve, the sum of scipy basis elements (with NaN
    // outside their support counted as 0), and a mask of the frames where binning by index agrees
    // with comparing the frame time to every knot.
    const auto ref = pyref_run (std::string (splineDefinition) +
        "from scipy.interpolate import BSpline\n"
        "true = np.zeros(L)\n"
        "for i in range(len(t) - 3):\n"
        "    b = BSpline.basis_element(t[i:i + 4], extrapolate=False)\n"
        "    true += v[i] * np.nan_to_num(b(x))\n"
        "same = np.ones(L, dtype=bool)\n"
        "for tk in t:\n"
        "    same &= (np.floor(tk / fl) <= j) == (tk <= x)\n"
        "outputs = [out, true, same.astype(float)]\n",
        knotInputs (knots, fl, shift));

    ASSERT_EQ (ref.size(), 3u);
    ASSERT_EQ (got.size(), ref[0].size());
    int compared = 0;

    for (size_t j = 0; j < got.size(); ++j)
    {
        EXPECT_NEAR (got[j], ref[0][j], 1e-9) << "frame " << j;

        // Scipy is only a valid reference where the mask is set, because elsewhere the definition
        // bins the frame into a different knot interval than its time lies in.
        if (ref[2][j] != 0.0)
        {
            EXPECT_NEAR (got[j], ref[1][j], 1e-9) << "frame " << j;
            ++compared;
        }
    }

    // Keeps the scipy comparison from passing emptily: it must cover more than half of the frames.
    EXPECT_GT (compared, (int) got.size() / 2);
}

// The whole curve of a phrase (attack, legato step with depths, rest,
// release and tail, 1 ms pinning knots included) against the definition.
TEST (BasePitch, GoldenPhraseCurve)
{
    // Four notes: pitch 60, a legato step to 67 with a 0.1 s left transition, a rest from 0.75 s
    // to 0.9 s, and pitch 64 with a 25 ms right transition.
    Project project;
    Track& t = *project.getTrack (0);
    addNoteSeconds (t, 0.0, 0.4, 60, [] (NoteProperties& p) { p.dF0Left = 0.2f; p.dF0Right = 0.3f; });
    addNoteSeconds (t, 0.4, 0.75, 67, [] (NoteProperties& p) { p.dF0Left = 0.25f; p.tF0Left = 0.1f; });
    addNoteSeconds (t, 0.75, 0.9, -1);
    addNoteSeconds (t, 0.9, 1.3, 64, [] (NoteProperties& p) { p.dF0Right = 0.5f; p.tF0Right = 0.025f; });

    const double fl = 0.005, shift = -0.0037;
    const auto knots = ExpressionBuffer::buildPitchKnots (ExpressionBuffer::computeNoteTransitions (t));
    const auto got = ExpressionBuffer::computeBasePitch (t, fl, shift);
    // Comparing computeBasePitch with the definition evaluated on the knots built here checks that
    // the full chain gives the same curve as its separate steps.
    const auto ref = pyref_run (std::string (splineDefinition) + "outputs = [out]\n", knotInputs (knots, fl, shift));

    ASSERT_EQ (ref.size(), 1u);
    ASSERT_EQ (got.size(), ref[0].size());

    for (size_t j = 0; j < got.size(); ++j)
        EXPECT_NEAR (got[j], ref[0][j], 1e-9) << "frame " << j;

    // The rest and everything after the tail are silent.
    for (size_t j = (size_t) (0.76 / fl); j < (size_t) (0.89 / fl); ++j)
        EXPECT_EQ (got[j], 0.0) << "frame " << j;

    // The tail after the last note leaves the final frame at 0 Hz.
    EXPECT_EQ (got.back(), 0.0);
}

// A4 from 0 to 1 s: 440 Hz through the note, 0 once it has ended.
TEST (BasePitch, SingleA4Curve)
{
    Project project;
    Track& t = *project.getTrack (0);
    addNoteSeconds (t, 0.0, 1.0, 69);

    const auto curve = ExpressionBuffer::computeBasePitch (t, 0.005, 0.0);
    // The last knot is the tail's pin at 1.099 s, and the definition's frame count int(1.099 /
    // 0.005 + 1) gives 220 frames.
    ASSERT_EQ (curve.size(), (size_t) (1.099 / 0.005 + 1.0));

    // Frames 2 to 198 cover 0.01 s to 0.99 s. With every depth at 0, the attack and release knots
    // stay at 440 Hz there, so the curve is exactly flat.
    for (size_t j = 2; j <= 198; ++j)
        EXPECT_NEAR (curve[j], 440.0, 1e-9) << "frame " << j;

    // At 0.995 s the spline is already bending toward the 0 Hz of the tail.
    EXPECT_LT (curve[199], 440.0);

    // From 1.005 s on, only the tail's knots at 0 Hz contribute.
    for (size_t j = 201; j < curve.size(); ++j)
        EXPECT_EQ (curve[j], 0.0) << "frame " << j;
}

TEST (BasePitch, EmptyTrackIsSilent)
{
    Project project;
    const auto curve = ExpressionBuffer::computeBasePitch (*project.getTrack (0), 0.005, 0.0);
    // The tail segment still produces knots on an empty track, so the curve has frames, each of
    // which must be 0.
    ASSERT_FALSE (curve.empty());

    for (double v : curve)
        EXPECT_EQ (v, 0.0);
}

} // namespace test_basepitch_cpp
