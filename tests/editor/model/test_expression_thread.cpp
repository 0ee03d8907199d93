#include <gtest/gtest.h>

#include "expression_fixtures.h"

#include <future>

namespace test_expression_thread_cpp
{

using namespace expression_fixtures;

namespace
{
    constexpr double fl = 0.005;

    struct ThreadFixture : ::testing::Test
    {
        Project project;
        Track& track = *project.getTrack (0);
    };

    using ExpressionThread = ThreadFixture;
}

// Requests for ranges: the frames become readable, the done flag is set when
// frames were computed, a request for frames already valid computes nothing
// and leaves its flag alone, and an empty request is a no-op.
TEST_F (ExpressionThread, RequestedFramesBecomeReadable)
{
    const Watchdog watchdog ("RequestedFramesBecomeReadable", 60);
    addNoteSeconds (track, 0.0, 1.0, 69);
    GatedBuffer buffer (&track, fl);
    buffer.setPitchRange (23, 97);
    buffer.start();

    std::atomic<bool> flag { false };
    buffer.requestFrames (&flag, 0.0, 1.0);
    const auto frames = buffer.waitForFrames (0.0, 1.0);
    ASSERT_EQ (frames.size(), 200u);
    EXPECT_EQ (frames[100].time, 100 * fl);
    EXPECT_NEAR (frames[100].frame.basePitch, 440.0f, 1e-3f);
    EXPECT_TRUE (waitForFlag (flag));

    const auto sampled = buffer.tryGetFrames ({ 0.1, 0.2, 0.5 });
    ASSERT_EQ (sampled.size(), 3u);
    EXPECT_NEAR (sampled[2].time, 0.5, 1e-12);
    EXPECT_NEAR (sampled[1].frame.basePitch, 440.0f, 1e-3f);

    // Already valid: nothing computed, the flag stays as it was. A request
    // past the end behind it calls the computation and so sets its flag.
    std::atomic<bool> again { false }, empty { false }, sentinel { false };
    buffer.requestFrames (&again, 0.2, 0.8);
    buffer.requestFrames (&empty, 0.6, 0.3);
    buffer.requestFrames (&sentinel, 2.0, 3.0);
    EXPECT_TRUE (waitForFlag (sentinel));
    EXPECT_FALSE (again.load());
    EXPECT_FALSE (empty.load());
    EXPECT_EQ (buffer.computations.load(), 2);

    // Frames past the end count as valid but none exist.
    EXPECT_TRUE (buffer.waitForFrames (2.0, 3.0).empty());
    EXPECT_TRUE (buffer.waitForFrames (0.5, 0.2).empty());
}

// Invalidation removes the stretch from what readers get until a request
// covers it again; readers with nothing to sample get nothing.
TEST_F (ExpressionThread, InvalidatedStretchIsNotReadUntilComputedAgain)
{
    const Watchdog watchdog ("InvalidatedStretchIsNotReadUntilComputedAgain", 60);
    addNoteSeconds (track, 0.0, 3.0, 69);
    GatedBuffer buffer (&track, fl);
    buffer.start();

    buffer.requestFrames (nullptr, 0.0, 3.0);
    ASSERT_EQ (buffer.waitForFrames (0.0, 3.0).size(), 600u);
    EXPECT_EQ (buffer.tryGetFrames ({ 1.2, 1.3 }).size(), 2u);

    // [1.0, 2.0] s is frames [200, 400).
    buffer.invalidate (1.0, 2.0);
    EXPECT_TRUE (buffer.tryGetFrames ({ 1.2, 1.3 }).empty());
    EXPECT_TRUE (buffer.tryGetFrames ({ 0.5, 1.5 }).empty());
    EXPECT_EQ (buffer.tryGetFrames ({ 0.5, 0.99 }).size(), 2u);
    EXPECT_EQ (buffer.tryGetFrames ({ 2.0, 2.5 }).size(), 2u);

    EXPECT_TRUE (buffer.tryGetFrames ({}).empty());
    EXPECT_TRUE (buffer.tryGetFrames ({ -2.0, -1.0 }).empty());

    buffer.requestFrames (nullptr, 1.0, 2.0);
    EXPECT_EQ (buffer.waitForFrames (1.0, 2.0).size(), 200u);
    EXPECT_EQ (buffer.tryGetFrames ({ 1.2, 1.3 }).size(), 2u);
    EXPECT_EQ (buffer.computations.load(), 2);
}

// An edit and its invalidation while the stretch is being computed: the
// readers never wait for the computation, the stretch is out of date after
// the request, and a waiter that was already waiting gets the recomputed
// frames (it asks again on waking) instead of hanging.
TEST_F (ExpressionThread, InvalidationDuringComputationReachesWaiter)
{
    const Watchdog watchdog ("InvalidationDuringComputationReachesWaiter", 60);
    Note* note = addNoteSeconds (track, 0.0, 1.0, 60);
    GatedBuffer buffer (&track, fl);
    buffer.start();

    buffer.holdAfterNext = true;
    buffer.requestFrames (nullptr, 0.0, 1.0);
    ASSERT_TRUE (buffer.held.wait (10000));

    // The thread is inside a request: readers answer at once.
    EXPECT_TRUE (buffer.tryGetFrames ({ 0.5, 0.6 }).empty());
    EXPECT_EQ (buffer.copyFrames (0.0, 1.0).size(), 200u);

    {
        const juce::ScopedWriteLock w (track.getNotesLock());
        note->pitch = 69;
    }

    buffer.invalidate (0.0, 1.0);

    auto waiter = std::async (std::launch::async, [&buffer] { return buffer.waitForFrames (0.0, 1.0); });
    EXPECT_EQ (waiter.wait_for (std::chrono::milliseconds (50)), std::future_status::timeout);

    buffer.released.signal();
    const auto frames = waiter.get();
    ASSERT_EQ (frames.size(), 200u);
    EXPECT_NEAR (frames[100].frame.basePitch, 440.0f, 1e-3f);
    EXPECT_EQ (buffer.computations.load(), 2);
}

// stop() while the thread waits for a track lock that the caller holds:
// the stop gives up after its wait without killing the thread, waiters
// return at once, and once the lock is released the thread ends and leaves
// no lock of the track held.
TEST_F (ExpressionThread, StopNeverKillsAndWakesWaiters)
{
    const Watchdog watchdog ("StopNeverKillsAndWakesWaiters", 60);
    addNoteSeconds (track, 0.0, 1.0, 69);
    GatedBuffer buffer (&track, fl);
    buffer.start();

    std::future<std::vector<TimedExpressionFrame>> waiter;

    {
        const juce::ScopedWriteLock w (track.getNotesLock());
        buffer.requestFrames (nullptr, 0.0, 1.0);
        ASSERT_TRUE (buffer.started.wait (10000));

        // The thread waits for the lock; readers do not.
        EXPECT_TRUE (buffer.tryGetFrames ({ 0.5, 0.6 }).empty());
        EXPECT_TRUE (buffer.copyFrames (0.0, 1.0).empty());

        waiter = std::async (std::launch::async, [&buffer] { return buffer.waitForFrames (0.0, 1.0); });
        EXPECT_EQ (waiter.wait_for (std::chrono::milliseconds (20)), std::future_status::timeout);

        EXPECT_FALSE (buffer.stop (100));
        EXPECT_TRUE (buffer.isThreadRunning());
        ASSERT_EQ (waiter.wait_for (std::chrono::seconds (10)), std::future_status::ready);
        EXPECT_TRUE (waiter.get().empty());
    }

    EXPECT_TRUE (buffer.waitForThreadToExit (10000));
    EXPECT_TRUE (isFree (track.getNotesLock()));
    EXPECT_TRUE (isFree (track.getParameterLock()));

    // The cut-short request left its stretch out of date.
    EXPECT_TRUE (buffer.tryGetFrames ({ 0.5, 0.6 }).empty());

    // A stopped or never started buffer answers a waiter at once.
    EXPECT_TRUE (buffer.waitForFrames (0.0, 1.0).empty());
    ExpressionBuffer idle (&track, fl);
    EXPECT_TRUE (idle.waitForFrames (0.0, 1.0).empty());
}

// A waiter on a framework thread returns when its own thread is asked to
// exit, even though its frames never come.
TEST_F (ExpressionThread, WaiterReturnsWhenItsThreadIsAskedToExit)
{
    const Watchdog watchdog ("WaiterReturnsWhenItsThreadIsAskedToExit", 60);
    addNoteSeconds (track, 0.0, 1.0, 69);
    GatedBuffer buffer (&track, fl);
    buffer.start();

    struct Synthesis : juce::Thread
    {
        explicit Synthesis (ExpressionBuffer& b) : juce::Thread ("Synthesis Thread"), buffer (b) {}
        ~Synthesis() override { stopThread (-1); }

        void run() override
        {
            buffer.requestFrames (nullptr, 0.0, 1.0);
            got = buffer.waitForFrames (0.0, 1.0).size();
            finished = true;
        }

        ExpressionBuffer& buffer;
        std::atomic<size_t> got { 99 };
        std::atomic<bool> finished { false };
    };

    const juce::ScopedWriteLock w (track.getNotesLock());
    Synthesis synthesis (buffer);
    synthesis.startThread();
    ASSERT_TRUE (buffer.started.wait (10000));
    EXPECT_FALSE (synthesis.finished.load());

    synthesis.signalThreadShouldExit();
    EXPECT_TRUE (synthesis.waitForThreadToExit (10000));
    EXPECT_TRUE (synthesis.finished.load());
    EXPECT_EQ (synthesis.got.load(), 0u);
    buffer.signalThreadShouldExit();
}

// stop() while the thread is deep in a long computation returns as soon as
// the thread sees the request between frames; nothing of the cut-short
// request is stored or marked up to date, and the track's locks are free.
TEST_F (ExpressionThread, StopReturnsPromptlyWhileBusy)
{
    const Watchdog watchdog ("StopReturnsPromptlyWhileBusy", 60);

    // Two hours of notes and a busy curve.
    for (int i = 0; i < 3600; ++i)
        addNoteSeconds (track, i * 2.0, i * 2.0 + 1.9, 50 + i % 24);

    std::vector<std::pair<int, float>> points;

    for (int s = 0; s < 200000; s += 7)
        points.push_back ({ s, (float) (s % 300) });

    track.setParameterPoints (ParameterKind::pitchDelta, points);

    GatedBuffer buffer (&track, fl);
    buffer.start();
    buffer.requestFrames (nullptr, 0.0, 7200.0);
    ASSERT_TRUE (buffer.started.wait (10000));
    std::this_thread::sleep_for (std::chrono::milliseconds (20));

    EXPECT_TRUE (buffer.stop());
    EXPECT_FALSE (buffer.isThreadRunning());
    EXPECT_EQ (buffer.getNumFrames(), 0);
    EXPECT_TRUE (buffer.tryGetFrames ({ 10.0, 20.0 }).empty());

    EXPECT_TRUE (isFree (track.getNotesLock()));
}

// Reads between frames: the interpolation of the first four values, the
// held later values, the clamp past the last frame and a rest's 0 that does
// not pull the pitch down.
TEST (ExpressionBufferReads, SampleFramesAt)
{
    Project project;
    Track& t = *project.getTrack (0);
    addNoteSeconds (t, 0.5, 1.0, 57, [] (NoteProperties& p) { p.dF0Left = 0.5f; });
    t.setParameterPoints (ParameterKind::loudness, { { 130, 1.0f } });   // 0.5078 to 0.5117 s

    DirectBuffer buffer (&t, fl);
    EXPECT_TRUE (buffer.sampleFramesAt ({ 0.1 }).empty());   // fewer than two frames
    buffer.computeFrames (0, 200);
    const auto frames = buffer.all();
    ASSERT_EQ (frames.size(), 200u);

    // The last rest frame before the note and the first frame that sounds.
    int k = 0;

    while (k + 1 < 200 && ! (frames[(size_t) k].basePitch == 0.0f && frames[(size_t) k + 1].basePitch > 0.0f))
        ++k;

    ASSERT_LT (k + 1, 200);
    const auto atRest = buffer.sampleFramesAt ({ (k + 0.5) * fl });
    ASSERT_EQ (atRest.size(), 1u);
    EXPECT_EQ (atRest[0].frame.basePitch, frames[(size_t) k + 1].basePitch);

    // Halfway between two frames of the attack: linear in the first four
    // values, the later values from the later frame.
    const int m = k + 3;
    const auto half = buffer.sampleFramesAt ({ (m + 0.25) * fl });
    ASSERT_EQ (half.size(), 1u);
    const auto& a = frames[(size_t) m];
    const auto& b = frames[(size_t) m + 1];
    ASSERT_NE (a.loudness, b.loudness);
    EXPECT_NEAR (half[0].frame.basePitch, a.basePitch + (b.basePitch - a.basePitch) * 0.25f, 1e-3f);
    EXPECT_NE (half[0].frame.basePitch, a.basePitch);
    EXPECT_EQ (half[0].frame.loudness, b.loudness);

    // Past the end: 0.99 of the way from frame n - 2 to n - 1.
    const auto past = buffer.sampleFramesAt ({ 50.0 });
    ASSERT_EQ (past.size(), 1u);
    EXPECT_NEAR (past[0].time, (200 - 1.01) * fl, 1e-12);
    const auto& y = frames[198];
    const auto& z = frames[199];
    EXPECT_NEAR (past[0].frame.vibrato, y.vibrato + (z.vibrato - y.vibrato) * 0.99f, 1e-6f);

    // Before 0: frame 0's place.
    EXPECT_EQ (buffer.sampleFramesAt ({ -1.0 })[0].time, 0.0);
}

} // namespace test_expression_thread_cpp
