// Background copies of unsaved work: the countdown, the targets, saving
// marks, claims shared between editor processes, and targets that survive a
// writer killed at any moment.

#include "editor/GuiTestEnvironment.h"
#include "app/Autosave.h"
#include "model/FileReplacement.h"
#include "ui/ApplicationServices.h"

#include <stdlib.h>
#include <sys/stat.h>

namespace AutosaveThreadTest_cpp
{

using namespace lirenta::test;

namespace
{
void edit (EditHistory& history)
{
    history.add (new TempoMarkerEditingRecord (nullptr));
}

bool loads (const juce::File& file, int expectedTracks = -1)
{
    Project loaded;
    if (loaded.loadFromFile (file, "a") != Project::loadOk)
        return false;
    return expectedTracks < 0 || loaded.getNumTracks() == expectedTracks;
}

// Settings in a temporary application folder, a documents folder not yet
// made, and a modified project.
struct AutosaveThreadTest : ::testing::Test
{
    ScopedApplicationFolder appFolder;
    std::unique_ptr<ApplicationServices> services;
    juce::File work = createTemporaryFolder ("lirenta-autosave-");
    juce::File documents = work.getChildFile ("Documents");
    Project project;
    EditHistory history;

    void SetUp() override
    {
        services = std::make_unique<ApplicationServices>();
        services->openSettings();
        services->setSetting ("autosaveInterval", "300");
        edit (history);
    }

    void TearDown() override
    {
        services.reset();
        work.deleteRecursively();
    }

    void setRename (const char* value)
    {
        if (value == nullptr)
            services->getSettings()->removeValue ("autosaveRename");
        else
            services->setSetting ("autosaveRename", value);
    }
};
} // namespace

TEST_F (AutosaveThreadTest, CountdownTable)
{
    Autosave autosave (documents);

    // 40 ticks a second and 300 s: loaded with 12,000, the next copy 12,001
    // ticks later (the tick that finds 0 does the check).
    autosave.timerTick (project, history, 40);
    EXPECT_EQ (autosave.getCountdown(), 12000);
    EXPECT_EQ (autosave.getCopiesStarted(), 1);

    for (int i = 0; i < 12000; ++i)
        autosave.timerTick (project, history, 40);
    EXPECT_EQ (autosave.getCountdown(), 0);
    EXPECT_EQ (autosave.getCopiesStarted(), 1);

    autosave.timerTick (project, history, 40);
    EXPECT_EQ (autosave.getCopiesStarted(), 2) << "renamed copies go on while the document is modified";
    EXPECT_EQ (autosave.getCountdown(), 12000);

    // 0 turns it off: no reload, no copy.
    services->setSetting ("autosaveInterval", "0");
    autosave.intervalChanged();
    autosave.timerTick (project, history, 40);
    EXPECT_EQ (autosave.getCountdown(), -1);
    for (int i = 0; i < 100; ++i)
        autosave.timerTick (project, history, 40);
    EXPECT_EQ (autosave.getCountdown(), -1);
    EXPECT_EQ (autosave.getCopiesStarted(), 2);

    // Back to 300: a copy at the very next tick; the new rate counts.
    services->setSetting ("autosaveInterval", "300");
    autosave.intervalChanged();
    autosave.timerTick (project, history, 60);
    EXPECT_EQ (autosave.getCopiesStarted(), 3);
    EXPECT_EQ (autosave.getCountdown(), 18000);

    // An unmodified document is not copied, but the countdown reloads.
    autosave.finishWriting (history);
    history.markSaved();
    autosave.intervalChanged();
    autosave.timerTick (project, history, 40);
    EXPECT_EQ (autosave.getCopiesStarted(), 3);
    EXPECT_EQ (autosave.getCountdown(), 12000);

    // Settings that are no numbers count as off.
    services->setSetting ("autosaveInterval", "soon");
    autosave.intervalChanged();
    autosave.timerTick (project, history, 40);
    EXPECT_EQ (autosave.getCountdown(), -1);
}

// Saved or untitled project x "autosaveRename" absent, "1" and "0": where
// the copy goes and whether the document is still modified afterwards.
TEST_F (AutosaveThreadTest, TargetsTable)
{
    struct Case { bool saved; const char* rename; const char* target; bool modifiedAfter; };
    const Case cases[] = {
        { true, nullptr, "song/autosaved.l7p", true },
        { true, "1", "song/autosaved.l7p", true },
        { true, "0", "song/song.l7p", false },
        { false, nullptr, "Documents/autosaved.l7p", true },
        { false, "1", "Documents/autosaved.l7p", true },
        { false, "0", "Documents/autosaved.l7p", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.saved ? "saved" : "untitled") + " rename " + (c.rename ? c.rename : "absent"));
        work.getChildFile ("song").deleteRecursively();
        documents.deleteRecursively();

        const auto songFile = work.getChildFile ("song/song.l7p");
        project.resetToDefault();
        project.filePath = {};
        if (c.saved)
        {
            ASSERT_TRUE (songFile.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (project.saveToFile (songFile));
            project.filePath = songFile.getFullPathName();
        }
        project.addTrack (new Track());
        history.clear();
        edit (history);

        setRename (c.rename);
        Autosave autosave (documents);
        autosave.timerTick (project, history, 40);
        ASSERT_EQ (autosave.getCopiesStarted(), 1);
        autosave.finishWriting (history);

        const auto target = work.getChildFile (c.target);
        EXPECT_TRUE (loads (target, project.getNumTracks())) << target.getFullPathName();
        EXPECT_EQ (history.hasUnsavedChanges(), c.modifiedAfter);
        if (c.saved && juce::String (c.target) != "song/song.l7p")
            EXPECT_TRUE (loads (songFile, project.getNumTracks() - 1)) << "the user's file is untouched";
    }
}

// Marked saved only after the write succeeded, and only up to the state the
// copy was taken at.
TEST_F (AutosaveThreadTest, InPlaceWriteMarksOnlyWhatItWrote)
{
    setRename ("0");
    const auto songFile = work.getChildFile ("song.l7p");
    ASSERT_TRUE (project.saveToFile (songFile));
    project.filePath = songFile.getFullPathName();

    {
        // The target a directory: the write fails and the document stays
        // modified. (A read-only file would not do: root writes it anyway.)
        songFile.deleteFile();
        ASSERT_TRUE (songFile.createDirectory().wasOk());
        Autosave autosave (documents);
        autosave.timerTick (project, history, 40);
        autosave.finishWriting (history);
        EXPECT_TRUE (history.hasUnsavedChanges());
        ASSERT_TRUE (songFile.deleteRecursively());
    }

    // An edit made while the copy is written stays unsaved.
    Autosave autosave (documents);
    autosave.timerTick (project, history, 40);
    edit (history);
    autosave.finishWriting (history);
    EXPECT_TRUE (loads (songFile));
    EXPECT_TRUE (history.hasUnsavedChanges());
    history.undo();
    EXPECT_FALSE (history.hasUnsavedChanges());

    // A result that arrives after the document was replaced marks nothing.
    history.redo();
    autosave.intervalChanged();
    autosave.timerTick (project, history, 40);
    autosave.projectReplaced();
    history.clear();
    history.markAsUnsaved();
    autosave.finishWriting (history);
    EXPECT_TRUE (history.hasUnsavedChanges());
}

//==============================================================================
// Child processes: this program run again with one disabled test and its
// task in the environment.
namespace
{
juce::ChildProcess* startChild (juce::ChildProcess& child, const juce::String& task, const juce::File& documents)
{
    juce::StringArray args { "/usr/bin/env",
                             "LIRENTA_AUTOSAVE_CHILD=" + task,
                             "LIRENTA_AUTOSAVE_DOCUMENTS=" + documents.getFullPathName(),
                             juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                             "--gtest_filter=AutosaveChild.DISABLED_Run",
                             "--gtest_also_run_disabled_tests" };
    return child.start (args, 0) ? &child : nullptr;
}

bool waitFor (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}
} // namespace

// "claim": writes an untitled project's copy once, then keeps its claim
// until the file "release" appears. "loop": writes copies of a growing
// project until killed. "big": saves a project of 20,000 notes over and
// over until killed. "busy": the same until the file "release" appears,
// failing if any save fails.
TEST (AutosaveChild, DISABLED_Run)
{
    const juce::String task = getenv ("LIRENTA_AUTOSAVE_CHILD");
    const juce::File documents (juce::String (getenv ("LIRENTA_AUTOSAVE_DOCUMENTS")));

    if (task == "big" || task == "busy")
    {
        Project big;

        for (int i = 0; i < 20000; ++i)
        {
            auto* n = new Note();
            n->onset = i * (juce::int64) ticksPerQuarterNote;
            n->duration = ticksPerQuarterNote;
            n->lyric = "la";
            n->pitch = 60;
            big.getTrack (0)->addNote (n);
        }

        const auto target = documents.getChildFile ("big.l7p");
        int failures = 0;

        while (task == "big" || ! documents.getChildFile ("release").exists())
            if (! big.saveToFile (target))
                ++failures;

        EXPECT_EQ (failures, 0);
        return;
    }

    Autosave autosave (documents);
    Project project;
    const auto target = autosave.chooseTarget ({}, true);
    ASSERT_NE (target, juce::File());

    if (task == "claim")
    {
        AutosaveThread writer (project, target);
        writer.startThread (juce::Thread::Priority::low);
        ASSERT_TRUE (waitFor ([&] { return writer.hasFinished(); }, 20000));
        ASSERT_TRUE (writer.succeeded());
        ASSERT_TRUE (waitFor ([&] { return documents.getChildFile ("release").exists(); }, 60000));
        return;
    }

    for (int i = 0;; ++i)
    {
        if (project.getNumTracks() < 40)
            project.addTrack (new Track());
        AutosaveThread writer (project, target);
        writer.startThread (juce::Thread::Priority::low);
        while (! writer.hasFinished())
            juce::Thread::sleep (0);
    }
}

// The process tests test no thread: the threaded-test pass leaves them out.
using AutosaveProcesses = AutosaveThreadTest;

TEST_F (AutosaveProcesses, TwoEditorProcessesWriteTwoFiles)
{
    juce::ChildProcess first, second;
    ASSERT_NE (startChild (first, "claim", documents), nullptr);
    ASSERT_TRUE (waitFor ([&] { return documents.getChildFile ("autosaved.l7p").exists(); }, 30000));
    ASSERT_NE (startChild (second, "claim", documents), nullptr);
    ASSERT_TRUE (waitFor ([&] { return documents.getChildFile ("autosaved-2.l7p").exists(); }, 30000));

    ASSERT_TRUE (documents.getChildFile ("release").create().wasOk());
    EXPECT_TRUE (first.waitForProcessToFinish (30000));
    EXPECT_TRUE (second.waitForProcessToFinish (30000));
    EXPECT_EQ (first.getExitCode(), 0u);
    EXPECT_EQ (second.getExitCode(), 0u);
    EXPECT_TRUE (loads (documents.getChildFile ("autosaved.l7p")));
    EXPECT_TRUE (loads (documents.getChildFile ("autosaved-2.l7p")));
}

// A writer killed at any moment leaves a target that loads: the old copy or
// the new one, never a part of one.
TEST_F (AutosaveProcesses, KilledWriterAlwaysLeavesALoadableTarget)
{
    const auto target = documents.getChildFile ("autosaved.l7p");
    juce::Random random (30);

    // Every write replaces the target by a new file: a new inode.
    const auto inode = [&] {
        struct stat s;
        return ::stat (target.getFullPathName().toRawUTF8(), &s) == 0 ? (juce::int64) s.st_ino : (juce::int64) -1;
    };

    for (int kill = 0; kill < 100; ++kill)
    {
        const auto before = inode();
        juce::ChildProcess child;
        ASSERT_NE (startChild (child, "loop", documents), nullptr);
        // Killed only once it has written, at a random moment of its loop.
        ASSERT_TRUE (waitFor ([&] { return inode() != before; }, 30000));
        juce::Thread::sleep (random.nextInt (40));
        ASSERT_TRUE (child.kill());
        child.waitForProcessToFinish (10000);
        ASSERT_TRUE (loads (target)) << "after kill " << kill;
    }
}

namespace
{
// The temporary files of the folder, made by FileReplacement.
juce::StringArray temporaryFilesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        if (FileReplacement::isTemporaryFileName (f.getFileName()))
            names.add (f.getFileName());

    return names;
}
} // namespace

// Saves killed with SIGKILL while their temporary file exists leave it
// behind; the next save of any project in that folder removes it, and so
// does the start-up of an editor for its autosave (documents) folder.
TEST_F (AutosaveProcesses, KilledSavesLeaveNoTemporaryFileBehind)
{
    ASSERT_TRUE (documents.createDirectory().wasOk());
    int leftBehind = 0;

    for (int kill = 0; kill < 20; ++kill)
    {
        juce::ChildProcess child;
        ASSERT_NE (startChild (child, "big", documents), nullptr);
        // Killed in the middle of a save.
        ASSERT_TRUE (waitFor ([&] { return ! temporaryFilesIn (documents).isEmpty(); }, 30000));
        ASSERT_TRUE (child.kill());
        child.waitForProcessToFinish (10000);
        ASSERT_FALSE (child.isRunning());

        if (! temporaryFilesIn (documents).isEmpty())
            ++leftBehind;

        if (kill % 2 == 0)
        {
            Project other;
            ASSERT_TRUE (other.saveToFile (documents.getChildFile ("other.l7p")));
        }
        else
        {
            Autosave startUp (documents);
        }

        EXPECT_EQ (temporaryFilesIn (documents), juce::StringArray()) << "after kill " << kill;
        EXPECT_TRUE (loads (documents.getChildFile ("big.l7p")) || ! documents.getChildFile ("big.l7p").exists());
    }

    // The kills did leave temporary files (most of them land in a save).
    EXPECT_GT (leftBehind, 10);
}

// While another process saves in the same folder, saves and start-ups here
// never take its temporary file away: every one of its saves succeeds.
TEST_F (AutosaveProcesses, ASaveNeverRemovesATemporaryFileBeingWritten)
{
    ASSERT_TRUE (documents.createDirectory().wasOk());
    juce::ChildProcess child;
    ASSERT_NE (startChild (child, "busy", documents), nullptr);
    ASSERT_TRUE (waitFor ([&] { return documents.getChildFile ("big.l7p").exists(); }, 30000));

    Project other;
    int sawItWriting = 0;

    for (int i = 0; i < 200; ++i)
    {
        if (! temporaryFilesIn (documents).isEmpty())
            ++sawItWriting;

        ASSERT_TRUE (other.saveToFile (documents.getChildFile ("other.l7p")));
        Autosave startUp (documents);
    }

    ASSERT_TRUE (documents.getChildFile ("release").create().wasOk());
    ASSERT_TRUE (child.waitForProcessToFinish (60000));
    EXPECT_EQ (child.getExitCode(), 0u) << "a save of the other process failed";
    EXPECT_GT (sawItWriting, 0);
    EXPECT_TRUE (loads (documents.getChildFile ("big.l7p")));
}

} // namespace AutosaveThreadTest_cpp
