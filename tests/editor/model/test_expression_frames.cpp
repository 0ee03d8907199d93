#include <gtest/gtest.h>

#include "expression_fixtures.h"
#include "support/pyref.h"

#include <cmath>

namespace test_expression_frames_cpp
{

using namespace expression_fixtures;

namespace
{
    constexpr double fl = 0.005;

    // Ticks of 5 ms at the default 120 beats per minute.
    constexpr juce::int64 ticksPerFrame = 7056000;

    // Frames [first, end) of a track computed without the thread.
    std::vector<ExpressionFrame> computeDirect (Track& track, int first, int end, const DBDefaults* defaults = nullptr,
                                                int low = 0, int high = 0)
    {
        DirectBuffer buffer (&track, fl);
        buffer.setDBDefaults (defaults);
        buffer.setPitchRange (low, high);
        buffer.computeFrames (first, end);
        return buffer.all();
    }
}

// A new frame and the frame count that follows the project's length.
TEST (ExpressionFrames, NewFrameAndArrayLength)
{
    const ExpressionFrame f;
    EXPECT_EQ (f.basePitch, 0.0f);
    EXPECT_EQ (f.vibrato, 0.0f);
    EXPECT_EQ (f.pitchDeviation, 1.0f);
    EXPECT_EQ (f.vibratoEnvelope, 1.0f);
    EXPECT_EQ (f.loudness, 0.0f);
    EXPECT_EQ (f.gender, 0.0f);

    Project project;
    Track& t = *project.getTrack (0);
    DirectBuffer buffer (&t, fl);

    // No notes: no frames.
    buffer.computeFrames (0, 100);
    EXPECT_EQ (buffer.getNumFrames(), 0);

    // A project shorter than one frame has none either.
    auto* tiny = new Note();
    tiny->duration = ticksPerFrame - 1;
    t.addNote (tiny);
    buffer.computeFrames (0, 100);
    EXPECT_EQ (buffer.getNumFrames(), 0);

    // A range past the end computes only the frames below it; the array
    // never grows past the length, and shrinks with the project.
    addNoteSeconds (t, 0.5, 1.0, 69);
    buffer.computeFrames (150, 400);
    EXPECT_EQ (buffer.getNumFrames(), 200);
    const auto frames = buffer.all();
    EXPECT_EQ (frames[149], ExpressionFrame());
    EXPECT_NEAR (frames[170].basePitch, 440.0f, 1e-3f);

    t.removeNoteAt (t.notes.size() - 1);
    buffer.computeFrames (0, 0);
    EXPECT_EQ (buffer.getNumFrames(), 0);
}

// The curves sampled into values 2 to 8: pitch deviation and vibrato
// envelope interpolated between samples, the others held per interval, the
// voice's offsets added.
TEST (ExpressionFrames, ParameterValues)
{
    Project project;
    Track& t = *project.getTrack (0);
    addNoteSeconds (t, 0.0, 1.0, 69);

    // One sample every two frames: even frames sit on samples, odd ones halfway.
    ASSERT_TRUE (t.setParameterInterval (2 * ticksPerFrame));
    t.setParameterPoints (ParameterKind::pitchDelta, { { 10, 1200.0f }, { 12, -600.0f } });
    t.setParameterPoints (ParameterKind::vibratoEnv, { { 10, 0.5f } });
    t.setParameterPoints (ParameterKind::loudness, { { 10, -3.0f } });
    t.setParameterPoints (ParameterKind::tension, { { 10, 0.2f } });
    t.setParameterPoints (ParameterKind::breathiness, { { 11, 0.4f } });
    t.setParameterPoints (ParameterKind::voicing, { { 10, 0.7f } });
    t.setParameterPoints (ParameterKind::gender, { { 10, -0.1f } });

    DBDefaults voice;
    voice.tension = 0.3f;
    voice.gender = 0.05f;

    const auto frames = computeDirect (t, 0, 200, &voice);
    ASSERT_EQ (frames.size(), 200u);

    struct Row { int frame; float deviation, envelope, loudness, tension, breathiness, voicing, gender; };
    const Row rows[] = {
        { 18, 1.0f, 1.0f, 0.0f, 0.3f, 0.0f, 0.0f, 0.05f },
        { 19, std::pow (2.0f, 0.5f), 1.25f, 0.0f, 0.3f, 0.0f, 0.0f, 0.05f },
        { 20, 2.0f, 1.5f, -3.0f, 0.2f + 0.3f, 0.0f, 0.7f, -0.1f + 0.05f },
        { 21, std::pow (2.0f, 0.5f), 1.25f, -3.0f, 0.2f + 0.3f, 0.0f, 0.7f, -0.1f + 0.05f },
        { 22, 1.0f, 1.0f, 0.0f, 0.3f, 0.4f, 0.0f, 0.05f },
        { 23, std::pow (2.0f, -0.25f), 1.0f, 0.0f, 0.3f, 0.4f, 0.0f, 0.05f },
        { 24, std::pow (2.0f, -0.5f), 1.0f, 0.0f, 0.3f, 0.0f, 0.0f, 0.05f },
        { 150, 1.0f, 1.0f, 0.0f, 0.3f, 0.0f, 0.0f, 0.05f },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE ("frame " + std::to_string (r.frame));
        const auto& f = frames[(size_t) r.frame];
        EXPECT_NEAR (f.pitchDeviation, r.deviation, 1e-6f);
        EXPECT_NEAR (f.vibratoEnvelope, r.envelope, 1e-6f);
        EXPECT_EQ (f.loudness, r.loudness);
        EXPECT_EQ (f.tension, r.tension);
        EXPECT_EQ (f.breathiness, r.breathiness);
        EXPECT_EQ (f.voicing, r.voicing);
        EXPECT_EQ (f.gender, r.gender);
    }
}

// A4 gives 440 Hz frames; the pitch deviation curve's factor comes on top
// of the base pitch, which it does not change.
TEST (ExpressionFrames, A4NoteGives440Hz)
{
    Project project;
    Track& t = *project.getTrack (0);
    addNoteSeconds (t, 0.0, 1.0, 69);

    const auto plain = computeDirect (t, 0, 200);
    ASSERT_EQ (plain.size(), 200u);

    // Through the note (before the vibrato starts at 0.25 s).
    for (int i = 2; i < 50; ++i)
    {
        EXPECT_NEAR (plain[(size_t) i].basePitch, 440.0f, 1e-3f) << "frame " << i;
        EXPECT_EQ (plain[(size_t) i].vibrato, 0.0f) << "frame " << i;
        EXPECT_EQ (plain[(size_t) i].pitchDeviation, 1.0f) << "frame " << i;
    }

    // +100 cents everywhere: a semitone up, the base pitch unchanged.
    std::vector<std::pair<int, float>> cents;

    for (int s = 0; s <= 200; ++s)
        cents.push_back ({ s, 100.0f });

    t.setParameterPoints (ParameterKind::pitchDelta, cents);
    const auto raised = computeDirect (t, 0, 200);

    for (int i = 2; i < 50; ++i)
    {
        EXPECT_EQ (raised[(size_t) i].basePitch, plain[(size_t) i].basePitch) << "frame " << i;
        EXPECT_NEAR (raised[(size_t) i].basePitch * raised[(size_t) i].pitchDeviation, 466.1638f, 1e-3f) << "frame " << i;
    }
}

// Frames computed over a part of the song equal those of the whole song,
// whatever note the private copy starts from and however its start falls
// on the frame grid.
TEST (ExpressionFrames, SubRangeMatchesWholeSong)
{
    Project project;
    Track& t = *project.getTrack (0);
    addNoteSeconds (t, 0.0, 0.2, 64);
    addNoteSeconds (t, 0.3012, 0.8, 60, [] (NoteProperties& p) { p.dF0Right = 0.2f; });
    addNoteSeconds (t, 0.8, 1.5, 72, [] (NoteProperties& p) { p.dF0Left = 0.1f; p.tF0VbrStart = 0.1f; });
    addNoteSeconds (t, 2.0033, 3.0, 67, [] (NoteProperties& p) { p.dF0Left = 0.5f; });

    const auto whole = computeDirect (t, 0, 600);
    ASSERT_EQ (whole.size(), 600u);

    // From frame 140 (0.7 s, the step from 60 to 72 ahead) the copy starts
    // with the note at 0.3012 s; from frame 401 (inside the attack of 67)
    // with the one at 2.0033 s.
    for (int first : { 140, 401 })
    {
        DirectBuffer part (&t, fl);
        part.computeFrames (first, first + 60);
        const auto frames = part.all();
        ASSERT_EQ (frames.size(), 600u);

        for (int i = first; i < first + 60; ++i)
        {
            SCOPED_TRACE ("frame " + std::to_string (i));
            EXPECT_NEAR (frames[(size_t) i].basePitch, whole[(size_t) i].basePitch, 0.01f);
            EXPECT_NEAR (frames[(size_t) i].vibrato, whole[(size_t) i].vibrato, 1e-6f);
            EXPECT_EQ (frames[(size_t) i].pitchDeviation, whole[(size_t) i].pitchDeviation);
        }
    }

    // The attack of the note at 2.0033 s starts in frame 400 or 401 of the
    // song, a third of its depth below the note, and reaches it after 0.07 s.
    const float g4 = (float) ExpressionBuffer::pitchToFrequency (67);
    EXPECT_EQ (whole[399].basePitch, 0.0f);
    EXPECT_GT (whole[401].basePitch, g4 * (1.0f - 0.5f * 0.333f) - 1.0f);
    EXPECT_LT (whole[401].basePitch, g4 - 10.0f);
    EXPECT_NEAR (whole[420].basePitch, g4, 0.01f);
}

// The vibrato curve against numpy on the definition: start delay, fades,
// depth, phase and rate, with a grid shift.
TEST (ExpressionFrames, VibratoGolden)
{
    Project project;
    Track& t = *project.getTrack (0);
    addNoteSeconds (t, 0.1, 1.1, 69);
    addNoteSeconds (t, 1.1, 1.3, -1);
    addNoteSeconds (t, 1.3, 2.4, 62, [] (NoteProperties& p)
    {
        p.tF0VbrStart = 0.3f; p.tF0VbrLeft = 0.2f; p.tF0VbrRight = 0.0f;
        p.dF0Vbr = 0.05f; p.pF0Vbr = 0.5f; p.fF0Vbr = 6.5f;
    });

    const double shift = -0.0013;
    const auto got = ExpressionBuffer::computeVibrato (t, fl, shift);

    const auto ref = pyref_run (
        "fl, sig = inputs[0]\n"
        "f32 = lambda x: float(np.float32(x))\n"
        "notes = [(0.1, 1.1, 0.25, 0.15, 0.15, 0.025, 0.0, 5.5),\n"
        "         (1.3, 2.4, f32(0.3), f32(0.2), 0.0, f32(0.05), f32(0.5) * 3.1415926, f32(6.5))]\n"
        "L = int(2.4 / fl + 1.0); v = np.zeros(L)\n"
        "for t0, t1, s, fi, fo, d, ph, f in notes:\n"
        "    E = t0 + max(s, 0.0); fi = max(fi, 0.01); fo = max(fo, 0.01)\n"
        "    for j in range(int(E / fl), int(t1 / fl)):\n"
        "        tau = j * fl + sig - E\n"
        "        a = min(1.0, min((t1 - E - tau) / fo, tau / fi))\n"
        "        v[j] = np.log(1.0 + d * a * float(np.sin(2 * 3.14159 * f * tau + ph)))\n"
        "outputs = [v]\n",
        { { fl, shift } });

    ASSERT_EQ (ref.size(), 1u);
    ASSERT_EQ (got.size(), ref[0].size());

    for (size_t j = 0; j < got.size(); ++j)
        EXPECT_NEAR (got[j], ref[0][j], 1e-9) << "frame " << j;

    // Nothing before the start delay, in the rest, or after the notes.
    for (size_t j = 0; j < 69; ++j)
        EXPECT_EQ (got[j], 0.0) << "frame " << j;

    for (size_t j = 221; j < 320; ++j)
        EXPECT_EQ (got[j], 0.0) << "frame " << j;
}

// Vibrato edge cases: a note shorter than the start delay has none, and a
// fade of 0 acts as 0.01 s.
TEST (ExpressionFrames, VibratoEdges)
{
    auto vibratoOf = [] (double length, float fade)
    {
        Project project;
        Track& t = *project.getTrack (0);
        addNoteSeconds (t, 0.0, length, 69, [fade] (NoteProperties& p) { p.tF0VbrLeft = fade; });
        return ExpressionBuffer::computeVibrato (t, fl, 0.0);
    };

    for (double v : vibratoOf (0.2, 0.15f))
        EXPECT_EQ (v, 0.0);

    EXPECT_EQ (vibratoOf (1.0, 0.0f), vibratoOf (1.0, 0.01f));
    EXPECT_NE (vibratoOf (1.0, 0.0f), vibratoOf (1.0, 0.02f));

    Project project;
    EXPECT_TRUE (ExpressionBuffer::computeVibrato (*project.getTrack (0), fl, 0.0).empty());

    // A depth of 1 or more (as a file may give it) stays finite: it is held
    // below 1, where the pitch never reaches 0.
    for (const float depth : { 1.0f, 1.5f, -3.0f, std::numeric_limits<float>::infinity() })
    {
        Project deep;
        Track& t = *deep.getTrack (0);
        addNoteSeconds (t, 0.0, 2.0, 69, [depth] (NoteProperties& p) { p.dF0Vbr = depth; p.tF0VbrStart = 0.0f; });
        const auto vibrato = ExpressionBuffer::computeVibrato (t, fl, 0.0);
        ASSERT_FALSE (vibrato.empty());

        for (double v : vibrato)
            ASSERT_TRUE (std::isfinite (v)) << depth;
    }
}

// A note far beyond any song (as a file may place it) gives a bounded frame
// array, not one of billions of frames.
TEST (ExpressionFrames, FrameCountIsBounded)
{
    Project project;
    Track& t = *project.getTrack (0);
    auto* far = new Note();
    far->onset = (juce::int64) 1 << 50;
    t.addNote (far);
    DirectBuffer buffer (&t, fl);
    buffer.computeFrames (0, 10);
    EXPECT_EQ (buffer.getNumFrames(), ExpressionBuffer::maxFrames);
    EXPECT_TRUE (ExpressionBuffer::computeVibrato (t, fl, 0.0).size() <= (size_t) ExpressionBuffer::maxFrames);
}

// Overlapping notes and notes outside the pitch range give no pitch and no
// vibrato; the curves are still sampled there.
TEST (ExpressionFrames, ConflictingAndOutOfRangeNotesAreLeftOut)
{
    Project project;
    Track& t = *project.getTrack (0);
    addNoteSeconds (t, 0.0, 1.0, 69);
    addNoteSeconds (t, 1.5, 2.5, 100);
    addNoteSeconds (t, 3.0, 4.0, 60);
    addNoteSeconds (t, 3.5, 4.5, 62);
    t.setParameterPoints (ParameterKind::loudness, { { 400, 2.0f } });

    const auto frames = computeDirect (t, 0, 900, nullptr, 23, 97);
    ASSERT_EQ (frames.size(), 900u);
    EXPECT_NEAR (frames[100].basePitch, 440.0f, 1e-3f);

    for (int i = 310; i < 900; ++i)
    {
        EXPECT_EQ (frames[(size_t) i].basePitch, 0.0f) << "frame " << i;
        EXPECT_EQ (frames[(size_t) i].vibrato, 0.0f) << "frame " << i;
    }

    const juce::int64 sample400 = 400 * defaultParameterInterval;
    const int frameOfSample = (int) std::ceil (project.ticksToSeconds (sample400) / fl);
    EXPECT_EQ (frames[(size_t) frameOfSample].loudness, 2.0f);

    // Without a pitch range the high note sounds.
    const auto unfiltered = computeDirect (t, 0, 900);
    EXPECT_NEAR (unfiltered[400].basePitch, (float) ExpressionBuffer::pitchToFrequency (100), 0.01f);
}

// The buffer keeps its own copy of the voice defaults: the caller's object
// may go at once. Their note settings fill the notes' unset properties.
TEST (ExpressionFrames, VoiceDefaultsAreCopied)
{
    Project project;
    Track& t = *project.getTrack (0);
    addNoteSeconds (t, 0.0, 1.0, 69);
    addNoteSeconds (t, 1.0, 2.0, 69, [] (NoteProperties& p) { p.tF0VbrStart = 0.25f; });

    DirectBuffer buffer (&t, fl);

    {
        auto voice = std::make_unique<DBDefaults>();
        voice->tension = 0.3f;
        voice->breathiness = -0.2f;
        voice->tF0VbrStart = 0.6f;
        buffer.setDBDefaults (voice.get());
    }

    buffer.computeFrames (0, 400);
    auto frames = buffer.all();
    ASSERT_EQ (frames.size(), 400u);
    EXPECT_EQ (frames[10].tension, 0.3f);
    EXPECT_EQ (frames[10].breathiness, -0.2f);

    // The first note takes the voice's 0.6 s delay; the second keeps its own.
    EXPECT_EQ (frames[110].vibrato, 0.0f);
    EXPECT_NE (frames[130].vibrato, 0.0f);
    EXPECT_NE (frames[260].vibrato, 0.0f);

    buffer.setDBDefaults (nullptr);
    buffer.computeFrames (0, 400);
    frames = buffer.all();
    EXPECT_EQ (frames[10].tension, 0.0f);
    EXPECT_NE (frames[60].vibrato, 0.0f);
}

} // namespace test_expression_frames_cpp
