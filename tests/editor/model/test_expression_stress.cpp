#include <gtest/gtest.h>

#include "expression_fixtures.h"
#include "NoteBuilder.h"

#include <cmath>
#include <random>

namespace test_expression_stress_cpp
{

using namespace expression_fixtures;

// The message thread edits notes, pending edits, curves, the tempo and the
// voice defaults and invalidates the song after each edit, while two
// synthesis threads request and wait for stretches, a drawing reader samples
// without waiting, and the expression thread computes. Every frame a waiter
// gets must be whole (values in their ranges, times on the grid); after the
// last edit the buffer must converge to the frames of the final song; stop()
// must return while the thread is busy. Run under ThreadSanitizer in CI.

namespace
{
    constexpr double fl = 0.005;
    constexpr juce::int64 Q = ticksPerQuarterNote;
    constexpr double songSeconds = 100.0;   // beyond the end at any tempo used

    struct FrameChecker
    {
        std::atomic<int> failures { 0 };
        std::atomic<int> framesSeen { 0 };

        void check (const std::vector<TimedExpressionFrame>& frames, double start)
        {
            const double lowest = ExpressionBuffer::pitchToFrequency (23);
            const double highest = ExpressionBuffer::pitchToFrequency (96) * 1.2;
            const float maxDeviation = std::pow (2.0f, 100.0f / 1200.0f) * 1.0001f;
            const int first = (int) std::floor (start / fl);

            for (size_t k = 0; k < frames.size(); ++k)
            {
                const auto& f = frames[k].frame;
                const bool ok = frames[k].time == (first + (int) k) * fl
                             && (f.basePitch == 0.0f || (f.basePitch > lowest * 0.5 && f.basePitch < highest))
                             && std::isfinite (f.vibrato) && std::abs (f.vibrato) < 0.1f
                             && f.pitchDeviation >= 0.9999f && f.pitchDeviation <= maxDeviation
                             && f.vibratoEnvelope >= 1.0f && f.vibratoEnvelope <= 2.0f
                             && f.tension >= 0.0f && f.tension <= 1.5f;

                if (! ok)
                    ++failures;
            }

            framesSeen += (int) frames.size();
        }
    };
}

TEST (ExpressionStress, EditsDuringComputation)
{
    const Watchdog watchdog ("ExpressionStress.EditsDuringComputation", 240);

    Project project;
    Track& track = *project.getTrack (0);

    for (int i = 0; i < 60; ++i)
        track.addNote (makeNote (i * Q, Q - Q / 8 * (i % 3), 40 + (i * 7) % 40, "la"));

    // Each computation takes a little longer than it would, so that edits
    // often meet a request in progress.
    GatedBuffer buffer (&track, fl);
    buffer.delayMicros = 300;
    buffer.setPitchRange (23, 97);
    buffer.start();

    FrameChecker checker;
    std::atomic<bool> editing { true };
    std::atomic<int> waits { 0 };

    auto synthesis = [&] (unsigned seed)
    {
        std::mt19937 rng (seed);

        for (;;)
        {
            const double a = (double) (rng() % 4000) / 100.0;
            const double b = a + 0.5 + (double) (rng() % 200) / 100.0;
            buffer.requestFrames (nullptr, a, b);
            const auto frames = buffer.waitForFrames (a, b);

            if (buffer.threadShouldExit())
                return;

            checker.check (frames, a);
            ++waits;
        }
    };

    std::atomic<int> drawn { 0 };

    auto drawing = [&]
    {
        std::mt19937 rng (99);

        while (editing)
        {
            const double a = (double) (rng() % 3000) / 100.0;
            std::vector<double> times;

            for (int k = 0; k < 50; ++k)
                times.push_back (a + k * 0.01);

            if (! buffer.tryGetFrames (times).empty())
                ++drawn;

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    };

    std::thread s1 (synthesis, 1u), s2 (synthesis, 2u), d (drawing);

    // The message thread's edits.
    std::mt19937 rng (1234);
    auto pick = [&rng] (int n) { return (int) (rng() % (unsigned) juce::jmax (1, n)); };
    std::atomic<bool> visibleDone { false };

    for (int step = 0; step < 400; ++step)
    {
        TimeRange range;

        switch (step % 9)
        {
            case 0:
                track.addNoteWithRange (makeNote ((juce::int64) pick (240) * Q / 4, Q / 2 + pick (3) * Q / 8, 30 + pick (60), "la"), range);
                break;

            case 1:
            {
                const juce::ScopedWriteLock w (track.getNotesLock());

                if (Note* n = track.notes[pick (track.notes.size())])
                {
                    Note* pending = n->getPendingEdit();
                    pending->pitch = 30 + pick (60);
                    pending->onset += Q / 8;
                    pending->properties.dF0Vbr = 0.02f;
                }

                break;
            }

            case 2:
            {
                const juce::ScopedWriteLock w (track.getNotesLock());

                if (Note* n = track.notes[pick (track.notes.size())])
                {
                    n->commitPendingEdit();
                    track.updateNotePosition (n, range);
                }

                break;
            }

            case 3:
                if (track.notes.size() > 40)
                    track.removeNote (track.notes[pick (track.notes.size())], range);

                break;

            case 4:
            {
                const juce::int64 a = (juce::int64) pick (4000) * defaultParameterInterval;
                track.drawParameterLine (ParameterKind::pitchDelta, a, (float) pick (100),
                                         a + pick (400) * defaultParameterInterval, (float) pick (100));
                track.drawParameterLine (ParameterKind::tension, a, (float) pick (100) / 100.0f,
                                         a + pick (400) * defaultParameterInterval, 0.5f);
                break;
            }

            case 5:
                project.setTempo (project.getTempoMarker (0), 80.0 + pick (80));
                break;

            case 6:
            {
                // The caller's object goes at once: the buffer keeps a copy.
                auto voice = std::make_unique<DBDefaults>();
                voice->tension = (float) pick (50) / 100.0f;
                voice->tF0VbrStart = (float) pick (50) / 100.0f;
                buffer.setDBDefaults (voice.get());
                break;
            }

            case 7:
                buffer.requestFrames (&visibleDone, (double) pick (30), (double) pick (30) + 5.0);
                break;

            default:
                track.setParameterPoints (ParameterKind::vibratoEnv, { { pick (4000), (float) pick (100) / 100.0f } });
                break;
        }

        buffer.invalidate (0.0, songSeconds);
        std::this_thread::sleep_for (std::chrono::microseconds (500 + pick (1000)));
    }

    editing = false;
    d.join();

    // With the edits over, the buffer converges to the frames of the song as
    // it now stands. Overlapping notes are cleared first: the computation
    // drops a note that overlaps another only when both lie in the stretch
    // it copies, so with overlaps the frames would depend on how the song
    // was cut into requests.
    track.removeConflictingNotes();
    buffer.invalidate (0.0, songSeconds);
    buffer.requestFrames (nullptr, 0.0, songSeconds);
    const auto settled = buffer.waitForFrames (0.0, songSeconds);

    {
        DBDefaults voice;
        voice.tension = 0.25f;
        voice.tF0VbrStart = 0.3f;
        // The waiters recompute their stretches after this invalidation, so
        // the voice change below most likely meets a request in progress.
        buffer.invalidate (0.0, songSeconds);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        buffer.setDBDefaults (&voice);
        buffer.invalidate (0.0, songSeconds);
        buffer.requestFrames (nullptr, 0.0, songSeconds);
        const auto withVoice = buffer.waitForFrames (0.0, songSeconds);

        DirectBuffer direct (&track, fl);
        direct.setPitchRange (23, 97);
        direct.setDBDefaults (&voice);
        direct.computeFrames (0, (int) (songSeconds / fl));
        const auto expected = direct.all();

        // The curve values are per frame: they must be exactly those of the
        // final song (a frame kept from before an edit would show another
        // tempo mapping, other curve samples or the old voice tension). The
        // thread computed the song in the pieces the requests left, and the
        // note-derived values depend a little on where a piece starts (a
        // frame at a note's end can fall on either side of the curve's drop),
        // so those may differ only at isolated frames.
        ASSERT_EQ (withVoice.size(), expected.size());
        int mismatches = 0, noteMismatches = 0;

        for (size_t k = 0; k < expected.size(); ++k)
        {
            const auto& g = withVoice[k].frame;
            const auto& e = expected[k];
            const bool sameCurves = g.pitchDeviation == e.pitchDeviation && g.vibratoEnvelope == e.vibratoEnvelope
                                 && g.loudness == e.loudness && g.tension == e.tension && g.breathiness == e.breathiness
                                 && g.voicing == e.voicing && g.gender == e.gender;

            if (! sameCurves && mismatches++ == 0)
                ADD_FAILURE() << "frame " << k << ": tension " << g.tension << " / " << e.tension
                              << ", deviation " << g.pitchDeviation << " / " << e.pitchDeviation;

            if (std::abs (g.basePitch - e.basePitch) > 0.5f + 1e-3f * e.basePitch || std::abs (g.vibrato - e.vibrato) > 1e-3f)
                ++noteMismatches;
        }

        EXPECT_LT (noteMismatches, (int) expected.size() / 100);
        EXPECT_EQ (mismatches, 0);
    }

    EXPECT_FALSE (settled.empty());

    // Stop while the thread is busy with a fresh request for the whole song.
    buffer.invalidate (0.0, songSeconds);
    buffer.requestFrames (nullptr, 0.0, songSeconds);
    std::this_thread::sleep_for (std::chrono::milliseconds (2));
    EXPECT_TRUE (buffer.stop());

    s1.join();
    s2.join();

    EXPECT_EQ (checker.failures.load(), 0);
    EXPECT_GT (waits.load(), 0);
    EXPECT_GT (checker.framesSeen.load(), 0);

    // No lock of the track was left held.
    EXPECT_TRUE (isFree (track.getNotesLock()));
}

} // namespace test_expression_stress_cpp
