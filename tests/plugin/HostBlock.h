#pragma once

// What a test host needs around a block: a scripted play head, and a reading
// of the editor peer's ramps in a host buffer.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include "support/waituntil.h"

#include <cmath>
#include <vector>

/** The host's transport, set by the test before each block. */
struct ScriptedPlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double) samples / rate);
        info.setIsPlaying (playing);
        return info;
    }

    int64_t samples = 0;
    double rate = 44100.0;
    bool playing = false;
};

/** A host buffer read back: which channels sound, and the editor sample
    position that the peer's ramp (channel c: (c + 1) + (p mod 65536) / 65536)
    encodes for sample 0, checked over every sample of every channel. */
struct BlockContent
{
    bool silent = true;
    bool rampsConsistent = true;
    int64_t position = -1;
    std::vector<int> channels;
};

inline BlockContent contentOf (const juce::AudioBuffer<float>& b)
{
    BlockContent r;
    for (int c = 0; c < b.getNumChannels(); ++c)
    {
        if (b.getMagnitude (c, 0, b.getNumSamples()) == 0.0f)
            continue;
        r.silent = false;
        r.channels.push_back (c);
        const int64_t pos = (int64_t) std::llround ((b.getSample (c, 0) - (float) (c + 1)) * 65536.0f);
        if (r.channels.size() == 1)
            r.position = pos;
        else if (pos != r.position)
            r.rampsConsistent = false;
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (b.getSample (c, i) != (float) (c + 1) + (float) ((pos + i) % 65536) / 65536.0f)
                r.rampsConsistent = false;
    }
    return r;
}

/** A message manager for the test thread, whose queue the test runs. */
struct MessageThread
{
    MessageThread()  { juce::MessageManager::getInstance(); }
    ~MessageThread() { juce::MessageManager::deleteInstance(); }
    void run (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
};
