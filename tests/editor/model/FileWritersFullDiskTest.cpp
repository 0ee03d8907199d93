// The document model's writers (project save, MIDI export, UST export, the
// property files of the settings store, colour schemes and dictionaries) on
// a disk that fills up: with files smaller and larger than the free space,
// a write either leaves exactly the new file, or fails naming the file and
// the system's reason, with the old file byte-identical and no temporary
// file left behind.

#include <gtest/gtest.h>

#include "model/MidiFormat.h"
#include "model/Project.h"
#include "model/SafePropertiesFile.h"
#include "NoteBuilder.h"
#include "support/fulldisk.h"
#include "support/tempfolder.h"

#include <functional>
#include <memory>

namespace FileWritersFullDiskTest_cpp
{

using namespace lirenta::test;

namespace
{
constexpr juce::int64 Q = ticksPerQuarterNote;

// Eighth notes with lyrics and a tempo change every 16 notes.
std::unique_ptr<Project> songOf (int notes)
{
    auto p = std::make_unique<Project>();

    for (int i = 0; i < notes; ++i)
    {
        p->getTrack (0)->addNote (makeNote (i * Q / 2, Q / 2, 48 + i % 24, "la" + juce::String (i % 7)));

        if (i % 16 == 15)
            p->addTempoMarker (new TempoMarker (i * Q / 2, 90.0 + i % 50));
    }

    return p;
}

struct AllTracks : ScoreImportChooser
{
    juce::Array<bool> showMidiExportTrackChooser (const Project& project) override
    {
        juce::Array<bool> all;
        all.insertMultiple (0, true, project.getNumTracks());
        return all;
    }
};

// A property file's options as the editor's stores have them, without the
// delayed write (a test writes when it says).
juce::PropertiesFile::Options storeOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    return options;
}

// Writes n values, some of them XML (as key bindings and recent files are
// stored), into a store on the file, then lets the store go with its
// values written or still pending. The values are long: a store finds a
// key by going through all of them, and a few hundred kilobytes of short
// values would take the sanitizer build minutes to set.
juce::Result writeStore (int n, const juce::File& file)
{
    SafePropertiesFile store (file, storeOptions());
    const auto padding = juce::String::repeatedString ("0123456789", 20);

    for (int i = 0; i < n; ++i)
        store.setValue ("key" + juce::String (i), i % 3 == 0 ? "<File path=\"/song " + juce::String (i) + padding + ".l7p\"/>"
                                                             : "value " + juce::String (i) + padding);

    return store.save();
}

// A writer of n items (notes, values) into a file.
struct Writer
{
    const char* what;
    const char* fileName;
    std::function<juce::Result (int, const juce::File&)> write;
};

const Writer writers[] = {
    { "project save", "song.l7p", [] (int n, const juce::File& f) { return songOf (n)->saveToFile (f); } },
    { "MIDI export", "song.mid", [] (int n, const juce::File& f)
      {
          AllTracks chooser;
          return exportMidiFile (*songOf (n), f, chooser);
      } },
    { "UST export", "song.ust", [] (int n, const juce::File& f) { return songOf (n)->exportUst (f, 0); } },
    { "property file", "settings.xml", writeStore },
};

// The number of items whose file, as the writer writes it on a roomy disk,
// is the shortest one at least bytes long, with those bytes.
struct Content
{
    int items = 0;
    juce::MemoryBlock bytes;
};

Content contentOfAtLeast (const Writer& writer, juce::int64 bytes, const juce::File& scratch)
{
    // Each from nothing: a property file reads what it finds.
    auto sizeOf = [&] (int items)
    {
        scratch.deleteFile();
        EXPECT_TRUE (writer.write (items, scratch));
        return scratch.getSize();
    };

    int high = 1;

    while (sizeOf (high) < bytes)
        high *= 2;

    int low = high / 2;

    while (high - low > 1)
    {
        const int mid = (low + high) / 2;
        (sizeOf (mid) < bytes ? low : high) = mid;
    }

    Content c { high, {} };
    sizeOf (high);
    scratch.loadFileAsData (c.bytes);
    return c;
}
} // namespace

TEST (FileWriters, AFullDiskFailsTheWriteNamingTheFileAndKeepsTheOldOne)
{
    // Declared first, so that it goes after the disks mounted in it.
    const TemporaryFolder folder ("lirenta-fulldisk-");
    const juce::int64 freeSpace = 64 * 1024;

    // The sizes are measured on a roomy disk in memory (no waits for syncs).
    FullDisk roomy (folder.getChildFile ("roomy"), 64 * 1024 * 1024);

    if (! roomy.mounted)
        GTEST_SKIP() << roomy.whyNot;

    const auto block = FullDisk::blockSize;

    juce::MemoryBlock oldBytes;

    for (int i = 0; i < 600; ++i)
        oldBytes.append ("the old file, kept whole\n", 25);

    // Sizes around the free space: the temporary file beside the old one
    // takes whole blocks.
    const juce::int64 sizes[] = { freeSpace / 4, freeSpace - block / 2 - 1024, freeSpace + block, 4 * freeSpace };

    for (const auto& writer : writers)
    {
        for (const auto size : sizes)
        {
            const auto what = juce::String (writer.what) + ", " + juce::String (size) + " bytes";
            SCOPED_TRACE (what);

            const auto content = contentOfAtLeast (writer, size, roomy.file (writer.fileName));

            FullDisk disk (folder.getChildFile ("full"), 1024 * 1024);
            ASSERT_TRUE (disk.mounted) << disk.whyNot;

            const auto target = disk.file (writer.fileName);
            ASSERT_TRUE (disk.write (writer.fileName, oldBytes));
            ASSERT_TRUE (disk.fillLeaving (freeSpace));

            const auto blocksNeeded = ((juce::int64) content.bytes.getSize() + block - 1) / block;
            const bool fits = blocksNeeded * block <= disk.freeBytes();
            // The table straddles the free space as it says.
            EXPECT_EQ (fits, size < freeSpace);

            const auto result = writer.write (content.items, target);
            juce::MemoryBlock onDisk;
            target.loadFileAsData (onDisk);

            if (fits)
            {
                EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
                EXPECT_TRUE (onDisk == content.bytes);
            }
            else
            {
                EXPECT_TRUE (result.failed());
                EXPECT_TRUE (result.getErrorMessage().contains (target.getFullPathName() + ": No space left on device"))
                    << result.getErrorMessage();
                EXPECT_TRUE (onDisk == oldBytes);
            }

            // Nothing but the target and the filler, no temporary file.
            EXPECT_EQ (disk.names(), juce::StringArray ({ "filler", writer.fileName }));
        }
    }
}

// A property file on a full disk: the failure of a write that no caller
// hears of goes to onWriteFailure once, however often the write is tried,
// and again only after a write has succeeded; the framework's own ways of
// writing (save, saveIfNeeded, its destructor) write nothing at all. The
// file stays byte-identical through every failure.
TEST (FileWriters, APropertyFileSaysOnceThatItCannotBeWritten)
{
    const TemporaryFolder folder ("lirenta-fulldisk-");
    FullDisk disk (folder.getChildFile ("full"), 1024 * 1024);

    if (! disk.mounted)
        GTEST_SKIP() << disk.whyNot;

    const auto file = disk.file ("settings.xml");
    ASSERT_TRUE (writeStore (3, file));
    juce::MemoryBlock oldBytes;
    ASSERT_TRUE (file.loadFileAsData (oldBytes));
    const auto unchanged = [&]
    {
        juce::MemoryBlock now;
        return file.loadFileAsData (now) && now == oldBytes;
    };

    juce::StringArray reports;
    {
        SafePropertiesFile store (file, storeOptions());
        store.onWriteFailure = [&] (const juce::Result& r) { reports.add (r.getErrorMessage()); };
        ASSERT_TRUE (disk.fillLeaving (0));

        const juce::String big (juce::String::repeatedString ("x", 16 * 1024));
        const auto failure = "Could not write " + file.getFullPathName() + ": No space left on device";

        for (int attempt = 0; attempt < 3; ++attempt)
        {
            store.setValue ("big", big + juce::String (attempt));
            EXPECT_FALSE (store.saveIfNeededAndReport());
            EXPECT_TRUE (store.needsToBeSaved());
        }

        EXPECT_EQ (reports, juce::StringArray (failure));
        EXPECT_TRUE (unchanged());

        // The framework's own writing stays off.
        auto& framework = static_cast<juce::PropertiesFile&> (store);
        EXPECT_FALSE (framework.save());
        EXPECT_FALSE (framework.saveIfNeeded());
        EXPECT_TRUE (unchanged());

        // Room again: the write goes through, and a later failure is told.
        ASSERT_TRUE (disk.file ("filler").deleteFile());
        EXPECT_TRUE (store.saveIfNeededAndReport());
        EXPECT_FALSE (store.needsToBeSaved());
        EXPECT_EQ (store.createText(), file.loadFileAsString());
        oldBytes.reset();
        ASSERT_TRUE (file.loadFileAsData (oldBytes));

        ASSERT_TRUE (disk.fillLeaving (0));
        store.setValue ("big", big);
        EXPECT_FALSE (store.saveIfNeededAndReport());
        EXPECT_EQ (reports, juce::StringArray (failure, failure));

        // What is still pending when the store goes fails quietly.
    }

    EXPECT_EQ (reports.size(), 2);
    EXPECT_TRUE (unchanged());
    EXPECT_EQ (disk.names(), juce::StringArray ({ "filler", "settings.xml" }));
}
} // namespace FileWritersFullDiskTest_cpp
