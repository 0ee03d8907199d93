// The expression thread: its request queue, the bookkeeping of which frames
// are up to date, and the read operations.

#include "ExpressionBuffer.h"

#include <cmath>

namespace
{
    // How long a waiter sleeps before it looks at the sets (and the shutdown
    // flags) again, and how long the idle thread sleeps between passes.
    constexpr int waitSliceMs = 10;
    constexpr int idleWaitMs = 10;
}

// The thread is only created here; nothing is computed until start() runs it. The track is not
// owned, and frameLength is the divisor of every time-to-frame conversion below.
ExpressionBuffer::ExpressionBuffer (Track* t, double fl)
    : juce::Thread ("Expression Thread"), track (t), frameLength (fl)
{
}

ExpressionBuffer::~ExpressionBuffer()
{
    // Never killed: a thread that does not end within the stop's wait is
    // waited for until it does.
    if (! stop())
        waitForThreadToExit (-1);
}

void ExpressionBuffer::setPitchRange (int low, int high)
{
    // Each is an atomic read once at the top of computeFrames, so a change reaches only
    // computations that begin afterwards.
    pitchLow = low;
    pitchHigh = high;
}

void ExpressionBuffer::setDBDefaults (const DBDefaults* defaults)
{
    // The copy is made before the lock is taken, so the lock covers only the swap. The previous
    // defaults end up in copy and are freed after the lock is released.
    std::unique_ptr<DBDefaults> copy (defaults != nullptr ? new DBDefaults (*defaults) : nullptr);

    {
        const juce::ScopedLock sl (defaultsLock);
        std::swap (voiceDefaults, copy);
    }
}

void ExpressionBuffer::start()
{
    // The lowest priority that still runs while other threads are busy (the
    // framework's background level never runs under load on Linux, and a
    // synthesis thread may be waiting for these frames).
    startThread (juce::Thread::Priority::low);
}

bool ExpressionBuffer::stop (int timeoutMs)
{
    signalThreadShouldExit();
    // Signalling both events ends the idle wait in run() at once. It also wakes a waiter in
    // waitForFrames, so the waiter can notice the exit request without waiting out its slice.
    wakeEvent.signal();
    doneEvent.signal();
    return waitForThreadToExit (timeoutMs);
}

int ExpressionBuffer::getNumFrames() const
{
    const juce::ScopedReadLock r (rangeLock);
    return (int) frames.size();
}

juce::Range<int> ExpressionBuffer::toFrameRange (double start, double end) const noexcept
{
    // Example with frameLength 0.005: start 0.012 and end 0.031 give floor(2.4) = 2 and ceil(6.2)
    // = 7, so the range is [2, 7). When end is below start, last is raised to first and the range
    // is empty.
    const int first = toIndex (std::floor (start / frameLength));
    const int last = juce::jmax (first, toIndex (std::ceil (end / frameLength)));
    return { first, last };
}

//==============================================================================
void ExpressionBuffer::requestFrames (std::atomic<bool>* doneFlag, double start, double end)
{
    const auto range = toFrameRange (start, end);

    {
        const juce::ScopedLock sl (queueLock);
        // Duplicate and overlapping requests are all queued, and each one is processed on its own.
        queue.push_back ({ range.getStart(), range.getEnd(), doneFlag });
    }

    wakeEvent.signal();
}

void ExpressionBuffer::requestIfNotQueued (juce::Range<int> range)
{
    {
        const juce::ScopedLock sl (queueLock);

        // A request is skipped only when one queued request contains all of it; partial overlaps
        // still queue. The request the thread is currently working on has already left the queue,
        // so it never counts here.
        for (const auto& q : queue)
            if (q.firstFrame <= range.getStart() && range.getEnd() <= q.endFrame)
                return;

        queue.push_back ({ range.getStart(), range.getEnd(), nullptr });
    }

    wakeEvent.signal();
}

void ExpressionBuffer::invalidate (double start, double end)
{
    if (invalidationObserver)
        invalidationObserver (start, end);

    const auto range = toFrameRange (start, end);
    const juce::ScopedWriteLock w (rangeLock);

    // While the thread computes an overlapping range, removing it from valid would be undone when
    // that request adds its range back. The invalidation is therefore parked and subtracted after
    // that request ends. An empty range changes nothing.
    if (! range.isEmpty() && inProgress.overlapsRange (range))
        pendingInvalidation.addRange (range);
    else
        valid.removeRange (range);
}

bool ExpressionBuffer::isUpToDate (juce::Range<int> range) const noexcept
{
    return valid.containsRange (range) && ! pendingInvalidation.overlapsRange (range);
}

//==============================================================================
std::vector<TimedExpressionFrame> ExpressionBuffer::waitForFrames (double start, double end)
{
    const auto range = toFrameRange (start, end);

    // An empty stretch returns at once, without queueing anything.
    if (range.isEmpty())
        return {};

    for (;;)
    {
        {
            const juce::ScopedReadLock r (rangeLock);

            if (isUpToDate (range))
                return copyFramesUnlocked (range);
        }

        if (threadShouldExit() || ! isThreadRunning() || juce::Thread::currentThreadShouldExit())
            return {};

        // An invalidation during the computation leaves the stretch out of
        // date after its request ended: ask again unless a request is queued.
        requestIfNotQueued (range);
        // doneEvent resets itself, so when several threads are waiting a signal may wake only one
        // of them. The others recheck after the slice.
        doneEvent.wait (waitSliceMs);
    }
}

std::vector<TimedExpressionFrame> ExpressionBuffer::copyFrames (double start, double end) const
{
    const juce::ScopedReadLock r (rangeLock);
    return copyFramesUnlocked (toFrameRange (start, end));
}

std::vector<TimedExpressionFrame> ExpressionBuffer::copyFramesUnlocked (juce::Range<int> range) const
{
    const int n = (int) frames.size();
    // The range is clamped to the frames that exist, so a stretch past the end gives a shorter or
    // empty list. Each returned time is index × frameLength.
    const int lo = juce::jmax (0, range.getStart());
    const int hi = juce::jmax (lo, juce::jmin (n, range.getEnd()));

    std::vector<TimedExpressionFrame> result;
    result.reserve ((size_t) (hi - lo));

    for (int i = lo; i < hi; ++i)
        result.push_back ({ i * frameLength, frames[(size_t) i] });

    return result;
}

std::vector<TimedExpressionFrame> ExpressionBuffer::tryGetFrames (const std::vector<double>& times) const
{
    // With no times, both ends are 0, the range is [0, 0) and the list comes back empty.
    const double tFirst = times.empty() ? 0.0 : times.front();
    const double tLast = times.empty() ? 0.0 : times.back();

    const juce::ScopedReadLock r (rangeLock);
    const int n = (int) frames.size();
    // Only the first and last times are read, so the times are taken as ascending. Example with
    // frameLength 0.005: times 0.011 to 0.024 give [floor(2.2), ceil(4.8)) = [2, 5), clamped to
    // the frame count.
    const int firstFloor = toIndex (std::floor (tFirst / frameLength));
    const int first = juce::jmax (0, firstFloor);
    const int end = juce::jmax (first, juce::jmin (n, juce::jmax (firstFloor,
                                                                  toIndex (std::ceil (juce::jmax (tFirst, tLast) / frameLength)))));
    const juce::Range<int> range (first, end);

    if (range.isEmpty() || ! isUpToDate (range))
        return {};

    return sampleFramesUnlocked (times);
}

std::vector<TimedExpressionFrame> ExpressionBuffer::sampleFramesAt (const std::vector<double>& times) const
{
    const juce::ScopedReadLock r (rangeLock);
    return sampleFramesUnlocked (times);
}

std::vector<TimedExpressionFrame> ExpressionBuffer::sampleFramesUnlocked (const std::vector<double>& times) const
{
    const int n = (int) frames.size();

    if (n < 2)
        return {};

    std::vector<TimedExpressionFrame> result;
    result.reserve (times.size());

    // The difference in single precision, the product and sum in double.
    auto lerp = [] (float a, float b, double f) { return (float) ((double) a + (double) (b - a) * f); };

    for (double t : times)
    {
        // Negative times clamp to frame 0. A position at or past n - 1, or a NaN, becomes n -
        // 1.01. Example with n = 10: p = 8.99, so i = 8 and f = 0.99. The returned time is p ×
        // frameLength, not t.
        double p = juce::jmax (0.0, t / frameLength);

        if (! (p < n - 1))
            p = n - 1.01;

        const int i = toIndex (p);
        const double f = p - i;
        const ExpressionFrame& a = frames[(size_t) i];
        const ExpressionFrame& b = frames[(size_t) i + 1];

        // Starting from b means loudness and the values after it come from the later frame,
        // unchanged.
        ExpressionFrame out = b;

        // A rest's 0 on one side does not pull the pitch curve towards 0.
        float pa = a.basePitch, pb = b.basePitch;

        // When both sides are 0, the result stays 0.
        if (pa == 0.0f)
            pa = pb;

        if (pb == 0.0f)
            pb = pa;

        out.basePitch = lerp (pa, pb, f);
        out.vibrato = lerp (a.vibrato, b.vibrato, f);
        out.pitchDeviation = lerp (a.pitchDeviation, b.pitchDeviation, f);
        out.vibratoEnvelope = lerp (a.vibratoEnvelope, b.vibratoEnvelope, f);

        result.push_back ({ p * frameLength, out });
    }

    return result;
}

//==============================================================================
void ExpressionBuffer::storeFrames (int n, int lo, const std::vector<ExpressionFrame>& computed)
{
    const juce::ScopedWriteLock w (rangeLock);
    // Shrinking drops the frames past n. Growing adds default frames. The range sets are left
    // unchanged here.
    frames.resize ((size_t) juce::jmax (0, n));

    // Frames that would land at n or beyond are dropped. When lo is at or past n, count is not
    // positive and nothing is stored.
    const int count = juce::jmin ((int) computed.size(), n - lo);

    for (int k = 0; k < count; ++k)
        frames[(size_t) (lo + k)] = computed[(size_t) k];
}

void ExpressionBuffer::run()
{
    while (! threadShouldExit())
    {
        wakeEvent.wait (idleWaitMs);
        // The queue is drained after every wake, whether the wake came from a signal or from the
        // timeout.
        processRequests();
    }
}

void ExpressionBuffer::processRequests()
{
    while (! threadShouldExit())
    {
        ExpressionRequest request;

        {
            // Only the queue lock is held while taking a request, and it is released before the
            // range lock is taken. The two are never held together.
            const juce::ScopedLock sl (queueLock);

            if (queue.empty())
                return;

            request = queue.front();
            queue.pop_front();
        }

        const juce::Range<int> range (request.firstFrame, request.endFrame);
        juce::SparseSet<int> missing;
        missing.addRange (range);

        {
            const juce::ScopedWriteLock w (rangeLock);

            // Only the parts not yet valid are recomputed. Example: request [0, 100) with valid
            // [0, 40) leaves missing as [40, 100).
            for (int k = 0; k < valid.getNumRanges(); ++k)
                missing.removeRange (valid.getRange (k).getIntersectionWith (range));

            // Marking the range as in progress is what makes a concurrent invalidate defer itself.
            inProgress.addRange (range);
        }

        // No buffer lock is held while computing; the computation takes the
        // track's read locks itself.
        bool computed = false;

        for (int k = 0; k < missing.getNumRanges() && ! threadShouldExit(); ++k)
        {
            const auto part = missing.getRange (k);
            computeFrames (part.getStart(), part.getEnd());
            computed = true;
        }

        // A computation cut short by a stop leaves its range out of date.
        const bool finished = ! threadShouldExit();

        {
            const juce::ScopedWriteLock w (rangeLock);
            inProgress.removeRange (range);

            // The whole request range becomes valid, including parts that were already valid
            // before.
            if (finished)
                valid.addRange (range);

            // Every parked invalidation is applied and then cleared, so it is not applied twice.
            for (int k = 0; k < pendingInvalidation.getNumRanges(); ++k)
                valid.removeRange (pendingInvalidation.getRange (k));

            pendingInvalidation = juce::SparseSet<int>();
        }

        // A request whose frames were all valid already computes nothing and leaves its flag
        // untouched.
        if (computed && finished && request.doneFlag != nullptr)
            request.doneFlag->store (true);

        // The signal is sent even when nothing was computed or a stop cut the request short, so
        // waiters always recheck.
        doneEvent.signal();
    }
}
