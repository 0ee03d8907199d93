#pragma once

#include "model/Project.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

// One track as the playback mix sees it: the track's engine flag, its
// source's state and the samples its engine has rendered ahead. Called on the
// audio thread.
class PlaybackTrack
{
public:
    virtual ~PlaybackTrack() = default;

    // A track whose engine flag is off is neither mixed nor waited for.
    virtual bool isEngineOn() const = 0;
    virtual bool isResetting() const = 0;
    virtual bool isFinished() const = 0;
    // Samples ready in the engine's session (0 without a session).
    virtual juce::int64 getSamplesAvailable() const = 0;
    // Fills the cleared stereo block with the track's voice (its own gain,
    // pan, mute and solo applied) and advances its position; a finished
    // track pads what it lacks with silence.
    virtual void fillBlock (const juce::AudioSourceChannelInfo& stereo) = 0;
};

// The mix of one output block: every enabled track into the main pair and
// its own stem, the instrumental, and the master gains.
//
// Channels of an output with N channels: 0-1 everything after the master
// gains; 2k+2, 2k+3 track k alone (after the vocal master gain) when
// N >= 2k + 4; when N is odd and above 2, channel N-1 is the status channel,
// whose first sample is 1.0 when the block holds the voices.
//
// A block is mixed only when every enabled track can deliver all of it (an
// unfinished track short of samples is an under-run: the block stays as the
// caller cleared it, the instrumental waits and no position moves), so the
// voices and the instrumental never drift apart. A finished track's last
// partial block is mixed padded with silence; the track counts as ended
// once nothing is left of it.
//
// The master factors are written by the message thread and read by the
// audio thread; the ramps belong to the audio side (prepare and process).
class PlaybackMix
{
public:
    PlaybackMix() = default;

    // decibels -> linear factor: 10^(dB / 20) above -100 dB, else 0; muted
    // gives 0.
    static float masterFactor (double decibels, bool muted) noexcept;

    // Message thread: takes the master gains of the project's mixer.
    void setMasterGains (const ProjectMixer& mixer) noexcept;
    float getVocalFactor() const noexcept { return vocalFactor.load (std::memory_order_relaxed); }
    float getInstrumentalFactor() const noexcept { return instrumentalFactor.load (std::memory_order_relaxed); }

    // Before playback starts (not on the audio thread): allocates the work
    // blocks and sets both ramps to silence, so that every start fades in
    // over 0.02 s.
    void prepare (int samplesPerBlockExpected, double sampleRate);

    struct Result
    {
        bool underRun = false;
        // Every enabled track has ended (holds at once without one).
        bool allFinished = false;
    };

    // Audio thread. tracks are in project order (index = stem number);
    // instrumental may be null. instrumentalStillPlaying tells whether the
    // instrumental has more to play: while it has, the end of the voices
    // does not end playback.
    Result process (const juce::AudioSourceChannelInfo& output,
                    const juce::Array<PlaybackTrack*>& tracks,
                    juce::AudioSource* instrumental,
                    bool instrumentalStillPlaying);

    // Set by process when every track and the instrumental have ended; read
    // and cleared by the message thread's timer.
    bool hasPlaybackEnded() const noexcept { return playbackEnded.load(); }
    void clearPlaybackEnded() noexcept { playbackEnded.store (false); }

private:
    static constexpr double rampSeconds = 0.02;

    void mixChunk (const juce::AudioSourceChannelInfo& output, int offset, int length,
                   const juce::Array<PlaybackTrack*>& tracks, juce::AudioSource* instrumental);

    std::atomic<float> vocalFactor { 1.0f };
    std::atomic<float> instrumentalFactor { 1.0f };
    std::atomic<bool> playbackEnded { false };

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> vocalRamp, instrumentalRamp;
    juce::AudioBuffer<float> trackBlock, instrumentalBlock;
    std::vector<float> vocalGains, instrumentalGains;
    int capacity = 0;
};
