// Mouse and keyboard gestures on the real note area in a window: constructed
// mouse events on the area and its bars, Shift and Ctrl set in the current
// modifiers (the area reads the keyboard, not the event), the message loop
// pumped for the 40 ms timer, menus answered through the show step.

#include "GestureTestSupport.h"

namespace GestureTest_cpp
{

using namespace gesture;

namespace
{
    struct Gestures : Fixture
    {
        // Track 0: four quarter notes at 0, 1, 2, 3 quarters on pitches 60, 61, 62, 63.
        void fourNotes()
        {
            fill (0, { { 0.0, 1.0, 60, "a" }, { 1.0, 1.0, 61, "b" }, { 2.0, 1.0, 62, "c" }, { 3.0, 1.0, 63, "d" } });
        }

        std::vector<juce::String> lyrics()
        {
            std::vector<juce::String> result;

            for (int i = 0; i < track (0).notes.size(); ++i)
                result.push_back (track (0).notes[i]->lyric);

            return result;
        }

        void setMode (const char* key, const char* value)
        {
            services->setSetting (key, value);
        }
    };

    using Strings = std::vector<juce::String>;
    using Indices = std::vector<int>;
}

// The band selects notes whose time range it overlaps strictly and whose row
// middle (pitch - 0.5) lies in its pitch range; a band of no width selects
// nothing; a release without movement leaves the selection empty.
TEST_F (Gestures, BandSelection)
{
    struct Case
    {
        const char* name;
        double q0, p0, q1, p1;
        Indices selected;
    };

    const Case cases[] = {
        { "around the first two notes", -0.0, 61.9, 1.5, 58.1, { 0, 1 } },
        { "corners of one time, tall", 0.5, 69.0, 0.5, 50.0, {} },
        { "starting at a note's end", 1.0, 61.9, 1.5, 58.1, { 1 } },
        { "60.4 to 60.9: not pitch 60, but 61", 0.0, 60.9, 3.5, 60.4, { 1 } },
        { "dragged right to left", 3.5, 63.0, 2.5, 62.0, { 3 } },
        { "no movement", 1.5, 60.5, 1.5, 60.5, {} },
    };

    fourNotes();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        select ({ 2 });
        gesture (area(), { at (c.q0, c.p0), at ((c.q0 + c.q1) / 2, (c.p0 + c.p1) / 2), at (c.q1, c.p1) }, left());
        EXPECT_EQ (selectedIndices(), c.selected);
        EXPECT_EQ (history.size(), 0);
    }

    // A release without movement leaves the band shown at zero size.
    EXPECT_TRUE (area().isBandShown());
    EXPECT_TRUE (area().getSelectorRect().getBounds().isEmpty());
}

// The right button deletes what its band covers (default settings); a right
// click without movement shows the one-item paste menu, whose item pastes
// at the mouse; Shift+right drag starts no band and deletes nothing, even
// when an earlier band's corners are still stored.
TEST_F (Gestures, RightButtonBandDeletesAndClickOffersPaste)
{
    fourNotes();

    gesture (area(), { at (0.5, 61.9), at (1.0, 60.0), at (1.5, 59.0) }, right());
    EXPECT_EQ (lyrics(), (Strings { "c", "d" }));
    EXPECT_EQ (recordShape (history), "[66]");

    // Copy "c", then a right click at quarter 6.
    select ({ 0 });
    area().copySelection();
    MenuAnswer answer ("Paste");
    gesture (area(), { at (6.0, 50.0) }, right());
    pumpMessages (50);

    ASSERT_EQ (answer.shown.size(), 1u);
    EXPECT_EQ (answer.shown[0], juce::StringArray ("Paste"));
    EXPECT_EQ (lyrics(), (Strings { "c", "d", "c" }));
    EXPECT_EQ (track (0).notes[2]->onset, 6 * Q);

    // An earlier band over "d" whose release came without movement ...
    gesture (area(), { at (2.5, 63.5), at (3.5, 62.5) }, left());
    gesture (area(), { at (3.2, 62.2) }, left());
    // ... and a Shift+right drag elsewhere: the stored band is not evaluated.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const int before = history.size();
    gesture (area(), { at (8.0, 50.0), at (9.0, 49.0) }, right());
    juce::ModifierKeys::currentModifiers = {};

    EXPECT_EQ (lyrics(), (Strings { "c", "d", "c" }));
    EXPECT_EQ (history.size(), before);
}

// Drawing in Note Creation Mode: the note starts at the snapped press point
// (no move event came before the press), a sixteenth long, and its end
// follows the mouse on the grid, never below max(grid, 1/16 quarter). A
// double click creates a note whatever the double-click setting says.
TEST_F (Gestures, DrawingAndDoubleClick)
{
    fourNotes();
    area().setNoteCreationMode (true);
    area().getCoordinator().snapTicks = Q / 4;

    struct Case
    {
        const char* name;
        double toQuarter;         // where the drag ends
        juce::int64 snap;
        juce::int64 duration;
        const char* records;
    };

    const Case cases[] = {
        { "first drag event only", -1.0, Q / 4, 176400000, "5" },
        { "to quarter 6.9 on the 1/4 grid", 6.9, Q / 4, 6 * Q + 3 * Q / 4 - (5 * Q + Q / 4), "5[1]" },
        { "back before the onset", 4.0, Q / 4, Q / 4, "5" },
        { "no snapping, shorter than the minimum", 5.26, 1, 44100000, "5[1]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        area().getCoordinator().snapTicks = c.snap;
        const int records = history.getCursor();

        // Pressed at quarter 5.3 on the row of pitch 55.
        std::vector<juce::Point<float>> points { at (5.3, 54.5), at (5.4, 54.5) };

        if (c.toQuarter >= 0)
            points.push_back (at (c.toQuarter, 54.5));

        gesture (area(), points, left());

        Note* drawn = nullptr;

        for (int i = 0; i < track (0).notes.size(); ++i)
            if (track (0).notes[i]->pitch == 55)
                drawn = track (0).notes[i];

        ASSERT_NE (drawn, nullptr);
        EXPECT_EQ (drawn->onset, roundToGrid ((juce::int64) (5.3 * Q), juce::jmax ((juce::int64) 1, c.snap)));
        EXPECT_EQ (drawn->duration, c.duration);
        EXPECT_EQ (drawn->lyric, "la");
        EXPECT_FALSE (area().isBandShown());
        EXPECT_EQ (recordShape (history, records), c.records);

        while (track (0).notes.size() > 4)
            history.undo();

        EXPECT_EQ (track (0).notes.size(), 4);
        EXPECT_TRUE (barsFollowNotes (area()));
    }

    // The creation mode's double click is "delete": a double click still
    // creates a note (and its drag-less second press deletes nothing).
    EXPECT_EQ (services->loadMouseButtonModes()[7], MouseAction::remove);
    area().getCoordinator().snapTicks = Q / 4;
    auto p = at (7.1, 57.5);
    area().mouseDown (event (area(), p, p, left(), 2));
    area().mouseUp (event (area(), p, p, left(), 2));
    area().mouseDoubleClick (event (area(), p, p, left(), 2));

    ASSERT_EQ (track (0).notes.size(), 5);
    EXPECT_EQ (track (0).notes[4]->onset, 7 * Q);
    EXPECT_EQ (track (0).notes[4]->pitch, 58);
}

// Drags of bars: the selection moves by the snapped step and the same rows,
// clamped at pitch 96 and onset 0; resizes keep 1/16 quarter with no snap.
TEST_F (Gestures, BarDragsClamp)
{
    auto& c = area().getCoordinator();
    c.keyHeight = 12.0;
    c.topPitch = 100.0;
    fill (0, { { 0.0, 1.0, 95, "a" }, { 2.0, 1.0, 60, "b" } });

    struct Case
    {
        const char* name;
        Indices selection;
        int pressed;
        float dx, dy;            // pixels
        bool onHandle;
        juce::int64 snap;
        std::vector<std::pair<juce::int64, int>> onsetPitch;   // after
        std::vector<juce::int64> durations;
    };

    const Case cases[] = {
        { "95 and 60 up three rows", { 0, 1 }, 1, 0, -36, false, Q / 4, { { 0, 96 }, { 2 * Q, 63 } }, { Q, Q } },
        { "onset 0 to the left", { 0 }, 0, -80, 0, false, Q / 4, { { 0, 95 }, { 2 * Q, 60 } }, { Q, Q } },
        { "resize without snapping", { 1 }, 1, -99.9f, 0, true, 1, { { 0, 95 }, { 2 * Q, 60 } }, { Q, 44100000 } },
        { "move a quarter later on the grid", { 1 }, 1, 103, 0, false, Q / 4, { { 0, 95 }, { 3 * Q, 60 } }, { Q, Q } },
    };

    for (const auto& cs : cases)
    {
        SCOPED_TRACE (cs.name);
        c.snapTicks = cs.snap;
        area().deselectAll();

        for (int i : cs.selection)
            area().selectNoteBar (area().getNoteBar (i));

        NoteBar* bar = area().getNoteBar (cs.pressed);
        const juce::Point<float> down (cs.onHandle ? (float) bar->getWidth() - 2.0f : 5.0f, 5.0f);
        gesture (*bar, { down, down + juce::Point<float> (cs.dx / 2, cs.dy / 2), down + juce::Point<float> (cs.dx, cs.dy) }, left());

        for (size_t i = 0; i < cs.onsetPitch.size(); ++i)
        {
            EXPECT_EQ (track (0).notes[(int) i]->onset, cs.onsetPitch[i].first) << i;
            EXPECT_EQ (track (0).notes[(int) i]->pitch, cs.onsetPitch[i].second) << i;
            EXPECT_EQ (track (0).notes[(int) i]->duration, cs.durations[i]) << i;
        }

        EXPECT_EQ (countPendingCopies (project), 0);

        while (history.undo() > 0) {}

        pumpMessages (10);
        EXPECT_TRUE (barsFollowNotes (area()));
    }
}

// Shift and Ctrl clicks on bars, by the keyboard's modifiers.
TEST_F (Gestures, ShiftAndCtrlClicks)
{
    fourNotes();
    fill (0, { { 4.0, 1.0, 64, "e" } });

    struct Case
    {
        const char* name;
        Indices before;
        int modifier;
        int clicked;
        Indices after;
    };

    const Case cases[] = {
        { "Shift after the selection", { 0, 1 }, juce::ModifierKeys::shiftModifier, 3, { 0, 1, 2, 3 } },
        { "Shift before the selection", { 2, 3 }, juce::ModifierKeys::shiftModifier, 0, { 0, 1, 2, 3 } },
        { "Shift between first and last", { 0, 3 }, juce::ModifierKeys::shiftModifier, 1, { 0, 3 } },
        { "Shift with nothing selected", {}, juce::ModifierKeys::shiftModifier, 2, { 2 } },
        { "Ctrl adds", { 0 }, juce::ModifierKeys::ctrlModifier, 2, { 0, 2 } },
        { "Ctrl removes", { 0, 2 }, juce::ModifierKeys::ctrlModifier, 2, { 0 } },
        { "plain on a selected note keeps all", { 0, 2 }, 0, 2, { 0, 2 } },
        { "plain on another note", { 0, 2 }, 0, 4, { 4 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        area().deselectAll();

        for (int i : c.before)
            area().selectNoteBar (area().getNoteBar (i));

        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (c.modifier);
        gesture (*area().getNoteBar (c.clicked), { { 5.0f, 5.0f } }, left());
        juce::ModifierKeys::currentModifiers = {};
        EXPECT_EQ (selectedIndices(), c.after);
    }

    // Ctrl+click on the note whose lyric editor is open applies its text.
    select ({ 1 });
    NoteBar* b = area().getNoteBar (1);
    b->startLyricEditing();
    b->getLyricEditor()->setText ("typed");
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
    gesture (*b, { { 5.0f, 5.0f } }, left());
    juce::ModifierKeys::currentModifiers = {};

    EXPECT_FALSE (b->isEditingLyric());
    EXPECT_EQ (track (0).notes[1]->lyric, "typed");
    EXPECT_TRUE (selectedIndices().empty());
}

// Holding a note still for three timer ticks previews its pitch; a release
// before that plays nothing.
TEST_F (Gestures, PreviewOnTheThirdTick)
{
    fourNotes();
    NoteBar* bar = area().getNoteBar (2);
    const juce::Point<float> p (5.0f, 5.0f);

    bar->mouseDown (event (*bar, p, p, left()));
    bar->mouseUp (event (*bar, p, p, left()));
    pumpMessages (200);
    EXPECT_EQ (harness->countReports (NoteAreaHarness::Report::previewNote), 1);   // the release's stop

    harness->reports.clear();
    bar->mouseDown (event (*bar, p, p, left()));
    ASSERT_TRUE (lirenta::test::runMessageLoopUntil ([this] { return harness->countReports (NoteAreaHarness::Report::previewNote) > 0; }, 60000));
    const auto& preview = harness->reports.back();
    EXPECT_TRUE (preview.flag);
    EXPECT_EQ (preview.value, 62);
    bar->mouseUp (event (*bar, p, p, left()));
    EXPECT_FALSE (harness->reports.back().flag);
}

// Tab and Ctrl+Tab walk the notes; Return opens the first selected note's
// lyric editor; Tab in the editor of the last note leaves it selected with
// no editor.
TEST_F (Gestures, KeysWalkTheNotes)
{
    fourNotes();
    select ({ 1 });

    EXPECT_TRUE (area().keyPressed (juce::KeyPress (juce::KeyPress::tabKey)));
    EXPECT_EQ (selectedIndices(), (Indices { 2 }));
    EXPECT_TRUE (area().keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (area().keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (selectedIndices(), (Indices { 0 }));
    EXPECT_FALSE (area().keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (area().keyPressed (juce::KeyPress ('a')));

    select ({ 3, 1 });
    EXPECT_TRUE (area().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (selectedIndices(), (Indices { 3 }));
    NoteBar* last = area().getNoteBar (3);
    ASSERT_TRUE (last->isEditingLyric());

    last->getLyricEditor()->setText ("end");
    last->keyPressed (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_EQ (track (0).notes[3]->lyric, "end");
    EXPECT_EQ (selectedIndices(), (Indices { 3 }));
    EXPECT_EQ (area().getEditingBar(), nullptr);

    area().deselectAll();
    EXPECT_TRUE (area().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

// The note context menu lists the commands in order with the track submenus
// (other tracks only, by display order); choosing an item performs it.
TEST_F (Gestures, NoteContextMenu)
{
    fourNotes();
    MenuAnswer answer ("Copy to Track > Track 3");
    gesture (*area().getNoteBar (1), { { 5.0f, 5.0f } }, right());
    pumpMessages (50);

    ASSERT_EQ (answer.shown.size(), 1u);
    EXPECT_EQ (answer.shown[0].joinIntoString ("|"),
               "Copy|Cut|Delete|Convert to Phonemes|Swap Lyrics with Comments|Input Lyrics...|Edit Sub-library...|"
               "Edit Note Properties...|Reset Note Properties|Reset Note Properties > Reset Pitch Properties|"
               "Reset Note Properties > Reset Timing Properties|Snap Selection to Grid|Transpose...|"
               "Transfer to Track|Transfer to Track > Track 2|Transfer to Track > Track 3|"
               "Copy to Track|Copy to Track > Track 2|Copy to Track > Track 3");
    // The paste into the other track began by clearing the selection.
    EXPECT_TRUE (selectedIndices().empty());
    EXPECT_EQ (commands->performed, (std::vector<int> { 20002 }));
    ASSERT_EQ (track (2).notes.size(), 1);
    EXPECT_EQ (track (2).notes[0]->lyric, "b");
    EXPECT_EQ (track (0).notes.size(), 4);

    // A right press selects the note alone; a dismissed menu does nothing.
    select ({ 0, 2 });
    MenuAnswer dismiss ("");
    gesture (*area().getNoteBar (3), { { 5.0f, 5.0f } }, right());
    pumpMessages (20);
    EXPECT_EQ (dismiss.shown.size(), 1u);
    EXPECT_EQ (selectedIndices(), (Indices { 3 }));
    EXPECT_EQ (commands->performed.size(), 1u);
}

} // namespace GestureTest_cpp
