#include "HostClock.h"

#include <cmath>

void HostClock::prepare (double rate, int maximumBlockSize) noexcept
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    blockDuration = rate > 0.0 ? maximumBlockSize / rate : 0.0;
}

std::optional<HostClock::Block> HostClock::next (const std::optional<Report>& report, int numSamples,
                                                 double wallSeconds, bool offline) noexcept
{
    const double wallElapsed = hasWall ? wallSeconds - lastWall : 0.0;
    lastWall = wallSeconds;
    hasWall = true;

    if (! report.has_value() && ! known)
        return std::nullopt;

    // Where the host would be had it gone on as it did: the last block
    // played on by its length, or standing where it stood.
    const double expected = known ? seconds + (playing ? lastSamples / sampleRate : 0.0) : 0.0;

    Block b;
    b.seconds = report.has_value() ? report->seconds : expected;
    b.playing = report.has_value() ? report->playing : playing;
    b.started = b.playing && ! playing;
    b.stopped = playing && ! b.playing;
    b.changed = known && ! (b.seconds == seconds);   // NaN counts as a change

    if (known && report.has_value())
    {
        // Half a sample of slack: the host's clock and ours reach the same
        // position through different arithmetic.
        const double slack = 0.5 / sampleRate;
        const double deviation = b.seconds - expected;
        const bool offTrack = ! (std::abs (deviation) <= blockDuration + slack);

        // Missed blocks in real time: the transport went on, no further
        // than the time that passed (and one block of scheduling slack).
        const bool underRun = ! offline && playing && b.playing && deviation > 0.0
                              && b.seconds - seconds <= wallElapsed + blockDuration + slack;

        b.jumped = offTrack && ! underRun;
    }

    known = true;
    seconds = b.seconds;
    playing = b.playing;
    lastSamples = numSamples;
    return b;
}
