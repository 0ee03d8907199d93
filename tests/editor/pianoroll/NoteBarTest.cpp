// The note bar with synthetic mouse events and key presses: its resize
// handle, the rows of a drag, and the lyric editor's keys.

#include "PianoRollTestSupport.h"

namespace NoteBarTest_cpp
{

namespace
{
    constexpr juce::int64 Q = ticksPerQuarterNote;

    // Records what a bar reports.
    struct RecordingListener : NoteBar::Listener
    {
        struct Drag { juce::int64 ticks; double pitch; bool resizing; };

        void noteBarMouseDown (NoteBar*, const juce::MouseEvent&) override { ++presses; }
        void noteBarDragged (NoteBar*, juce::int64 t, double p, bool r) override { drags.push_back ({ t, p, r }); }
        void noteBarDragEnded (NoteBar*, bool r) override { releases.push_back (r); }
        void noteBarLyricChanged (NoteBar*) override { ++lyricChanges; }
        void deleteSelectedNotes (bool) override {}
        void noteBarEditingChanged (NoteBar*, bool editing) override { editingChanges.push_back (editing); }
        void noteBarTabPressed (NoteBar*, int direction) override { tabs.push_back (direction); }

        int presses = 0, lyricChanges = 0;
        std::vector<Drag> drags;
        std::vector<bool> releases, editingChanges;
        std::vector<int> tabs;
    };

    juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt, int clicks = 1)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, downAt, now, clicks, at != downAt);
    }

    // A bar of the given width in pixels at the default 100 pixels per quarter.
    struct BarFixture
    {
        explicit BarFixture (int width)
        {
            note.duration = (juce::int64) width * Q / 100;
            bar = std::make_unique<NoteBar> (&note, &coordinator, &listener, nullptr);
            bar->resized();
        }

        Note note;
        Coordinator coordinator;
        RecordingListener listener;
        std::unique_ptr<NoteBar> bar;
    };
}

// The handle is 30 % of the width, 3 to 10 pixels; a press on it resizes
// only when at least 5 pixels of the bar lie left of it.
TEST (NoteBar, ResizeHandleByWidth)
{
    struct Case { int width, handle; bool resizeZone; };

    for (const auto& c : { Case { 20, 6, true }, Case { 9, 3, true }, Case { 7, 3, false }, Case { 40, 10, true },
                           Case { 34, 10, true }, Case { 2, 3, false } })
    {
        SCOPED_TRACE (c.width);
        BarFixture f (c.width);
        ASSERT_EQ (f.bar->getWidth(), c.width);
        EXPECT_EQ (f.bar->getHandleWidth(), c.handle);
        EXPECT_EQ (f.bar->isInResizeHandle (c.width - 1), c.resizeZone);

        // A press on the last pixel, a drag and a release.
        const juce::Point<float> down ((float) (c.width - 1), 5.0f), to ((float) (c.width + 9), 5.0f);
        f.bar->mouseDown (mouseEvent (*f.bar, down, down));
        f.bar->mouseDrag (mouseEvent (*f.bar, to, down));
        f.bar->mouseUp (mouseEvent (*f.bar, to, down));

        ASSERT_EQ (f.listener.drags.size(), 1u);
        EXPECT_EQ (f.listener.drags[0].resizing, c.resizeZone);
        EXPECT_EQ (f.listener.drags[0].ticks, 10 * Q / 100);
        ASSERT_EQ (f.listener.releases.size(), 1u);
        EXPECT_EQ (f.listener.releases[0], c.resizeZone);
    }
}

// The pitch of a drag changes exactly when the pointer crosses into the next
// row: rows are 24 pixels, the press lies 5 pixels below the bar's top.
TEST (NoteBar, DragPitchChangesAtRowEdges)
{
    BarFixture f (100);
    const juce::Point<float> down (30.0f, 5.0f);
    f.bar->mouseDown (mouseEvent (*f.bar, down, down));

    struct Case { float y; double pitch; };

    for (const auto& c : { Case { 5.0f, 0.0 }, Case { 0.4f, 0.0 }, Case { -0.6f, 1.0 }, Case { -1.0f, 1.0 },
                           Case { -24.0f, 1.0 }, Case { -25.0f, 2.0 }, Case { 23.0f, 0.0 }, Case { 23.6f, -1.0 },
                           Case { 24.0f, -1.0 }, Case { 48.0f, -2.0 } })
    {
        SCOPED_TRACE (c.y);
        f.listener.drags.clear();
        f.bar->mouseDrag (mouseEvent (*f.bar, { 30.0f, c.y }, down));
        ASSERT_EQ (f.listener.drags.size(), 1u);
        EXPECT_EQ (f.listener.drags[0].pitch, c.pitch);
        EXPECT_FALSE (f.listener.drags[0].resizing);
    }
}

namespace
{
    // A note area with one track of three notes, the middle one's lyric
    // editor open.
    struct NoteBarLyric : ::testing::Test
    {
        Project project;
        EditHistory history;
        NoteAreaHarness harness { project, history, false };
        Track& track = *project.getTrack (0);

        NoteBarLyric()
        {
            for (auto* n : { makeNote (0, Q, 60, "la"), makeNote (Q, Q, 62, "li"), makeNote (2 * Q, Q, 64, "lu") })
                track.addNote (n);

            harness.setSize (800, 400);
            harness.setCurrentTrack (0);
            area().selectNoteBar (bar (1));
            bar (1)->startLyricEditing();
        }

        PianoRollNoteArea& area() { return harness.area; }
        NoteBar* bar (int i) { return area().getNoteBar (i); }
        juce::TextEditor& editor() { return *bar (1)->getLyricEditor(); }

        // A key typed into the open editor; what the editor leaves goes to the bar.
        void press (const juce::KeyPress& key)
        {
            NoteBar* target = area().getEditingBar();
            ASSERT_NE (target, nullptr);

            if (! target->getLyricEditor()->keyPressed (key))
                target->keyPressed (key);

            pumpMessages (5);
        }
    };

    const juce::KeyPress returnKey (juce::KeyPress::returnKey), escapeKey (juce::KeyPress::escapeKey);
    const juce::KeyPress tabKey (juce::KeyPress::tabKey);
}

TEST_F (NoteBarLyric, ReturnStoresTheTypedLyric)
{
    struct Case { const char* typed; const char* stored; };

    for (const auto& c : { Case { "/a i/", ".a i" }, Case { "/", "/" }, Case { "//", "." }, Case { "ka", "ka" } })
    {
        SCOPED_TRACE (c.typed);

        if (! bar (1)->isEditingLyric())
            bar (1)->startLyricEditing();

        EXPECT_EQ (editor().getText(), track.notes[1]->lyric);   // the lyric as stored
        const int before = history.size();
        editor().setText (c.typed);
        press (returnKey);

        EXPECT_FALSE (bar (1)->isEditingLyric());
        EXPECT_EQ (area().getEditingBar(), nullptr);
        EXPECT_EQ (track.notes[1]->lyric, c.stored);
        EXPECT_EQ (recordShape (history, before), "2");
        EXPECT_EQ (track.notes[1]->getPendingEditIfAny(), nullptr);
    }

    for (const char* lyric : { ".", "/", ".a i", "li" })
    {
        history.undo();
        EXPECT_EQ (track.notes[1]->lyric, lyric);
    }
}

// Escape after typing and Return without a change record nothing.
TEST_F (NoteBarLyric, EscapeAndUnchangedReturnRecordNothing)
{
    editor().setText ("xyz");
    press (escapeKey);
    EXPECT_FALSE (bar (1)->isEditingLyric());
    EXPECT_EQ (area().getEditingBar(), nullptr);
    EXPECT_EQ (track.notes[1]->lyric, "li");

    bar (1)->startLyricEditing();
    EXPECT_EQ (editor().getText(), "li");
    press (returnKey);
    EXPECT_FALSE (bar (1)->isEditingLyric());
    EXPECT_EQ (track.notes[1]->lyric, "li");
    EXPECT_EQ (history.size(), 0);
}

// Tab applies the text and opens the next note's editor, Ctrl+Tab the
// previous one's; Shift+Tab is passed on with the editor left open.
TEST_F (NoteBarLyric, TabWalksThroughTheLyrics)
{
    editor().setText ("ta");
    press (tabKey);
    EXPECT_EQ (track.notes[1]->lyric, "ta");
    EXPECT_FALSE (bar (1)->isEditingLyric());
    EXPECT_TRUE (bar (2)->isEditingLyric());
    EXPECT_EQ (area().getEditingBar(), bar (2));
    ASSERT_EQ (area().getNumSelected(), 1);
    EXPECT_EQ (area().getSelectedBar (0), bar (2));

    bar (2)->getLyricEditor()->setText ("to");
    press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::ctrlModifier, 0));
    EXPECT_EQ (track.notes[2]->lyric, "to");
    EXPECT_TRUE (bar (1)->isEditingLyric());
    EXPECT_EQ (area().getEditingBar(), bar (1));
    EXPECT_EQ (recordShape (history), "22");

    editor().setText ("ti");
    const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    EXPECT_FALSE (editor().keyPressed (shiftTab));
    EXPECT_FALSE (bar (1)->keyPressed (shiftTab));
    EXPECT_TRUE (bar (1)->isEditingLyric());
    EXPECT_EQ (track.notes[1]->lyric, "ta");

    // Tab on the last note: the text is applied, the note stays selected
    // with no editor open.
    area().deselectAll();
    area().selectNoteBar (bar (2));
    bar (2)->startLyricEditing();
    bar (2)->getLyricEditor()->setText ("end");
    press (tabKey);
    EXPECT_EQ (track.notes[2]->lyric, "end");
    EXPECT_EQ (area().getEditingBar(), nullptr);
    EXPECT_EQ (area().getSelectedBar (0), bar (2));
}

// Deselecting a bar applies its editor's text; setting another track drops
// the editor without applying it; opening a second editor closes the first
// with its text applied.
TEST_F (NoteBarLyric, EditorEndsWithTheSelectionOrTheTrack)
{
    editor().setText ("ha");
    area().deselectNoteBar (bar (1));
    EXPECT_EQ (track.notes[1]->lyric, "ha");
    EXPECT_EQ (area().getEditingBar(), nullptr);

    bar (0)->startLyricEditing();
    bar (0)->getLyricEditor()->setText ("ho");
    bar (2)->startLyricEditing();
    EXPECT_EQ (track.notes[0]->lyric, "ho");
    EXPECT_FALSE (bar (0)->isEditingLyric());
    EXPECT_EQ (area().getEditingBar(), bar (2));

    bar (2)->getLyricEditor()->setText ("lost");
    harness.setCurrentTrack (0);
    EXPECT_EQ (track.notes[2]->lyric, "lu");
    EXPECT_EQ (area().getEditingBar(), nullptr);
    EXPECT_EQ (recordShape (history), "22");
}

// Undo closes an open editor on the note it changes without applying the
// text (which would add a record while the history is being walked).
TEST_F (NoteBarLyric, UndoClosesTheEditorWithoutApplying)
{
    area().transposeSelection (1);
    bar (1)->startLyricEditing();
    editor().setText ("half typed");
    history.undo();

    EXPECT_FALSE (bar (1)->isEditingLyric());
    EXPECT_EQ (area().getEditingBar(), nullptr);
    EXPECT_EQ (track.notes[1]->lyric, "li");
    EXPECT_EQ (track.notes[1]->pitch, 62);
    EXPECT_EQ (history.size(), 1);
    EXPECT_EQ (history.getCursor(), 0);
}

} // namespace NoteBarTest_cpp
