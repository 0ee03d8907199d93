// The plug-in's audio FIFO: its capacity rule and what AudioData puts in it.

#include "AudioFifoBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace AudioFifoBufferTest_cpp
{

using namespace PluginLink;

namespace
{
/** An AudioData payload: channels listed in `present` carry
    (c + 1) + (pos + i) / 65536, as the editor peer's ramp. */
std::vector<uint8_t> rampAudioData (uint32_t m, uint32_t n, std::vector<uint32_t> present, uint32_t pos = 0)
{
    std::vector<uint8_t> out (12 + 4 * m);
    storeU32 (out.data(), audioData);
    storeU32 (out.data() + 4, m);
    storeU32 (out.data() + 8, n);
    for (auto c : present)
    {
        storeU32 (out.data() + 12 + 4 * c, 1);
        for (uint32_t i = 0; i < n; ++i)
        {
            const float v = (float) (c + 1) + (float) ((pos + i) % 65536) / 65536.0f;
            uint32_t bits;
            std::memcpy (&bits, &v, 4);
            const auto at = out.size();
            out.resize (at + 4);
            storeU32 (out.data() + at, bits);
        }
    }
    return out;
}
}

TEST (AudioFifoBuffer, CapacityIsWholeBlocksOfATenthOfASecondAndAtLeastFour)
{
    struct Row { double rate; int block; int capacity; };
    const Row rows[] = {
        { 44100.0, 256, 4352 }, { 44100.0, 512, 4096 }, { 48000.0, 512, 4608 }, { 44100.0, 2048, 8192 },
        { 44100.0, 0, 0 }, { 0.0, 256, 0 }, { 44100.0, -1, 0 },
    };
    for (const auto& row : rows)
        EXPECT_EQ (AudioFifoBuffer::capacityFor (row.rate, row.block, 0.1), row.capacity) << row.rate << " / " << row.block;

    AudioFifoBuffer empty (32, 0);
    EXPECT_EQ (empty.getFreeSpace(), 0);
    EXPECT_EQ (empty.getNumReady(), 0);
    auto payload = rampAudioData (32, 16, { 0 });
    EXPECT_EQ (empty.write (AudioDataView (Payload (payload.data(), payload.size()))), 0);
    empty.fillWithSilence();
    EXPECT_EQ (empty.getNumReady(), 0);
}

TEST (AudioFifoBuffer, WritesPresentRunsInChannelOrderAndZerosTheRest)
{
    AudioFifoBuffer fifo (32, 64);
    juce::AudioBuffer<float> host (32, 8);

    // Stale content first, so that zeros written for absent channels show.
    auto loud = rampAudioData (32, 8, { 0, 1, 2, 3, 30, 31 });
    fifo.write (AudioDataView (Payload (loud.data(), loud.size())));
    fifo.read (host, 8);

    // Flags for channels 0 and 1 only; then 40 channels, of which the runs
    // beyond the FIFO's 32 are not read.
    auto mixOnly = rampAudioData (32, 8, { 0, 1 }, 100);
    EXPECT_EQ (fifo.write (AudioDataView (Payload (mixOnly.data(), mixOnly.size()))), 8);
    auto wide = rampAudioData (40, 8, { 5, 35, 39 }, 200);
    EXPECT_EQ (fifo.write (AudioDataView (Payload (wide.data(), wide.size()))), 8);
    EXPECT_EQ (fifo.getNumReady(), 16);

    fifo.read (host, 8);
    EXPECT_EQ (host.getSample (0, 3), 1.0f + 103.0f / 65536.0f);
    EXPECT_EQ (host.getSample (1, 7), 2.0f + 107.0f / 65536.0f);
    for (int c = 2; c < 32; ++c)
        EXPECT_EQ (host.findMinMax (c, 0, 8), juce::Range<float> (0.0f, 0.0f)) << "channel " << c;

    fifo.read (host, 8);
    EXPECT_EQ (host.getSample (5, 0), 6.0f + 200.0f / 65536.0f);
    EXPECT_EQ (host.findMinMax (0, 0, 8), juce::Range<float> (0.0f, 0.0f));
    EXPECT_EQ (host.findMinMax (31, 0, 8), juce::Range<float> (0.0f, 0.0f));
}

TEST (AudioFifoBuffer, DropsWhatExceedsTheFreeSpaceAndPrimesWithSilence)
{
    AudioFifoBuffer fifo (32, 64);
    auto big = rampAudioData (32, 100, { 4 });
    EXPECT_EQ (fifo.write (AudioDataView (Payload (big.data(), big.size()))), 63);
    EXPECT_EQ (fifo.getFreeSpace(), 0);

    juce::AudioBuffer<float> host (32, 63);
    fifo.read (host, 63);
    EXPECT_EQ (host.getSample (4, 62), 5.0f + 62.0f / 65536.0f);

    fifo.write (AudioDataView (Payload (big.data(), big.size())));
    fifo.fillWithSilence();
    EXPECT_EQ (fifo.getNumReady(), 63);
    fifo.read (host, 63);
    EXPECT_EQ (host.findMinMax (4, 0, 63), juce::Range<float> (0.0f, 0.0f));

    // Primed in whole blocks, so that the blocks written next stay on the
    // grid the host reads them by.
    fifo.fillWithSilence (16);
    EXPECT_EQ (fifo.getNumReady(), 48);
}

} // namespace AudioFifoBufferTest_cpp
