// MainComponent: the tool components, the windows and dialogs that the
// commands open, the plug-in link commands and the measure commands.

#include "app/MainComponent.h"

#include "audio/AudioSettingsContent.h"
#include "audio/PluginAudioDevice.h"
#include "audio/PluginLinkSetup.h"
#include "tracks/TrackManagerComponent.h"
#include "ui/ApplicationServices.h"
#include "ui/ModalDialogs.h"
#include "ui/ModalShow.h"
#include "ui/PreferencesComponent.h"
#include "ui/WindowManagerHints.h"
#include "voicedb/DBSettingsComponent.h"
#include "voicedb/DictionaryEditor.h"
#include "voicedb/PhonemeTableViewer.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
/** The application's shortcuts in a kept tool window, wherever the focus is
    in it: on the window itself, as it is when a command has just shown it,
    or on something inside that leaves the key alone. Escape is left to the
    window, which it closes (the key mappings give it to Unselect, for the
    piano roll). */
class ToolWindowKeys : public juce::KeyListener
{
public:
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
    {
        auto* mappings = getMappings();
        return key != juce::KeyPress (juce::KeyPress::escapeKey) && mappings != nullptr
               && mappings->keyPressed (key, origin);
    }

    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override
    {
        auto* mappings = getMappings();
        return mappings != nullptr && mappings->keyStateChanged (isKeyDown, origin);
    }

private:
    static juce::KeyPressMappingSet* getMappings()
    {
        auto* services = ApplicationServices::getInstance();
        return services != nullptr ? services->getCommandManager().getKeyMappings() : nullptr;
    }
};

// One for every tool window; it outlives them.
ToolWindowKeys toolWindowKeys;
}

void MainComponent::createToolComponents()
{
    trackManager = std::make_unique<TrackManagerComponent>();
    dbSettings = std::make_unique<DBSettingsComponent>();
    preferences = std::make_unique<PreferencesComponent>();
    dictionaryEditor = std::make_unique<DictionaryEditor>();
    phonemeViewer = std::make_unique<PhonemeTableViewer>();

    phonemeViewer->setSize (300, 300);

    // From here on the track manager and the voice database settings follow
    // the current track and report to this component.
    dbSettings->setListener (this);
    trackManager->setProject (&project);
    trackManager->setListener (this);
    trackManager->setEditHistory (&editHistory);
    trackManager->setPlaying (playing);
    selectTrack (pianoRoll.getCurrentTrackIndex());
}

void MainComponent::deleteToolWindows()
{
    // The windows show the components without owning them.
    for (auto& window : toolWindows)
        if (auto* w = window.getComponent())
            delete w;
}

//==============================================================================
void MainComponent::showKeptWindow (ToolWindow which, const juce::String& title, juce::Component& content,
                                    int width, int height, juce::Rectangle<int> limits)
{
    auto& window = toolWindows[(size_t) which];

    if (window == nullptr)
    {
        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = TRANS (title);
        options.content.setNonOwned (&content);
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = true;
        options.useBottomRightCornerResizer = false;

        // Closing only hides it: the next command shows it as it was left.
        window = ModalShow::createDialogWindow (options).release();
        window->addKeyListener (&toolWindowKeys);
        window->setContentComponentSize (width, height);
        window->setResizeLimits (limits.getX(), limits.getY(), limits.getWidth(), limits.getHeight());
        ModalShow::centreOverOwner (*window);
    }

    // Each showing takes the look-and-feel, colours and interface language
    // in force now, whatever changed while the window was hidden; then it
    // shows where it was placed, or where the user left it, also under a
    // window manager that would otherwise place it anew.
    window->sendLookAndFeelChange();
    WindowManagerHints::showAtPlace (*window);
    window->toFront (true);
}

// The limits below are min width, min height, max width, max height.
void MainComponent::showVoiceDatabaseSettings()
{
    if (dbSettings != nullptr)
        showKeptWindow (ToolWindow::voiceDatabase, "Voice Database Settings", *dbSettings, 360, 400, { 360, 300, 360, 800 });
}

void MainComponent::showTrackManager()
{
    if (trackManager == nullptr)
        return;

    trackManager->refresh();
    showKeptWindow (ToolWindow::trackManager, "Track Manager", *trackManager, 500, 480, { 520, 200, 10000, 10000 });
}

void MainComponent::showDictionaryEditor()
{
    if (dictionaryEditor != nullptr)
        showKeptWindow (ToolWindow::dictionary, "Dictionary Editor", *dictionaryEditor, 400, 400, { 300, 250, 500, 800 });
}

void MainComponent::showPhonemeViewer()
{
    if (phonemeViewer != nullptr)
        showKeptWindow (ToolWindow::phonemeViewer, "Phoneme Viewer", *phonemeViewer, 400, 400, { 150, 150, 400, 10000 });
}

void MainComponent::showPreferences()
{
    if (preferences == nullptr)
        return;

    auto window = createPreferencesWindow (*preferences);
    ModalShow::showDialog (*window);
}

void MainComponent::showAudioSettings()
{
    if (deviceManager == nullptr)
        return;

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS ("Audio Settings");
    options.dialogBackgroundColour = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.content.setOwned (new AudioSettingsContent (*deviceManager));
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;

    auto window = ModalShow::createDialogWindow (options);
    window->setContentComponentSize (500, 270);
    ModalShow::centreOverOwner (*window);
    ModalShow::showDialog (*window);
}

void MainComponent::tellNoAudioDevice()
{
    auto box = ModalShow::createAlert (juce::MessageBoxIconType::WarningIcon, TRANS ("No Audio Device"),
                                       TRANS ("No audio device could be opened, so nothing can be played. "
                                              "Choose a sound card or a JACK server in Audio Settings "
                                              "(Settings > Audio Device...)."),
                                       { { TRANS ("Audio Settings..."), 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                         { TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey) } },
                                       this);

    const int answer = ModalShow::showAlert (*box);
    box.reset();   // gone from the screen before Audio Settings come

    if (answer == 1)
        showAudioSettings();
}

//==============================================================================
void MainComponent::connectToPluginHost()
{
    const auto address = showConnectToPluginHostDialog();

    if (address.port == -1)
        return;

    // The constructor connects at once (waiting a second at most).
    auto newLink = std::make_unique<PluginInterface> (address.host, address.port);

    if (! newLink->isConnected())
    {
        // The link and the audio device there were stay.
        ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("Host Connection Failure"),
                                TRANS ("Could not establish connection with _.")
                                    .replace ("_", address.host + ":" + juce::String (address.port)),
                                this);
        return;
    }

    if (listenedLink != nullptr)
        listenedLink->removeListener (this);

    listenedLink = newLink.get();
    newLink->addListener (this);

    if (deviceManager != nullptr)
        installPluginInterface (std::move (newLink), *deviceManager);
    else
        setPluginInterface (std::move (newLink));
}

void MainComponent::disconnectFromHost()
{
    if (deviceManager == nullptr || ! disconnectFromPluginHost (*deviceManager))
        return;

    // The user chooses a sound card again.
    showAudioSettings();
}

void MainComponent::toggleHostPlaybackBlocking()
{
    if (auto* l = getPluginInterface(); l != nullptr && l->isConnected())
        l->setAllowHostPlaybackBlocking (! l->getAllowHostPlaybackBlocking());
}

//==============================================================================
void MainComponent::askForMeasure (bool play)
{
    if (play)
        playRangeStart = playRangeEnd = 0;

    const int measure = showMeasureNumberDialog (play ? "Play From Measure" : "Transport to Measure");

    if (measure < 1)
        return;

    const auto ticks = project.measureToTicks (measure - 1);
    seek (project.ticksToSeconds (ticks), false);

    if (play)
        startPlayback (false);
    else
        pianoRoll.setPlayheadPosition (ticks, true);
}
