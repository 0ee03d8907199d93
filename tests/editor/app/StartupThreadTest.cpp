// The start-up sequence: the start-up thread's captions and hand-overs, the
// splash, and a quit at any point of it. Named "Thread" so that the
// thread-sanitizer pass runs them.

#include "RunningEditor.h"

#include "audio/PluginInterface.h"
#include "audio/PluginLinkProtocol.h"
#include "support/watchdog.h"
#include "voicedb/VoiceDatabaseList.h"

#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include "support/testpaths.h"

namespace StartupThreadTest_cpp
{

using namespace lirenta::test;

TEST (StartupThread, CaptionsComeInOrderAndTheSplashStaysASecond)
{
    RunningEditor editor;

    // An interface font to read while the splash paints (the font file that
    // a new store names).
    juce::File font ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const bool hasFont = font.existsAsFile()
                      && font.createSymbolicLink (editor.folder.getChildFile ("NotoSansCJKjp-Regular.otf"), false);

#ifdef LIRENTA_HAS_DEMO_VOICES
    ASSERT_TRUE (juce::File (LIRENTA_DATABASE_DIR).createSymbolicLink (editor.folder.getChildFile ("database"), false));
#endif

    const auto started = juce::Time::getMillisecondCounterHiRes();
    editor.startOnly();

    // The splash is up before any step has run.
    auto* splash = editor.app->getSplash();
    ASSERT_NE (splash, nullptr);
    EXPECT_TRUE (splash->isShowing());
    EXPECT_EQ (splash->getText(), "Loading...");
    EXPECT_EQ (splash->getName(), "Lirenta");
    EXPECT_EQ (splash->getBounds().getWidth(), 450);
    EXPECT_EQ (splash->getBounds().getHeight(), 240);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.app->getMainComponent() != nullptr; }, 30000));
    const auto windowUp = juce::Time::getMillisecondCounterHiRes();

    // No link without a host and port.
    EXPECT_EQ (editor.app->captions,
               juce::StringArray ("Setting up audio...", "Loading preferences...", "Checking databases...",
                                  "Initializing font...", "Launching GUI..."));

    // The splash outlives a quick start-up by a second from its showing,
    // and then goes by itself.
    if (windowUp - started < 900.0)
    {
        EXPECT_NE (editor.app->getSplash(), nullptr);
    }

    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.app->getSplash() == nullptr; }, 10000));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);

    // The preferences were read on the start-up thread: a new store with
    // its defaults is on disk.
    EXPECT_TRUE (editor.folder.getChildFile ("settings.xml").existsAsFile());
    EXPECT_EQ (editor.app->getSetting ("playheadRefreshRate"), "40");
    EXPECT_TRUE (editor.app->getFileToOpen().isEmpty());
    EXPECT_EQ (editor.app->isUsingExternalFont(), hasFont);

    // The installed voices were listed on the start-up thread.
#ifdef LIRENTA_HAS_DEMO_VOICES
    EXPECT_GE (VoiceDatabaseList::getInstance().indexOfName ("Lirenta Demo English"), 0);
#else
    EXPECT_EQ (VoiceDatabaseList::getInstance().size(), 0);
#endif
}

// A quit may come while the start-up thread waits for a hand-over that the
// ended message loop will never run (Ctrl+C during start-up): shutdown must
// end the thread and close what the start-up had built, wherever it was.
TEST (StartupThread, AQuitAtAnyStepEndsTheStartUpThread)
{
    // The caption after which the message loop stops delivering; a host
    // and port (nothing listens on port 1) for the link's step.
    const juce::StringArray noArguments, linkArguments ("127.0.0.1", "1");

    for (auto [lastCaption, arguments] : { std::pair { "", &noArguments },
                                           std::pair { "Setting up audio...", &noArguments },
                                           std::pair { "Loading preferences...", &noArguments },
                                           std::pair { "Checking databases...", &noArguments },
                                           std::pair { "Connecting to plugin host...", &linkArguments },
                                           std::pair { "Initializing font...", &linkArguments } })
    {
        RunningEditor editor;
        editor.startOnly (*arguments);

        if (*lastCaption != 0)
        {
            ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.app->captions.contains (lastCaption); }, 30000))
                << lastCaption;
        }

        juce::Component::SafePointer<juce::Component> splash (editor.app->getSplash());
        {
            const Watchdog watchdog ("the shutdown during start-up", 60);
            editor.stop();     // returns only once the start-up thread has ended
        }

        EXPECT_EQ (splash.getComponent(), nullptr) << lastCaption;
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0) << lastCaption;
        EXPECT_EQ (getPluginInterface(), nullptr) << lastCaption;
    }
}

// A host and a port link the editor to a plug-in: "Connecting to plugin
// host..." after the databases and before the font, the link's device type
// chosen whether or not the connection came up (here it cannot: nothing
// listens on the port), the main window listening to the link (a seek
// request from the link's thread moves playback on the message thread), and
// the link deleted at shutdown.
TEST (StartupThread, AHostAndPortLinkTheEditorToThePlugin)
{
    // A port that nothing listens on: one that was free a moment ago.
    int port = 0;
    {
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        port = probe.getBoundPort();
    }

    {
        RunningEditor editor;
        ASSERT_TRUE (editor.start ({ "127.0.0.1", juce::String (port), "ignored" }));

        EXPECT_EQ (editor.app->captions,
                   juce::StringArray ("Setting up audio...", "Loading preferences...", "Checking databases...",
                                      "Connecting to plugin host...", "Initializing font...", "Launching GUI..."));
        EXPECT_TRUE (editor.app->getFileToOpen().isEmpty());

        auto* link = getPluginInterface();
        ASSERT_NE (link, nullptr);
        EXPECT_FALSE (link->isConnected());
        EXPECT_EQ (editor.app->getDeviceManager().getCurrentAudioDeviceType(), "Plugin Audio Link");

        const auto seek = PluginLink::encodeSeekTo (2.25);
        std::thread ([&] { link->dispatchMessage (seek.data(), seek.size); }).join();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return editor.main().getPlaybackPosition() == 2.25; }, 60000));
    }

    EXPECT_EQ (getPluginInterface(), nullptr);
}

// A change of "autosaveInterval" reaches the main window's autosave: the
// next tick reads the interval again.
TEST (StartupThread, AnIntervalChangeRestartsTheAutosaveCountdown)
{
    RunningEditor editor;
    editor.writeSettings ({ { "autosaveInterval", "0" }, { "playheadRefreshRate", "60" } });
    ASSERT_TRUE (editor.start());
    auto& autosave = editor.main().getAutosave();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return autosave.getCountdown() < 0; }, 60000));

    editor.app->setSetting ("autosaveInterval", juce::String ("300"));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return autosave.getCountdown() > 0; }, 60000));
    EXPECT_LE (autosave.getCountdown(), 60 * 300);
    EXPECT_GT (autosave.getCountdown(), 60 * 300 - 60);
}

// Temporary files that writes killed part-way left in the folders the
// editor writes into go at start-up. A user's files of similar names stay,
// and so does a temporary file whose writer still holds it (another editor
// saving into the same folder).
TEST (StartupThread, LeftoversOfKilledWritesGoAtStartUp)
{
    RunningEditor editor;
    const juce::StringArray folders { ".", "color-schemes", "presets/glottal", "presets/dictionary-en-arpabet",
                                      "database/Some Voice" };
    const juce::StringArray leftovers { ".settings.xml-lirenta-0123abcd.tmp", ".Dark.xml-lirenta-ffffffff.tmp" };
    const juce::StringArray usersFiles { "settings.xml-lirenta-0123abcd.tmp",        // no leading dot
                                         ".settings.xml-lirenta-0123abcd.tmp.bak",   // another extension
                                         ".settings.xml-lirenta-0123abcg.tmp",       // not hexadecimal
                                         ".settings.xml-lirenta-0123abc.tmp",        // seven digits
                                         ".settings.xml-LIRENTA-0123abcd.tmp",
                                         "notes.txt" };
    const juce::String held (".busy.xml-lirenta-00c0ffee.tmp");
    std::vector<int> holders;

    for (const auto& name : folders)
    {
        const auto folder = editor.folder.getChildFile (name);

        for (const auto& file : leftovers)
            writeFile (folder.getChildFile (file), "what a killed write left");

        for (const auto& file : usersFiles)
            writeFile (folder.getChildFile (file), "the user's");

        // Held as a writer holds its temporary file while it writes.
        const auto busy = writeFile (folder.getChildFile (held), "being written");
        const int fd = ::open (busy.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::flock (fd, LOCK_EX), 0);
        holders.push_back (fd);
    }

    editor.startOnly();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return editor.app->getMainComponent() != nullptr; }, 30000));

    for (const auto& name : folders)
    {
        SCOPED_TRACE (name);
        const auto folder = editor.folder.getChildFile (name);

        for (const auto& file : leftovers)
            EXPECT_FALSE (folder.getChildFile (file).exists()) << file;

        for (const auto& file : usersFiles)
            EXPECT_EQ (folder.getChildFile (file).loadFileAsString(), "the user's") << file;

        EXPECT_EQ (folder.getChildFile (held).loadFileAsString(), "being written");
    }

    for (const int fd : holders)
        ::close (fd);
}

} // namespace StartupThreadTest_cpp
