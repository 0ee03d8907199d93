/*
 * Registers the plug-in link as a device type with a single device, which is listed only while a
 * plug-in interface exists, and creates devices bound to that interface.
 */
#include "audio/PluginAudioDeviceType.h"

#include "audio/PluginAudioDevice.h"

const juce::String PluginAudioDeviceType::typeName ("Plugin Audio Link");

PluginAudioDeviceType::PluginAudioDeviceType()
    : juce::AudioIODeviceType (typeName)
{
}

juce::StringArray PluginAudioDeviceType::getDeviceNames (bool) const
{
    if (getPluginInterface() == nullptr)
        return {};
    return { typeName };
}

int PluginAudioDeviceType::getDefaultDeviceIndex (bool) const
{
    // Index 0 is the only entry that getDeviceNames ever lists.
    return 0;
}

int PluginAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool) const
{
    // The one entry of getDeviceNames.
    return dynamic_cast<PluginAudioDevice*> (device) != nullptr ? 0 : -1;
}

juce::AudioIODevice* PluginAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                          const juce::String&)
{
    auto* link = getPluginInterface();
    // With no interface, no device is created.
    if (link == nullptr)
        return nullptr;
    // An empty output name falls back to the type name.
    return new PluginAudioDevice (outputDeviceName.isNotEmpty() ? outputDeviceName : typeName, typeName, link);
}
