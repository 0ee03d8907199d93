/*
 * Sets up the settings content in a fixed order. It rescans the device types, picks a device type
 * when none is current, then creates the selector. Finally it finds the selector's type box, so
 * that a type picked there is rescanned.
 */
#include "audio/AudioSettingsContent.h"

#include "audio/PluginAudioDeviceType.h"

AudioSettingsContent::AudioSettingsContent (juce::AudioDeviceManager& m)
    : manager (m)
{
    scanForDevices (manager);

    if (manager.getCurrentAudioDeviceType().isEmpty())
    {
        const auto& types = manager.getAvailableDeviceTypes();
        juce::AudioIODeviceType* chosen = nullptr;

        // Take the types [plug-in link, ALSA without devices, JACK with devices]: the link is
        // skipped, ALSA is remembered as the fallback and JACK is taken.
        for (auto* type : types)
        {
            if (type->getTypeName() == PluginAudioDeviceType::typeName)
                continue;

            if (chosen == nullptr)
                chosen = type;

            if (! type->getDeviceNames (false).isEmpty())
            {
                chosen = type;
                break;
            }
        }

        if (chosen != nullptr)
            manager.setCurrentAudioDeviceType (chosen->getTypeName(), true);
    }

    selector = std::make_unique<juce::AudioDeviceSelectorComponent> (manager, 0, 0, 0, 2, false, false, true, false);
    addAndMakeVisible (*selector);

    // The type box is the selector's combo box that lists the type names.
    const auto& types = manager.getAvailableDeviceTypes();

    // The type box is found by its shape: a combo box with one item per type whose first item is
    // the first type's name. With a single type, no box is looked for.
    for (auto* child : selector->getChildren())
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            if (types.size() > 1 && box->getNumItems() == types.size() && box->getItemText (0) == types[0]->getTypeName())
                typeBox = box;

    if (typeBox != nullptr)
        typeBox->addListener (this);

    setSize (500, 270);
}

AudioSettingsContent::~AudioSettingsContent()
{
    if (typeBox != nullptr)
        typeBox->removeListener (this);
}

void AudioSettingsContent::resized()
{
    // The selector sets its own height from its width.
    selector->setBounds (0, 0, getWidth(), selector->getHeight());
}

void AudioSettingsContent::scanForDevices (juce::AudioDeviceManager& manager)
{
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() != PluginAudioDeviceType::typeName)
            type->scanForDevices();
}

void AudioSettingsContent::comboBoxChanged (juce::ComboBox* box)
{
    // Called before the selector's own reaction, which opens the chosen
    // type's first device.
    if (auto* type = manager.getAvailableDeviceTypes()[box->getSelectedId() - 1])
        if (type->getTypeName() != PluginAudioDeviceType::typeName)
            type->scanForDevices();
}
