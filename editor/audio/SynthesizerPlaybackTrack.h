#pragma once

#include "audio/PlaybackMix.h"
#include "audio/SynthesizerSource.h"

#include <atomic>

/** One track's synthesis source and engine as the playback mix reads them.
    The engine flag is the track's, taken by the message thread before each
    start (setEngineOn), so the audio thread never reads the live model. */
class SynthesizerPlaybackTrack : public PlaybackTrack
{
public:
    SynthesizerPlaybackTrack (SynthesizerSource& sourceToUse, EngineInstance& engineToUse)
        : source (sourceToUse), engine (engineToUse)
    {
    }

    // Message thread, while the mix is not running.
    void setEngineOn (bool on) noexcept { engineOn.store (on); }

    bool isEngineOn() const override { return engineOn.load(); }
    bool isResetting() const override { return ! source.isReady(); }
    bool isFinished() const override { return source.isFinished(); }
    juce::int64 getSamplesAvailable() const override { return engine.samplesAvailable(); }
    void fillBlock (const juce::AudioSourceChannelInfo& stereo) override { source.getNextAudioBlock (stereo); }

    SynthesizerSource& getSource() noexcept { return source; }

private:
    SynthesizerSource& source;
    EngineInstance& engine;
    std::atomic<bool> engineOn { true };
};
