/*
 * A ring buffer of float audio that carries the editor's samples into the host's blocks. An
 * AbstractFifo tracks the read and write positions over an AudioBuffer of the same capacity. write
 * copies each channel into the one or two regions the FIFO hands out, and commits them only after
 * all channels are filled; read drains the oldest samples the same way. fillWithSilence pre-loads
 * zeros. A capacity of 0 leaves fifo null, which turns the methods into no-ops.
 */
#include "AudioFifoBuffer.h"

#include <cmath>

AudioFifoBuffer::AudioFifoBuffer (int numChannels, int capacityToUse)
    : capacity (juce::jmax (0, capacityToUse)),
      buffer (numChannels, juce::jmax (1, capacity))
{
    if (capacity > 0)
        fifo = std::make_unique<juce::AbstractFifo> (capacity);
    buffer.clear();
}

int AudioFifoBuffer::capacityFor (double sampleRate, int blockSize, double fifoSeconds)
{
    if (blockSize <= 0 || ! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return 0;
    // For 48000 Hz, a block of 512 and 0.1 s: 4800 / 512 = 9.375, truncated to 9, giving 4608
    // samples. At least four blocks are always kept.
    const double blocks = std::trunc (fifoSeconds * sampleRate / blockSize);
    const double result = juce::jmax (4.0, blocks) * blockSize;
    // Results above half of INT_MAX give 0, the same as no FIFO.
    return result > (double) std::numeric_limits<int>::max() / 2 ? 0 : (int) result;
}

int AudioFifoBuffer::getNumReady() const noexcept
{
    return fifo != nullptr ? fifo->getNumReady() : 0;
}

int AudioFifoBuffer::getFreeSpace() const noexcept
{
    return fifo != nullptr ? fifo->getFreeSpace() : 0;
}

int AudioFifoBuffer::write (const PluginLink::AudioDataView& data)
{
    jassert (data.isValid());
    if (fifo == nullptr)
        return 0;

    // prepareToWrite can shrink this further to the free space. written is the count actually
    // granted.
    const int wanted = (int) juce::jmin ((uint32_t) capacity, data.getNumSamples());
    int start1, size1, start2, size2;
    fifo->prepareToWrite (wanted, start1, size1, start2, size2);
    const int written = size1 + size2;

    uint32_t runIndex = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const bool present = data.isPresent ((uint32_t) c);
        // Runs are numbered only among present channels, so runIndex advances for those alone.
        const uint8_t* run = present ? data.run (runIndex++) : nullptr;

        auto copy = [&] (int start, int size, int offset)
        {
            float* dest = buffer.getWritePointer (c, start);
            if (run == nullptr)
            {
                juce::FloatVectorOperations::clear (dest, size);
                return;
            }
           #if JUCE_LITTLE_ENDIAN
            // On a little-endian host the run's 4-byte samples match memory order and are copied
            // directly. offset counts samples, hence the factor 4.
            std::memcpy (dest, run + 4 * (size_t) offset, 4 * (size_t) size);
           #else
            for (int i = 0; i < size; ++i)
                dest[i] = PluginLink::AudioDataView::sample (run, (uint32_t) (offset + i));
           #endif
        };

        if (size1 > 0)
            copy (start1, size1, 0);
        if (size2 > 0)
            copy (start2, size2, size1);
    }

    // The write is committed only after every channel holds its samples.
    fifo->finishedWrite (written);
    return written;
}

void AudioFifoBuffer::read (juce::AudioBuffer<float>& dest, int numSamples)
{
    jassert (fifo != nullptr && numSamples <= getNumReady() && numSamples <= dest.getNumSamples());
    if (fifo == nullptr)
        return;

    int start1, size1, start2, size2;
    fifo->prepareToRead (numSamples, start1, size1, start2, size2);

    const int shared = juce::jmin (dest.getNumChannels(), buffer.getNumChannels());
    for (int c = 0; c < shared; ++c)
    {
        if (size1 > 0)
            dest.copyFrom (c, 0, buffer, c, start1, size1);
        if (size2 > 0)
            dest.copyFrom (c, size1, buffer, c, start2, size2);
    }
    // Host channels the FIFO lacks are cleared, not left holding stale data.
    for (int c = shared; c < dest.getNumChannels(); ++c)
        dest.clear (c, 0, numSamples);

    fifo->finishedRead (size1 + size2);
}

void AudioFifoBuffer::fillWithSilence (int blockSize)
{
    if (fifo == nullptr)
        return;
    // The storage is cleared first, so whatever region the fill commits reads as zeros.
    buffer.clear();
    const int block = juce::jmax (1, blockSize);
    // Only whole blocks are committed. With 4607 samples free and a block of 512, that is 8
    // blocks, or 4096 samples.
    fifo->finishedWrite (fifo->getFreeSpace() / block * block);
}
