#pragma once

#include <cstdint>

/** Decides from the timing of the host's calls whether it renders faster
    than real time: a smoothed interval between two blocks below a quarter of
    a block's duration means offline. The rule only ever switches offline
    rendering on; the caller switches it off. The clock is passed in, so that
    tests can drive it. */
class OfflineDetector
{
public:
    /** After the host prepares: the interval restarts at one block. */
    void prepare (double newBlockDuration) noexcept
    {
        blockDuration = newBlockDuration;
        averageCallInterval = newBlockDuration;
    }

    /** One block at nowTicks; true when this call switches offline on. */
    bool blockStarted (int64_t nowTicks, int64_t ticksPerSecond, bool alreadyOffline) noexcept
    {
        const double dt = (double) (nowTicks - lastCallTicks) / (double) ticksPerSecond;
        lastCallTicks = nowTicks;
        const double v = dt < 2.0 * blockDuration ? dt : 2.0 * blockDuration;
        averageCallInterval = 0.9 * averageCallInterval + 0.1 * v;
        return ! alreadyOffline && averageCallInterval < 0.25 * blockDuration;
    }

    double getAverageCallInterval() const noexcept { return averageCallInterval; }

private:
    double blockDuration = 0.0;
    double averageCallInterval = 0.01;
    int64_t lastCallTicks = 0;
};
