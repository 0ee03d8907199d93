#pragma once

// An audio device for the tests of the running editor that play without
// sound: it opens like a sound card (44.1 kHz, 512 samples, two outputs)
// and is never driven, so the editor's start finds a device, and nothing
// pulls blocks or prepares the player unless the test does.

#include <juce_audio_devices/juce_audio_devices.h>

namespace lirenta::test
{
class IdleAudioDevice : public juce::AudioIODevice
{
public:
    explicit IdleAudioDevice (const juce::String& name) : juce::AudioIODevice (name, typeName) {}

    static constexpr const char* typeName = "Idle Test Device";

    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 512 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int) override
    {
        activeOutputs = outputs;
        activeOutputs.setRange (2, activeOutputs.getHighestBit() + 1, false);
        opened = true;
        return {};
    }

    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    // Started but never calling back: the player is not told to prepare.
    void start (juce::AudioIODeviceCallback*) override { running = true; }
    void stop() override { running = false; }
    bool isPlaying() override { return running; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 512; }
    double getCurrentSampleRate() override { return 44100.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::BigInteger activeOutputs;
    bool opened = false, running = false;
};

class IdleAudioDeviceType : public juce::AudioIODeviceType
{
public:
    IdleAudioDeviceType() : juce::AudioIODeviceType (IdleAudioDevice::typeName) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray ("Idle Output");
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr && ! asInput ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        return outputName.isEmpty() || outputName == "Idle Output" ? new IdleAudioDevice ("Idle Output") : nullptr;
    }
};

// Adds the idle device type to the manager (once) and opens its device;
// false when it did not open.
inline bool openIdleAudioDevice (juce::AudioDeviceManager& devices)
{
    bool known = false;

    for (auto* type : devices.getAvailableDeviceTypes())
        known = known || type->getTypeName() == IdleAudioDevice::typeName;

    if (! known)
        devices.addAudioDeviceType (std::make_unique<IdleAudioDeviceType>());

    devices.setCurrentAudioDeviceType (IdleAudioDevice::typeName, true);
    return devices.getCurrentAudioDevice() != nullptr;
}
}
