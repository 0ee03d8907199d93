#pragma once

// A test host's transport as a host's engine runs it: Play, Stop and seeks
// come from other threads at any time, and each block sees the transport as
// it was when the block began (a Play that comes during a block takes
// effect from the next one on). The block's own view is for the audio
// thread only.

#include <atomic>
#include <cstdint>

struct BlockTransport
{
    std::atomic<int64_t> position { 0 };   // in samples
    std::atomic<bool> playing { false };

    /** Takes the transport for the block about to be processed. */
    void beginBlock() noexcept
    {
        // The flag first: a Play after a seek sets the position first, so a
        // block that sees it playing sees where it plays from.
        blockPlaying = playing.load();
        blockPosition = position.load();
    }

    /** Moves the transport on by the block if it played (a seek during the
        block wins over the move); returns whether it played. */
    bool endBlock (int blockSize) noexcept
    {
        auto seen = blockPosition;

        if (blockPlaying)
            position.compare_exchange_strong (seen, blockPosition + blockSize);

        return blockPlaying;
    }

    int64_t blockPosition = 0;
    bool blockPlaying = false;
};
