// The tracks and their voices in the running editor with the demo voices
// installed: a voice or default-settings change as one undo step, copies,
// deletions and their undo with the voices loaded again, a voice that is not
// installed keeping its name, and one source and engine per track through
// random sequences. Then the quit question and the view state that the
// next start restores.

#include "IdleAudioDevice.h"
#include "ModalAnswers.h"
#include "RunningEditor.h"

#include "../tracks/TestAudio.h"

#include "editor/model/NoteBuilder.h"
#include "voicedb/VoiceDatabaseList.h"

#include <map>
#include <random>
#include "support/testpaths.h"

namespace TrackOperationsTest_cpp
{

using namespace lirenta::test;

namespace
{
const char* const english = "Lirenta Demo English";
const char* const japanese = "Lirenta Demo Japanese";
const char* const missing = "A Voice Nobody Installed";

struct EditorFixture : ::testing::Test
{
    RunningEditor editor;

    MainComponent& main() { return editor.main(); }
    Project& project() { return main().getProject(); }
    Track& track (int i) { return *project().getTrack (i); }
    DBSettingsComponent& settings() { return *main().getDBSettings(); }
    int undoSteps() { return main().getEditHistory().getCursor(); }
};

struct TrackOperations : EditorFixture
{
    void SetUp() override
    {
#ifndef LIRENTA_HAS_DEMO_VOICES
        GTEST_SKIP() << "this build has no demo voices";
#else
        ASSERT_TRUE (juce::File (LIRENTA_DATABASE_DIR).createSymbolicLink (editor.folder.getChildFile ("database"), false));
        ASSERT_TRUE (juce::File (LIRENTA_LANG_DATA_DIR).createSymbolicLink (editor.folder.getChildFile ("lang-data"), false));
        ASSERT_TRUE (editor.start());
        ASSERT_NE (main().getDBSettings(), nullptr);
        ASSERT_NE (main().getTrackManager(), nullptr);
        // Playback starts only with a device open: one that is never driven.
        ASSERT_TRUE (openIdleAudioDevice (editor.app->getDeviceManager()));
#endif
    }

    void TearDown() override
    {
        editor.stop();
        VoiceDatabaseList::getInstance().clear();
    }

    // Picks the voice in the voice database settings, as the user does.
    void pickVoice (const juce::String& name)
    {
        auto& box = settings().getVoiceChoice();

        for (int i = 0; i < box.getNumItems(); ++i)
        {
            if (box.getItemText (i) == name)
            {
                box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
                return;
            }
        }

        ADD_FAILURE() << "no voice " << name;
    }

    // One engine and source per track in order; every track's engine sings
    // with the voice its name names (none for a voice that is not
    // installed); the settings follow the current track.
    void expectTracksInStep()
    {
        ASSERT_EQ (main().getNumTrackPlayers(), project().getNumTracks());

        for (int i = 0; i < project().getNumTracks(); ++i)
        {
            EXPECT_EQ (main().getExpressionBuffer (i)->getTrack(), project().getTrack (i)) << i;
            const auto name = track (i).getDbName();
            const bool installed = VoiceDatabaseList::getInstance().findByName (name).valid;
            auto* engine = main().getEngine (i);
            EXPECT_EQ (engine->isLoaded(), installed) << i << " " << name;
            EXPECT_EQ (engine->getVoiceDatabase().name, installed ? name : juce::String()) << i;
            auto* info = main().getPianoRoll().getTrackDatabaseInfo (i);
            EXPECT_EQ (info != nullptr ? info->name : juce::String(), installed ? name : juce::String()) << i;
        }

        auto* current = main().getPianoRoll().getCurrentTrack();
        EXPECT_EQ (main().getDBTrack(), current);
        const auto shown = settings().getSelectedVoice().name;

        if (current != nullptr && VoiceDatabaseList::getInstance().findByName (current->getDbName()).valid)
            EXPECT_EQ (shown, current->getDbName());

        EXPECT_EQ (main().getTrackManager()->getNumRows(), project().getNumTracks());
    }

    DBDefaults withTension (float tension)
    {
        auto d = settings().getSelectedVoice().defaults;
        d.tension = tension;
        return d;
    }
};
} // namespace

// Choosing a voice in the settings gives the current track that voice, loads
// it and is one undo step; undo and redo go back and forth with the engine,
// also when another track is current by then.
TEST_F (TrackOperations, AVoiceChoiceIsOneUndoStep)
{
    ASSERT_EQ (track (0).getDbName(), "");
    const int before = undoSteps();

    pickVoice (english);
    EXPECT_EQ (track (0).getDbName(), english);
    EXPECT_EQ (undoSteps(), before + 1);
    EXPECT_TRUE (main().isModified());
    expectTracksInStep();

    pickVoice (japanese);
    EXPECT_EQ (undoSteps(), before + 2);

    // Another track current: the undo makes the record's track current again.
    main().perform (CommandTable::createTrack, false);
    ASSERT_EQ (main().getPianoRoll().getCurrentTrackIndex(), 1);
    main().perform (CommandTable::undo, false);      // the new track
    main().perform (CommandTable::createTrack, false);
    main().perform (CommandTable::previousTrack, false);
    main().perform (CommandTable::nextTrack, false);
    ASSERT_EQ (main().getPianoRoll().getCurrentTrackIndex(), 1);

    main().perform (CommandTable::undo, false);      // the second track again
    main().perform (CommandTable::undo, false);      // Japanese -> English
    EXPECT_EQ (main().getPianoRoll().getCurrentTrackIndex(), 0);
    EXPECT_EQ (track (0).getDbName(), english);
    EXPECT_EQ (settings().getSelectedVoice().name, english);
    expectTracksInStep();

    main().perform (CommandTable::undo, false);      // English -> none
    EXPECT_EQ (track (0).getDbName(), "");
    EXPECT_EQ (settings().getSelectedVoice().name, "");
    expectTracksInStep();

    main().perform (CommandTable::redo, false);
    main().perform (CommandTable::redo, false);
    EXPECT_EQ (track (0).getDbName(), japanese);
    expectTracksInStep();
}

// The track manager's voice menu gives the clicked row's track the voice.
TEST_F (TrackOperations, TheTrackManagersVoiceMenu)
{
    main().perform (CommandTable::createTrack, false);
    main().perform (CommandTable::previousTrack, false);
    ASSERT_EQ (main().getPianoRoll().getCurrentTrackIndex(), 0);

    auto& list = main().getTrackManager()->getListBox();
    list.updateContent();
    auto* row = list.getComponentForRowNumber (track (1).getDisplayOrder());
    ASSERT_NE (row, nullptr);
    juce::Component* label = nullptr;

    for (auto* c : row->getChildren())
        if (c->getName() == "voicename label")
            label = c;

    ASSERT_NE (label, nullptr);
    const int japaneseItem = VoiceDatabaseList::getInstance().indexOfName (japanese) + 1;
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request&) { return japaneseItem; });

    auto source = juce::Desktop::getInstance().getMainMouseSource();
    juce::MouseEvent e (source, { 5.0f, 5.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f,
                        0, 0, 0, 0, label, label, juce::Time::getCurrentTime(), { 5.0f, 5.0f },
                        juce::Time::getCurrentTime(), 1, false);
    const int before = undoSteps();
    row->mouseDown (e);

    EXPECT_EQ (main().getPianoRoll().getCurrentTrackIndex(), 1);
    EXPECT_EQ (track (1).getDbName(), japanese);
    EXPECT_EQ (track (0).getDbName(), "");
    EXPECT_EQ (undoSteps(), before + 1);
    expectTracksInStep();
}

// A drag of a default setting writes the track live and stops playback;
// its commit is one undo step back to the values before the drag and
// starts playback again. A later change while stopped starts nothing.
TEST_F (TrackOperations, ADefaultsDragIsOneUndoStepBackToTheValuesBeforeIt)
{
    pickVoice (english);
    const auto original = track (0).getDBDefaults();
    main().startPlayback (false);
    ASSERT_TRUE (main().isPlaying());
    const int before = undoSteps();

    settings().defaultsEdited (withTension (0.1f), false);
    EXPECT_FALSE (main().isPlaying());
    settings().defaultsEdited (withTension (0.2f), false);
    EXPECT_FLOAT_EQ (track (0).getDBDefaults().tension, 0.2f);
    EXPECT_EQ (undoSteps(), before);
    settings().defaultsEdited (withTension (0.3f), true);
    EXPECT_TRUE (main().isPlaying());
    EXPECT_EQ (undoSteps(), before + 1);
    EXPECT_FLOAT_EQ (track (0).getDBDefaults().tension, 0.3f);

    main().stopPlayback (false);
    settings().defaultsEdited (withTension (0.4f), true);
    EXPECT_FALSE (main().isPlaying());

    main().perform (CommandTable::undo, false);
    main().perform (CommandTable::undo, false);
    EXPECT_TRUE (track (0).getDBDefaults().isSameAs (original));
    EXPECT_TRUE (settings().getSelectedVoice().defaults.isSameAs (
        VoiceDatabaseList::getInstance().findByName (english).defaults));

    main().perform (CommandTable::redo, false);
    EXPECT_FLOAT_EQ (track (0).getDBDefaults().tension, 0.3f);
    EXPECT_FLOAT_EQ (settings().getSelectedVoice().defaults.tension, 0.3f);
}

// With playback running, another voice stops it, loads the voice and starts
// it again.
TEST_F (TrackOperations, AVoiceChangeWhilePlayingRestartsPlayback)
{
    pickVoice (english);
    main().startPlayback (false);
    ASSERT_TRUE (main().isPlaying());

    pickVoice (japanese);
    EXPECT_TRUE (main().isPlaying());
    EXPECT_EQ (main().getEngine (0)->getVoiceDatabase().name, japanese);
    EXPECT_TRUE (main().getEngine (0)->isLoaded());
    main().stopPlayback (false);
}

// The instrumental starts with the voices once they have prerendered, from
// the voices' position, also when the host starts before zero (a pre-roll or
// count-in): the voices then begin with silence, and so does the
// instrumental.
TEST_F (TrackOperations, TheInstrumentalStartsWithTheVoicesAlsoBeforeZero)
{
    if (! audioToolsAvailable())
        GTEST_SKIP() << "needs sox and lame";

    pickVoice (english);
    const auto wav = makeWav (editor.folder.folder, "backing", 44100, 2, "synth 3 sine 440 vol 0.5");

    {
        Answers answers { wav.getFullPathName() };
        main().perform (CommandTable::importInstrumental, false);
    }

    ASSERT_TRUE (main().isInstrumentalReadable());

    for (const double start : { 0.25, -0.5, 0.0, -3.0 })
    {
        SCOPED_TRACE (start);
        main().seek (start, true);
        main().startPlayback (true);
        ASSERT_TRUE (main().isPlaying());
        // As a sound card's player prepares its source (no device here);
        // nothing pulls blocks, so the positions stay where they start.
        main().prepareToPlay (512, 44100.0);
        EXPECT_TRUE (runMessageLoopUntil ([&]
        {
            const auto at = main().getInstrumentalPosition();
            return at.has_value() && std::abs (*at - start) < 0.01;
        }, 30000)) << "the instrumental did not start there";
        main().stopPlayback (true);
        main().releaseResources();
    }
}

// The settings show each track's own defaults: another track of the same
// voice shows the voice's installed defaults, not what the first track set.
TEST_F (TrackOperations, EachTrackShowsItsOwnDefaults)
{
    pickVoice (english);
    main().perform (CommandTable::copyTrack, false);
    settings().defaultsEdited (withTension (0.25f), true);
    ASSERT_FLOAT_EQ (track (0).getDBDefaults().tension, 0.25f);

    main().selectTrack (1);
    const auto installed = VoiceDatabaseList::getInstance().findByName (english).defaults;
    EXPECT_TRUE (settings().getSelectedVoice().defaults.isSameAs (installed));
    EXPECT_TRUE (main().getPianoRoll().getTrackDatabaseInfo (1)->defaults.isSameAs (installed));

    main().selectTrack (0);
    EXPECT_FLOAT_EQ (settings().getSelectedVoice().defaults.tension, 0.25f);
}

// Copying "Lead" appends "Lead - Copy" with the same voice, display order
// at the end and one undo step; undoing the deletion of track 2 of 4 puts
// it back at index 2, current, with its voice loaded.
TEST_F (TrackOperations, CopyDeleteAndTheirUndo)
{
    track (0).setName ("Lead");
    pickVoice (english);
    const int before = undoSteps();

    main().perform (CommandTable::copyTrack, false);
    ASSERT_EQ (project().getNumTracks(), 2);
    EXPECT_EQ (track (1).getName(), "Lead - Copy");
    EXPECT_EQ (track (1).getDbName(), english);
    EXPECT_EQ (track (1).getDisplayOrder(), 1);
    EXPECT_EQ (main().getPianoRoll().getCurrentTrackIndex(), 0);
    EXPECT_EQ (undoSteps(), before + 1);
    expectTracksInStep();
    main().perform (CommandTable::undo, false);
    EXPECT_EQ (project().getNumTracks(), 1);
    expectTracksInStep();

    main().perform (CommandTable::copyTrack, false);
    main().perform (CommandTable::createTrack, false);
    main().perform (CommandTable::createTrack, false);
    ASSERT_EQ (project().getNumTracks(), 4);
    main().selectTrack (2);
    pickVoice (japanese);
    track (2).setName ("Third");
    main().selectTrack (0);

    main().deleteTrack (2, true);
    ASSERT_EQ (project().getNumTracks(), 3);
    expectTracksInStep();

    main().perform (CommandTable::undo, false);
    ASSERT_EQ (project().getNumTracks(), 4);
    EXPECT_EQ (track (2).getName(), "Third");
    EXPECT_EQ (track (2).getDbName(), japanese);
    EXPECT_EQ (main().getPianoRoll().getCurrentTrackIndex(), 2);
    EXPECT_EQ (main().getTrackManager()->getListBox().getSelectedRow(), track (2).getDisplayOrder());
    expectTracksInStep();
}

// A voice that is not installed keeps its name through opening, copying,
// selecting after an installed one, and undo; its engine has no voice.
TEST_F (TrackOperations, AVoiceThatIsNotInstalledKeepsItsName)
{
    Project p;
    p.getTrack (0)->setDbName (missing);

    for (auto* voice : { english, missing })
    {
        auto* t = new Track();
        t->setDbName (voice);
        p.addTrack (t);
    }

    const auto file = editor.folder.getChildFile ("music/three.l7p");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (p.saveToFile (file));

    main().importFile (file);
    ASSERT_EQ (project().getNumTracks(), 3);
    EXPECT_EQ (track (0).getDbName(), missing);
    EXPECT_EQ (track (1).getDbName(), english);
    EXPECT_EQ (track (2).getDbName(), missing);
    expectTracksInStep();

    // The settings find the English voice, then say "found" at once for the
    // missing name they failed on before: that is no voice for track 2.
    main().selectTrack (1);
    main().selectTrack (2);
    EXPECT_EQ (main().getDBTrack(), &track (2));
    main().perform (CommandTable::copyTrack, false);
    ASSERT_EQ (project().getNumTracks(), 4);
    EXPECT_EQ (track (3).getDbName(), missing);
    expectTracksInStep();

    // Choosing a voice for it and undoing that brings the name back.
    pickVoice (japanese);
    EXPECT_EQ (track (2).getDbName(), japanese);
    main().perform (CommandTable::undo, false);
    EXPECT_EQ (track (2).getDbName(), missing);
    expectTracksInStep();
}

// Replacing the project lets go of the old tracks first: the voice settings'
// track is one of the new project's, and a change goes to it.
TEST_F (TrackOperations, ReplacingTheProjectMovesTheVoiceTrack)
{
    main().perform (CommandTable::createTrack, false);
    ASSERT_EQ (main().getDBTrack(), &track (1));

    Answers a { "Don't Save" };
    main().perform (CommandTable::newProject, false);
    ASSERT_EQ (project().getNumTracks(), 1);
    EXPECT_EQ (main().getDBTrack(), &track (0));
    pickVoice (english);
    EXPECT_EQ (track (0).getDbName(), english);
    expectTracksInStep();

    main().importFile (demoProject());
    EXPECT_EQ (main().getDBTrack(), &track (0));
    expectTracksInStep();
}

// Random track edits and voice changes keep one source and engine per
// track, in order, each singing with its track's voice.
TEST_F (TrackOperations, TracksPlayersAndVoicesStayInStepThroughRandomEdits)
{
    std::mt19937 random (11);
    const int commands[] = { CommandTable::createTrack, CommandTable::copyTrack, CommandTable::deleteTrack,
                             CommandTable::undo, CommandTable::redo, CommandTable::nextTrack,
                             CommandTable::previousTrack };
    const juce::String voices[] = { english, japanese };

    for (int step = 0; step < 50; ++step)
    {
        const auto pick = random() % (std::size (commands) + 2);
        juce::String what;

        if (pick < std::size (commands))
        {
            what = "command " + juce::String (commands[pick]);
            main().perform (commands[pick], false);
        }
        else if (pick == std::size (commands))
        {
            what = "voice";
            pickVoice (voices[random() % 2]);
        }
        else
        {
            const int row = (int) (random() % (unsigned) project().getNumTracks());
            what = "row " + juce::String (row);
            main().getTrackManager()->getListBox().selectRow (row);
        }

        expectTracksInStep();

        if (HasFailure())
        {
            ADD_FAILURE() << "after step " << step << ": " << what;
            return;
        }
    }
}

// A project file of the tracks given as (voice name, engine on), each with
// one note; opened as the user opens it.
juce::File writeVoiceProject (const juce::File& file, std::initializer_list<std::pair<const char*, bool>> tracks)
{
    Project p;
    p.removeTrack (0);

    for (auto [voice, engineOn] : tracks)
    {
        auto* t = new Track();
        t->setDbName (voice);
        auto mixer = t->getMixer();
        mixer.engineOn = engineOn;
        t->setMixer (mixer);
        t->addNote (makeNote (0, ticksPerQuarterNote, 60, "la"));
        p.addTrack (t);
    }

    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (p.saveToFile (file));
    return file;
}

// Convert to Phonemes writes "." and the current track's engine's phonemes
// of each word (the pronunciations of the generated dictionaries), keeps the
// word in the comment and leaves "-" and phoneme lyrics; Swap Lyrics with
// Comments brings the words back; one undo step undoes the conversion.
TEST_F (TrackOperations, ConvertToPhonemesWritesTheVoicesPhonemes)
{
    struct Case { const char* voice; const char* lyric; const char* converted; };
    const Case cases[] = {
        { english, "hello", ".hh ax l ow" },
        { english, "voice", ".v oy s" },
        { english, "-", "-" },
        { english, ".k aa t", ".k aa t" },
        { japanese, "さくら", ".s a k u r a" },
        { japanese, "猫", ".n e k o" },
    };

    Project p;
    p.getTrack (0)->setDbName (english);
    p.addTrack (new Track());
    p.getTrack (1)->setDbName (japanese);
    juce::int64 at = 0;
    for (auto& c : cases)
    {
        p.getTrack (c.voice == english ? 0 : 1)->addNote (makeNote (at, ticksPerQuarterNote, 60, juce::CharPointer_UTF8 (c.lyric)));
        at += ticksPerQuarterNote;
    }
    const auto file = editor.folder.getChildFile ("music/words.l7p");
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (p.saveToFile (file));
    main().importFile (file);
    ASSERT_EQ (project().getNumTracks(), 2);
    expectTracksInStep();

    auto noteOf = [this] (const Case& c) -> Note*
    {
        auto& notes = track (c.voice == english ? 0 : 1).notes;
        for (int k = 0; k < notes.size(); ++k)
            if (notes[k]->comment == juce::CharPointer_UTF8 (c.lyric) || notes[k]->lyric == juce::CharPointer_UTF8 (c.lyric))
                return notes[k];
        return nullptr;
    };

    for (int t : { 0, 1 })
    {
        main().selectTrack (t);
        main().perform (PianoRollComponent::selectAllNotes, false);
        main().perform (PianoRollComponent::convertToPhonemes, false);
    }

    for (auto& c : cases)
    {
        auto* n = noteOf (c);
        ASSERT_NE (n, nullptr) << c.lyric;
        EXPECT_EQ (n->lyric, juce::CharPointer_UTF8 (c.converted)) << c.lyric;
        const bool converted = juce::String (c.lyric) != c.converted;
        EXPECT_EQ (n->comment, converted ? juce::String (juce::CharPointer_UTF8 (c.lyric)) : juce::String()) << c.lyric;
    }

    main().perform (PianoRollComponent::swapLyricsWithComments, false);   // the Japanese track's notes
    main().selectTrack (0);
    main().perform (PianoRollComponent::selectAllNotes, false);
    main().perform (PianoRollComponent::swapLyricsWithComments, false);
    for (auto& c : cases)
        if (juce::String (c.lyric) != "-" && juce::String (c.lyric) != c.converted)
            EXPECT_EQ (noteOf (c)->lyric, juce::CharPointer_UTF8 (c.lyric)) << c.lyric;

    // Undo: the swap, the swap, then the whole conversion of track 1 at once.
    for (int i = 0; i < 3; ++i)
        main().perform (CommandTable::undo, false);
    EXPECT_EQ (noteOf (cases[4])->lyric, juce::CharPointer_UTF8 (cases[4].lyric));
    EXPECT_EQ (noteOf (cases[0])->lyric, cases[0].converted);
}

// A track that names no voice (a new project's, an imported score's, one of
// a project file) takes the voice in use, the one the settings show; a
// voice that is not installed keeps its name and gets none.
TEST_F (TrackOperations, ATrackWithoutAVoiceNameTakesTheVoiceInUse)
{
    pickVoice (english);
    const auto ust = editor.folder.getChildFile ("music/take.ust");
    ust.getParentDirectory().createDirectory();
    ASSERT_TRUE (ust.replaceWithText ("[#SETTING]\nTempo=120\n[#0000]\nLength=480\nLyric=la\nNoteNum=60\n[#TRACKEND]\n"));

    main().getEditHistory().markSaved();
    main().perform (CommandTable::newProject, false);
    EXPECT_EQ (track (0).getDbName(), english);
    expectTracksInStep();

    main().importFile (ust);
    EXPECT_EQ (track (0).getDbName(), english);
    expectTracksInStep();

    // As tracks: the voice of the current track, after a Japanese one.
    pickVoice (japanese);
    main().importFile (ust, true);
    ASSERT_EQ (project().getNumTracks(), 2);
    EXPECT_EQ (track (1).getDbName(), japanese);
    EXPECT_EQ (main().getPianoRoll().getCurrentTrackIndex(), 0);
    expectTracksInStep();

    // A project file: its unnamed track takes the voice in use before it
    // was opened (the Japanese one), not its neighbour's; the missing voice
    // stays missing.
    main().importFile (writeVoiceProject (editor.folder.getChildFile ("music/mixed.l7p"),
                                          { { english, true }, { "", true }, { missing, true } }));
    EXPECT_EQ (track (0).getDbName(), english);
    EXPECT_EQ (track (1).getDbName(), japanese);
    EXPECT_EQ (track (2).getDbName(), missing);
    expectTracksInStep();

    // Undo and redo of an appended unnamed track bring its voice back.
    main().importFile (ust, true);
    ASSERT_EQ (project().getNumTracks(), 4);
    EXPECT_EQ (track (3).getDbName(), english);
    main().perform (CommandTable::undo, false);
    main().perform (CommandTable::redo, false);
    EXPECT_EQ (track (3).getDbName(), english);
    expectTracksInStep();
}

// Play refused for a track without a loaded voice: the first enabled such
// track becomes current and "Voice Database..." opens over it; with no
// enabled track nothing opens. Choosing a voice there lets play start.
TEST_F (TrackOperations, ARefusedStartOpensTheVoiceSettingsOnTheTrack)
{
    struct Case { std::initializer_list<std::pair<const char*, bool>> tracks; int current; bool opens; };
    const Case cases[] = {
        { { { english, true }, { missing, true }, { missing, true } }, 1, true },
        { { { missing, false }, { english, true }, { missing, true } }, 2, true },
        { { { english, false }, { missing, false } }, 0, false },
    };

    int k = 0;
    for (auto& c : cases)
    {
        main().importFile (writeVoiceProject (editor.folder.getChildFile ("music/p" + juce::String (k++) + ".l7p"), c.tracks));
        main().selectTrack (0);
        if (auto* w = main().getToolWindow (MainComponent::ToolWindow::voiceDatabase))
            w->setVisible (false);

        main().perform (CommandTable::playPause, false);
        EXPECT_FALSE (main().isPlaying());
        EXPECT_EQ (main().getPianoRoll().getCurrentTrackIndex(), c.current);
        EXPECT_EQ (main().getDBTrack(), &track (c.current));
        EXPECT_EQ (main().getTrackManager()->getListBox().getSelectedRow(), track (c.current).getDisplayOrder());
        auto* window = main().getToolWindow (MainComponent::ToolWindow::voiceDatabase);
        EXPECT_EQ (window != nullptr && window->isVisible(), c.opens);
    }

    // The first case again: the user picks a voice for each track shown.
    main().importFile (writeVoiceProject (editor.folder.getChildFile ("music/again.l7p"),
                                          { { english, true }, { missing, true }, { missing, true } }));
    for (int i = 0; i < 2; ++i)
    {
        main().perform (CommandTable::playPause, false);
        ASSERT_FALSE (main().isPlaying());
        EXPECT_EQ (main().getPianoRoll().getCurrentTrackIndex(), i + 1);
        pickVoice (japanese);
    }
    main().perform (CommandTable::playPause, false);
    EXPECT_TRUE (main().isPlaying());
    main().stopPlayback (false);
}

// At a first start no voice is chosen: the start-up track and a new
// project's track have none, and play opens the voice settings; the voice
// chosen there is the one new tracks of projects take from then on.
TEST_F (TrackOperations, AFirstStartHasNoVoiceUntilTheUserChoosesOne)
{
    EXPECT_EQ (settings().getSelectedVoice().name, "");
    main().perform (CommandTable::newProject, false);
    EXPECT_EQ (track (0).getDbName(), "");
    main().perform (CommandTable::playPause, false);
    EXPECT_FALSE (main().isPlaying());
    auto* window = main().getToolWindow (MainComponent::ToolWindow::voiceDatabase);
    ASSERT_NE (window, nullptr);
    EXPECT_TRUE (window->isVisible());

    pickVoice (english);
    EXPECT_EQ (track (0).getDbName(), english);
    Answers a { "Don't Save" };
    main().perform (CommandTable::newProject, false);
    EXPECT_EQ (track (0).getDbName(), english);
    expectTracksInStep();
}

//==============================================================================
namespace
{
struct QuitAndViewState : EditorFixture
{
    void SetUp() override { ASSERT_TRUE (editor.start()); }

    SafePropertiesFile& store() { return *editor.app->getSettings(); }
};
} // namespace

// The quit question of a modified document: Cancel and a save that did not
// happen keep the editor running with no view state written; Don't Save and
// a save that happened quit with it written. Unmodified: no question.
TEST_F (QuitAndViewState, TheQuitQuestion)
{
    const auto song = editor.folder.getChildFile ("music/song");
    song.getParentDirectory().createDirectory();

    struct Case
    {
        std::vector<juce::String> answers;
        bool quits;
    };

    const Case cases[] = {
        { { "Cancel" }, false },
        { { "Save", "" }, false },                           // the save's chooser cancelled
        { { "Don't Save" }, true },
        { { "Save", song.getFullPathName() }, true },
        { {}, true },                                        // unmodified
    };

    for (auto& c : cases)
    {
        const auto what = juce::StringArray (c.answers.data(), (int) c.answers.size()).joinIntoString ("+");

        if (! c.answers.empty())
            main().perform (CommandTable::createTrack, false);

        ASSERT_EQ (main().isModified(), ! c.answers.empty());
        store().removeValue ("noteCreationModeOn");
        editor.app->quits = 0;

        Answers a (c.answers);
        editor.app->systemRequestedQuit();

        EXPECT_TRUE (a.queue.empty()) << what;
        EXPECT_EQ (a.shown.isEmpty() ? juce::String() : a.shown[0],
                   c.answers.empty() ? juce::String() : juce::String ("Quit / Do you want to save the changes?"))
            << what;
        EXPECT_EQ (editor.app->quits, c.quits ? 1 : 0) << what;
        EXPECT_EQ (store().containsKey ("noteCreationModeOn"), c.quits) << what;
    }

    EXPECT_TRUE (song.withFileExtension ("l7p").existsAsFile());
}

// At quit the settings store is written while the window can still say
// so: a store that cannot be written (here its file is marked read-only) is
// named in one box with the reason and the quit goes on; nothing more is
// said when the editor goes, and the file keeps what it held.
TEST_F (QuitAndViewState, AStoreThatCannotBeWrittenAtQuitSaysSoOnce)
{
    const auto file = editor.folder.getChildFile ("settings.xml");
    ASSERT_TRUE (store().saveIfNeeded());
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));
    ASSERT_TRUE (file.setReadOnly (true));
    store().setValue ("globalFontScaling", 1.25);

    {
        Answers a { "OK" };
        editor.app->systemRequestedQuit();
        EXPECT_EQ (editor.app->quits, 1);
        editor.stop();

        EXPECT_EQ (a.shown, juce::StringArray ("Quit / These changes could not be saved:\n\nCould not write "
                                               + file.getFullPathName() + ": the file is marked read-only"));
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_TRUE (after == before);
    file.setReadOnly (false);
}

// The view state written at the quit is what the next start shows; snapping
// off is written as 0.
TEST_F (QuitAndViewState, TheNextStartRestoresTheViewState)
{
    struct Case
    {
        int snapCommand;
        bool toggles;
        const char* granularity;
    };

    // The granularity commands are 40 (whole beat) to 48 (none).
    const Case cases[] = {
        { PianoRollComponent::snapNone, true, "0" },
        { PianoRollComponent::snapWholeBeat + 5, false, "12" },
    };

    for (auto& c : cases)
    {
        auto& roll = main().getPianoRoll();
        main().perform (c.snapCommand, false);

        if (c.toggles)
            for (int id : { PianoRollComponent::noteCreationMode, PianoRollComponent::syncParameterMode,
                            PianoRollComponent::showSnappingGrid, PianoRollComponent::showPitchCurves })
                main().perform (id, false);

        const bool creation = roll.isNoteCreationMode(), sync = roll.isSyncParameterMode();
        const bool grid = roll.getCoordinator().showSnappingGrid, curves = roll.isShowingPitchCurves();
        const int n = main().getSnapGranularity();

        editor.app->systemRequestedQuit();
        ASSERT_EQ (editor.app->quits, 1);
        EXPECT_EQ (store().getValue ("beatSnappingGranularity"), c.granularity);
        editor.stop();
        ASSERT_TRUE (editor.start());

        auto& again = main().getPianoRoll();
        EXPECT_EQ (again.isNoteCreationMode(), creation);
        EXPECT_EQ (again.isSyncParameterMode(), sync);
        EXPECT_EQ (again.getCoordinator().showSnappingGrid, grid);
        EXPECT_EQ (again.isShowingPitchCurves(), curves);
        EXPECT_EQ (main().getSnapGranularity(), n);
    }
}

// Stored granularities as a hand-edited settings file may hold them: 3 is
// a third of a quarter note, which no menu item names; what gives no snap
// length of a tick or more keeps the piano roll's own 1/8; no key at all
// reads as 0, no snapping.
TEST_F (QuitAndViewState, StoredGranularities)
{
    const auto ownSnap = ticksPerQuarterNote / 8;
    editor.stop();

    struct Case
    {
        const char* stored;   // nullptr: no key
        juce::int64 snap;
        int granularity;
    };

    const Case cases[] = {
        { "3", ticksPerQuarterNote / 3, 0 },
        { "16", ticksPerQuarterNote / 16, 16 },
        { "0", 1, 0 },
        { "-4", ownSnap, 8 },
        { "2000000000", ownSnap, 8 },
        { nullptr, 1, 0 },
    };

    for (auto& c : cases)
    {
        if (c.stored != nullptr)
            editor.writeSettings ({ { "beatSnappingGranularity", c.stored } });
        else
            editor.folder.getChildFile ("settings.xml").deleteFile();

        ASSERT_TRUE (editor.start());
        EXPECT_EQ (main().getPianoRoll().getCoordinator().snapTicks, c.snap) << (c.stored ? c.stored : "none");
        EXPECT_EQ (main().getSnapGranularity(), c.granularity) << (c.stored ? c.stored : "none");
        editor.stop();
    }
}

// A first start, with an empty settings store (or one whose view keys are
// empty): every view key reads as empty, so each flag is off and there is
// no snapping, where the piano roll by itself shows pitch curves and snaps
// to 1/8. The View menu ticks what the roll shows, and the quit writes it.
TEST_F (QuitAndViewState, AFirstStartWithAnEmptyStore)
{
    const char* const keys[] = { "noteCreationModeOn", "syncParamEditModeOn", "beatSnappingGranularity",
                                 "snappingGridShown", "pitchCurveShown" };
    std::map<juce::String, juce::String> emptyKeys;

    for (auto* key : keys)
        emptyKeys[key] = {};

    for (bool keysPresent : { false, true })
    {
        SCOPED_TRACE (keysPresent ? "keys stored empty" : "no settings file");
        editor.stop();
        editor.folder.getChildFile ("settings.xml").deleteFile();

        if (keysPresent)
            editor.writeSettings (emptyKeys);

        ASSERT_TRUE (editor.start());
        auto& roll = main().getPianoRoll();
        const auto ticked = [this] (int command)
        {
            juce::ApplicationCommandInfo info (command);
            CommandTable::getCommandInfo (command, main().getCommandState(), info);
            return (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
        };

        struct Row
        {
            const char* what;
            juce::int64 value, expected;
        };

        const Row rows[] = {
            { "note creation mode", roll.isNoteCreationMode(), false },
            { "sync-parameter mode", roll.isSyncParameterMode(), false },
            { "snap length (ticks)", roll.getCoordinator().snapTicks, 1 },
            { "snapping granularity", main().getSnapGranularity(), 0 },
            { "snapping grid shown", roll.getCoordinator().showSnappingGrid, false },
            { "pitch curves shown", roll.isShowingPitchCurves(), false },
            { "menu: Note Creation Mode ticked", ticked (PianoRollComponent::noteCreationMode), false },
            { "menu: Sync-Parameter Mode ticked", ticked (PianoRollComponent::syncParameterMode), false },
            { "menu: 1/8 ticked", ticked (PianoRollComponent::snapWholeBeat + 4), false },
            { "menu: No Snapping ticked", ticked (PianoRollComponent::snapNone), true },
            { "menu: Show Snapping Grid ticked", ticked (PianoRollComponent::showSnappingGrid), false },
            { "menu: Show Pitch Curves ticked", ticked (PianoRollComponent::showPitchCurves), false },
        };

        for (auto& r : rows)
            EXPECT_EQ (r.value, r.expected) << r.what;

        editor.app->systemRequestedQuit();
        ASSERT_EQ (editor.app->quits, 1);

        for (auto* key : keys)
            EXPECT_EQ (store().getValue (key), "0") << key;
    }
}

// The engine settings reach every source, clamped, when they change; the
// integer keys read a text that is no number as 0.
TEST_F (QuitAndViewState, EngineSettingsReachEverySourceClamped)
{
    main().perform (CommandTable::createTrack, false);
    ASSERT_EQ (main().getNumTrackPlayers(), 2);

    struct Case
    {
        const char* blocks;
        const char* notes;
        const char* frameBuffer;
        int expectedBlocks, expectedNotes;
        double expectedFrameBuffer;
    };

    const Case cases[] = {
        { "500", "20", "30", 128, 10, 15.0 },
        { "abc", "x", "x", 1, 2, 5.0 },
        { "64", "3", "0.5", 64, 3, 1.0 },
    };

    for (auto& c : cases)
    {
        store().setValue ("enginePrerenderedBlocks", c.blocks);
        store().setValue ("engineRealtimeNoteBufferSize", c.notes);
        store().setValue ("engineFrameBufferSize", c.frameBuffer);

        // The store's change message applies them.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return main().getSource (1)->getPrerenderedBlocks() == c.expectedBlocks; },
                                          5000))
            << c.blocks;

        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ (main().getSource (i)->getPrerenderedBlocks(), c.expectedBlocks) << c.blocks;
            EXPECT_EQ (main().getSource (i)->getRealtimeNoteBuffer(), c.expectedNotes) << c.notes;
            EXPECT_DOUBLE_EQ (main().getSource (i)->getFrameBufferSeconds(), c.expectedFrameBuffer) << c.frameBuffer;
        }
    }

    // A track made later gets them too.
    main().perform (CommandTable::createTrack, false);
    EXPECT_EQ (main().getSource (2)->getPrerenderedBlocks(), 64);
}

} // namespace TrackOperationsTest_cpp
