// The instrumental in the running editor, on audio files that sox and lame
// make in a temporary folder: Import Instrumental and Unload Instrumental
// with undo and redo, an MP3 kept or converted, the name the project stores
// (relative to the project file's folder, re-based by Save As), and a
// project whose instrumental cannot be read.

#include "ModalAnswers.h"
#include "RunningEditor.h"

#include "../tracks/TestAudio.h"

namespace InstrumentalCommandsTest_cpp
{

using namespace lirenta::test;

namespace
{
struct InstrumentalCommands : ::testing::Test
{
    RunningEditor editor;
    juce::File dir, music, x, y, broken;

    void SetUp() override
    {
        if (! audioToolsAvailable())
            GTEST_SKIP() << "needs sox and lame";

        ASSERT_TRUE (editor.start());
        dir = editor.folder.getChildFile ("work");
        music = dir.getChildFile ("music");
        ASSERT_TRUE (music.createDirectory());
        x = makeWav (music, "x", 44100, 2, "synth 1 sine 440 vol 0.5");
        y = makeWav (music, "y", 22050, 1, "synth 0.5 sine 220 vol 0.5");
        // A ".wav" that no reader takes.
        broken = writeFile (music.getChildFile ("broken.wav"), "not audio at all");
    }

    MainComponent& main() { return editor.main(); }
    Project& project() { return main().getProject(); }
    EditHistory& history() { return main().getEditHistory(); }

    // Import Instrumental answered with the file (and what follows).
    juce::StringArray import (std::vector<juce::String> answers)
    {
        Answers a (answers);
        main().perform (CommandTable::importInstrumental, false);
        return a.shown;
    }

    // The instrumental name stored in a project file.
    static juce::String storedName (const juce::File& file)
    {
        Project p;
        EXPECT_EQ (p.loadFromFile (file, "la"), Project::loadOk);
        return p.instrumental.filename;
    }

    void expectInstrumental (const juce::File& file, bool readable)
    {
        EXPECT_EQ (main().getInstrumentalFile(), file);
        EXPECT_EQ (main().isInstrumentalReadable(), readable);
        EXPECT_EQ (main().getCommandState().instrumental, file != juce::File());
    }
};
} // namespace

// Import, a file no reader takes, undo, redo, unload and undo of the unload.
TEST_F (InstrumentalCommands, ImportUnloadUndoAndRedo)
{
    EXPECT_EQ (import ({ x.getFullPathName() }), juce::StringArray ("chooser open"));
    expectInstrumental (x, true);
    // An unsaved project names it by its full path.
    EXPECT_EQ (project().instrumental.filename, x.getFullPathName());
    EXPECT_TRUE (main().isModified());
    const int steps = history().getCursor();

    // A file no reader takes: the message, the previous one stays, no step.
    EXPECT_EQ (import ({ broken.getFullPathName(), "OK" }),
               juce::StringArray ({ "chooser open", "Invalid Input / Failed to load the audio file." }));
    expectInstrumental (x, true);
    EXPECT_EQ (history().getCursor(), steps);
    EXPECT_EQ (history().size(), steps);

    // A cancelled chooser changes nothing.
    import ({ "" });
    EXPECT_EQ (history().size(), steps);

    import ({ y.getFullPathName() });
    expectInstrumental (y, true);
    main().perform (CommandTable::undo, false);
    expectInstrumental (x, true);
    EXPECT_EQ (project().instrumental.filename, x.getFullPathName());
    main().perform (CommandTable::redo, false);
    expectInstrumental (y, true);

    main().perform (CommandTable::unloadInstrumental, false);
    expectInstrumental ({}, false);
    EXPECT_TRUE (project().instrumental.filename.isEmpty());
    main().perform (CommandTable::undo, false);
    expectInstrumental (y, true);

    // Undo back to the start: no instrumental.
    main().perform (CommandTable::undo, false);
    main().perform (CommandTable::undo, false);
    expectInstrumental ({}, false);
    EXPECT_FALSE (main().isModified());
}

// An MP3: kept as it is ("Keep using MP3 format.", or a cancelled WAV
// target), or converted, when the WAV takes its place.
TEST_F (InstrumentalCommands, AnMp3IsKeptUnlessConverted)
{
    const auto mp3 = makeMp3 (x);
    ASSERT_TRUE (mp3.existsAsFile());
    const auto question = "Import Instrumental / MP3 files do not support sample-exact seeking. Convert to WAV format?";

    EXPECT_EQ (import ({ mp3.getFullPathName(), "Keep using MP3 format." }),
               juce::StringArray ({ "chooser open", question }));
    expectInstrumental (mp3, true);

    main().perform (CommandTable::unloadInstrumental, false);
    EXPECT_EQ (import ({ mp3.getFullPathName(), "Yes", "" }),
               juce::StringArray ({ "chooser open", question, "chooser save" }));
    expectInstrumental (mp3, true);

    // Converted: the progress window runs to its end (answered 1).
    const auto wav = dir.getChildFile ("converted.wav");
    import ({ mp3.getFullPathName(), "Yes", wav.getFullPathName(), "#1" });
    expectInstrumental (wav, true);
    EXPECT_TRUE (wav.existsAsFile());
}

// The stored name: the full path while the project has no file; relative to
// the folder of the file it is saved as (Save As re-bases it); an opened
// project finds its instrumental from its own folder.
TEST_F (InstrumentalCommands, TheStoredNameFollowsTheProjectFile)
{
    import ({ x.getFullPathName() });
    EXPECT_EQ (project().instrumental.filename, x.getFullPathName());

    // Save As b in the folder: "music/x.wav". The project file does not
    // exist before the save, and its folder counts all the same.
    {
        Answers a { dir.getChildFile ("b").getFullPathName() };
        ASSERT_TRUE (main().saveProject (true));
    }
    const auto b = dir.getChildFile ("b.l7p");
    EXPECT_EQ (storedName (b), "music/x.wav");
    EXPECT_EQ (project().instrumental.filename, "music/x.wav");

    // Saved into a sub-folder: "../music/x.wav".
    const auto sub = dir.getChildFile ("sub");
    ASSERT_TRUE (sub.createDirectory());
    {
        Answers a { sub.getChildFile ("c.l7p").getFullPathName() };
        ASSERT_TRUE (main().saveProject (true));
    }
    const auto c = sub.getChildFile ("c.l7p");
    EXPECT_EQ (storedName (c), "../music/x.wav");

    // Importing another one now names it from the project's folder.
    import ({ y.getFullPathName() });
    EXPECT_EQ (project().instrumental.filename, "../music/y.wav");

    // New drops it; Open finds it from the opened file's folder.
    {
        Answers a { "Don't Save" };
        main().perform (CommandTable::newProject, false);
    }
    expectInstrumental ({}, false);
    {
        Answers a { c.getFullPathName() };
        main().perform (CommandTable::openProject, false);
        EXPECT_EQ (a.shown, juce::StringArray ("chooser open"));
    }
    expectInstrumental (x, true);
    EXPECT_EQ (project().instrumental.filename, "../music/x.wav");
    EXPECT_FALSE (main().isModified());

    // An absolute stored name is used whole.
    Project p;
    ASSERT_EQ (p.loadFromFile (c, "la"), Project::loadOk);
    p.instrumental.filename = y.getFullPathName();
    const auto absolute = dir.getChildFile ("absolute.l7p");
    ASSERT_TRUE (p.saveToFile (absolute));
    {
        Answers a { absolute.getFullPathName() };
        main().perform (CommandTable::openProject, false);
    }
    expectInstrumental (y, true);
    EXPECT_EQ (project().instrumental.filename, "music/y.wav");
}

// A project whose instrumental is missing or unreadable opens without
// playing it: the message names the file, the name stays in the project, so
// that saving keeps it and Save As re-bases it, and Unload drops it.
TEST_F (InstrumentalCommands, AnUnreadableInstrumentalKeepsItsName)
{
    import ({ x.getFullPathName() });
    const auto b = dir.getChildFile ("b.l7p");
    {
        Answers a { b.getFullPathName() };
        ASSERT_TRUE (main().saveProject (true));
    }

    struct Case
    {
        const char* what;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        { "missing", [&] { ASSERT_TRUE (x.deleteFile()); } },
        { "unreadable", [&] { ASSERT_TRUE (broken.copyFileTo (x)); } },
    };
    const auto message = "Invalid Input / Failed to load the audio file.\n" + x.getFullPathName();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.spoil();

        // By Open and by the replacing import of the project file alike.
        for (bool byImport : { false, true })
        {
            std::vector<juce::String> answers;
            if (main().isModified())
                answers.push_back ("Don't Save");
            answers.push_back (b.getFullPathName());
            answers.push_back ("OK");
            Answers a (answers);

            if (byImport)
                main().importFile (b, false);
            else
                main().perform (CommandTable::openProject, false);

            EXPECT_TRUE (a.shown.contains (message)) << a.shown.joinIntoString (" | ");
            expectInstrumental (x, false);
            EXPECT_EQ (project().instrumental.filename,
                       juce::File::isAbsolutePath (project().filePath) ? juce::String ("music/x.wav") : x.getFullPathName());
        }

        // Saved in place and into a sub-folder: the name is kept and
        // re-based.
        {
            Answers a { b.getFullPathName() };
            ASSERT_TRUE (main().saveProject (true));
        }
        EXPECT_EQ (storedName (b), "music/x.wav");
        const auto sub = dir.getChildFile ("sub");
        ASSERT_TRUE (sub.createDirectory());
        {
            Answers a { sub.getChildFile ("kept.l7p").getFullPathName() };
            ASSERT_TRUE (main().saveProject (true));
        }
        EXPECT_EQ (storedName (sub.getChildFile ("kept.l7p")), "../music/x.wav");

        // Unload drops it; its undo brings the name back, still not played.
        main().perform (CommandTable::unloadInstrumental, false);
        expectInstrumental ({}, false);
        EXPECT_TRUE (project().instrumental.filename.isEmpty());
        {
            Answers a { "OK" };
            main().perform (CommandTable::undo, false);
            EXPECT_EQ (a.shown, juce::StringArray (message));
        }
        expectInstrumental (x, false);
        EXPECT_EQ (project().instrumental.filename, "../music/x.wav");
    }
}

} // namespace InstrumentalCommandsTest_cpp
