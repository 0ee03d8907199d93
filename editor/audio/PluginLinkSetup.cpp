/*
 * Ties the plug-in link to the application's audio device manager. Installing a link switches the
 * manager to the link's device type, attaches the link to that device and remembers the sound card
 * that was open. Disconnecting or ending a lost link closes the link's device before deleting the
 * global link, and a lost link also reopens the remembered card.
 */
#include "audio/PluginLinkSetup.h"

#include "audio/PluginAudioDevice.h"
#include "audio/PluginAudioDeviceType.h"

#include <optional>

namespace
{
/** The sound card in use when the editor first switched to the link's
    device, to go back to when the link is lost. */
struct SoundCard
{
    juce::String typeName;
    juce::AudioDeviceManager::AudioDeviceSetup setup;
};

// Written by each install that finds a non-link device open and never cleared here, so it holds
// the last such card.
std::optional<SoundCard>& soundCardBeforeLink()
{
    static std::optional<SoundCard> card;
    return card;
}

/** The link's device closes, then the global link goes. */
void dropGlobalLink (juce::AudioDeviceManager& manager)
{
    // The device is closed before the link is deleted because attachInterface gave it the link's
    // raw pointer.
    if (dynamic_cast<PluginAudioDevice*> (manager.getCurrentAudioDevice()) != nullptr)
        manager.closeAudioDevice();

    deletePluginInterface();
}
}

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
    // Digits stop being read once value exceeds INT_MAX, so value * 10 + 9 stays within int64, and
    // the clamp caps the result. For example, "  -80x" gives -80, "99999999999" gives 2147483647
    // and "abc" gives 0.
    while (p.isDigit() && value <= std::numeric_limits<int>::max())
        value = value * 10 + (p.getAndAdvance() - '0');

    value = juce::jmin (value, (int64_t) std::numeric_limits<int>::max());
    return (int) (negative ? -value : value);
}

void installPluginInterface (std::unique_ptr<PluginInterface> link, juce::AudioDeviceManager& manager)
{
    // The pointer is taken before the move, since setPluginInterface takes ownership.
    auto* newLink = link.get();
    setPluginInterface (std::move (link));

    // Skipped while the link's own type is current, so a reinstall does not replace the remembered
    // card with the link's device.
    if (manager.getCurrentAudioDevice() != nullptr && manager.getCurrentAudioDeviceType() != PluginAudioDeviceType::typeName)
        soundCardBeforeLink() = SoundCard { manager.getCurrentAudioDeviceType(), manager.getAudioDeviceSetup() };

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

    // Only a device of the link's type gets the link; if none opened, nothing is attached.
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

    dropGlobalLink (manager);
    return true;
}

bool endLostPluginLink (juce::AudioDeviceManager& manager, juce::String& deviceName)
{
    auto* link = getPluginInterface();
    if (link == nullptr || link->isConnected())
        return false;

    dropGlobalLink (manager);

    if (const auto& card = soundCardBeforeLink())
    {
        manager.setCurrentAudioDeviceType (card->typeName, true);
        manager.setAudioDeviceSetup (card->setup, true);
    }

    // With no remembered card, or one that failed to open, the default device with no inputs and
    // two outputs is tried.
    if (manager.getCurrentAudioDevice() == nullptr)
        manager.initialiseWithDefaultDevices (0, 2);

    auto* device = manager.getCurrentAudioDevice();
    // The name is empty when nothing opened or when the link's own device is still current.
    deviceName = device != nullptr && dynamic_cast<PluginAudioDevice*> (device) == nullptr
                     ? device->getTypeName() + ": " + device->getName()
                     : juce::String();
    return true;
}
