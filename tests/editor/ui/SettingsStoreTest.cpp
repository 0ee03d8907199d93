// The settings store: opening, defaults, unreadable files, change messages,
// the delayed write, a disk that is full, and the snapshot.

#include "editor/GuiTestEnvironment.h"
#include "model/FileReplacement.h"
#include "support/fulldisk.h"
#include "support/writecounter.h"
#include "ui/ApplicationServices.h"
#include "ui/ModalShow.h"

#include <atomic>
#include <map>
#include <thread>

namespace SettingsStoreTest_cpp
{

using namespace lirenta::test;

namespace
{
// The VALUE entries of a property file as Python's XML reader sees them: name
// -> val attribute, or the child element's tag for values stored as XML.
std::map<juce::String, juce::String> readWithPython (const juce::File& file)
{
    juce::ChildProcess python;
    const char* script =
        "import sys, xml.etree.ElementTree as ET\n"
        "root = ET.parse(sys.argv[1]).getroot()\n"
        "assert root.tag == 'PROPERTIES'\n"
        "for v in root.findall('VALUE'):\n"
        "    kids = list(v)\n"
        "    print(v.get('name') + '\\t' + ('<' + kids[0].tag + '>' if kids else v.get('val')))\n";

    std::map<juce::String, juce::String> values;

    if (! python.start (juce::StringArray { "python3", "-c", script, file.getFullPathName() }))
    {
        ADD_FAILURE() << "python3 did not start";
        return values;
    }

    auto output = python.readAllProcessOutput();
    EXPECT_EQ (python.getExitCode(), 0u) << output;

    for (auto& line : juce::StringArray::fromLines (output))
        if (line.contains ("\t"))
            values[line.upToFirstOccurrenceOf ("\t", false, false)] = line.fromFirstOccurrenceOf ("\t", false, false);

    return values;
}

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

const std::map<juce::String, juce::String> newStoreValues {
    { "externalFont", "NotoSansCJKjp-Regular.otf" },
    { "externalFontScaling", "1.3" },
    { "externalFontLyricScaling", "1.4" },
    { "systemFontName", "Microsoft JhengHei" },
    { "systemFontScaling", "1.0" },
    { "systemFontLyricScaling", "1.1" },
    { "enableOpenGLGUIRenderer", "" },
    { "playheadRefreshRate", "40" }
};

// The store's values as numbers where they are numbers, so that "1" and
// "1.0" compare equal.
void expectNewStore (const std::map<juce::String, juce::String>& values)
{
    ASSERT_EQ (values.size(), newStoreValues.size());

    for (auto& [key, expected] : newStoreValues)
    {
        ASSERT_EQ (values.count (key), 1u) << key;
        auto& got = values.at (key);

        if (expected.isNotEmpty() && expected.containsOnly ("0123456789."))
            EXPECT_DOUBLE_EQ (got.getDoubleValue(), expected.getDoubleValue()) << key;
        else
            EXPECT_EQ (got, expected) << key;
    }
}
}

TEST (SettingsStore, FirstRunWritesTheDefaultsAtOnce)
{
    ScopedApplicationFolder folder;
    ApplicationServices services;
    services.openSettings();

    auto file = folder.getChildFile ("settings.xml");
    ASSERT_TRUE (file.existsAsFile());
    expectNewStore (readWithPython (file));
    EXPECT_FALSE (services.getSettings()->needsToBeSaved());
    EXPECT_FALSE (folder.getChildFile ("settings.xml.unreadable").exists());
}

TEST (SettingsStore, AnExistingFileKeepsItsValuesAndGainsTheRefreshRate)
{
    struct Case { const char* playhead; juce::String expected; };
    for (auto k : { Case { nullptr, "40" }, Case { "25", "25" } })
    {
        ScopedApplicationFolder folder;
        juce::XmlElement doc ("PROPERTIES");
        auto add = [&doc] (const char* name, const char* val)
        {
            auto* v = doc.createNewChildElement ("VALUE");
            v->setAttribute ("name", name);
            v->setAttribute ("val", val);
        };
        add ("someFutureKey", "kept");
        add ("systemFontScaling", "2.5");
        if (k.playhead != nullptr)
            add ("playheadRefreshRate", k.playhead);
        auto file = folder.getChildFile ("settings.xml");
        ASSERT_TRUE (doc.writeTo (file));

        {
            ApplicationServices services;
            services.openSettings();
            EXPECT_EQ (services.getSetting ("playheadRefreshRate"), k.expected);
            EXPECT_EQ (services.getSetting ("someFutureKey"), "kept");
            EXPECT_EQ (services.getSetting ("systemFontScaling"), "2.5");
            // No font defaults in an existing store.
            EXPECT_EQ (services.getSetting ("externalFont", "absent"), "absent");
        }

        // The store writes what is pending when it goes.
        auto values = readWithPython (file);
        EXPECT_EQ (values["someFutureKey"], "kept");
        EXPECT_EQ (values["playheadRefreshRate"], k.expected);
        EXPECT_EQ (values.count ("externalFont"), 0u);
    }
}

// An unreadable store is not silently thrown away: it is kept beside the new
// one (which holds the defaults), after any kept before, and the user is told
// on stderr.
TEST (SettingsStore, AnUnreadableFileIsKeptAsideAndReplaced)
{
    // Cut-off XML, another document, no text at all, and text whose last
    // UTF-8 sequence is cut off (which JUCE's XML reader would read past).
    for (std::string contents : { "<PROPERTIES><VALUE name=\"keyBindings\" val=\"x\"", "<OTHER/>", "\x01\x02garbage",
                                  "<PROPERTIES><VALUE name=\"k\" val=\"\xe7" })
    {
        ScopedApplicationFolder folder;
        auto file = folder.getChildFile ("settings.xml");
        ASSERT_TRUE (file.replaceWithData (contents.data(), contents.size()));

        testing::internal::CaptureStderr();
        {
            ApplicationServices services;
            services.openSettings();
            EXPECT_EQ (services.getSetting ("externalFont"), "NotoSansCJKjp-Regular.otf");
        }
        auto err = testing::internal::GetCapturedStderr();

        auto kept = folder.getChildFile ("settings.xml.unreadable");
        juce::MemoryBlock keptBytes;
        ASSERT_TRUE (kept.loadFileAsData (keptBytes));
        EXPECT_EQ (keptBytes, juce::MemoryBlock (contents.data(), contents.size()));
        EXPECT_NE (err.find ("settings.xml.unreadable"), std::string::npos) << err;
        expectNewStore (readWithPython (file));

        // Unreadable again: the earlier copy stays, the new one comes beside it.
        ASSERT_TRUE (file.replaceWithText ("<PROPERTIES>"));
        testing::internal::CaptureStderr();
        {
            ApplicationServices services;
            services.openSettings();
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ (folder.getChildFile ("settings.xml.unreadable-2").loadFileAsString(), "<PROPERTIES>");
        keptBytes.reset();
        ASSERT_TRUE (kept.loadFileAsData (keptBytes));
        EXPECT_EQ (keptBytes, juce::MemoryBlock (contents.data(), contents.size()));
    }
}

TEST (SettingsStore, BeforeTheStoreOpensReadsGiveTheDefaultAndWritesDoNothing)
{
    ScopedApplicationFolder folder;
    ApplicationServices services;
    services.setSetting ("a", "b");
    EXPECT_EQ (services.getSetting ("a", "default"), "default");
    EXPECT_EQ (services.getSettings(), nullptr);
    EXPECT_FALSE (folder.getChildFile ("settings.xml").exists());
}

TEST (SettingsStore, ValuesAreStoredAsText)
{
    ScopedApplicationFolder folder;
    ApplicationServices services;
    services.openSettings();

    services.setSetting ("b", true);
    services.setSetting ("i", 12);
    services.setSetting ("d", 0.25);
    juce::XmlElement xml ("FileList");
    xml.createNewChildElement ("File")->setAttribute ("path", "/x");
    services.setSetting ("x", &xml);
    services.setSetting ("n", (const juce::XmlElement*) nullptr);

    EXPECT_EQ (services.getSetting ("b"), "1");
    EXPECT_EQ (services.getSetting ("i"), "12");
    EXPECT_EQ (services.getSetting ("d"), "0.25");
    EXPECT_EQ (services.getSetting ("x"), "<FileList><File path=\"/x\"/></FileList>");
    EXPECT_EQ (services.getSetting ("n", "absent"), "");
    // Keys are case-sensitive.
    EXPECT_EQ (services.getSetting ("B", "absent"), "absent");
}

// Setting the stored text again is no change: no message, nothing to write.
// Several changes before the message arrives make one message.
TEST (SettingsStore, ARepeatedValueSendsNoChangeAndWritesNothing)
{
    ScopedApplicationFolder folder;
    ApplicationServices services;
    services.openSettings();
    ChangeCounter counter;
    services.getSettings()->addChangeListener (&counter);

    services.setSetting ("colorScheme", "dark");
    services.setSetting ("globalFontScaling", 1.5);
    services.setSetting ("compactMode", "1");
    runMessageLoop (100);
    EXPECT_EQ (counter.count, 1);
    ASSERT_TRUE (services.getSettings()->saveIfNeeded());

    WriteCounter writes (folder.folder, "settings.xml");
    services.setSetting ("colorScheme", "dark");
    services.setSetting ("globalFontScaling", 1.5);
    services.setSetting ("compactMode", true);      // "1" again
    runMessageLoop (100);
    EXPECT_EQ (counter.count, 1);
    EXPECT_FALSE (services.getSettings()->needsToBeSaved());
    EXPECT_EQ (writes.poll(), 0);

    services.getSettings()->removeChangeListener (&counter);
}

// Each change restarts the 3000 ms delay: three changes half a second apart
// give one write, 3000 ms after the last.
TEST (SettingsStore, ThreeChangesGiveOneWriteAfterTheDelay)
{
    ScopedApplicationFolder folder;
    ApplicationServices services;
    services.openSettings();
    ASSERT_FALSE (services.getSettings()->needsToBeSaved());

    WriteCounter writes (folder.folder, "settings.xml");
    juce::uint32 lastChange = 0;

    for (int i = 0; i < 3; ++i)
    {
        if (i > 0)
            runMessageLoop (500);

        services.setSetting ("autosaveInterval", 60 * (i + 1));
        lastChange = juce::Time::getMillisecondCounter();
    }

    EXPECT_EQ (writes.poll(), 0);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return writes.poll() > 0; }, 60000));
    auto writtenAfter = juce::Time::getMillisecondCounter() - lastChange;
    runMessageLoop (300);

    // JUCE's timers may fire a little early (their thread counts from its
    // last wake-up); a delay that the later changes did not restart would
    // have written 2000 ms after the last one.
    EXPECT_EQ (writes.poll(), 1);
    EXPECT_GE (writtenAfter, 2500u);
    EXPECT_EQ (readWithPython (folder.getChildFile ("settings.xml"))["autosaveInterval"], "180");
}

TEST (SettingsStore, SettingChangedComparesWithTheSnapshot)
{
    ScopedApplicationFolder folder;
    ApplicationServices services;
    services.openSettings();

    services.setSetting ("alwaysOnTop", "1");
    EXPECT_TRUE (services.settingChanged ("alwaysOnTop"));
    EXPECT_FALSE (services.settingChanged ("neverSet"));

    services.takeSettingsSnapshot();
    EXPECT_FALSE (services.settingChanged ("alwaysOnTop"));

    services.setSetting ("alwaysOnTop", "0");
    EXPECT_TRUE (services.settingChanged ("alwaysOnTop"));
    // An empty value equals an absent one.
    services.setSetting ("emptyOne", "");
    EXPECT_FALSE (services.settingChanged ("emptyOne"));
}

// getSetting may be called from any thread while the message thread writes.
TEST (SettingsStore, ReadsFromOtherThreadsWhileTheMessageThreadWrites)
{
    ScopedApplicationFolder folder;
    ApplicationServices services;
    services.openSettings();
    services.setSetting ("previewVolume", "0.5");

    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };
    std::vector<std::thread> readers;

    for (int t = 0; t < 3; ++t)
        readers.emplace_back ([&, t]
        {
            juce::Random random (t);

            while (! stop)
            {
                auto v = services.getSetting ("previewVolume", "none");
                if (! v.startsWith ("0."))
                    ++bad;
                services.getSetting ("key" + juce::String (random.nextInt (50)));
            }
        });

    for (int i = 0; i < 2000; ++i)
    {
        services.setSetting ("previewVolume", "0." + juce::String (i % 10 + 1));
        services.setSetting ("key" + juce::String (i % 50), i);
    }

    stop = true;
    for (auto& r : readers)
        r.join();

    EXPECT_EQ (bad.load(), 0);
}

// The settings store and the colour scheme on a disk that is full: the
// delayed write after a change fails, the file stays byte-identical, and a
// warning box names the file and the reason, once however often the write
// is tried again. The writes at quit (writePendingSettings) give their
// failure to the caller and show nothing, and nothing more is shown or
// written when the services go.
TEST (SettingsStore, AStoreThatCannotBeWrittenSaysSoOnceAndKeepsItsFile)
{
    struct Case
    {
        const char* what;
        const char* path;
        std::function<SafePropertiesFile* (ApplicationServices&)> open;
        const char* box;
    };

    const Case cases[] = {
        { "settings store", "settings.xml", [] (ApplicationServices& s) { return s.getSettings(); },
          "Preferences / The settings could not be saved." },
        { "colour scheme", "color-schemes/mine.xml",
          [] (ApplicationServices& s) { return s.loadColourScheme ("mine") ? s.getColourSchemeFile() : nullptr; },
          "Edit Color Scheme / The color scheme could not be saved." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScopedApplicationFolder folder;
        FullDisk disk (folder.folder);

        if (! disk.mounted)
            GTEST_SKIP() << disk.whyNot;

        // A store with nothing to add when it opens (the colour scheme's
        // case writes a new settings store at once, before the disk fills).
        const auto file = folder.getChildFile (c.path);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>"
                                           "<VALUE name=\"playheadRefreshRate\" val=\"40\"/>"
                                           "<VALUE name=\"windowBackground\" val=\"ff102030\"/></PROPERTIES>\n"));
        juce::MemoryBlock oldBytes;
        ASSERT_TRUE (file.loadFileAsData (oldBytes));

        juce::StringArray shown;
        ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
        {
            shown.add (r.alert->getName() + " / " + ModalShow::getAlertMessage (*r.alert));
            return 1;
        });

        {
            ApplicationServices services;
            services.openSettings();
            auto* store = c.open (services);
            ASSERT_NE (store, nullptr);
            ASSERT_TRUE (disk.fillLeaving (0));

            // Each attempt makes a temporary file beside the target.
            WriteCounter attempts (file.getParentDirectory(), [] (const char* name)
                                   { return FileReplacement::isTemporaryFileName (name); }, IN_CREATE);

            for (int change = 1; change <= 2; ++change)
            {
                store->setValue ("windowBackground", "ff00000" + juce::String (change));
                ASSERT_TRUE (runMessageLoopUntil ([&] { return attempts.poll() >= change; }, 60000));
                // The attempt ran on this thread: what it posted is delivered.
                runMessageLoop (20);
            }

            ASSERT_EQ (shown.size(), 1) << shown.joinIntoString ("\n");
            EXPECT_EQ (shown[0], juce::String (c.box) + "\n\nCould not write " + file.getFullPathName()
                                     + ": No space left on device");
            EXPECT_TRUE (store->needsToBeSaved());

            EXPECT_EQ (services.writePendingSettings(),
                       juce::StringArray ("Could not write " + file.getFullPathName() + ": No space left on device"));
        }

        runMessageLoop (20);
        EXPECT_EQ (shown.size(), 1);
        juce::MemoryBlock nowBytes;
        ASSERT_TRUE (file.loadFileAsData (nowBytes));
        EXPECT_TRUE (nowBytes == oldBytes) << nowBytes.toString();

        // No temporary file is left beside it.
        for (auto& f : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*"))
            ADD_FAILURE() << f.getFullPathName();
    }
}
} // namespace SettingsStoreTest_cpp
