// The document model's writers (project save, MIDI export, UST export) on
// a disk that fills up: with files smaller and larger than the free space,
// a write either leaves exactly the new file, or fails naming the file and
// the system's reason, with the old file byte-identical and no temporary
// file left behind.

#include <gtest/gtest.h>

#include "model/MidiFormat.h"
#include "model/Project.h"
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

struct Writer
{
    const char* what;
    const char* fileName;
    std::function<juce::Result (const Project&, const juce::File&)> write;
};

const Writer writers[] = {
    { "project save", "song.l7p", [] (const Project& p, const juce::File& f) { return p.saveToFile (f); } },
    { "MIDI export", "song.mid", [] (const Project& p, const juce::File& f)
      {
          AllTracks chooser;
          return exportMidiFile (p, f, chooser);
      } },
    { "UST export", "song.ust", [] (const Project& p, const juce::File& f) { return p.exportUst (f, 0); } },
};

// The song whose file, as the writer writes it on a roomy disk, is the
// shortest one at least bytes long, with those bytes.
struct Content
{
    std::unique_ptr<Project> song;
    juce::MemoryBlock bytes;
};

Content contentOfAtLeast (const Writer& writer, juce::int64 bytes, const juce::File& scratch)
{
    auto sizeOf = [&] (int notes)
    {
        EXPECT_TRUE (writer.write (*songOf (notes), scratch));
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

    Content c { songOf (high), {} };
    writer.write (*c.song, scratch);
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

            const auto result = writer.write (*content.song, target);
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

} // namespace FileWritersFullDiskTest_cpp
