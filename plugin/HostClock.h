#pragma once

#include <cstdint>
#include <optional>

/** The host's transport as the plug-in follows it block by block. Hosts
    differ in how often they tell the position: a VST 2 or VST3 host reports
    it with every block, an LV2 host such as jalv only when its transport
    changes. Between two reports the clock counts the samples the host asks
    for while it plays, so the position never freezes.

    A jump is a report more than one block away from where the clock expected
    the host; a host that missed blocks in real time (an under-run: its
    transport went on while the plug-in was not called) is not one: its
    position moved on by no more than the wall-clock time since the last
    block. An offline render has no under-runs, so there any such report is a
    jump. */
class HostClock
{
public:
    struct Report
    {
        double seconds = 0.0;
        bool playing = false;
    };

    struct Block
    {
        double seconds = 0.0;   // the host position of this block
        bool playing = false;
        bool started = false;   // playing now, not at the block before
        bool stopped = false;   // playing at the block before, not now
        bool changed = false;   // the position differs from the block before
        bool jumped = false;    // a move of the host's transport, not its progress
    };

    /** The block duration that separates progress from a jump. */
    void prepare (double sampleRate, int maximumBlockSize) noexcept;

    /** One block of numSamples samples. report is what the host told for it,
        if anything; wallSeconds is a wall clock (any origin); offline tells
        whether the host renders faster than real time. Empty until the host
        has reported a position once. */
    std::optional<Block> next (const std::optional<Report>& report, int numSamples,
                               double wallSeconds, bool offline) noexcept;

    /** The host was stopped by a release: the next playing block is a start. */
    void forgetPlaying() noexcept { playing = false; }

private:
    double sampleRate = 44100.0;
    double blockDuration = 0.0;
    bool known = false;
    double seconds = 0.0;          // position of the last block
    bool playing = false;
    int lastSamples = 0;           // length of the last block
    double lastWall = 0.0;
    bool hasWall = false;
};
