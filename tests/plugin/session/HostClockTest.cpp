// The host's transport as the plug-in follows it between the host's reports:
// progress, under-runs and jumps.

#include "HostClock.h"

#include <gtest/gtest.h>

namespace HostClockTest_cpp
{

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 256;
constexpr double blockSeconds = block / rate;

HostClock::Report at (double samples, bool playing = true) { return { samples / rate, playing }; }
}

TEST (HostClock, BetweenReportsItCountsTheSamplesAskedForWhileTheHostPlays)
{
    HostClock clock;
    clock.prepare (rate, block);
    EXPECT_FALSE (clock.next (std::nullopt, block, 0.0, false).has_value());   // nothing known yet

    auto b = clock.next (at (44100), block, 0.0, false);
    ASSERT_TRUE (b.has_value());
    EXPECT_TRUE (b->started);
    EXPECT_DOUBLE_EQ (b->seconds, 1.0);

    // Blocks of different lengths, no report: the position goes on.
    const int lengths[] = { 256, 100, 256, 17 };
    double expected = 1.0;
    int previous = block;
    for (int n : lengths)
    {
        expected += previous / rate;
        b = clock.next (std::nullopt, n, 0.0, false);
        ASSERT_TRUE (b.has_value());
        EXPECT_DOUBLE_EQ (b->seconds, expected);
        EXPECT_TRUE (b->playing);
        EXPECT_FALSE (b->started || b->jumped);
        EXPECT_TRUE (b->changed);
        previous = n;
    }

    // Stopped, it stands; the stop and the next start are seen once each.
    b = clock.next (at (50000, false), block, 0.0, false);
    EXPECT_TRUE (b->stopped);
    for (int i = 0; i < 3; ++i)
    {
        b = clock.next (std::nullopt, block, 0.0, false);
        EXPECT_DOUBLE_EQ (b->seconds, 50000 / rate);
        EXPECT_FALSE (b->playing || b->changed || b->stopped);
    }
    b = clock.next (at (50000), block, 0.0, false);
    EXPECT_TRUE (b->started);
}

TEST (HostClock, AJumpIsAMoveAwayFromTheHostsProgressThatTimeDoesNotExplain)
{
    // The host reported 1 s, then (after wallBlocks blocks of wall-clock
    // time) reports a position deviating from the expected one (1 s plus
    // one block) by deviation samples.
    struct Row { const char* what; int deviation; double wallBlocks; bool offline; bool jump; };
    const Row rows[] = {
        { "its own progress",                        0,            1.0, false, false },
        { "a block ahead (a jump of two blocks)",    block,        1.0, false, false },
        { "a block and a sample ahead",              block + 1,    1.0, false, true },
        { "a block and a sample back",               -block - 1,   1.0, false, true },
        { "four blocks missed in real time",         4 * block,    5.0, false, false },
        { "four blocks missed, the call a bit early", 4 * block,   4.2, false, false },
        { "four blocks ahead with no time passed",   4 * block,    1.0, false, true },
        { "four blocks ahead while rendering offline", 4 * block,  5.0, true,  true },
        { "five seconds ahead after five blocks",    5 * 44100,    5.0, false, true },
        { "back while time passed",                  -4 * block,   5.0, false, true },
    };
    for (const auto& row : rows)
    {
        HostClock clock;
        clock.prepare (rate, block);
        clock.next (at (44100), block, 10.0, row.offline);
        const auto b = clock.next (at (44100 + block + row.deviation), block, 10.0 + row.wallBlocks * blockSeconds, row.offline);
        ASSERT_TRUE (b.has_value());
        EXPECT_EQ (b->jumped, row.jump) << row.what;
        EXPECT_DOUBLE_EQ (b->seconds, (44100 + block + row.deviation) / rate) << row.what;
    }
}

} // namespace HostClockTest_cpp
