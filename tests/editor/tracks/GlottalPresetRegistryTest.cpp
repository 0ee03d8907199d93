// The glottal preset registry: the scan's order and names, lookup, and
// saving, including saves that fail (the old preset must survive them).
#include "tracks/GlottalPresetRegistry.h"
#include "ui/ModalShow.h"

#include "editor/GuiTestEnvironment.h"
#include "support/fulldisk.h"

#include <csignal>
#include <sys/resource.h>

namespace GlottalPresetRegistryTest_cpp
{

using namespace lirenta::test;

namespace
{
// Gives each test a scoped application folder and the registry's presets folder inside it; members
// start in declared order, so folder is looked up after app exists, and the destructor clears the
// registry so one test's scan does not reach the next.
struct PresetFolder : ::testing::Test
{
    ScopedApplicationFolder app;
    juce::File folder = GlottalPresetRegistry::getPresetsFolder();

    ~PresetFolder() override { GlottalPresetRegistry::clear(); }

    void write (const juce::String& fileName, const juce::String& text)
    {
        ASSERT_TRUE (folder.getChildFile (fileName).replaceWithText (text));
    }
};

// The cutoff has four decimals, so the save's rounding to three shows when the file is read.
GSEvent breathyEvent()
{
    GSEvent e;
    e.onset = 123;
    e.loop = false;
    e.filterCutoff = 1234.5678;
    GSEventFrame f;
    f.index = 4;
    f.gain = 0.25;
    f.shapeOpen = -0.5;
    e.frames.add (f);
    return e;
}

// Records the alerts shown and answers each with the button of this text.
struct AlertAnswer
{
    // Requests other than alerts get 0; each alert's message is kept in order and answered with
    // the result of the named button.
    explicit AlertAnswer (juce::String button)
        : handler ([this, button] (ModalShow::Request& r)
          {
              if (r.kind != ModalShow::Kind::alert)
                  return 0;
              messages.add (ModalShow::getAlertMessage (*r.alert));
              return ModalShow::getButtonResult (*r.alert, button);
          })
    {
    }

    juce::StringArray messages;
    // Declared after messages, so the handler is destroyed first and no answer lands in a
    // destroyed array.
    ModalShow::ScopedHandler handler;
};
}

TEST_F (PresetFolder, ScanOrdersWithoutCaseAndLooksUpWithCase)
{
    write ("Breathy.json", R"({"loop": false, "frames": [{"gain": 0.5}]})");
    write ("airy.json", R"({"filterCutoff": 300})");
    write ("broken.json", "{ not json");
    write ("notes.txt", "{}");
    folder.getChildFile ("sub").createDirectory();
    folder.getChildFile ("sub/inner.json").replaceWithText ("{}");

    // Only .json files directly in the folder become presets: notes.txt and sub/inner.json are
    // skipped, while broken.json is listed although it does not parse.
    GlottalPresetRegistry::rescan();
    // Names drop the extension and sort ignoring case, so "airy" comes before "Breathy" and
    // "broken".
    EXPECT_EQ (GlottalPresetRegistry::getNames(), juce::StringArray ({ "airy", "Breathy", "broken" }));

    auto breathy = GlottalPresetRegistry::getPreset ("Breathy");
    EXPECT_FALSE (breathy.loop);
    ASSERT_EQ (breathy.frames.size(), 1);
    EXPECT_EQ (breathy.frames.getFrame (0).gain, 0.5);
    EXPECT_EQ (GlottalPresetRegistry::getPreset ("airy").filterCutoff, 300.0);

    // A file that does not parse is a preset of defaults without frames.
    auto broken = GlottalPresetRegistry::getPreset ("broken");
    EXPECT_TRUE (broken.loop);
    EXPECT_TRUE (broken.frames.isEmpty());

    // Lookup is case-sensitive: the default event, one default frame.
    auto missing = GlottalPresetRegistry::getPreset ("breathy");
    EXPECT_TRUE (missing.hasSameContentAs (GSEvent()));

    // A rescan starts over; clear empties.
    folder.getChildFile ("airy.json").deleteFile();
    GlottalPresetRegistry::rescan();
    EXPECT_EQ (GlottalPresetRegistry::getNames(), juce::StringArray ({ "Breathy", "broken" }));
    GlottalPresetRegistry::clear();
    EXPECT_TRUE (GlottalPresetRegistry::getNames().isEmpty());
}

TEST_F (PresetFolder, SavedPresetReadsBackIndentedWithThreeDecimals)
{
    AlertAnswer answer ("OK");
    // "soft.breathy" is saved as soft.json, not soft.breathy.json, and no alert is shown because
    // no file had that name.
    ASSERT_TRUE (GlottalPresetRegistry::saveAsPreset (breathyEvent(), "soft.breathy"));
    EXPECT_TRUE (answer.messages.isEmpty());

    auto file = folder.getChildFile ("soft.json");
    ASSERT_TRUE (file.existsAsFile());
    auto text = file.loadFileAsString();
    // More than ten lines for one event of one frame means the JSON is indented rather than
    // written on one line.
    EXPECT_GT (juce::StringArray::fromLines (text).size(), 10) << text;
    EXPECT_TRUE (text.contains ("1234.568")) << text;
    EXPECT_FALSE (text.startsWith ("\xef\xbb\xbf"));

    GlottalPresetRegistry::rescan();
    EXPECT_EQ (GlottalPresetRegistry::getNames(), juce::StringArray ({ "soft" }));
    auto back = GlottalPresetRegistry::getPreset ("soft");
    auto expected = breathyEvent();
    // Read back, the cutoff is the rounded value, so the expected event takes it too.
    expected.filterCutoff = 1234.568;
    EXPECT_TRUE (back.hasSameContentAs (expected));
}

TEST_F (PresetFolder, OverwriteAsksAndCancelKeepsTheOldFile)
{
    write ("x.json", "old");
    {
        AlertAnswer answer ("Cancel");
        // x.json already exists, so the save asks first; answering Cancel returns false and leaves
        // "old" in place.
        EXPECT_FALSE (GlottalPresetRegistry::saveAsPreset (breathyEvent(), "x"));
        EXPECT_EQ (answer.messages, juce::StringArray ({ "Overwrite existing preset?" }));
        EXPECT_EQ (folder.getChildFile ("x.json").loadFileAsString(), "old");
    }
    {
        AlertAnswer answer ("OK");
        EXPECT_TRUE (GlottalPresetRegistry::saveAsPreset (breathyEvent(), "x"));
        EXPECT_EQ (answer.messages.size(), 1);
        EXPECT_TRUE (folder.getChildFile ("x.json").loadFileAsString().contains ("\"filterCutoff\""));
    }
    // Nothing but the preset is left in the folder (no temporary file).
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
}

TEST_F (PresetFolder, FailedSavesKeepTheOldFileAndReport)
{
    // Each case names itself for SCOPED_TRACE; a case with during runs its own checks instead of
    // the common ones below.
    struct Case
    {
        const char* what;
        juce::String name;
        std::function<void()> during;
    };

    write ("full.json", "old preset");
    // A directory holding a file takes the name dir.json, so saving "dir" must fail without
    // touching what is inside.
    auto dir = folder.getChildFile ("dir.json");
    ASSERT_TRUE (dir.createDirectory());
    ASSERT_TRUE (dir.getChildFile ("keep").replaceWithText ("inside"));

    const Case cases[] = {
        { "a folder in the way", "dir", {} },
        { "a name with a folder", "../escape", {} },
        { "an empty name", "", {} },
        { "a full disk", "full", [] {
              // Files of this process may not grow past 64 bytes: writes
              // beyond fail as on a full disk.
              // Only the soft limit: lowering the hard one could not be undone.
              rlimit old;
              getrlimit (RLIMIT_FSIZE, &old);
              rlimit limit { 64, old.rlim_max };
              // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending
              // the test process.
              auto previous = std::signal (SIGXFSZ, SIG_IGN);
              setrlimit (RLIMIT_FSIZE, &limit);
              AlertAnswer answer ("OK");
              EXPECT_FALSE (GlottalPresetRegistry::saveAsPreset (breathyEvent(), "full"));
              // The limit and signal are restored before any ASSERT, which would return from the
              // lambda and skip the restore.
              setrlimit (RLIMIT_FSIZE, &old);
              std::signal (SIGXFSZ, previous);
              // full.json exists, so the first alert is the overwrite question and the second
              // reports the failed write.
              ASSERT_EQ (answer.messages.size(), 2) << answer.messages.joinIntoString ("|");
              EXPECT_EQ (answer.messages[0], "Overwrite existing preset?");
              EXPECT_TRUE (answer.messages[1].startsWith ("The preset could not be saved")) << answer.messages[1];
          } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.during)
        {
            c.during();
        }
        else
        {
            AlertAnswer answer ("OK");
            EXPECT_FALSE (GlottalPresetRegistry::saveAsPreset (breathyEvent(), c.name));
            ASSERT_FALSE (answer.messages.isEmpty());
            // The save must report its failure, so the last alert is not the overwrite question.
            EXPECT_NE (answer.messages.strings.getLast(), "Overwrite existing preset?");
        }
    }

    // After every case the old preset and the file inside dir.json are unchanged, and "../escape"
    // wrote nothing beside the presets folder.
    EXPECT_EQ (folder.getChildFile ("full.json").loadFileAsString(), "old preset");
    EXPECT_EQ (dir.getChildFile ("keep").loadFileAsString(), "inside");
    EXPECT_FALSE (folder.getParentDirectory().getChildFile ("escape.json").exists());
    // No temporary file is left behind.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 2);
}

// On a disk that fills up, a preset larger than the free space fails naming
// the file and the system's reason, the old preset stays byte for byte and
// no temporary file is left; a smaller one is written whole.
TEST_F (PresetFolder, AFullDiskKeepsTheOldPresetAndSaysWhy)
{
    // An event of n frames: about 250 bytes each.
    auto eventOf = [] (int frames)
    {
        GSEvent e;
        // A default event holds one frame, so it is cleared to get exactly the number asked for.
        e.frames.clear();

        for (int i = 0; i < frames; ++i)
        {
            GSEventFrame f;
            f.index = i;
            f.gain = 0.5;
            e.frames.add (f);
        }

        return e;
    };

    struct Case { int frames; bool fits; };
    // At about 250 bytes a frame, 30 frames come to near 7500 bytes and fit in 8192, while 40 come
    // to near 10000 and do not.
    const Case cases[] = { { 1, true }, { 30, true }, { 40, false }, { 400, false } };   // 8 KiB free

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.frames) + " frames");
        juce::MemoryOutputStream expected;
        // writePreset into memory gives the exact bytes a save would write, and the check keeps
        // each case's fits flag true to that size.
        GlottalPresetRegistry::writePreset (eventOf (c.frames), expected);
        EXPECT_EQ (expected.getDataSize() <= 8192, c.fits) << expected.getDataSize() << " bytes";

        FullDisk disk (folder);

        // Without a mounted disk the test skips with the reason the disk gives.
        if (! disk.mounted)
            GTEST_SKIP() << disk.whyNot;

        ASSERT_TRUE (disk.write ("full.json", "old preset"));
        ASSERT_TRUE (disk.fillLeaving (8192));

        AlertAnswer answer ("OK");
        EXPECT_EQ (GlottalPresetRegistry::saveAsPreset (eventOf (c.frames), "full"), c.fits);

        if (c.fits)
        {
            // A save that fits leaves the file equal byte for byte to writePreset's output.
            EXPECT_EQ (disk.file ("full.json").loadFileAsString(), expected.toString());
        }
        else
        {
            ASSERT_EQ (answer.messages.size(), 2) << answer.messages.joinIntoString ("|");
            // The second alert names the target file and the system's reason; the first is the
            // overwrite question.
            EXPECT_EQ (answer.messages[1], "The preset could not be saved.\n\nCould not write "
                                               + disk.file ("full.json").getFullPathName() + ": No space left on device");
            EXPECT_EQ (disk.file ("full.json").loadFileAsString(), "old preset");
        }

        // Only the filler and the preset remain in both outcomes, so no temporary file survives.
        EXPECT_EQ (disk.names(), juce::StringArray ({ "filler", "full.json" }));
    }
}

} // namespace GlottalPresetRegistryTest_cpp
