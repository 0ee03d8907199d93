#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The audio device type "Plugin Audio Link": one device, whose audio goes to
    the linked plug-in; it offers it only while a plug-in link exists
    (getPluginInterface). */
class PluginAudioDeviceType : public juce::AudioIODeviceType
{
public:
    PluginAudioDeviceType();

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice*, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName,
                                       const juce::String& inputDeviceName) override;

    /** The type's name, which is also its one device's name. */
    static const juce::String typeName;
};
