#pragma once

#include "ExpressionFrame.h"
#include "Project.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

// One queued request for the frames [firstFrame, endFrame).
struct ExpressionRequest
{
    int firstFrame = 0;
    int endFrame = 0;                          // never below firstFrame
    std::atomic<bool>* doneFlag = nullptr;     // not owned; set when frames were computed
};

// A stretch of the base pitch curve: a note's left transition, sustain or
// right transition, a rest, or the closing tail.
struct PitchSegment
{
    enum Type : int
    {
        rest = 0,            // a rest, and the closing tail
        attack = 1,          // left transition after a rest or at the start
        sustain = 2,
        transition = 3,      // right transition into a following note
        arrival = 4,         // left transition after another note
        release = 5          // right transition before a rest or at the end
    };

    int type = rest;
    double frequency = 0.0;  // Hz, 0 for a rest
    double duration = 0.0;   // seconds; may be 0 or negative
    double depth = 0.0;      // relative size of the dip or overshoot
    double start = 0.0;      // sum of the durations of the earlier segments
    double end = 0.0;        // start + duration
};

// A knot of the base pitch spline: a time in seconds and a control value in Hz.
struct PitchKnot
{
    double time = 0.0;
    double value = 0.0;
};

// The per-track "Expression Thread": computes the 5 ms expression frames of
// one track for the stretches that readers request, and keeps track of which
// frames are up to date.
//
// Threads and locks:
// - The queue lock guards the request queue; it is held only to add or take
//   one request.
// - The range lock (read/write) guards the three range sets (valid, in
//   progress, pending invalidation) and the frame array itself: the thread
//   resizes the array and stores computed frames only under it as writer, and
//   readers test the sets and copy frames under it as readers, so a copy never
//   meets a resize or a half-written frame. It is held briefly, never together
//   with the queue lock, and nobody waits for another lock while holding it.
// - The defaults lock guards the buffer's own copy of the voice defaults.
// - The computation takes the track's read locks itself (notes, events,
//   parameters, in this order) and holds no buffer lock meanwhile.
//
// The owner stops the buffer (stop()) before deleting it and never while it
// holds a write lock of the track: the thread may be waiting for that lock.
class ExpressionBuffer : public juce::Thread
{
public:
    // The track is not owned and must outlive the buffer.
    ExpressionBuffer (Track* track, double frameLength);
    ~ExpressionBuffer() override;

    ExpressionBuffer (const ExpressionBuffer&) = delete;
    ExpressionBuffer& operator= (const ExpressionBuffer&) = delete;

    // Notes whose pitch lies outside [low, high) are left out of the
    // computation; low = high = 0 leaves every note in. Set before start().
    void setPitchRange (int low, int high);

    // Keeps a copy of the defaults (null: none), so the caller may free its
    // object at once. Takes effect from the next computation.
    void setDBDefaults (const DBDefaults* defaults);

    // Starts the thread at a low priority.
    void start();

    // Asks the thread to end, wakes it and waits up to timeoutMs for it. The
    // computation checks the request between frames, so a busy thread ends
    // within a few frames' work; a thread waiting for a track lock ends once
    // it gets the lock. The thread is never killed (it might hold a track's
    // read lock). True when the thread has ended.
    static constexpr int defaultStopTimeoutMs = 2000;
    bool stop (int timeoutMs = defaultStopTimeoutMs);

    //==============================================================================
    // Queues a request for the frames of [start, end] seconds and returns at
    // once. The flag, if any, is set to true when the request made the thread
    // compute frames; the buffer never clears it.
    void requestFrames (std::atomic<bool>* doneFlag, double start, double end);

    // Marks the frames of [start, end] seconds out of date. An invalidation
    // that meets the stretch being computed takes effect when that request
    // ends.
    void invalidate (double start, double end);
    // A seam for tests: when set, called by invalidate with its arguments
    // before anything else, on the caller's thread. Set it before the
    // buffer is shared and leave it alone afterwards.
    std::function<void (double start, double end)> invalidationObserver;

    // Blocks until the frames of [start, end] seconds are up to date and
    // returns them. Waits in short slices: on each wake, if the stretch is
    // still not up to date and no queued request covers it, it queues one
    // (an invalidation may have struck during the computation). Returns an
    // empty list when the buffer is not running or is stopping, or when the
    // calling framework thread is asked to exit. Never call it on the
    // buffer's own thread.
    std::vector<TimedExpressionFrame> waitForFrames (double start, double end);

    // The frames of [start, end] seconds that exist, with their times, as
    // they are now (up to date or not). Takes the range lock as reader.
    std::vector<TimedExpressionFrame> copyFrames (double start, double end) const;

    // Frames interpolated at the given ascending times when the frames they
    // need are up to date; otherwise an empty list at once. Never waits for
    // computation.
    std::vector<TimedExpressionFrame> tryGetFrames (const std::vector<double>& times) const;

    // One frame per time, interpolated between the two frames around it (the
    // base pitch ignores a rest's 0 on either side; loudness and the values
    // after it are taken from the later frame). Empty with fewer than two
    // frames. Takes the range lock as reader.
    std::vector<TimedExpressionFrame> sampleFramesAt (const std::vector<double>& times) const;

    double getFrameLength() const noexcept { return frameLength; }
    // The track whose frames the buffer computes (not owned).
    Track* getTrack() const noexcept { return track; }
    int getNumFrames() const;

    // [floor(start / frame length), max(first, ceil(end / frame length))),
    // each held within the 32-bit range.
    juce::Range<int> toFrameRange (double start, double end) const noexcept;

    //==============================================================================
    // The frame computation. Each runs on the calling thread and checks
    // juce::Thread::currentThreadShouldExit() between frames, returning early
    // when it is set.

    // Writes values 2 to 8 of frames [first, end) into out[0 .. end - first)
    // from the track's curves; the caller holds the track's parameter read
    // lock. defaults may be null.
    static void computeParameterFrames (ExpressionFrame* out, const Track& track, double frameLength,
                                        int first, int end, const DBDefaults* defaults);

    // Element j: the base pitch (Hz) at j x frameLength + gridShift seconds of
    // the note track's project.
    static std::vector<double> computeBasePitch (const Track& noteTrack, double frameLength, double gridShift);
    // Element j: the vibrato (natural logarithm of a pitch factor) at the same times.
    static std::vector<double> computeVibrato (const Track& noteTrack, double frameLength, double gridShift);

    static std::vector<PitchSegment> computeNoteTransitions (const Track& noteTrack);
    static std::vector<PitchKnot> buildPitchKnots (const std::vector<PitchSegment>& segments);
    static std::vector<double> evaluatePitchSpline (const std::vector<PitchKnot>& knots, double frameLength,
                                                    double gridShift);

    // 440 x 2^((pitch - 69) / 12).
    static double pitchToFrequency (int pitch) noexcept;

protected:
    // Recomputes the frames [first, end) that exist, after sizing the frame
    // array to the project's length. Runs on the buffer's thread. A subclass
    // that overrides it stops the buffer in its own destructor.
    virtual void computeFrames (int first, int end);

private:
public:
    // The most frames a buffer holds: three hours of 5 ms frames. A song
    // that a file places beyond that (a note at an absurd position) gets no
    // frames there instead of an array of billions.
    static constexpr int maxFrames = 3 * 3600 * 200;

private:
    // x truncated toward zero as an int, held within the int range (NaN gives 0).
    static int toIndex (double x) noexcept;
    // The integer part of count as a length; 0 below 1 (or NaN), and at most
    // maxFrames.
    static size_t lengthOf (double count) noexcept;

    void run() override;
    void processRequests();
    // Whether [range] is up to date; the caller holds the range lock.
    bool isUpToDate (juce::Range<int> range) const noexcept;
    // Queues a request for range unless a queued one already covers it.
    void requestIfNotQueued (juce::Range<int> range);
    // Sizes the frame array to n and stores frames[lo, lo + size) from computed.
    void storeFrames (int n, int lo, const std::vector<ExpressionFrame>& computed);
    std::vector<TimedExpressionFrame> copyFramesUnlocked (juce::Range<int> range) const;
    std::vector<TimedExpressionFrame> sampleFramesUnlocked (const std::vector<double>& times) const;

    Track* const track;
    const double frameLength;

    std::atomic<int> pitchLow { 0 }, pitchHigh { 0 };

    juce::CriticalSection defaultsLock;
    std::unique_ptr<DBDefaults> voiceDefaults;

    std::vector<ExpressionFrame> frames;

    juce::CriticalSection queueLock;
    std::deque<ExpressionRequest> queue;

    mutable juce::ReadWriteLock rangeLock;
    juce::SparseSet<int> valid, inProgress, pendingInvalidation;

    juce::WaitableEvent wakeEvent, doneEvent;

    JUCE_LEAK_DETECTOR (ExpressionBuffer)
};
