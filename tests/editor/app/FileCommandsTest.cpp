// The file commands on real files in a temporary folder: the save-changes
// question, Save and Save As with the appended extension, failed saves and
// reads that leave the project as it was, Open, Import and Import as
// Tracks, dropped files, "Open Recent" and the main menu. Every question and
// file chooser is answered through the show step.

#include "ModalAnswers.h"
#include "RunningEditor.h"

#include "app/MainMenuModel.h"
#include "editor/model/NoteBuilder.h"
#include "model/ExpressionBuffer.h"
#include "model/ScoreImport.h"
#include "support/fulldisk.h"
#include "support/screengrab.h"
#include "ui/CheckBoxListComponent.h"
#include "ui/ModalShow.h"
#include "ui/PreferenceSettings.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <vector>
#include "support/testpaths.h"

namespace FileCommandsTest_cpp
{

using namespace lirenta::test;

namespace
{
const char* const ustScore = "[#SETTING]\nTempo=120\n[#0000]\nLength=480\nLyric=la\nNoteNum=60\n[#TRACKEND]\n";

struct FileCommands : ::testing::Test
{
    RunningEditor editor;
    juce::File dir;

    void SetUp() override
    {
        ASSERT_TRUE (editor.start());
        dir = editor.folder.getChildFile ("music");
        dir.createDirectory();
    }

    MainComponent& main() { return editor.main(); }
    Project& project() { return main().getProject(); }

    // Checks the invariant of the track machinery.
    void expectPlayersMatchTracks()
    {
        ASSERT_EQ (main().getNumTrackPlayers(), project().getNumTracks());
        for (int i = 0; i < project().getNumTracks(); ++i)
            EXPECT_EQ (main().getExpressionBuffer (i)->getTrack(), project().getTrack (i)) << i;
    }
};
} // namespace

// Save As appends ".l7p" to a name without it (and to another extension),
// asks before replacing an existing appended name, and marks the save.
TEST_F (FileCommands, SaveAsAppendsTheExtensionAndAsksBeforeReplacingIt)
{
    main().perform (CommandTable::createTrack, false);
    ASSERT_TRUE (main().isModified());

    {
        Answers a { dir.getChildFile ("b").getFullPathName() };
        main().perform (CommandTable::saveProjectAs, false);
        EXPECT_EQ (a.shown, juce::StringArray ("chooser save"));
    }

    const auto b = dir.getChildFile ("b.l7p");
    EXPECT_TRUE (b.existsAsFile());
    EXPECT_FALSE (main().isModified());
    EXPECT_EQ (project().filePath, b.getFullPathName());
    EXPECT_EQ (editor.app->getRecentFiles()[0], b.getFullPathName());
    EXPECT_EQ (editor.window().getName(), "Lirenta Editor - b");

    // The appended name exists: the user is asked; Cancel writes nothing.
    main().perform (CommandTable::createTrack, false);
    const auto before = b.loadFileAsString();
    {
        Answers a { dir.getChildFile ("b").getFullPathName(), "Cancel" };
        EXPECT_FALSE (main().saveProject (true));
        ASSERT_EQ (a.shown.size(), 2);
        EXPECT_TRUE (a.shown[1].startsWith ("File already exists / ")) << a.shown[1];
        EXPECT_TRUE (a.shown[1].contains (b.getFullPathName()));
    }
    EXPECT_EQ (b.loadFileAsString(), before);
    EXPECT_TRUE (main().isModified());

    {
        Answers a { dir.getChildFile ("b").getFullPathName(), "Overwrite" };
        EXPECT_TRUE (main().saveProject (true));
    }
    EXPECT_NE (b.loadFileAsString(), before);

    // Another extension keeps it and gets ".l7p" after it; an upper-case
    // ".L7P" is the project extension already.
    {
        Answers a { dir.getChildFile ("song.txt").getFullPathName() };
        EXPECT_TRUE (main().saveProject (true));
    }
    EXPECT_TRUE (dir.getChildFile ("song.txt.l7p").existsAsFile());
    {
        Answers a { dir.getChildFile ("UP.L7P").getFullPathName() };
        EXPECT_TRUE (main().saveProject (true));
    }
    EXPECT_EQ (project().filePath, dir.getChildFile ("UP.L7P").getFullPathName());

    // Save with a file path asks nothing.
    main().perform (CommandTable::createTrack, false);
    {
        Answers a {};
        main().perform (CommandTable::saveProject, false);
        EXPECT_TRUE (a.shown.isEmpty());
    }
    EXPECT_FALSE (main().isModified());
}

// A save that fails shows the alert and changes nothing: the path stays and
// the project stays modified; the file on disk is as it was.
TEST_F (FileCommands, AFailedSaveKeepsPathModifiedStateAndFile)
{
    const auto target = writeFile (dir.getChildFile ("locked.l7p"), "old content");
    ASSERT_TRUE (target.setReadOnly (true));
    project().filePath = dir.getChildFile ("earlier.l7p").getFullPathName();
    main().perform (CommandTable::createTrack, false);

    Answers a { target.getFullPathName(), "OK" };
    EXPECT_FALSE (main().saveProject (true));
    ASSERT_EQ (a.shown.size(), 2);
    EXPECT_EQ (a.shown[0], "chooser save");
    EXPECT_EQ (a.shown[1], "Failed to save the score. / Please check if the target file is occupied by another "
                           "program.\n\nCould not write " + target.getFullPathName() + ": the file is marked read-only");
    EXPECT_EQ (target.loadFileAsString(), "old content");
    EXPECT_TRUE (main().isModified());
    EXPECT_EQ (project().filePath, dir.getChildFile ("earlier.l7p").getFullPathName());
    target.setReadOnly (false);
}

// On a full disk Save, Save As and both exports fail with their alerts:
// the files there stay as they were, no new or temporary file is left, and
// a failed save keeps the project's path and modified state.
TEST_F (FileCommands, SavesAndExportsOnAFullDiskFailAndSayIt)
{
    const juce::String oldProject = "old project", oldMidi = "old midi", oldUst = "old ust";
    FullDisk disk (dir.getChildFile ("full"));
    if (! disk.mounted)
        GTEST_SKIP() << disk.whyNot;

    for (auto [name, text] : { std::pair ("song.l7p", oldProject), std::pair ("take.mid", oldMidi),
                               std::pair ("take.ust", oldUst) })
        ASSERT_TRUE (disk.write (name, text));

    ASSERT_TRUE (disk.fillLeaving (0));

    main().importFile (writeFile (dir.getChildFile ("score.ust"), ustScore));
    ASSERT_EQ (project().getTrack (0)->notes.size(), 1);
    const auto before = disk.contents();
    const auto saveAlert = "Failed to save the score. / Please check if the target file is occupied by another program.";
    const auto exportAlert = "Failed to export the score. / Please check if the target file is occupied by another program.";

    struct Case { int command; const char* projectPath; const char* chosen; const char* alert; const char* written; };
    const Case cases[] = {
        { CommandTable::saveProject, "song.l7p", nullptr, saveAlert, "song.l7p" },    // in place, no chooser
        { CommandTable::saveProject, "", "fresh", saveAlert, "fresh.l7p" },
        { CommandTable::saveProjectAs, "", "song.l7p", saveAlert, "song.l7p" },
        { CommandTable::exportMidi, "", "take.mid", exportAlert, "take.mid" },
        { CommandTable::exportMidi, "", "fresh", exportAlert, "fresh.mid" },
        { CommandTable::exportUst, "", "take.ust", exportAlert, "take.ust" },
        { CommandTable::exportUst, "", "fresh", exportAlert, "fresh.ust" },
    };

    for (auto& c : cases)
    {
        const auto path = juce::String (c.projectPath).isEmpty() ? juce::String()
                                                                 : disk.folder.getChildFile (c.projectPath).getFullPathName();
        project().filePath = path;
        main().getEditHistory().markAsUnsaved();

        std::vector<juce::String> answers;
        if (c.chosen != nullptr)
            answers.push_back (disk.folder.getChildFile (c.chosen).getFullPathName());
        if (c.command == CommandTable::exportMidi)
            answers.push_back ("OK");   // the tracks to export
        answers.push_back ("OK");
        Answers a (answers);
        main().perform (c.command, false);

        const auto what = juce::String (c.command) + " " + (c.chosen != nullptr ? c.chosen : c.projectPath);
        // The alert names the file and the system's reason.
        const auto alert = a.shown[a.shown.size() - 1];
        EXPECT_TRUE (alert.startsWith (c.alert)) << what << ": " << alert;
        EXPECT_TRUE (alert.contains (disk.file (c.written).getFullPathName() + ": No space left on device"))
            << what << ": " << alert;
        EXPECT_TRUE (a.queue.empty()) << what;
        EXPECT_EQ (disk.contents(), before) << what;
        EXPECT_EQ (project().filePath, path) << what;
        EXPECT_TRUE (main().isModified()) << what;
    }
}

// New, Open and Import ask about a modified project: Cancel ends the
// command, Save saves first (a cancelled save ends it), Don't Save goes on.
TEST_F (FileCommands, TheSaveChangesQuestionGuardsNewOpenAndImport)
{
    const auto demo = dir.getChildFile ("demo.l7p");
    ASSERT_TRUE (demoProject().copyFileTo (demo));
    const auto ust = writeFile (dir.getChildFile ("take.ust"), ustScore);
    const auto saved = dir.getChildFile ("saved.l7p");

    struct Case
    {
        int command;
        const char* title;
        std::vector<juce::String> answers;
        bool replaced;
    };

    const Case cases[] = {
        { CommandTable::newProject, "New", { "Cancel" }, false },
        { CommandTable::newProject, "New", { "Don't Save" }, true },
        { CommandTable::newProject, "New", { "Save", "" }, false },           // the save's chooser cancelled
        { CommandTable::newProject, "New", { "Save", saved.getFullPathName() }, true },
        { CommandTable::openProject, "Open", { "Cancel" }, false },
        { CommandTable::openProject, "Open", { "Don't Save", "" }, false },   // the open chooser cancelled
        { CommandTable::openProject, "Open", { "Don't Save", demo.getFullPathName() }, true },
        { CommandTable::importScore, "Import", { "Cancel" }, false },
        { CommandTable::importScore, "Import", { "Don't Save", ust.getFullPathName() }, true },
    };

    for (auto& c : cases)
    {
        main().getEditHistory().markSaved();
        main().perform (CommandTable::newProject, false);   // unmodified: no question
        project().filePath = {};
        main().perform (CommandTable::createTrack, false);
        ASSERT_EQ (project().getNumTracks(), 2);

        Answers a (c.answers);
        main().perform (c.command, false);

        EXPECT_EQ (a.shown[0], juce::String (c.title) + " / Do you want to save the changes?") << c.title;
        EXPECT_TRUE (a.queue.empty()) << c.title;
        EXPECT_EQ (project().getNumTracks() != 2, c.replaced) << c.title << " " << a.shown.joinIntoString ("|");
        expectPlayersMatchTracks();
    }

    EXPECT_TRUE (saved.existsAsFile());
}

// The state each way in leaves: Open is unmodified with its file, the same
// file by "Open Recent", dropping or the command line is modified; a
// foreign score is untitled; a failed read touches nothing.
TEST_F (FileCommands, OpenImportAndFailedReads)
{
    const auto demo = dir.getChildFile ("demo.l7p");
    ASSERT_TRUE (demoProject().copyFileTo (demo));

    {
        Answers a { demo.getFullPathName() };
        main().perform (CommandTable::openProject, false);
    }
    EXPECT_FALSE (main().isModified());
    EXPECT_EQ (project().filePath, demo.getFullPathName());
    EXPECT_EQ (editor.app->getRecentFiles()[0], demo.getFullPathName());
    const int demoTracks = project().getNumTracks();
    expectPlayersMatchTracks();

    // A bad file by Open: the alert, and the open project stays.
    const auto bad = writeFile (dir.getChildFile ("bad.l7p"),
                                demoProject().loadFileAsString().replace ("\"version\": 7", "\"version\": 12"));
    {
        Answers a { bad.getFullPathName(), "OK" };
        main().perform (CommandTable::openProject, false);
        EXPECT_EQ (a.shown[1], "Invalid Input / Version not supported.\n\n" + bad.getFullPathName()
                                   + ": its version is 12; this editor reads versions up to 9.");
    }
    EXPECT_EQ (project().filePath, demo.getFullPathName());
    EXPECT_EQ (project().getNumTracks(), demoTracks);
    EXPECT_FALSE (main().isModified());

    // Dropped with "Reopen as New Project": modified, the file's path kept.
    {
        Answers a { "Reopen as New Project" };
        main().filesDropped ({ demo.getFullPathName() }, 10, 10);
        EXPECT_EQ (a.shown, juce::StringArray ("Import / Create new tracks for the imported project?"));
    }
    EXPECT_TRUE (main().isModified());
    EXPECT_EQ (project().filePath, demo.getFullPathName());

    // A UST score in replace mode arrives untitled; Save then asks for a name.
    const auto ust = writeFile (dir.getChildFile ("take.ust"), ustScore);
    {
        Answers a { "Don't Save", ust.getFullPathName() };
        main().perform (CommandTable::importScore, false);
    }
    EXPECT_EQ (project().filePath, "");
    EXPECT_TRUE (main().isModified());
    {
        Answers a { "" };
        main().perform (CommandTable::saveProject, false);
        EXPECT_EQ (a.shown, juce::StringArray ("chooser save"));
    }
}

// A project that replaces the open one is played from its beginning, and
// the playhead shows it there (it stayed where the last project had been
// played to); tracks imported into the open project keep the place.
TEST_F (FileCommands, AReplacedProjectIsPlayedFromItsBeginningWhereThePlayheadShows)
{
    const auto demo = dir.getChildFile ("demo.l7p");
    ASSERT_TRUE (demoProject().copyFileTo (demo));

    struct Case
    {
        const char* what;
        std::function<void()> command;
        bool replaces;
    };

    // The command with the file chosen, after "Don't Save" when it asks.
    const auto run = [&] (int command, const juce::String& file)
    {
        std::vector<juce::String> answers;
        if (main().isModified() && command != CommandTable::importAsTracks)
            answers.push_back ("Don't Save");
        if (file.isNotEmpty())
            answers.push_back (file);
        Answers a { answers };
        main().perform (command, false);
    };

    const Case cases[] = {
        { "New", [&] { run (CommandTable::newProject, {}); }, true },
        { "Open", [&] { run (CommandTable::openProject, demo.getFullPathName()); }, true },
        { "Import", [&] { run (CommandTable::importScore, demo.getFullPathName()); }, true },
        { "Import as Tracks", [&] { run (CommandTable::importAsTracks, demo.getFullPathName()); }, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        main().seek (3.0, false);
        ASSERT_EQ (main().getPianoRoll().getPlayheadPosition(), project().secondsToTicks (3.0));

        c.command();
        const double expected = c.replaces ? 0.0 : 3.0;
        EXPECT_NEAR (main().getPlaybackPosition(), expected, 1e-6);
        EXPECT_EQ (main().getPianoRoll().getPlayheadPosition(), project().secondsToTicks (expected));
    }
}

// Import as Tracks appends the file's tracks with fresh colours and no
// display order, keeps tempo and file, and one undo step removes each.
TEST_F (FileCommands, ImportAsTracksAppendsOneUndoStepPerTrack)
{
    Project three;
    three.resetToDefault();
    for (auto name : { "second", "third" })
    {
        Track t;
        t.name = name;
        three.insertTrack (new Track (t), -1);
    }
    three.getTrack (0)->name = "first";
    const auto file = dir.getChildFile ("three.l7p");
    ASSERT_TRUE (three.saveToFile (file));

    project().filePath = "/keep/me.l7p";
    const auto tempoBefore = juce::JSON::toString (project().toVar()["tempo"]);
    const int before = project().getNumTracks();

    {
        Answers a { file.getFullPathName() };
        main().perform (CommandTable::importAsTracks, false);
        EXPECT_EQ (a.shown, juce::StringArray ("chooser open"));   // no save question
    }

    ASSERT_EQ (project().getNumTracks(), before + 3);
    expectPlayersMatchTracks();
    EXPECT_EQ (project().filePath, "/keep/me.l7p");
    EXPECT_EQ (juce::JSON::toString (project().toVar()["tempo"]), tempoBefore);

    juce::Array<juce::uint32> colours;
    for (int i = 0; i < project().getNumTracks(); ++i)
        colours.addIfNotAlreadyThere (project().getTrack (i)->getColour());
    EXPECT_EQ (colours.size(), project().getNumTracks());
    EXPECT_EQ (project().getTrack (before)->name, "first");
    EXPECT_EQ (project().getTrack (before + 2)->name, "third");

    for (int k = 3; k > 0; --k)
    {
        main().perform (CommandTable::undo, false);
        EXPECT_EQ (project().getNumTracks(), before + k - 1);
        expectPlayersMatchTracks();
    }
    main().perform (CommandTable::redo, false);
    EXPECT_EQ (project().getTrack (before)->name, "first");
    expectPlayersMatchTracks();
}

// Drops: one file of a known type, the extension case-sensitive after the
// last '/'; replacing a modified project asks about saving first.
TEST_F (FileCommands, DroppedFiles)
{
    struct Case { juce::StringArray files; bool accepted; };
    const Case cases[] = {
        { { "/music/x.l7p" }, true },
        { { "/music/x.midi" }, true },
        { { "/music/x.vsqx" }, true },
        { { "/music/SONG.MID" }, false },
        { { "/music/x.wav" }, false },
        { { "/music.mid/x" }, false },
        { { "/music/x.l7p", "/music/y.l7p" }, false },
        { {}, false },
    };
    for (auto& c : cases)
        EXPECT_EQ (main().isInterestedInFileDrag (c.files), c.accepted) << c.files.joinIntoString (",");

    const auto ust = writeFile (dir.getChildFile ("take.ust"), ustScore);
    main().perform (CommandTable::createTrack, false);

    {
        Answers a { "Reopen as New Project", "Cancel" };
        main().filesDropped ({ ust.getFullPathName() }, 0, 0);
        EXPECT_EQ (a.shown[1], "Import / Do you want to save the changes?");
    }
    EXPECT_EQ (project().getNumTracks(), 2);

    {
        Answers a { "Create New Tracks" };
        main().filesDropped ({ ust.getFullPathName() }, 0, 0);
        EXPECT_EQ (a.shown.size(), 1);
    }
    EXPECT_EQ (project().getNumTracks(), 3);
    expectPlayersMatchTracks();
}

// Exports append their extension unless the name has one of theirs.
TEST_F (FileCommands, ExportsNameTheirFiles)
{
    main().importFile (writeFile (dir.getChildFile ("score.ust"), ustScore));
    ASSERT_EQ (project().getTrack (0)->notes.size(), 1);

    struct Case { int command; const char* chosen; const char* written; };
    for (auto c : { Case { CommandTable::exportUst, "take", "take.ust" },
                    Case { CommandTable::exportMidi, "take.midi", "take.midi" },
                    Case { CommandTable::exportMidi, "take.txt", "take.txt.mid" } })
    {
        Answers a { dir.getChildFile (c.chosen).getFullPathName(), "OK" };   // OK: the MIDI tracks to export
        main().perform (c.command, false);
        EXPECT_TRUE (dir.getChildFile (c.written).existsAsFile()) << c.written;
    }
}

namespace
{
// A MIDI file of two tracks of notes: C4 and D4 in the first, G4 in the
// second (each on its own channel).
juce::File writeTwoTrackMidi (const juce::File& file)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);

    const std::vector<std::pair<int, std::vector<int>>> tracks { { 1, { 60, 62 } }, { 2, { 67 } } };

    for (auto& [channel, keys] : tracks)
    {
        juce::MidiMessageSequence track;
        double at = 0;
        for (int key : keys)
        {
            track.addEvent (juce::MidiMessage::noteOn (channel, key, (juce::uint8) 100), at);
            track.addEvent (juce::MidiMessage::noteOff (channel, key), at + 480);
            at += 480;
        }
        track.updateMatchedPairs();
        midi.addTrack (track);
    }

    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk() && midi.writeTo (out));
    return file;
}

// The keys of the note-ons of a MIDI file, sorted.
juce::Array<int> midiKeys (const juce::File& file)
{
    juce::MidiFile midi;
    juce::FileInputStream in (file);
    juce::Array<int> keys;
    if (! in.openedOk() || ! midi.readFrom (in))
        return keys;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (auto* e : *midi.getTrack (t))
            if (e->message.isNoteOn())
                keys.add (e->message.getNoteNumber());
    keys.sort();
    return keys;
}

juce::Array<int> projectKeys (const Project& p)
{
    juce::Array<int> keys;
    for (int t = 0; t < p.getNumTracks(); ++t)
        for (int k = 0; k < p.getTrack (t)->notes.size(); ++k)
            keys.add (p.getTrack (t)->notes[k]->pitch);
    keys.sort();
    return keys;
}

// The track chooser's rows: untick (through the row's own check box, as a
// click does) every row whose text contains one of the texts, then OK.
int untickRowsAndOk (juce::AlertWindow& dialog, const juce::StringArray& texts)
{
    for (auto* child : dialog.getChildren())
        if (auto* list = dynamic_cast<CheckBoxListComponent*> (child))
            for (int row = 0; row < list->getNumRows(); ++row)
                for (auto& text : texts)
                    if (list->getItemNames()[row].contains (text))
                        if (auto* box = dynamic_cast<juce::ToggleButton*> (list->getComponentForRowNumber (row)))
                            box->setToggleState (false, juce::sendNotificationSync);

    return ModalShow::getButtonResult (dialog, "OK");
}
} // namespace

// The readers' questions are the editor's dialogs ("Import Midi", "Import
// VPR", "Import VSQX"): Cancel ends the import with nothing changed and
// nothing more said, in either mode; OK reads what the dialog chose.
TEST_F (FileCommands, ImportsAskInTheEditorsDialogsAndCancelChangesNothing)
{
    const auto twoTracks = writeTwoTrackMidi (dir.getChildFile ("two.mid"));
    const auto scores = juce::File (LIRENTA_TEST_DATA_DIR).getChildFile ("scores");

    struct Case { juce::File file; const char* dialog; };
    const Case cases[] = { { twoTracks, "Import Midi" },
                           { scores.getChildFile ("song.vpr"), "Import VPR" },
                           { scores.getChildFile ("song.vsqx"), "Import VSQX" } };

    for (auto& c : cases)
    {
        const auto before = juce::JSON::toString (project().toVar());

        for (bool asNewTracks : { false, true })
        {
            const auto what = c.file.getFileName() + (asNewTracks ? " as tracks" : "");
            {
                Answers a { "Cancel" };
                main().importFile (c.file, asNewTracks);
                EXPECT_EQ (a.shown, juce::StringArray (juce::String (c.dialog) + " / ")) << what;
            }
            EXPECT_EQ (juce::JSON::toString (project().toVar()), before) << what;
            EXPECT_FALSE (main().isModified()) << what;
            EXPECT_EQ (main().getEditHistory().getCursor(), 0) << what;
            expectPlayersMatchTracks();
        }

        Answers a { "OK" };
        main().importFile (c.file, false);
        EXPECT_EQ (a.shown, juce::StringArray (juce::String (c.dialog) + " / ")) << c.file.getFileName();
        EXPECT_FALSE (projectKeys (project()).isEmpty()) << c.file.getFileName();
        expectPlayersMatchTracks();
        main().getEditHistory().markSaved();
    }

    // The MIDI chooser lists both tracks, ticked; unticking the second
    // imports the first alone.
    juce::StringArray rows;
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        EXPECT_EQ (r.alert->getName(), "Import Midi");
        for (auto* child : r.alert->getChildren())
            if (auto* list = dynamic_cast<CheckBoxListComponent*> (child))
                for (int row = 0; row < list->getNumRows(); ++row)
                    if (list->getTickStates()[row])
                        rows.add (list->getItemNames()[row]);
        return untickRowsAndOk (*r.alert, { "G4 - G4" });
    });
    main().importFile (twoTracks, false);
    EXPECT_EQ (rows.size(), 2) << rows.joinIntoString ("|");
    EXPECT_EQ (projectKeys (project()), juce::Array<int> ({ 60, 62 }));
    expectPlayersMatchTracks();
}

// "Export to Midi" asks which tracks in the editor's "Export Midi" dialog:
// Cancel, or no track ticked, writes nothing and says nothing; the tracks
// left ticked are written.
TEST_F (FileCommands, MidiExportAsksWhichTracks)
{
    main().perform (CommandTable::createTrack, false);
    project().getTrack (0)->setName ("Low");
    project().getTrack (1)->setName ("High");
    project().getTrack (0)->addNote (makeNote (0, ticksPerQuarterNote, 60, "la"));
    project().getTrack (1)->addNote (makeNote (0, ticksPerQuarterNote, 67, "lo"));
    const auto target = dir.getChildFile ("take.mid");

    struct Case { const char* answer; juce::StringArray untick; juce::Array<int> written; };
    const Case cases[] = {
        { "Cancel", {}, {} },
        { "OK", { "Low", "High" }, {} },
        { "OK", {}, { 60, 67 } },
        { "OK", { "High" }, { 60 } },
    };

    for (auto& c : cases)
    {
        target.deleteFile();
        juce::StringArray shown;
        ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
        {
            if (r.kind == ModalShow::Kind::fileChooser)
            {
                shown.add ("chooser");
                r.chosenFiles.add (target);
                return 1;
            }
            shown.add (r.alert->getName() + " / " + ModalShow::getAlertMessage (*r.alert));
            if (juce::String (c.answer) == "Cancel")
                return ModalShow::getButtonResult (*r.alert, "Cancel");
            return untickRowsAndOk (*r.alert, c.untick);
        });
        main().perform (CommandTable::exportMidi, false);

        const auto what = juce::String (c.answer) + " " + c.untick.joinIntoString (",");
        EXPECT_EQ (shown, juce::StringArray ("chooser", "Export Midi / ")) << what;
        EXPECT_EQ (target.existsAsFile(), ! c.written.isEmpty()) << what;
        EXPECT_EQ (midiKeys (target), c.written) << what;
    }
}

// The recent-file menu and its click; the menus hold the table's commands.
TEST_F (FileCommands, OpenRecentAndTheMenus)
{
    auto& model = *editor.app->getMenuModel();
    EXPECT_EQ (model.getMenuBarNames(),
               juce::StringArray ({ "File", "Edit", "Notes", "View", "Project", "Settings", "Help" }));

    auto texts = ModalShow::getMenuItemTexts (model.getMenuForIndex (0, "File"));
    EXPECT_EQ (texts.joinIntoString ("|"),
               "New|Open...|Open Recent|Save...|Save as...|Import...|Import as Tracks...|Export|"
               "Export > Export to Midi...|Export > Export to UST...|Import Instrumental...|Unload Instrumental");

    const auto demo = dir.getChildFile ("demo.l7p");
    ASSERT_TRUE (demoProject().copyFileTo (demo));
    const auto other = dir.getChildFile ("other.l7p");
    ASSERT_TRUE (demoProject().copyFileTo (other));
    editor.app->addRecentFile (demo.getFullPathName());
    editor.app->addRecentFile (other.getFullPathName());

    texts = ModalShow::getMenuItemTexts (model.getMenuForIndex (0, "File"));
    EXPECT_TRUE (texts.contains ("Open Recent > other.l7p"));
    EXPECT_EQ (texts.indexOf ("Open Recent > other.l7p") + 1, texts.indexOf ("Open Recent > demo.l7p"));

    // A modified project: the question, and Cancel leaves everything.
    main().perform (CommandTable::createTrack, false);
    {
        Answers a { "Cancel" };
        model.menuItemSelected (MainMenuModel::recentFileBase + 1, 0);
        EXPECT_EQ (a.shown, juce::StringArray ("Import / Discard unsaved changes?"));
    }
    EXPECT_EQ (project().getNumTracks(), 2);

    {
        Answers a { "OK" };
        model.menuItemSelected (MainMenuModel::recentFileBase + 1, 0);
    }
    EXPECT_EQ (project().filePath, demo.getFullPathName());
    EXPECT_TRUE (main().isModified());
    expectPlayersMatchTracks();

    // The Project menu leaves out "Copy the Current Track"; Settings starts
    // with the dictionary.
    texts = ModalShow::getMenuItemTexts (model.getMenuForIndex (4, "Project"));
    EXPECT_FALSE (texts.contains ("Copy the Current Track"));
    EXPECT_TRUE (texts.contains ("Delete the Current Track"));
    EXPECT_EQ (ModalShow::getMenuItemTexts (model.getMenuForIndex (5, "Settings"))[0], "User Dictionary...");
    EXPECT_EQ (ModalShow::getMenuItemTexts (model.getMenuForIndex (6, "Help")).joinIntoString ("|"),
               "Check for Updates|Go to Online Manual|Go to Lirenta Forum|About Lirenta");
}

// Random track insertions, deletions, copies, undos and redos keep one
// source and engine per track, in order.
TEST_F (FileCommands, TrackPlayersFollowRandomTrackEdits)
{
    std::mt19937 random (7);
    const int commands[] = { CommandTable::createTrack, CommandTable::copyTrack, CommandTable::deleteTrack,
                             CommandTable::undo, CommandTable::redo, CommandTable::nextTrack };

    for (int step = 0; step < 60; ++step)
    {
        const int id = commands[random() % std::size (commands)];
        main().perform (id, false);
        expectPlayersMatchTracks();
        if (HasFailure())
        {
            ADD_FAILURE() << "after step " << step << " command " << id;
            return;
        }
    }
}

// The menus as the user sees them: each menu of the menu bar opened on the
// real window, and "Open Recent" with two files, grabbed from the X server.
TEST_F (FileCommands, MenusOnTheScreen)
{
    const auto demo = dir.getChildFile ("demo.l7p");
    ASSERT_TRUE (demoProject().copyFileTo (demo));
    editor.app->addRecentFile (demo.getFullPathName());
    editor.app->addRecentFile (dir.getChildFile ("second song.l7p").getFullPathName());
    editor.window().setBounds (0, 0, 1100, 700);
    runMessageLoop (200);

    auto* bar = dynamic_cast<juce::MenuBarComponent*> (editor.window().getMenuBarComponent());
    ASSERT_NE (bar, nullptr);

    // An open menu closes itself once no window of the program has the
    // keyboard focus: the main window takes it before each menu opens.
    auto focusWindow = [this]
    {
        editor.window().toFront (true);
        editor.main().grabKeyboardFocus();
        runMessageLoop (100);
    };

    // Opens a menu and grabs it. Without a window manager the focus can
    // wander and close the menu before the grab: it is opened again then.
    auto grabMenu = [&] (const juce::String& name, const std::function<void()>& open)
    {
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            focusWindow();
            open();
            if (! runMessageLoopUntil ([&] { return findShowingMenu() != nullptr; }, 30000))
                continue;
            runMessageLoop (150);
            if (auto* menu = findShowingMenu())
            {
                const auto image = grabScreen (*menu);
                EXPECT_GT (image.getWidth() * image.getHeight(), 0) << name;
                EXPECT_GT (menu->getHeight(), 40) << name;
                saveScreenshot (*menu, "menu-" + name);
                juce::PopupMenu::dismissAllActiveMenus();
                runMessageLoopUntil ([&] { return findShowingMenu() == nullptr; }, 60000);
                return;
            }
        }
        ADD_FAILURE() << "the menu " << name << " did not stay open";
    };

    const auto names = bar->getModel()->getMenuBarNames();
    for (int i = 0; i < names.size(); ++i)
        grabMenu (names[i], [&] { bar->showMenu (i); });

    // The recent files' submenu shown by itself, as the File menu opens it.
    const auto file = editor.app->getMenuModel()->getMenuForIndex (0, "File");
    auto* recent = ModalShow::findMenuItem (file, "Open Recent");
    ASSERT_NE (recent, nullptr);
    ASSERT_NE (recent->subMenu, nullptr);
    EXPECT_EQ (ModalShow::getMenuItemTexts (*recent->subMenu), juce::StringArray ({ "second song.l7p", "demo.l7p" }));
    grabMenu ("Open Recent", [&]
    {
        recent->subMenu->showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ 200, 100, 1, 1 }));
    });
}

// New, Open and Import one after the other while the expression threads of
// the tracks being replaced still compute: every replacement stops them
// before the tracks go (run under the thread sanitizer by its name).
TEST_F (FileCommands, ReplacingWhileExpressionThreadsComputeConcurrently)
{
    const auto demo = dir.getChildFile ("demo.l7p");
    ASSERT_TRUE (demoProject().copyFileTo (demo));
    const auto ust = writeFile (dir.getChildFile ("take.ust"), ustScore);

    for (int round = 0; round < 4; ++round)
    {
        main().importFile (demo, false);                   // modified: the next commands ask
        expectPlayersMatchTracks();
        {
            Answers a { "Don't Save", demo.getFullPathName() };
            main().perform (CommandTable::openProject, false);
        }
        expectPlayersMatchTracks();
        EXPECT_FALSE (main().isModified());
        main().importFile (demo, true);                    // two tracks now
        main().importFile (ust, true);
        expectPlayersMatchTracks();
        {
            Answers a { "Don't Save" };
            main().perform (CommandTable::newProject, false);
        }
        expectPlayersMatchTracks();
        EXPECT_EQ (project().getNumTracks(), 1);
    }
}

// "Go to Online Manual" opens the user guide that the build puts beside the
// program, as a file address; without it a message names the missing file
// and nothing opens (there is no web copy to fall back on). When no web
// browser can be started, a message names the guide's file.
TEST_F (FileCommands, TheManualIsTheGuideBesideTheProgram)
{
    bool browserStarts = true;
    juce::StringArray opened;
    main().urlOpener = [&] (const juce::URL& url, std::function<void()> onFailure)
    {
        opened.add (url.toString (false));

        if (! browserStarts)
            onFailure();
    };

    const auto guide = MainComponent::getOnlineManualFile();
    const bool existed = guide.existsAsFile();
    const auto previous = guide.loadFileAsString();
    const auto address = juce::URL (guide).toString (false);

    struct Case
    {
        bool guideThere, browserStarts;
        juce::String shown, opens;
    };

    const Case cases[] = {
        { false, true,
          "Online Manual / The user guide is not beside the program (" + guide.getFullPathName()
              + "), so there is no manual to open.",
          {} },
        { true, true, {}, address },
        { true, false,
          "Online Manual / No web browser could be started to show the user guide. The guide is the file "
              + guide.getFullPathName() + ": open it in a web browser.",
          address },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.guideThere ? "guide, " : "no guide, ") + (c.browserStarts ? "browser" : "no browser"));

        if (c.guideThere)
            ASSERT_TRUE (writeFile (guide, "<html></html>").existsAsFile());
        else
            guide.deleteFile();

        browserStarts = c.browserStarts;
        opened.clear();
        Answers a { "OK" };
        main().perform (CommandTable::onlineManual, false);
        EXPECT_EQ (a.shown, c.shown.isEmpty() ? juce::StringArray() : juce::StringArray (c.shown));
        EXPECT_EQ (opened, c.opens.isEmpty() ? juce::StringArray() : juce::StringArray (c.opens));
    }

    if (existed)
        guide.replaceWithText (previous);
    else
        guide.deleteFile();
}

// "Go to Lirenta Forum" opens the address of the setting "forumAddress":
// none set (the default) or one that is no web address opens nothing and
// says why; so does a usable one that no web browser could show.
TEST_F (FileCommands, TheForumIsTheAddressOfTheSetting)
{
    bool browserStarts = true;
    juce::StringArray opened;
    main().urlOpener = [&] (const juce::URL& url, std::function<void()> onFailure)
    {
        opened.add (url.toString (false));

        if (! browserStarts)
            onFailure();
    };

    const auto none = "Lirenta Forum / No forum address is set, so the editor has no forum to open.";
    const auto unusable = "Lirenta Forum / The forum's address is not usable: it must begin with https:// or http://.";
    const auto noBrowser = "Lirenta Forum / No web browser could be started to open the forum "
                           "(https://forum.example.org/board).";

    struct Case { const char* address; bool browserStarts; const char* shown; const char* opens; };
    const Case cases[] = {
        { nullptr, true, none, nullptr },    // never set
        { "", true, none, nullptr },
        { "  ", true, none, nullptr },
        { "https://forum.example.org/board", true, nullptr, "https://forum.example.org/board" },
        { " http://127.0.0.1:8080/ ", true, nullptr, "http://127.0.0.1:8080/" },
        { "ftp://forum.example.org", true, unusable, nullptr },
        { "javascript:alert(1)", true, unusable, nullptr },
        { "https://", true, unusable, nullptr },
        { "https://forum example.org", true, unusable, nullptr },
        { "forum.example.org", true, unusable, nullptr },
        { "https://forum.example.org/board", false, noBrowser, "https://forum.example.org/board" },
    };

    for (auto& c : cases)
    {
        if (c.address != nullptr)
            ApplicationServices::getInstance()->setSetting (PreferenceSettings::forumAddressKey, c.address);

        browserStarts = c.browserStarts;
        opened.clear();
        Answers a { "OK" };
        main().perform (CommandTable::forum, false);
        const auto what = juce::String (c.address != nullptr ? c.address : "(never set)");
        EXPECT_EQ (a.shown, c.shown != nullptr ? juce::StringArray (c.shown) : juce::StringArray()) << what;
        EXPECT_EQ (opened, c.opens != nullptr ? juce::StringArray (c.opens) : juce::StringArray()) << what;
    }
}

// What the start-up file leaves, like every replacing import: the history
// emptied and counted unsaved, players rebuilt, the file's path, caption and
// a place among the recent files for a project file (".json" too), while a
// foreign score arrives untitled and stays out of the recent files.
TEST (FileCommandsAtStartUp, TheStartUpFileLeavesTheImportState)
{
    struct Case { const char* name; bool projectFile; int tracks; const char* caption; };
    const Case cases[] = {
        { "demo.l7p", true, 1, "Lirenta Editor - demo" },
        { "song.json", true, 1, "Lirenta Editor - song" },
        { "three.l7p", true, 3, "Lirenta Editor - three" },
        { "take.ust", false, 1, "Lirenta Editor" },
    };

    for (auto& c : cases)
    {
        RunningEditor editor;
        const auto file = editor.folder.getChildFile ("music").getChildFile (c.name);
        if (c.tracks == 3)
        {
            Project three;
            three.resetToDefault();
            three.insertTrack (new Track(), -1);
            three.insertTrack (new Track(), -1);
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (three.saveToFile (file));
        }
        else
        {
            writeFile (file, c.projectFile ? demoProject().loadFileAsString() : juce::String (ustScore));
        }

        Answers alerts {};
        ASSERT_TRUE (editor.start ({ file.getFullPathName() })) << c.name;
        auto& main = editor.main();
        auto& project = main.getProject();

        EXPECT_TRUE (alerts.shown.isEmpty()) << c.name << ": " << alerts.shown.joinIntoString ("|");
        EXPECT_EQ (project.getNumTracks(), c.tracks) << c.name;
        if (c.tracks == 1)
            EXPECT_GT (project.getTrack (0)->notes.size(), 0) << c.name;
        EXPECT_EQ (project.filePath, c.projectFile ? file.getFullPathName() : juce::String()) << c.name;
        EXPECT_EQ (editor.window().getName(), c.caption) << c.name;
        EXPECT_TRUE (main.isModified()) << c.name;
        EXPECT_EQ (main.getEditHistory().size(), 0) << c.name;
        EXPECT_EQ (editor.app->getRecentFiles(),
                   c.projectFile ? juce::StringArray (file.getFullPathName()) : juce::StringArray()) << c.name;
        ASSERT_EQ (main.getNumTrackPlayers(), project.getNumTracks()) << c.name;
        for (int i = 0; i < project.getNumTracks(); ++i)
            EXPECT_EQ (main.getExpressionBuffer (i)->getTrack(), project.getTrack (i)) << c.name;

        // A modified start-up project: New asks first.
        Answers a { "Cancel" };
        main.perform (CommandTable::newProject, false);
        EXPECT_EQ (a.shown, juce::StringArray ("New / Do you want to save the changes?")) << c.name;
    }
}

// A file that places a note at an absurd position reaches the tracks only
// within the range the readers keep to, so no expression buffer sizes its
// frames for it beyond its limit: a project file with notes at 2^62 and
// INT_MAX ticks, by Open and by Import; scores whose positions scale far
// beyond the range (a UST length of INT_MAX, a MIDI delta of the largest
// variable-length number at one tick a quarter) are refused whole, saying
// why. The window then shows the song's end, and New replaces it.
TEST_F (FileCommands, NotesAtAbsurdPositionsAreBoundedBeforeTheBuffersAreRebuilt)
{
    auto projectWith = [] (juce::int64 onset, juce::int64 duration)
    {
        auto v = demoProject().loadFileAsString();
        auto json = juce::JSON::parse (v);
        auto* notes = json["tracks"][0]["notes"].getArray();
        auto* note = new juce::DynamicObject();
        note->setProperty ("onset", onset);
        note->setProperty ("duration", duration);
        note->setProperty ("lyric", "far");
        note->setProperty ("pitch", 64);
        notes->add (juce::var (note));
        return juce::JSON::toString (json);
    };

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 1);
    track.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), 0x0FFFFFFF);
    track.addEvent (juce::MidiMessage::noteOff (1, 62), 2.0 * 0x0FFFFFFF);
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (1);
    midi.addTrack (track);
    const auto midiFile = dir.getChildFile ("far.mid");
    {
        juce::FileOutputStream out (midiFile);
        ASSERT_TRUE (out.openedOk() && midi.writeTo (out));
    }

    const auto farProject = writeFile (dir.getChildFile ("far.l7p"),
                                       projectWith ((juce::int64) 1 << 62, (juce::int64) 1 << 62));
    const auto intMaxProject = writeFile (dir.getChildFile ("intmax.l7p"), projectWith (INT_MAX, INT_MAX));
    const auto farUst = writeFile (dir.getChildFile ("far.ust"),
                                   "[#SETTING]\nTempo=120\n[#0000]\nLength=2147483647\nLyric=la\nNoteNum=60\n"
                                   "[#0001]\nLength=2147483647\nLyric=far\nNoteNum=64\n[#TRACKEND]\n");

    struct Case { juce::File file; bool byOpen; bool refused = false; };
    const Case cases[] = { { farProject, true }, { farProject, false }, { intMaxProject, true },
                           { intMaxProject, false }, { farUst, false, true }, { midiFile, false, true } };

    editor.window().setBounds (0, 0, 1000, 600);

    for (auto& c : cases)
    {
        const auto what = c.file.getFileName() + (c.byOpen ? " by Open" : " by Import");
        {
            std::vector<juce::String> answers;
            if (main().isModified() && c.byOpen)
                answers.push_back ("Don't Save");
            if (c.byOpen)
                answers.push_back (c.file.getFullPathName());
            else if (c.file.hasFileExtension ("mid"))
                answers.push_back ("OK");   // the MIDI tracks to import
            Answers a (answers);
            if (c.byOpen)
                main().perform (CommandTable::openProject, false);
            else
                main().importFile (c.file, false);

            EXPECT_EQ (a.shown.joinIntoString ("|").contains ("lies beyond any score"), c.refused)
                << what << ": " << a.shown.joinIntoString ("|");
        }
        ASSERT_EQ (project().filePath.isEmpty(), c.file.getFileExtension() != ".l7p") << what;

        int notes = 0;
        for (int t = 0; t < project().getNumTracks(); ++t)
            for (int k = 0; k < project().getTrack (t)->notes.size(); ++k)
            {
                auto* n = project().getTrack (t)->notes[k];
                ++notes;
                EXPECT_LE (std::abs (n->onset), maxImportTicks) << what;
                EXPECT_LE (std::abs (n->duration), maxImportTicks) << what;
            }
        EXPECT_EQ (notes > 0, ! c.refused) << what;
        expectPlayersMatchTracks();

        // The view at the song's end asks the buffers for its frames there.
        main().perform (CommandTable::transportToEnd, false);
        runMessageLoop (300);
        for (int t = 0; t < project().getNumTracks(); ++t)
            EXPECT_LE (main().getExpressionBuffer (t)->getNumFrames(), ExpressionBuffer::maxFrames) << what;

        Answers a { "Don't Save" };
        main().perform (CommandTable::newProject, false);
        expectPlayersMatchTracks();
    }
}

} // namespace FileCommandsTest_cpp
