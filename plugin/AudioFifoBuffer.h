#pragma once

#include "audio/PluginLinkProtocol.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** The plug-in's queue of the editor's audio: numChannels channels of
    `capacity` samples behind one read and one write position. Ready samples
    are written and not yet read; the free space is capacity − ready − 1. A
    capacity of 0 (the host's block size was 0) holds nothing. Not locked:
    the session guards it. */
class AudioFifoBuffer
{
public:
    AudioFifoBuffer (int numChannels, int capacity);

    /** max(4, ⌊fifoSeconds × sampleRate ÷ blockSize⌋) × blockSize, the
        quotient truncated toward zero; 0 for a block size or rate that is not
        positive. */
    static int capacityFor (double sampleRate, int blockSize, double fifoSeconds);

    int getCapacity() const noexcept    { return capacity; }
    int getNumChannels() const noexcept { return buffer.getNumChannels(); }
    int getNumReady() const noexcept;
    int getFreeSpace() const noexcept;

    /** Writes an AudioData (valid views only): as many of its samples as
        there is free space for, the present channels' runs in channel order,
        zeros for absent channels and for channels the data does not have;
        runs of channels beyond the FIFO's are not read. Returns the samples
        written. */
    int write (const PluginLink::AudioDataView& data);

    /** Moves the numSamples oldest samples of each channel into the host
        buffer (for the channels both have; the rest of the host buffer is
        cleared). Needs numSamples ready. */
    void read (juce::AudioBuffer<float>& dest, int numSamples);

    /** Zeroes the whole storage and fills the free space with whole blocks of
        blockSize samples (all of it for a block size of 1): the FIFO then
        holds as much silence as fits without moving later blocks off the
        block grid. */
    void fillWithSilence (int blockSize = 1);

private:
    const int capacity;
    std::unique_ptr<juce::AbstractFifo> fifo;
    juce::AudioBuffer<float> buffer;
};
