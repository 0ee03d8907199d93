// Small builders shared by the expression tests: notes placed in seconds on
// a project's tempo map, and a buffer whose computation a test can run on
// its own thread.
#pragma once

#include "model/ExpressionBuffer.h"
#include "support/watchdog.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace expression_fixtures
{
    // A note from start to end seconds (on the track's project tempo map),
    // given properties by edit; the track takes it.
    inline Note* addNoteSeconds (Track& track, double start, double end, int pitch,
                                 const std::function<void (NoteProperties&)>& edit = {})
    {
        const Project* p = track.getProject();
        auto* n = new Note();
        n->onset = p->secondsToTicks (start);
        n->duration = p->secondsToTicks (end) - n->onset;
        n->pitch = pitch;
        n->lyric = "la";

        if (edit)
            edit (n->properties);

        track.addNote (n);
        return n;
    }

    // A buffer that lets the test run the frame computation directly.
    struct DirectBuffer : ExpressionBuffer
    {
        using ExpressionBuffer::ExpressionBuffer;
        using ExpressionBuffer::computeFrames;

        std::vector<ExpressionFrame> all()
        {
            std::vector<ExpressionFrame> out;

            for (const auto& f : copyFrames (0.0, 1.0e6))
                out.push_back (f.frame);

            return out;
        }
    };

    // A buffer whose thread announces each computation and can be held after
    // one, so that a test acts while a request is in progress; a delay after
    // each computation keeps requests in progress for longer.
    struct GatedBuffer : ExpressionBuffer
    {
        using ExpressionBuffer::ExpressionBuffer;

        ~GatedBuffer() override
        {
            released.signal();
            stop();
            waitForThreadToExit (-1);
        }

        std::atomic<bool> holdAfterNext { false };
        std::atomic<int> computations { 0 };
        std::atomic<int> delayMicros { 0 };
        juce::WaitableEvent started, held, released { true };

        void computeFrames (int first, int end) override
        {
            started.signal();
            ExpressionBuffer::computeFrames (first, end);
            ++computations;

            if (delayMicros > 0)
                std::this_thread::sleep_for (std::chrono::microseconds (delayMicros.load()));

            if (holdAfterNext.exchange (false))
            {
                held.signal();
                released.wait();
            }
        }
    };

    // Ends the test program when a scope is not left within its time.
    using lirenta::test::Watchdog;

    // Whether a writer could take the lock now (nobody holds it).
    inline bool isFree (juce::ReadWriteLock& lock)
    {
        if (! lock.tryEnterWrite())
            return false;

        lock.exitWrite();
        return true;
    }

    // Polls a done flag for up to ten seconds.
    inline bool waitForFlag (const std::atomic<bool>& flag)
    {
        for (int i = 0; i < 10000 && ! flag.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        return flag.load();
    }
}
