// The file commands on real files in a temporary folder: the save-changes
// question, Save and Save As with the appended extension, failed saves and
// reads that leave the project as it was, Open, Import and Import as
// Tracks, dropped files, "Open Recent" and the main menu. Every question and
// file chooser is answered through the show step.

#include "ModalAnswers.h"
#include "RunningEditor.h"

#include "app/MainMenuModel.h"
#include "support/screengrab.h"
#include "ui/ModalShow.h"

#include <deque>
#include <functional>
#include <random>
#include <vector>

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
    EXPECT_EQ (a.shown, juce::StringArray ({ "chooser save",
                                             "Failed to save the score. / Please check if the target file is "
                                             "occupied by another program." }));
    EXPECT_EQ (target.loadFileAsString(), "old content");
    EXPECT_TRUE (main().isModified());
    EXPECT_EQ (project().filePath, dir.getChildFile ("earlier.l7p").getFullPathName());
    target.setReadOnly (false);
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
        EXPECT_EQ (a.shown[1], "Invalid Input / Version not supported.");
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
        Answers a { dir.getChildFile (c.chosen).getFullPathName() };
        main().perform (c.command, false);
        EXPECT_TRUE (dir.getChildFile (c.written).existsAsFile()) << c.written;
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

    // The newest top-level window that is not the main window: the menu.
    auto findMenuWindow = [this]() -> juce::Component*
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i); c != &editor.window() && c->isShowing())
                return c;
        return nullptr;
    };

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
            if (! runMessageLoopUntil ([&] { return findMenuWindow() != nullptr; }, 3000))
                continue;
            runMessageLoop (150);
            if (auto* menu = findMenuWindow())
            {
                const auto image = grabScreen (*menu);
                EXPECT_GT (image.getWidth() * image.getHeight(), 0) << name;
                EXPECT_GT (menu->getHeight(), 40) << name;
                saveScreenshot (*menu, "menu-" + name);
                juce::PopupMenu::dismissAllActiveMenus();
                runMessageLoopUntil ([&] { return findMenuWindow() == nullptr; }, 3000);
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
