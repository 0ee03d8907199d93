// The processor's decisions without the editor: offline rendering from the
// timing of the host's calls, the REAPER layer, host detection.

#include "HostTransportFunctions.h"
#include "OfflineDetector.h"
#include "ProcessorCore.h"
#include "plugin/HostBlock.h"

#include <gtest/gtest.h>

#include <thread>

namespace ProcessorCoreTest_cpp
{

// Each row starts the average call interval at one block duration and then calls blockStarted
// every fraction of a block duration, recording the first block for which it returns true;
// back-to-back calls switch on at block 14, calls a tenth of a block apart at 18, and half a block
// or more never within the 200 blocks tried.
TEST (OfflineDetector, SwitchesOnAtTheBlockTheTimingRuleGives)
{
    // From averageCallInterval = blockDuration (after the host prepared),
    // calls f block durations apart.
    constexpr int64_t tps = 1000000000;
    const double blockDuration = 256.0 / 44100.0;

    struct Row { double fraction; int block; };
    const Row rows[] = { { 0.0, 14 }, { 0.1, 18 }, { 0.2, 27 }, { 0.5, -1 }, { 1.0, -1 } };

    for (const auto& row : rows)
    {
        OfflineDetector d;
        int64_t now = 5 * tps;
        // Setting the last call time before prepare makes the first measured interval the real
        // one; without this call the first block would count as two block durations, as the next
        // test shows.
        d.blockStarted (now, tps, false);   // the clock is running already
        d.prepare (blockDuration);

        int switchedAt = -1;
        // The loop stops at the first switch or after 200 blocks, so -1 means the detector never
        // switched on.
        for (int block = 1; block <= 200 && switchedAt < 0; ++block)
        {
            // The fake clock advances by the fraction of a block duration in ticks; a fraction of
            // 0 gives a zero interval, as if the host called with no pause at all.
            now += (int64_t) std::llround (row.fraction * blockDuration * (double) tps);
            if (d.blockStarted (now, tps, false))
                switchedAt = block;
        }
        EXPECT_EQ (switchedAt, row.block) << "calls " << row.fraction << " block apart";
    }
}

TEST (OfflineDetector, TheFirstBlockAfterConstructionCountsAsTwoBlocks)
{
    OfflineDetector d;
    d.prepare (0.01);
    d.blockStarted (123456789, 1000, false);   // lastCallTicks 0: a huge interval
    // The average moves a tenth of the way towards each interval, and the interval from a last
    // call time of 0 counts as two block durations: 0.9 * 0.01 + 0.1 * 0.02 = 0.011.
    EXPECT_DOUBLE_EQ (d.getAverageCallInterval(), 0.9 * 0.01 + 0.1 * 0.02);
}

TEST (HostTransportFunctions, OnlyAReaperExecutableNameCounts)
{
    struct Row { const char* path; bool reaper; };
    const Row rows[] = {
        { "/opt/REAPER/reaper", true }, { "/usr/local/bin/ReaPeR64", true }, { "reaper", true },
        { "/opt/reaper/bin/ardour8", false }, { "/home/u/reaper-projects/host", false }, { "", false },
    };
    // Only the last path component decides, and without regard to case: "ReaPeR64" matches, while
    // a directory named reaper above "ardour8" or "host" does not, and an empty path does not.
    for (const auto& row : rows)
        EXPECT_EQ (HostTransportFunctions::isReaperExecutable (row.path), row.reaper) << row.path;
}

namespace
{
// The REAPER functions as a test host hands them over.
int played = 0, stopped = 0, running = 1;
double cursor = -1.0;
// The flags are folded into the cursor so that one value checks them: it equals the seconds only
// for moveView true and seekPlay false; 12.5 with moveView false would give 1012.5.
void fakeSetEditCurPos (double s, bool moveView, bool seekPlay) { cursor = s + (moveView ? 0.0 : 1000.0) + (seekPlay ? 1000.0 : 0.0); }
// The test sets running to choose what Audio_IsRunning reports for the next block.
int fakeAudioIsRunning()  { return running; }
void fakeOnPlayButton()   { ++played; }
void fakeOnStopButton()   { ++stopped; }

// Only the one opcode and index pair used for function lookup is answered, with the address of the
// fake named by ptr; any other call or name gets 0.
intptr_t fakeHost (int32_t opcode, int32_t index, intptr_t, void* ptr, float)
{
    if ((uint32_t) opcode != 0xdeadbeef || (uint32_t) index != 0xdeadf00d)
        return 0;
    const juce::String name (static_cast<const char*> (ptr));
    if (name == "SetEditCurPos")    return (intptr_t) &fakeSetEditCurPos;
    if (name == "Audio_IsRunning")  return (intptr_t) &fakeAudioIsRunning;
    if (name == "OnPlayButton")     return (intptr_t) &fakeOnPlayButton;
    if (name == "OnStopButton")     return (intptr_t) &fakeOnStopButton;
    return 0;
}
}

TEST (HostTransportFunctions, NothingBindsWithoutAReaperHostCallback)
{
    MessageThread messages;
    ProcessorCore core;
    EXPECT_FALSE (core.canControlPlayStop());
    EXPECT_FALSE (core.canSetPosition());

    // With the second argument false, even a callback that hands out all four functions binds
    // nothing.
    core.hostCallbackAvailable (fakeHost, false);   // another host
    EXPECT_FALSE (core.canControlPlayStop());

    HostTransportFunctions partial;
    // This callback resolves only OnPlayButton, so play and stop cannot be controlled without
    // OnStopButton, and setting the position lacks SetEditCurPos.
    partial.bind ([] (int32_t o, int32_t i, intptr_t v, void* p, float f)
                  { return juce::String (static_cast<const char*> (p)) == "OnPlayButton" ? fakeHost (o, i, v, p, f) : 0; });
    EXPECT_FALSE (partial.canControlPlayStop());   // OnStopButton missing
    EXPECT_FALSE (partial.canSetPosition());
}

TEST (HostTransportFunctions, BoundFunctionsRunOnTheMessageThread)
{
    MessageThread messages;
    ProcessorCore core;
    core.hostCallbackAvailable (fakeHost, true);
    ASSERT_TRUE (core.canControlPlayStop());
    ASSERT_TRUE (core.canSetPosition());

    played = stopped = 0;
    cursor = -1.0;
    std::thread link ([&] { core.setPlaying (true); core.setPosition (12.5); core.setPlaying (false); });
    link.join();
    // After the thread has joined nothing has run yet, so the calls were queued for the message
    // thread rather than made where they were requested.
    EXPECT_EQ (played, 0);   // posted, not called on the link's thread
    messages.run (50);
    EXPECT_EQ (played, 1);
    EXPECT_EQ (stopped, 1);
    EXPECT_EQ (cursor, 12.5);   // SetEditCurPos (seconds, true, false)
}

TEST (HostTransportFunctions, AudioIsRunningDecidesOfflineRenderingUnderReaper)
{
    MessageThread messages;
    int64_t clock = 0;
    // The injected clock never advances, at 1000 ticks per second, so every block arrives with a
    // zero interval.
    ProcessorCore core ([&] { return clock; }, 1000);
    core.hostCallbackAvailable (fakeHost, true);
    core.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> block (32, 256);

    running = 1;
    core.processBlock (block, nullptr);   // calls without delay: the timing rule is not used
    for (int i = 0; i < 30; ++i)
        core.processBlock (block, nullptr);
    EXPECT_FALSE (core.isRenderingOffline());

    // The answer is read again for each block: one block with 0 turns offline rendering on, and
    // the next block with 1 turns it off.
    running = 0;
    core.processBlock (block, nullptr);
    EXPECT_TRUE (core.isRenderingOffline());
    running = 1;
    core.processBlock (block, nullptr);
    EXPECT_FALSE (core.isRenderingOffline());
}

TEST (ProcessorCore, WithoutAWindowNothingListensAndBlocksAreSilent)
{
    MessageThread messages;
    ProcessorCore core;
    core.prepareToPlay (44100.0, 256);
    juce::AudioBuffer<float> block (32, 256);
    block.applyGain (0.0f);
    // A non-zero sample is planted so that a magnitude of zero proves the block was cleared, not
    // merely left as it came.
    block.setSample (3, 10, 0.5f);   // what a host may hand over
    core.processBlock (block, nullptr);
    EXPECT_EQ (core.getSession(), nullptr);
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
}

} // namespace ProcessorCoreTest_cpp
