// The windows and dialogs that the commands open, in the running editor on
// its own X server: the kept tool windows (made once, hidden by closing,
// shown again as the user left them), the modal Preferences and Audio
// Settings windows, the measure box, and the plug-in link commands against
// the plug-in's end of the link (tests/editor/audio/plugin_peer.py).

#include "IdleAudioDevice.h"
#include "RunningEditor.h"

#include "../audio/PluginLinkFixture.h"
#include "audio/AudioSettingsContent.h"
#include "audio/PluginAudioDeviceType.h"
#include "model/ScoreImport.h"
#include "support/dummyjack.h"
#include "support/screengrab.h"
#include "support/waituntil.h"
#include "support/windowmanager.h"
#include "tracks/TrackItem.h"
#include "tracks/TrackManagerComponent.h"
#include "ui/ApplicationServices.h"
#include "ui/ModalDialogs.h"
#include "ui/ModalShow.h"
#include "ui/PreferencesComponent.h"
#include "ui/WindowManagerHints.h"
#include "voicedb/DBSettingsComponent.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <deque>
#include <functional>
#include <unistd.h>
#include "support/testpaths.h"

namespace ToolWindowsTest_cpp
{

using namespace lirenta::test;

namespace
{
/** Answers what the editor shows with the next function of the queue, and
    records "title / message" of each alert and "dialog <title>" of each
    window. Without a function left, an alert gets Escape (0). */
struct ScriptedAnswers
{
    using Answer = std::function<int (ModalShow::Request&)>;
    std::deque<Answer> queue;
    juce::StringArray shown;

    ModalShow::ScopedHandler handler { [this] (ModalShow::Request& r)
    {
        if (r.kind == ModalShow::Kind::alert)
            shown.add (r.alert->getName() + " / " + ModalShow::getAlertMessage (*r.alert));
        else if (r.kind == ModalShow::Kind::dialog)
            shown.add ("dialog " + r.dialog->getName());
        else
            shown.add ("other");

        if (queue.empty())
            return 0;

        auto answer = std::move (queue.front());
        queue.pop_front();
        return answer (r);
    } };

    ScriptedAnswers& then (Answer a)
    {
        queue.push_back (std::move (a));
        return *this;
    }

    // An alert's button by its text.
    ScriptedAnswers& button (const juce::String& text)
    {
        return then ([text] (ModalShow::Request& r) { return ModalShow::getButtonResult (*r.alert, text); });
    }

    // Types into the alert's fields, then presses OK.
    ScriptedAnswers& typeAndOk (std::initializer_list<std::pair<const char*, juce::String>> fields)
    {
        std::vector<std::pair<juce::String, juce::String>> f (fields.begin(), fields.end());
        return then ([f] (ModalShow::Request& r)
        {
            for (auto& [name, text] : f)
            {
                auto* editor = r.alert->getTextEditor (name);
                EXPECT_NE (editor, nullptr) << name;
                if (editor != nullptr)
                    editor->setText (text);
            }
            return ModalShow::getButtonResult (*r.alert, "OK");
        });
    }
};

// Whether the track manager's first rows show each of the project's tracks
// once (a list that missed a change shows one track twice or none).
bool listsEveryTrack (TrackManagerComponent& manager, const Project& project)
{
    juce::Array<Track*> shown;
    for (int row = 0; row < project.getNumTracks(); ++row)
        if (auto* item = dynamic_cast<TrackItem*> (manager.getListBox().getComponentForRowNumber (row)))
            shown.addIfNotAlreadyThere (item->getTrack());

    for (int i = 0; i < project.getNumTracks(); ++i)
        if (! shown.contains (project.getTrack (i)))
            return false;

    return manager.getNumRows() == project.getNumTracks();
}

struct ToolWindows : ::testing::Test
{
    RunningEditor editor;

    void SetUp() override { ASSERT_TRUE (editor.start()); }

    MainComponent& main() { return editor.main(); }
    juce::AudioDeviceManager& devices() { return ApplicationServices::getInstance()->getDeviceManager(); }

    // The dialog windows on the desktop with this title.
    static int countWindows (const juce::String& title)
    {
        int n = 0;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* w = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)); w != nullptr && w->getName() == title)
                ++n;
        return n;
    }
};

// A port on 127.0.0.1 where nobody listens.
int closedPort()
{
    juce::StreamingSocket socket;
    EXPECT_TRUE (socket.createListener (0, "127.0.0.1"));
    const int port = socket.getBoundPort();
    socket.close();
    return port;
}
} // namespace

// Each kept window: its title, content, first content size and size limits
// (min width, min height, max width, max height).
TEST_F (ToolWindows, KeptWindowsOpenWithTheirTitlesSizesAndLimits)
{
    struct Case
    {
        int command;
        MainComponent::ToolWindow which;
        const char* title;
        int width, height;
        int minW, minH, maxW, maxH;
    };

    // The track manager's minimum width is above its content width: it
    // opens 520 wide.
    const Case cases[] = {
        { CommandTable::voiceDatabase, MainComponent::ToolWindow::voiceDatabase, "Voice Database Settings", 360, 400, 360, 300, 360, 800 },
        { CommandTable::openTrackManager, MainComponent::ToolWindow::trackManager, "Track Manager", 520, 480, 520, 200, 10000, 10000 },
        { CommandTable::userDictionary, MainComponent::ToolWindow::dictionary, "Dictionary Editor", 400, 400, 300, 250, 500, 800 },
        { CommandTable::openPhonemeViewer, MainComponent::ToolWindow::phonemeViewer, "Phoneme Viewer", 400, 400, 150, 150, 400, 10000 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        EXPECT_EQ (main().getToolWindow (c.which), nullptr);
        main().perform (c.command, false);
        auto* window = main().getToolWindow (c.which);
        ASSERT_NE (window, nullptr);
        runMessageLoop (100);

        EXPECT_EQ (window->getName(), c.title);
        EXPECT_TRUE (window->isVisible());
        EXPECT_TRUE (window->isUsingNativeTitleBar());
        EXPECT_TRUE (window->isResizable());

        auto* content = window->getContentComponent();
        ASSERT_NE (content, nullptr);
        EXPECT_EQ (content->getWidth(), c.width);
        EXPECT_EQ (content->getHeight(), c.height);

        auto* limits = window->getConstrainer();
        ASSERT_NE (limits, nullptr);
        EXPECT_EQ (limits->getMinimumWidth(), c.minW);
        EXPECT_EQ (limits->getMinimumHeight(), c.minH);
        EXPECT_EQ (limits->getMaximumWidth(), c.maxW);
        EXPECT_EQ (limits->getMaximumHeight(), c.maxH);
    }

    EXPECT_EQ (main().getToolWindow (MainComponent::ToolWindow::trackManager)->getContentComponent(),
               main().getTrackManager());
    EXPECT_EQ (main().getToolWindow (MainComponent::ToolWindow::voiceDatabase)->getContentComponent(),
               main().getDBSettings());
}

namespace
{
// Every text a component tree shows in labels, buttons and table headers.
juce::StringArray shownTexts (juce::Component& root)
{
    juce::StringArray texts;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            texts.add (label->getText());
        else if (auto* button = dynamic_cast<juce::Button*> (&c))
            texts.add (button->getButtonText());
        else if (auto* header = dynamic_cast<juce::TableHeaderComponent*> (&c))
            for (int i = 0; i < header->getNumColumns (false); ++i)
                texts.add (header->getColumnName (header->getColumnIdOfIndex (i, false)));

        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (root);
    return texts;
}
} // namespace

// Each showing of a kept window gives it the look-and-feel in force: an
// interface language chosen while the window was hidden (or open) is in
// its texts when the command shows it again.
TEST_F (ToolWindows, EachShowingTakesTheLookAndFeelInForce)
{
    struct Case { int command; MainComponent::ToolWindow which; const char* text; const char* translated; };
    const Case cases[] = {
        { CommandTable::voiceDatabase, MainComponent::ToolWindow::voiceDatabase, "Current voice", "Aktuelle Stimme" },
        { CommandTable::openTrackManager, MainComponent::ToolWindow::trackManager, "Up", "Hoch" },
        { CommandTable::userDictionary, MainComponent::ToolWindow::dictionary, "Word", "Wort" },
        { CommandTable::openPhonemeViewer, MainComponent::ToolWindow::phonemeViewer, "Phoneme", "Laut" },
    };

    juce::String mappings = "language: Test\ncountries: de\n";
    for (auto& c : cases)
    {
        main().perform (c.command, false);
        ASSERT_NE (main().getToolWindow (c.which), nullptr) << c.text;
        EXPECT_TRUE (shownTexts (*main().getToolWindow (c.which)).contains (c.text)) << c.text;
        mappings << "\"" << c.text << "\" = \"" << c.translated << "\"\n";
    }

    // Hidden or still open, each window is shown again by its command.
    main().getToolWindow (MainComponent::ToolWindow::dictionary)->setVisible (false);
    struct NoTranslationAfterwards
    {
        ~NoTranslationAfterwards() { juce::LocalisedStrings::setCurrentMappings (nullptr); }
    } reset;
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (mappings, false));

    for (auto& c : cases)
    {
        main().perform (c.command, false);
        auto* window = main().getToolWindow (c.which);
        EXPECT_TRUE (window->isVisible()) << c.text;
        EXPECT_TRUE (shownTexts (*window).contains (c.translated)) << c.text << ": " << shownTexts (*window).joinIntoString ("|");
    }
}

// The command twice shows one window; closing (Escape or the close button)
// hides it, and the command shows the same window where and as large as the
// user left it, with its content and its state.
TEST_F (ToolWindows, AKeptWindowIsShownAgainAsTheUserLeftIt)
{
    main().perform (CommandTable::openTrackManager, false);
    main().perform (CommandTable::openTrackManager, false);
    EXPECT_EQ (countWindows ("Track Manager"), 1);

    juce::Component::SafePointer<juce::DialogWindow> window (main().getToolWindow (MainComponent::ToolWindow::trackManager));
    ASSERT_NE (window, nullptr);
    window->setBounds (40, 30, 640, 360);
    runMessageLoop (100);
    const auto left = window->getBounds();

    // Escape works as the close button: the window hides, the track
    // manager stays inside it.
    EXPECT_TRUE (static_cast<juce::Component*> (window.getComponent())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    runMessageLoop (100);
    ASSERT_NE (window, nullptr);
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (window->getContentComponent(), main().getTrackManager());

    // A track added while it is hidden is listed when it comes back.
    main().perform (CommandTable::createTrack, false);
    main().perform (CommandTable::openTrackManager, false);
    EXPECT_EQ (main().getToolWindow (MainComponent::ToolWindow::trackManager), window.getComponent());
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getBounds(), left);
    auto& manager = *main().getTrackManager();
    runMessageLoop (100);
    EXPECT_TRUE (listsEveryTrack (manager, main().getProject()));

    // A track copied while it is shown is listed at once.
    main().perform (CommandTable::copyTrack, false);
    runMessageLoop (100);
    EXPECT_TRUE (listsEveryTrack (manager, main().getProject()));

    runMessageLoop (300);
    EXPECT_GT (grabScreen (*window).getWidth(), 0);
    saveScreenshot (*window, "track-manager-window");

    // The close button hides it too; the voice database window keeps its
    // selection between showings.
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (countWindows ("Track Manager"), 1);

    main().perform (CommandTable::voiceDatabase, false);
    auto& voices = main().getDBSettings()->getVoiceChoice();
    if (voices.getNumItems() > 1)
    {
        voices.setSelectedItemIndex (1, juce::sendNotificationSync);
        const auto chosen = voices.getText();
        main().getToolWindow (MainComponent::ToolWindow::voiceDatabase)->closeButtonPressed();
        main().perform (CommandTable::voiceDatabase, false);
        EXPECT_EQ (voices.getText(), chosen);
    }
    EXPECT_EQ (countWindows ("Voice Database Settings"), 1);

    // The windows go with the editor; the components outlive a window that
    // the quit deletes.
    delete window.getComponent();
    EXPECT_EQ (main().getToolWindow (MainComponent::ToolWindow::trackManager), nullptr);
    main().perform (CommandTable::openTrackManager, false);
    EXPECT_NE (main().getToolWindow (MainComponent::ToolWindow::trackManager), nullptr);
}

// The application's shortcuts work in a kept tool window wherever the
// focus is in it: on the window itself, as when a command has just shown
// it, or on something inside it. Escape closes the window wherever the
// focus is in it (the shortcuts give Escape to Unselect, for the piano
// roll).
TEST_F (ToolWindows, ShortcutsWorkInAToolWindowAndEscapeClosesIt)
{
    using Which = MainComponent::ToolWindow;
    struct Case
    {
        int command;
        Which which;
        bool focusInside;   // on the first thing inside that takes it, else on the window
        int otherCommand;   // a shortcut pressed there
        Which other;        // the window it shows
    };

    const Case cases[] = {
        { CommandTable::voiceDatabase, Which::voiceDatabase, false, CommandTable::openTrackManager, Which::trackManager },
        { CommandTable::openTrackManager, Which::trackManager, false, CommandTable::userDictionary, Which::dictionary },
        { CommandTable::openTrackManager, Which::trackManager, true, CommandTable::voiceDatabase, Which::voiceDatabase },
        { CommandTable::openPhonemeViewer, Which::phonemeViewer, false, CommandTable::voiceDatabase, Which::voiceDatabase },
    };

    auto& keys = *ApplicationServices::getInstance()->getCommandManager().getKeyMappings();

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.command) + (c.focusInside ? " inside" : " on the window"));

        for (auto w : { Which::voiceDatabase, Which::trackManager, Which::dictionary, Which::phonemeViewer })
            if (auto* open = main().getToolWindow (w))
                open->setVisible (false);

        main().perform (c.command, false);
        auto* window = main().getToolWindow (c.which);
        ASSERT_NE (window, nullptr);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! nativeWindowBounds (*window).isEmpty(); }, 60000));

        juce::Component* focus = window;

        if (c.focusInside)
            if (auto traverser = window->getContentComponent()->createKeyboardFocusTraverser())
                focus = traverser->getDefaultComponent (window->getContentComponent());

        ASSERT_NE (focus, nullptr);
        ASSERT_TRUE (runMessageLoopUntil ([&]
        {
            focus->grabKeyboardFocus();
            return focus->hasKeyboardFocus (false);
        }, 60000));

        // Keys reach the focused component through its window's peer.
        const auto press = keys.getKeyPressesAssignedToCommand (c.otherCommand)[0];
        ASSERT_TRUE (press.isValid());
        window->getPeer()->handleKeyPress (press);
        EXPECT_TRUE (runMessageLoopUntil ([&]
        {
            auto* shown = main().getToolWindow (c.other);
            return shown != nullptr && shown->isVisible();
        }, 60000));

        ASSERT_TRUE (runMessageLoopUntil ([&]
        {
            focus->grabKeyboardFocus();
            return focus->hasKeyboardFocus (false);
        }, 60000));
        window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! window->isVisible(); }, 60000));
    }
}

// Audio Settings: a new modal window each time around a device selector
// over the application's device manager, which it owns; Preferences shows
// the kept preferences page in a new modal window.
TEST_F (ToolWindows, AudioSettingsAndPreferencesAreModalWindowsMadeEachTime)
{
    // A JACK server on its dummy backend gives the selector a device to show.
    DummyJackServer server (44100, 512);
    juce::String jackOutput;

    if (server.started())
    {
        devices().setCurrentAudioDeviceType ("JACK", true);

        if (auto* type = devices().getCurrentDeviceTypeObject(); type != nullptr && type->getTypeName() == "JACK")
        {
            const auto outputs = waitForJackOutputs (*type);

            if (! outputs.isEmpty())
            {
                auto setup = devices().getAudioDeviceSetup();
                setup.outputDeviceName = outputs[0];
                setup.inputDeviceName = {};
                if (devices().setAudioDeviceSetup (setup, true).isEmpty())
                    jackOutput = outputs[0];
            }
        }
    }

    juce::Component::SafePointer<juce::Component> shownSelector;
    ScriptedAnswers a;
    a.then ([&] (ModalShow::Request& r)
    {
        auto* window = dynamic_cast<juce::DialogWindow*> (r.dialog);
        EXPECT_NE (window, nullptr);
        if (window == nullptr)
            return 0;

        auto* content = dynamic_cast<AudioSettingsContent*> (window->getContentComponent());
        EXPECT_NE (content, nullptr);
        if (content == nullptr)
            return 0;
        auto* selector = &content->getSelector();
        shownSelector = selector;
        EXPECT_EQ (&selector->deviceManager, &devices());
        // The content keeps 500 x 270; the selector in it fits its height
        // to its rows.
        EXPECT_EQ (content->getWidth(), 500);
        EXPECT_EQ (content->getHeight(), 270);
        EXPECT_EQ (selector->getWidth(), 500);
        EXPECT_TRUE (window->isUsingNativeTitleBar());
        EXPECT_EQ (window->getBackgroundColour(),
                   main().getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

        // With a device, its output, rate and buffer rows are shown.
        if (jackOutput.isNotEmpty())
            EXPECT_GT (selector->getHeight(), 100);

        // On the screen as the user would see it.
        window->setVisible (true);
        window->toFront (false);
        runMessageLoop (400);
        EXPECT_GT (grabScreen (*window).getWidth(), 0);
        saveScreenshot (*window, "audio-settings-window");
        return 0;
    });
    a.then ([&] (ModalShow::Request& r)
    {
        auto* window = dynamic_cast<juce::DialogWindow*> (r.dialog);
        EXPECT_NE (window, nullptr);
        if (window == nullptr)
            return 0;
        EXPECT_EQ (dynamic_cast<PreferencesComponent*> (window->getContentComponent()) != nullptr, true);
        EXPECT_EQ (window->getContentComponent()->getWidth(), 600);
        EXPECT_EQ (window->getContentComponent()->getHeight(), 400);
        EXPECT_EQ (window->getConstrainer()->getMinimumWidth(), 400);
        EXPECT_EQ (window->getConstrainer()->getMaximumHeight(), 600);
        return 0;
    });

    main().perform (CommandTable::audioDevice, false);
    // The window and its selector went when it was dismissed.
    EXPECT_EQ (shownSelector, nullptr);
    main().perform (CommandTable::preferences, false);
    main().perform (CommandTable::audioDevice, false);
    EXPECT_EQ (a.shown, juce::StringArray ({ "dialog Audio Settings", "dialog Preferences", "dialog Audio Settings" }));
    EXPECT_EQ (countWindows ("Audio Settings"), 0);
    EXPECT_EQ (countWindows ("Preferences"), 0);

    // The JACK client goes before its server.
    devices().closeAudioDevice();
}

// Without an open audio device a start would show the pause symbol over
// silence: it is refused with one message that names Audio Settings, whose
// button opens them; each start says it again, once. With a device open
// the message never shows.
TEST_F (ToolWindows, WithoutAnAudioDeviceAStartSaysSoOnce)
{
    devices().closeAudioDevice();
    ASSERT_EQ (devices().getCurrentAudioDevice(), nullptr);
    const juce::String message = "No Audio Device / No audio device could be opened, so nothing can be played. "
                                 "Choose a sound card or a JACK server in Audio Settings (Settings > Audio Device...).";

    struct Case
    {
        int command;
        const char* button;
        juce::StringArray shown;
    };

    const Case cases[] = {
        { CommandTable::playPause, "Cancel", { message } },
        { CommandTable::playFromBeginning, "Audio Settings...", { message, "dialog Audio Settings" } },
        { CommandTable::playPause, "", { message } },   // Escape
    };

    for (auto& c : cases)
    {
        ScriptedAnswers a;
        a.button (c.button);
        main().perform (c.command, false);
        EXPECT_EQ (a.shown, c.shown) << c.button;
        EXPECT_FALSE (main().isPlaying());
        // The next tick of the playhead timer shows the play symbol.
        main().getPianoRoll().getPlayButton().setToggleState (true, juce::dontSendNotification);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! main().getPianoRoll().getPlayButton().getToggleState(); },
                                          30000));
    }

    ASSERT_TRUE (openIdleAudioDevice (devices()));
    ScriptedAnswers a;
    main().perform (CommandTable::playPause, false);
    EXPECT_FALSE (a.shown.contains (message)) << a.shown.joinIntoString ("|");
    main().stopPlayback (false);
    devices().closeAudioDevice();
}

// Measure texts read the atoi way; a number below 1 says so and asks again
// with a fresh box; Cancel leaves the position.
TEST_F (ToolWindows, TransportToMeasureReadsTheNumberLikeAtoi)
{
    auto& project = main().getProject();
    auto& roll = main().getPianoRoll();

    struct Case
    {
        std::vector<juce::String> texts;   // typed in turn; the last box is cancelled when "" ends the list
        int measure;                       // where the playhead ends; 0: where it was
        int invalidBoxes;
    };

    const Case cases[] = {
        { { "3abc" }, 3, 0 },
        { { " 7" }, 7, 0 },
        { { "0", "-3", "abc", "2" }, 2, 3 },
        { { "" }, 0, 0 },
        { { "-1", "" }, 0, 1 },
        { { "1" }, 1, 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.texts.front());
        // Start somewhere else first.
        roll.setPlayheadPosition (project.measureToTicks (5), false);
        main().seek (project.ticksToSeconds (project.measureToTicks (5)), false);
        const auto before = roll.getPlayheadPosition();

        ScriptedAnswers a;
        for (auto& text : c.texts)
        {
            if (text.isEmpty())
            {
                a.then ([] (ModalShow::Request& r) {
                    EXPECT_EQ (r.alert->getTextEditorContents ("Num"), "1");
                    return ModalShow::getButtonResult (*r.alert, "Cancel");
                });
                continue;
            }

            a.then ([text] (ModalShow::Request& r) {
                EXPECT_EQ (r.alert->getName(), "Transport to Measure");
                // Every box starts at 1.
                EXPECT_EQ (r.alert->getTextEditorContents ("Num"), "1");
                r.alert->getTextEditor ("Num")->setText (text);
                return ModalShow::getButtonResult (*r.alert, "OK");
            });

            if (parseDecimalInt (text) < 1)
                a.button ("OK");
        }

        main().perform (CommandTable::transportToMeasure, false);

        int invalid = 0;
        for (auto& s : a.shown)
            if (s == "Invalid Measure Number / The measure number should be a positive integer.")
                ++invalid;
        EXPECT_EQ (invalid, c.invalidBoxes);

        const auto expected = c.measure > 0 ? project.measureToTicks (c.measure - 1) : before;
        EXPECT_EQ (roll.getPlayheadPosition(), expected);
        if (main().getPlaybackPosition() >= 0.0)
            EXPECT_NEAR (main().getPlaybackPosition(), project.ticksToSeconds (expected), 1e-6);
        EXPECT_FALSE (main().isPlaying());
    }

    // Play From Measure cancelled: nothing plays.
    {
        ScriptedAnswers a;
        a.button ("Cancel");
        main().perform (CommandTable::playFromMeasure, false);
        EXPECT_EQ (a.shown.size(), 1);
        EXPECT_TRUE (a.shown[0].startsWith ("Play From Measure"));
    }
    EXPECT_FALSE (main().isPlaying());
}

// Connect to the plug-in's end on 127.0.0.1; a failed connect says so and
// keeps the link and its device; Disconnect drops the link and opens Audio
// Settings; without a connected link it does nothing.
TEST_F (ToolWindows, ConnectAndDisconnectWhileTheLinkThreadDelivers)
{
    // No link: nothing happens, no window opens.
    {
        ScriptedAnswers a;
        main().perform (CommandTable::disconnectFromHost, false);
        main().perform (CommandTable::allowHostBlocking, false);
        EXPECT_TRUE (a.shown.isEmpty());
    }

    // A cancelled connect dialog ends the command.
    {
        ScriptedAnswers a;
        a.button ("Cancel");
        main().perform (CommandTable::connectToHost, false);
        EXPECT_EQ (a.shown, juce::StringArray ("Connect to Plugin Host / "));
        EXPECT_EQ (getPluginInterface(), nullptr);
    }

    PluginPeer peer;
    ASSERT_GT (peer.port, 0);
    {
        ScriptedAnswers a;
        a.typeAndOk ({ { "host", "127.0.0.1" }, { "port", juce::String (peer.port) } });
        peer.post (R"({"cmd":"accept"})");
        main().perform (CommandTable::connectToHost, false);
        EXPECT_TRUE ((bool) peer.answer()["ok"]);
        EXPECT_EQ (a.shown.size(), 1);
    }

    auto* link = getPluginInterface();
    ASSERT_NE (link, nullptr);
    EXPECT_TRUE (link->isConnected());
    EXPECT_EQ (devices().getCurrentAudioDeviceType(), PluginAudioDeviceType::typeName);
    auto* device = devices().getCurrentAudioDevice();
    ASSERT_NE (dynamic_cast<PluginAudioDevice*> (device), nullptr);
    // The link tells the plug-in the blocking flag when it comes up.
    const auto first = peer.recv();
    EXPECT_EQ (first["name"].toString(), "AllowHostPlaybackBlocking");
    EXPECT_EQ ((int) first["value"], 0);

    // The host's requests reach the editor through its listener: a seek
    // moves the playhead on the message thread.
    peer.send (R"("msg":"SeekTo","t":2.0)");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return main().getPianoRoll().getPlayheadPosition() > 0
                                                  || main().getPlaybackPosition() > 1.9; }, 60000));

    // Allow Host Playback Blocking sends the inverted flag.
    main().perform (CommandTable::allowHostBlocking, false);
    EXPECT_TRUE (link->getAllowHostPlaybackBlocking());
    const auto flag = peer.recv();
    EXPECT_EQ (flag["name"].toString(), "AllowHostPlaybackBlocking");
    EXPECT_EQ ((int) flag["value"], 1);

    // A connect that fails keeps everything.
    const int port = closedPort();
    {
        ScriptedAnswers a;
        a.typeAndOk ({ { "host", "127.0.0.1" }, { "port", juce::String (port) } });
        main().perform (CommandTable::connectToHost, false);
        ASSERT_EQ (a.shown.size(), 2);
        EXPECT_EQ (a.shown[1], "Host Connection Failure / Could not establish connection with 127.0.0.1:"
                                   + juce::String (port) + ".");
    }
    EXPECT_EQ (getPluginInterface(), link);
    EXPECT_TRUE (link->isConnected());
    EXPECT_EQ (devices().getCurrentAudioDevice(), device);
    EXPECT_EQ (devices().getCurrentAudioDeviceType(), PluginAudioDeviceType::typeName);

    // Disconnect: the link goes, the device closes, Audio Settings opens.
    {
        ScriptedAnswers a;
        main().perform (CommandTable::disconnectFromHost, false);
        EXPECT_EQ (a.shown, juce::StringArray ("dialog Audio Settings"));
    }
    EXPECT_EQ (getPluginInterface(), nullptr);
    EXPECT_EQ (devices().getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE ((bool) peer.call (R"({"cmd":"expect_closed"})")["closed"]);
}

// The link lost while the host plays: playback stops, the link and its
// device go as with Disconnect From Host, the sound card used before the
// link (here a JACK server on its dummy backend) plays again, and the user
// is told why.
TEST (LinkLoss, TheEditorStopsGoesBackToItsSoundCardAndSaysTheLinkWasLost)
{
    DummyJackServer server (44100, 512);
    ASSERT_TRUE (server.started()) << "no JACK server (jackd)";

    RunningEditor editor;
    ASSERT_TRUE (juce::File (LIRENTA_DATABASE_DIR).createSymbolicLink (editor.folder.getChildFile ("database"), false));
    ASSERT_TRUE (juce::File (LIRENTA_LANG_DATA_DIR).createSymbolicLink (editor.folder.getChildFile ("lang-data"), false));
    ASSERT_TRUE (editor.start ({ demoProject().getFullPathName() }));
    auto& main = editor.main();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return main.getEngine (0)->isLoaded(); }, 60000));

    // The sound card: the JACK server's output.
    auto& devices = editor.app->getDeviceManager();
    devices.setCurrentAudioDeviceType ("JACK", true);
    auto* type = devices.getCurrentDeviceTypeObject();
    ASSERT_NE (type, nullptr);
    const auto outputs = waitForJackOutputs (*type);
    ASSERT_FALSE (outputs.isEmpty());
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = outputs[0];
    setup.inputDeviceName = {};
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());

    PluginPeer peer;
    {
        ScriptedAnswers a;
        a.typeAndOk ({ { "host", "127.0.0.1" }, { "port", juce::String (peer.port) } });
        peer.post (R"({"cmd":"accept"})");
        main.perform (CommandTable::connectToHost, false);
        ASSERT_TRUE ((bool) peer.answer()["ok"]);
    }
    ASSERT_EQ (devices.getCurrentAudioDeviceType(), PluginAudioDeviceType::typeName);

    // The host starts playing, then goes away.
    peer.send (R"("msg":"StartPlayback")");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return main.isPlaying(); }, 10000));

    ScriptedAnswers a;
    peer.call (R"({"cmd":"close"})");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! a.shown.isEmpty(); }, 10000));
    EXPECT_EQ (a.shown, juce::StringArray ("Host Connection Lost / The link to the plug-in host was lost. "
                                           "Playback has stopped; the editor plays through its sound card again (JACK: "
                                           + outputs[0] + ")."));
    EXPECT_FALSE (main.isPlaying());
    EXPECT_EQ (getPluginInterface(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDeviceType(), "JACK");
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (devices.getCurrentAudioDevice()->getName(), outputs[0]);
    EXPECT_TRUE (devices.getCurrentAudioDevice()->isPlaying());

    // Nothing more once it is over; the sound card plays the next playback.
    runMessageLoop (200);
    EXPECT_EQ (a.shown.size(), 1);
    main.startPlayback (false);
    EXPECT_TRUE (main.isPlaying());
    main.stopPlayback (false);

    // The JACK client goes before its server.
    devices.closeAudioDevice();
}

// The start-up file is opened once the tool components exist: its tracks
// reach the track manager.
TEST (ToolComponents, TheStartupFileReachesTheTrackManager)
{
    RunningEditor editor;

    // The demo with two more tracks.
    Project three;
    ASSERT_EQ (three.loadFromFile (demoProject(), "la"), Project::loadOk);
    for (int i = 0; i < 2; ++i)
        three.insertTrack (new Track (*three.getTrack (0)));
    const auto file = editor.folder.getChildFile ("three.l7p");
    ASSERT_TRUE (three.saveToFile (file));

    ASSERT_TRUE (editor.start ({ file.getFullPathName() }));
    auto& main = editor.main();
    ASSERT_NE (main.getTrackManager(), nullptr);
    ASSERT_NE (main.getDBSettings(), nullptr);

    const int tracks = main.getProject().getNumTracks();
    ASSERT_EQ (tracks, 3);
    EXPECT_EQ (main.getTrackManager()->getNumRows(), tracks);

    main.perform (CommandTable::openTrackManager, false);
    runMessageLoop (100);
    EXPECT_TRUE (listsEveryTrack (*main.getTrackManager(), main.getProject()));
}

// A window kept in front of another (a box over Preferences) stops being
// watched when its box closes, which a key or a click read by another
// callback of the message loop does, inside whatever modal loop that
// callback then runs. When a change of the stacking was ready for the watch
// at the same time, the message loop goes on afterwards to the callbacks it
// found ready before: the ended watch must not be one of them (the editor
// then called a callback that was gone).
TEST_F (ToolWindows, AStackingWatchMayEndInsideAModalLoopOfAnotherCallback)
{
    // The other callback: a descriptor of the message loop's own, made
    // before the watch (the loop calls the lower descriptors first).
    int ready[2] = { -1, -1 };
    ASSERT_EQ (pipe (ready), 0);

    main().perform (CommandTable::voiceDatabase, false);
    auto* tool = main().getToolWindow (MainComponent::ToolWindow::voiceDatabase);
    ASSERT_NE (tool, nullptr);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! nativeWindowBounds (*tool).isEmpty(); }, 60000));

    auto kept = std::make_unique<WindowManagerHints::KeptInFront> (*tool, editor.window());
    bool ended = false;
    juce::LinuxEventLoop::registerFdCallback (ready[0], [&] (int fd)
    {
        char byte = 0;
        [[maybe_unused]] const auto n = read (fd, &byte, 1);

        if (kept == nullptr)
            return;

        // The box closes, then a modal loop runs (a menu, another box).
        kept.reset();
        runMessageLoop (200);
        ended = true;
    });

    // The main window raised over the tool window, and the descriptor
    // readable: both ready for the message loop's next look.
    raiseWindow (editor.window());
    ASSERT_EQ (write (ready[1], "x", 1), 1);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return ended; }, 60000));
    runMessageLoop (100);
    juce::LinuxEventLoop::unregisterFdCallback (ready[0]);
    close (ready[0]);
    close (ready[1]);
}

//==============================================================================
namespace
{
// Sets the JACK server name for the scope, so that nothing finds a server
// of another program; DummyJackServer uses the same name.
struct ScopedJackServerName
{
    ScopedJackServerName() { setenv ("JACK_DEFAULT_SERVER", ("lirenta-test-" + std::to_string (getpid())).c_str(), 1); }
    ~ScopedJackServerName() { unsetenv ("JACK_DEFAULT_SERVER"); }
};
}

// With no device at the start (no sound card, no JACK server), Audio
// Settings offers every device type the program can use, one of them in
// use with its device list, empty or not; a JACK server started while the
// window is open is found when JACK is chosen there, and its device opens.
TEST (AudioSettingsWithoutADevice, OfferEveryTypeAndFindAJackServerStartedLater)
{
    ScopedJackServerName serverName;
    RunningEditor editor;
    ASSERT_TRUE (editor.start());
    auto& devices = ApplicationServices::getInstance()->getDeviceManager();

    if (devices.getCurrentAudioDevice() != nullptr)
        GTEST_SKIP() << "a sound card opened at the start";

    std::unique_ptr<DummyJackServer> server;
    juce::StringArray offered;
    juce::String typeShown;
    bool serverUp = false;

    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        auto* window = dynamic_cast<juce::DialogWindow*> (r.dialog);
        auto* content = window != nullptr ? dynamic_cast<AudioSettingsContent*> (window->getContentComponent()) : nullptr;
        auto* box = content != nullptr ? content->getDeviceTypeBox() : nullptr;
        EXPECT_NE (box, nullptr);

        if (box == nullptr)
            return 0;

        for (int i = 0; i < box->getNumItems(); ++i)
            offered.add (box->getItemText (i));

        typeShown = box->getText();

        // The server starts while the window is open, then JACK is chosen.
        server = std::make_unique<DummyJackServer> (44100, 512);

        if (server->started())
        {
            std::unique_ptr<juce::AudioIODeviceType> probe (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
            serverUp = probe != nullptr && ! waitForJackOutputs (*probe).isEmpty();
            box->setSelectedId (offered.indexOf ("JACK") + 1, juce::sendNotificationSync);
        }

        return 0;
    });

    editor.main().perform (CommandTable::audioDevice, false);

    EXPECT_TRUE (offered.contains ("ALSA")) << offered.joinIntoString (", ");
    EXPECT_TRUE (offered.contains ("JACK")) << offered.joinIntoString (", ");
    EXPECT_TRUE (typeShown.isNotEmpty());
    ASSERT_TRUE (server != nullptr && server->started()) << "no JACK server could be started";
    ASSERT_TRUE (serverUp) << "the JACK server never showed its outputs";
    EXPECT_EQ (devices.getCurrentAudioDeviceType(), "JACK");
    auto* device = devices.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isOpen());

    // The JACK client goes before its server.
    devices.closeAudioDevice();
}

//==============================================================================
// The same windows under a window manager (openbox on the test's own X
// server), which decides where a mapped window goes and how windows stack.
namespace
{
// What look() gives once it is ready and gives the same for ten looks in a
// row (the window manager has done what it does with the windows).
template <typename Look, typename Ready>
auto waitUntilSteady (const char* what, Look look, Ready ready)
{
    auto last = look();
    int same = 0;
    EXPECT_TRUE (runMessageLoopUntil ([&]
    {
        const auto now = look();
        same = ready (now) && now == last ? same + 1 : 0;
        last = now;
        return same >= 10;
    }, 60000)) << what;
    return last;
}

// The window's rectangle on the screen once the window manager has shown
// it there.
juce::Rectangle<int> waitUntilPlaced (const juce::Component& window)
{
    return waitUntilSteady ("the window placed", [&window] { return nativeWindowBounds (window); },
                            [] (juce::Rectangle<int> r) { return ! r.isEmpty(); });
}

// The editor, started with no JACK server to find, under openbox.
struct ToolWindowsUnderAWindowManager : ::testing::Test
{
    ScopedWindowManager windowManager;
    ScopedJackServerName serverName;
    RunningEditor editor;

    void SetUp() override
    {
        if (! windowManager.running())
            GTEST_SKIP() << "no window manager";

        ASSERT_TRUE (editor.start());
    }
};

// Whether the window stays in front of the other.
bool staysInFront (const juce::Component& window, const juce::Component& other)
{
    return waitUntilSteady ("the stacking", [&] { return WindowManagerHints::isInFrontOf (window, other); },
                            [] (bool) { return true; });
}

/** While it lives, lets modal windows run their real modal loops: each is
    noted, with where its frame and itself show, once the window manager has
    placed it (the same for ten looks in a row), and is then closed with
    result 0. */
class ModalWindowsClosedWhenPlaced : private juce::Timer
{
public:
    struct Shown
    {
        juce::String name;
        juce::Rectangle<int> frame, window;
    };

    std::vector<Shown> shown;

    ModalWindowsClosedWhenPlaced() { startTimer (10); }
    ~ModalWindowsClosedWhenPlaced() override { stopTimer(); }

private:
    juce::Component::SafePointer<juce::Component> watched;
    juce::Rectangle<int> last;
    int same = 0;

    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();

        if (modal != watched.getComponent())
        {
            watched = modal;
            last = {};
            same = 0;
        }

        if (modal == nullptr)
            return;

        const auto now = frameBounds (*modal);
        same = ! now.isEmpty() && now == last ? same + 1 : 0;
        last = now;

        if (same >= 10)
        {
            shown.push_back ({ modal->getName(), now, nativeWindowBounds (*modal) });
            watched = nullptr;
            modal->exitModalState (0);
        }
    }
};

// The place of the editor's window's top left corner for which it reaches
// halfway past one edge of the screen.
juce::Point<int> halfPast (const char* edge, juce::Rectangle<int> window, juce::Rectangle<int> screen)
{
    const juce::String e (edge);
    const auto at = window.getPosition();
    return e == "left"    ? juce::Point<int> (screen.getX() - window.getWidth() / 2, at.y)
         : e == "right"   ? juce::Point<int> (screen.getRight() - window.getWidth() / 2, at.y)
         : e == "top"     ? juce::Point<int> (at.x, screen.getY() - window.getHeight() / 2)
                          : juce::Point<int> (at.x, screen.getBottom() - window.getHeight() / 2);
}
}

// A kept tool window opens centred over the editor and within the screen;
// closed and shown again, it comes back where the user left it, each time
// (a window manager places a window shown again anew unless told not to).
TEST_F (ToolWindowsUnderAWindowManager, AKeptWindowComesBackWhereItWasLeft)
{
    const auto editorArea = waitUntilPlaced (editor.window());

    editor.main().perform (CommandTable::voiceDatabase, false);
    auto* window = editor.main().getToolWindow (MainComponent::ToolWindow::voiceDatabase);
    ASSERT_NE (window, nullptr);
    const auto first = waitUntilPlaced (*window);
    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (editorArea)->totalArea;
    EXPECT_TRUE (screen.contains (first)) << first.toString() << " on " << screen.toString();
    // The title bar the window manager adds moves it down a little.
    EXPECT_NEAR (first.getCentreX(), editorArea.getCentreX(), 4) << first.toString() << " over " << editorArea.toString();
    EXPECT_NEAR (first.getCentreY(), editorArea.getCentreY(), 30) << first.toString() << " over " << editorArea.toString();

    // The user puts it elsewhere.
    window->setTopLeftPosition (first.getX() - 200, first.getY() - 80);
    const auto left = waitUntilPlaced (*window);
    EXPECT_NE (left, first);

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        window->closeButtonPressed();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return nativeWindowBounds (*window).isEmpty(); }, 60000));
        editor.main().perform (CommandTable::voiceDatabase, false);
        EXPECT_EQ (waitUntilPlaced (*window).toString(), left.toString());
    }
}

// Every window's first showing lies wholly on the screen, with the frame
// the window manager puts around it, wherever the editor's window is: here
// halfway past each edge of the screen. (Centred over the editor and kept
// within the screen by themselves only, windows ran past the screen's edge
// by their frame: the dictionary editor past its foot, the track manager
// past its top.)
TEST_F (ToolWindowsUnderAWindowManager, EveryFirstShowingLiesWhollyOnTheScreen)
{
    using Tool = MainComponent::ToolWindow;
    const std::pair<int, Tool> tools[] = { { CommandTable::userDictionary, Tool::dictionary },
                                           { CommandTable::voiceDatabase, Tool::voiceDatabase },
                                           { CommandTable::openTrackManager, Tool::trackManager },
                                           { CommandTable::openPhonemeViewer, Tool::phonemeViewer } };
    // Preferences, a file chooser and a box, each in its modal loop.
    const std::pair<int, const char*> modals[] = { { CommandTable::preferences, "Preferences" },
                                                   { CommandTable::exportMidi, "Export to Midi" },
                                                   { CommandTable::transportToMeasure, "Transport to Measure" } };

    auto& window = editor.window();
    const auto start = waitUntilPlaced (window);
    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (start)->userArea;

    for (auto* edge : { "bottom", "top", "left", "right" })
    {
        SCOPED_TRACE (edge);
        window.setTopLeftPosition (halfPast (edge, window.getBounds(), screen));
        const auto editorArea = waitUntilPlaced (window);
        ASSERT_FALSE (screen.contains (editorArea)) << editorArea.toString();

        for (auto& [command, which] : tools)
        {
            editor.main().perform (command, false);
            auto* tool = editor.main().getToolWindow (which);
            ASSERT_NE (tool, nullptr);
            const auto frame = waitUntilSteady ("the window placed", [tool] { return frameBounds (*tool); },
                                                [] (juce::Rectangle<int> r) { return ! r.isEmpty(); });
            EXPECT_TRUE (screen.contains (frame)) << tool->getName() << " at " << frame.toString();

            // Made anew, so that the next edge sees a first showing again.
            delete tool;
        }

        // The piano roll's note properties in a window of their own; shown
        // in the call-out for a moment, they forget the window.
        auto& settings = *ApplicationServices::getInstance();
        settings.setSetting ("detachNoteProperties", "1");
        editor.main().perform (PianoRollComponent::editNoteProperties, false);
        juce::Component* properties = nullptr;

        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c->getName() == "Note Properties" && c->isVisible())
                properties = c;

        ASSERT_NE (properties, nullptr);
        const auto frame = waitUntilSteady ("the window placed", [properties] { return frameBounds (*properties); },
                                            [] (juce::Rectangle<int> r) { return ! r.isEmpty(); });
        EXPECT_TRUE (screen.contains (frame)) << "Note Properties at " << frame.toString();
        settings.setSetting ("detachNoteProperties", "0");
        editor.main().perform (PianoRollComponent::editNoteProperties, false);

        for (auto& [command, title] : modals)
        {
            ModalWindowsClosedWhenPlaced closer;
            editor.main().perform (command, false);
            ASSERT_EQ (closer.shown.size(), 1u) << title;
            EXPECT_EQ (closer.shown[0].name, title);
            EXPECT_TRUE (screen.contains (closer.shown[0].frame)) << title << " at " << closer.shown[0].frame.toString();
        }
    }
}

// A file chooser opens centred over the editor's window, each time. (Now and
// then, more often on a busy machine, one showed at the screen's top left
// corner: the framework had read where the window manager held the new
// window while it framed it, and sent that place back at its first paint.)
TEST_F (ToolWindowsUnderAWindowManager, AFileChooserOpensCentredOverItsWindowEachTime)
{
    // Away from the screen's middle, where a chooser would be centred
    // without a window to go over.
    auto& window = editor.window();
    window.setTopLeftPosition (window.getPosition() + juce::Point<int> (-60, 40));
    const auto editorArea = waitUntilPlaced (window);

    const std::pair<int, const char*> commands[] = { { CommandTable::exportMidi, "Export to Midi" },
                                                     { CommandTable::exportUst, "Export to UST" },
                                                     { CommandTable::importScore, "Import" } };
    juce::StringArray misplaced;

    // The framework's misplacement came once in ten showings or less, on a
    // busy machine: sixty of them.
    constexpr int showings = 60;

    for (int i = 0; i < showings; ++i)
    {
        const auto& [command, title] = commands[i % 3];
        ModalWindowsClosedWhenPlaced closer;
        editor.main().perform (command, false);
        ASSERT_EQ (closer.shown.size(), 1u) << title;
        EXPECT_EQ (closer.shown[0].name, title);
        const auto chooser = closer.shown[0].window;

        if ((chooser.getCentre() - editorArea.getCentre()).getDistanceFromOrigin() > 1)
            misplaced.add (juce::String (title) + " at " + chooser.toString());
    }

    EXPECT_TRUE (misplaced.isEmpty()) << misplaced.size() << " of " << showings << " choosers not centred over the editor at "
                                      << editorArea.toString() << ": " << misplaced.joinIntoString ("; ");
}

// A box shows where it was last put, also when the framework has not yet
// told the X server: the server then still has the box where it was before
// (the dictionary editor's "Create Dictionary" box and the measure box
// showed at the screen's corner, where the framework makes its windows).
TEST_F (ToolWindowsUnderAWindowManager, ABoxShowsWhereItWasLastPut)
{
    waitUntilPlaced (editor.window());

    for (auto* title : { "Create Dictionary", "Transport to Measure" })
    {
        SCOPED_TRACE (title);
        auto box = juce::String (title) == "Create Dictionary" ? createNameDialog (title) : createMeasureNumberDialog (title);

        // The server learns of the box where it is now (a look at the
        // keyboard's modifiers waits for the server, which takes the
        // framework's requests first); the next move waits in the
        // framework's connection.
        juce::ModifierKeys::getCurrentModifiersRealtime();
        box->setTopLeftPosition (box->getScreenPosition() + juce::Point<int> (-120, 60));
        const auto put = box->getScreenBounds();

        // As ModalShow shows it, without its modal loop.
        WindowManagerHints::keepPlaceWhenShown (*box);
        box->setVisible (true);
        EXPECT_EQ (waitUntilPlaced (*box).toString(), put.toString());
    }
}

// A box shows at its size whatever size limits the server holds when it is
// shown: the server may not have had the framework's requests about the
// box's last size yet, and limits of an earlier size sent after them would
// have the window manager cut the box (the render settings showed their top
// third, with OK and Cancel cut off).
TEST_F (ToolWindowsUnderAWindowManager, ABoxShowsAtItsSizeWhateverLimitsTheServerStillHas)
{
    waitUntilPlaced (editor.window());

    auto box = createMeasureNumberDialog ("Transport to Measure");
    const auto earlier = box->getBounds().getBottomRight() - box->getPosition();
    box->setSize (box->getWidth() + 80, box->getHeight() + 120);
    // The server learns of the new size (a look at the keyboard's modifiers
    // waits for it, and it takes the framework's requests first), then is
    // given the limits of the earlier one.
    juce::ModifierKeys::getCurrentModifiersRealtime();
    holdSizeLimits (*box, earlier);

    // As ModalShow shows it, without its modal loop.
    WindowManagerHints::keepPlaceWhenShown (*box);
    box->setVisible (true);
    EXPECT_EQ (waitUntilPlaced (*box).getWidth(), box->getWidth());
    EXPECT_EQ (waitUntilPlaced (*box).getHeight(), box->getHeight());
}

namespace
{
// Opens Preferences as the command does and, over it in its modal state, a
// box in a modal state of its own, as Preferences' Edit... opens the colour
// scheme editor; runs check (box, preferences) once both are shown.
// False when the box was never shown.
bool withNestedModalOverPreferences (MainComponent& main, std::function<void (juce::Component&, juce::Component&)> check)
{
    int nestedShown = 0;

    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        if (r.kind == ModalShow::Kind::dialog)
        {
            // Preferences, in its modal state, then the nested box over it.
            auto& preferences = *r.dialog;
            preferences.setVisible (true);
            preferences.enterModalState (false);
            waitUntilPlaced (preferences);

            // (Outside a program started as one, the framework makes its
            // boxes stay on top of everything; in the program they do not.)
            juce::AlertWindow nested ("Edit Color Scheme", {}, juce::MessageBoxIconType::NoIcon);
            nested.setAlwaysOnTop (false);
            nested.addButton ("OK", 1);
            ModalShow::showAlert (nested);
            preferences.exitModalState (0);
            return 0;
        }

        auto& nested = *r.alert;
        auto* preferences = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        EXPECT_NE (preferences, nullptr);

        if (preferences != nullptr)
        {
            nested.setVisible (true);
            nested.enterModalState (false);
            waitUntilPlaced (nested);
            check (nested, *preferences);
            ++nestedShown;
            nested.exitModalState (0);
        }

        return 0;
    });

    main.perform (CommandTable::preferences, false);
    return nestedShown == 1;
}
}

// A modal window shown over another (the colour scheme editor over
// Preferences) stays in front of it when the framework stacks the windows
// of the modal states again, as it does whenever a modal state ends (a
// list or a field's editor closing on Return or Tab): the window below
// would otherwise take no input while the one in front of it is hidden.
TEST_F (ToolWindowsUnderAWindowManager, ANestedModalWindowStaysInFront)
{
    EXPECT_TRUE (withNestedModalOverPreferences (editor.main(), [] (juce::Component& nested, juce::Component& preferences)
    {
        EXPECT_TRUE (staysInFront (nested, preferences));

        // What a field's editor does when Return or Tab closes it: the
        // framework raises the innermost window and then asks to put the
        // one below it behind it, which on X11 puts it in front. That
        // second request is also made alone, as the window manager may
        // refuse the raise.
        juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();
        EXPECT_TRUE (staysInFront (nested, preferences));
        preferences.getPeer()->toBehind (nested.getPeer());
        EXPECT_TRUE (staysInFront (nested, preferences));

        // A click on the title bar of the window below: the window manager
        // raises it.
        preferences.getPeer()->toFront (false);
        EXPECT_TRUE (staysInFront (nested, preferences));
    }));
}

// The whole chain of modal windows (the colour scheme editor over
// Preferences) stays in front of the main window when the user clicks the
// main window: the window manager raises the main window, and the framework
// raises only the innermost window of the chain again. Preferences was left
// hidden behind the main window until the colour scheme editor closed.
TEST_F (ToolWindowsUnderAWindowManager, ANestedModalChainStaysInFrontOfTheMainWindowWhenItIsClicked)
{
    auto& mainWindow = editor.window();

    EXPECT_TRUE (withNestedModalOverPreferences (editor.main(), [&] (juce::Component& nested, juce::Component& preferences)
    {
        const auto chainInFront = [&]
        {
            return WindowManagerHints::isInFrontOf (preferences, mainWindow)
                   && WindowManagerHints::isInFrontOf (nested, preferences);
        };
        EXPECT_TRUE (waitUntilSteady ("the stacking", chainInFront, [] (bool) { return true; }));

        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (i);
            // The click: the window manager raises the main window, then
            // hands it the press, which is blocked. (Waited for without
            // the message loop: the program answers both once it runs.)
            raiseWindow (mainWindow);
            ASSERT_TRUE (waitUntil ([&] { return WindowManagerHints::isInFrontOf (mainWindow, preferences); }));
            auto* peer = mainWindow.getPeer();
            const auto at = mainWindow.getLocalBounds().getCentre().toFloat();
            const auto time = juce::Time::currentTimeMillis();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                    juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {},
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation, time + 50);
            EXPECT_TRUE (waitUntilSteady ("the stacking", chainInFront, [] (bool) { return true; }))
                << "Preferences in front of the main window: " << WindowManagerHints::isInFrontOf (preferences, mainWindow)
                << ", the colour scheme editor in front of Preferences: " << WindowManagerHints::isInFrontOf (nested, preferences);
        }

        saveScreenshot (mainWindow, "nested-modal-chain-after-clicks");
    }));
}

// With the main window always on top (the setting "alwaysOnTop"), the
// modal windows over it are too: Preferences opened hidden behind it, and
// the colour scheme editor over Preferences as well whenever it was not on
// top of its own.
TEST_F (ToolWindowsUnderAWindowManager, AModalChainStaysInFrontOfAMainWindowAlwaysOnTop)
{
    auto& mainWindow = editor.window();
    ApplicationServices::getInstance()->setSetting ("alwaysOnTop", "1");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return mainWindow.isAlwaysOnTop(); }, 60000));
    // (The framework makes the window anew for it.)
    waitUntilPlaced (mainWindow);

    EXPECT_TRUE (withNestedModalOverPreferences (editor.main(), [&] (juce::Component& nested, juce::Component& preferences)
    {
        EXPECT_TRUE (staysInFront (preferences, mainWindow));
        EXPECT_TRUE (staysInFront (nested, preferences));
        saveScreenshot (mainWindow, "nested-modal-chain-over-main-window-on-top");
    }));
}

// The Audio Settings window with no device open keeps its size: the X
// window and the framework agree on it, so that no strip of it is left
// unpainted (and no list in it is closed by a resize).
TEST_F (ToolWindowsUnderAWindowManager, AudioSettingsKeepTheirSizeWithoutADevice)
{
    bool checked = false;

    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        auto* window = dynamic_cast<juce::DialogWindow*> (r.dialog);
        EXPECT_NE (window, nullptr);

        if (window == nullptr)
            return 0;

        window->setVisible (true);
        const auto placed = waitUntilPlaced (*window);
        EXPECT_EQ (placed.getWidth(), window->getWidth());
        EXPECT_EQ (placed.getHeight(), window->getHeight());
        EXPECT_EQ (window->getContentComponent()->getBounds(), window->getLocalBounds());
        saveScreenshot (*window, "audio-settings-under-window-manager");
        checked = true;
        return 0;
    });

    editor.main().perform (CommandTable::audioDevice, false);
    EXPECT_TRUE (checked);
}
} // namespace ToolWindowsTest_cpp
