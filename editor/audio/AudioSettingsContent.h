#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

/** The content of the "Audio Settings" window: the framework's device
    selector over the application's device manager, held at the window's
    content size.

    The selector fits its own height to the rows it shows; as the window's
    content it would shrink the window to a single row when no device is
    open, below the least size the window keeps, and the window manager and
    the framework would then size the window back and forth, leaving a strip
    at its foot unpainted and closing every list opened in it. Held here,
    the window keeps its size and the selector lies at its top.

    It also keeps the selector's lists up to date: when it is made, every
    device type looks for its devices again, so that a JACK server or a
    sound card that came after the program's start is offered; with no
    device type in use (none had a device at the start) the first one with
    devices is taken, else the first one, so that its devices, or its empty
    device list, show; and a device type chosen in the selector looks for
    its devices again before it is opened. Message thread only. */
class AudioSettingsContent : public juce::Component,
                             private juce::ComboBox::Listener
{
public:
    // No inputs, up to two outputs as a stereo pair, no MIDI, the advanced
    // options in view.
    explicit AudioSettingsContent (juce::AudioDeviceManager& manager);
    ~AudioSettingsContent() override;

    juce::AudioDeviceSelectorComponent& getSelector() noexcept { return *selector; }
    // The selector's device type box (null when it offers a single type).
    juce::ComboBox* getDeviceTypeBox() const noexcept { return typeBox; }

    void resized() override;

    // The types that look for devices again; the plug-in link's own type
    // has only its link and is left out.
    static void scanForDevices (juce::AudioDeviceManager& manager);

private:
    void comboBoxChanged (juce::ComboBox*) override;

    juce::AudioDeviceManager& manager;
    std::unique_ptr<juce::AudioDeviceSelectorComponent> selector;
    juce::ComboBox* typeBox = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsContent)
};
