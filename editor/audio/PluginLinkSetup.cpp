#include "audio/PluginLinkSetup.h"

#include "audio/PluginAudioDevice.h"
#include "audio/PluginAudioDeviceType.h"

void registerPluginAudioDeviceType (juce::AudioDeviceManager& manager)
{
    manager.addAudioDeviceType (std::make_unique<PluginAudioDeviceType>());
}

int parsePortArgument (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');

    int64_t value = 0;
    while (p.isDigit() && value <= std::numeric_limits<int>::max())
        value = value * 10 + (p.getAndAdvance() - '0');

    value = juce::jmin (value, (int64_t) std::numeric_limits<int>::max());
    return (int) (negative ? -value : value);
}

void installPluginInterface (std::unique_ptr<PluginInterface> link, juce::AudioDeviceManager& manager)
{
    auto* newLink = link.get();
    setPluginInterface (std::move (link));

    manager.setCurrentAudioDeviceType (PluginAudioDeviceType::typeName, true);

    // The type may have been current already, its device closed by an
    // earlier disconnect: open it again.
    if (manager.getCurrentAudioDevice() == nullptr && manager.getCurrentAudioDeviceType() == PluginAudioDeviceType::typeName)
    {
        auto setup = manager.getAudioDeviceSetup();
        setup.outputDeviceName = PluginAudioDeviceType::typeName;
        setup.inputDeviceName = {};
        manager.setAudioDeviceSetup (setup, true);
    }

    if (auto* device = dynamic_cast<PluginAudioDevice*> (manager.getCurrentAudioDevice()))
        device->attachInterface (newLink);
}

bool linkFromCommandLine (const juce::StringArray& arguments, juce::AudioDeviceManager& manager)
{
    if (arguments.size() < 2)
        return false;

    installPluginInterface (std::make_unique<PluginInterface> (arguments[0], parsePortArgument (arguments[1])), manager);
    return true;
}

bool disconnectFromPluginHost (juce::AudioDeviceManager& manager)
{
    auto* link = getPluginInterface();
    if (link == nullptr || ! link->isConnected())
        return false;

    if (dynamic_cast<PluginAudioDevice*> (manager.getCurrentAudioDevice()) != nullptr)
        manager.closeAudioDevice();

    deletePluginInterface();
    return true;
}
