// The settings store: opening, defaults, unreadable files, change messages,
// the delayed write and the snapshot.

#include "editor/GuiTestEnvironment.h"
#include "ui/ApplicationServices.h"

#include <sys/inotify.h>
#include <unistd.h>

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

// Counts the times a file in a folder is written (written in place or
// renamed into place, as JUCE's XML writer does).
class WriteCounter
{
public:
    WriteCounter (const juce::File& folder, const juce::String& name)
        : fd (inotify_init1 (IN_NONBLOCK)), fileName (name)
    {
        inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_CLOSE_WRITE | IN_MOVED_TO);
    }

    ~WriteCounter() { close (fd); }

    // Reads the events so far; returns the total number of writes seen.
    int poll()
    {
        alignas (inotify_event) char buffer[4096];

        for (;;)
        {
            auto n = read (fd, buffer, sizeof (buffer));

            if (n <= 0)
                break;

            for (char* p = buffer; p < buffer + n;)
            {
                auto* e = reinterpret_cast<inotify_event*> (p);

                if (e->len > 0 && fileName == e->name)
                    ++writes;

                p += sizeof (inotify_event) + e->len;
            }
        }

        return writes;
    }

private:
    int fd;
    juce::String fileName;
    int writes = 0;
};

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

} // namespace SettingsStoreTest_cpp
