#pragma once

#include "audio/PluginInterface.h"

#include <juce_audio_devices/juce_audio_devices.h>

/** The audio device of the device type "Plugin Audio Link": its "hardware" is
    the plug-in link. It has no clock: each RequestAudio runs the audio
    callback once, on the link's thread, with 32 link channels and one status
    channel after them, and answers with the block (AudioData), with
    CancelSamples when the request was synchronous and the status channel's
    first sample is 0 (no vocal audio), or with silence while not started.

    Lock order: the device lock is taken inside the interface's listener
    calls, so nothing here calls into the interface's listener list while
    holding it. */
class PluginAudioDevice : public juce::AudioIODevice,
                          public PluginInterface::Listener
{
public:
    PluginAudioDevice (const juce::String& deviceName, const juce::String& deviceType, PluginInterface* link);
    ~PluginAudioDevice() override;

    juce::StringArray getOutputChannelNames() override     { return {}; }
    juce::StringArray getInputChannelNames() override      { return {}; }
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;
    void start (juce::AudioIODeviceCallback*) override;
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;
    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override                      { return 32; }
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override               { return 0; }
    int getInputLatencyInSamples() override                { return 0; }

    /** Binds the device to another link (leaving the old one) and answers
        the new link's kept messages. */
    void attachInterface (PluginInterface*);
    PluginInterface* getInterface() const;

    bool audioRequested (int numSamples, bool synchronous) override;
    bool sampleRateChanged (double sampleRate) override;
    void interfaceDeleted (PluginInterface*) override;

    /** Channels sent over the link; the callback gets one more. */
    static constexpr int numOutputChannels = PluginLink::numLinkChannels;
    static constexpr int statusChannel = numOutputChannels;

private:
    void prepareBuffers (int numSamples);

    juce::CriticalSection lock;     // everything below, and the callback calls
    double currentSampleRate = 44100.0;
    int currentBlockSize = 0;
    PluginInterface* interface = nullptr;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::HeapBlock<float> outputBlock;             // (32 + 1) channels of currentBlockSize floats
    float* channelPointers[numOutputChannels + 1] {};
    juce::BigInteger activeInputs, activeOutputs;
    bool closed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioDevice)
};
