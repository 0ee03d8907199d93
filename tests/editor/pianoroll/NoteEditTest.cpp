// Note edits of the note area on a real Track and EditHistory: what each
// command records, what undo and redo put back, how the bars follow the notes
// and which ranges are reported.

#include "PianoRollTestSupport.h"

#include <functional>
#include <set>

namespace NoteEditTest_cpp
{

namespace
{
    constexpr juce::int64 Q = ticksPerQuarterNote;

    struct NoteSpec
    {
        juce::int64 onset, duration;
        int pitch;
        juce::String lyric;
    };

    struct NoteEdits : ::testing::Test
    {
        Project project;
        EditHistory history;
        std::unique_ptr<NoteAreaHarness> harness;

        NoteEdits()
        {
            project.addTrack (new Track());
            harness = std::make_unique<NoteAreaHarness> (project, history, false);
            harness->setSize (1200, 600);
            harness->setCurrentTrack (0);
        }

        PianoRollNoteArea& area() { return harness->area; }
        Track& track (int i) { return *project.getTrack (i); }

        // Puts the notes into a track without records and shows track 0.
        void fill (int trackIndex, const std::vector<NoteSpec>& notes)
        {
            for (const auto& n : notes)
                track (trackIndex).addNote (makeNote (n.onset, n.duration, n.pitch, n.lyric));

            harness->setCurrentTrack (trackIndex);
        }

        void select (std::initializer_list<int> indices)
        {
            area().deselectAll();

            for (int i : indices)
                area().selectNoteBar (area().getNoteBar (i));
        }

        // A drag of the bar (and the rest of the selection), then its release.
        void drag (int index, juce::int64 deltaTicks, double deltaPitch, bool resizing)
        {
            NoteBar* bar = area().getNoteBar (index);
            area().noteBarDragged (bar, deltaTicks, deltaPitch, resizing);
            area().noteBarDragEnded (bar, resizing);
        }

        std::vector<NoteSpec> specs (int trackIndex)
        {
            std::vector<NoteSpec> result;

            for (int i = 0; i < track (trackIndex).notes.size(); ++i)
            {
                const Note& n = *track (trackIndex).notes[i];
                result.push_back ({ n.onset, n.duration, n.pitch, n.lyric });
            }

            return result;
        }
    };

    ::testing::AssertionResult sameTimesAndPitches (const std::vector<NoteSpec>& a, const std::vector<NoteSpec>& b)
    {
        if (a.size() != b.size())
            return ::testing::AssertionFailure() << a.size() << " notes, expected " << b.size();

        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].onset != b[i].onset || a[i].duration != b[i].duration || a[i].pitch != b[i].pitch)
                return ::testing::AssertionFailure() << "note " << i << ": " << a[i].onset << "+" << a[i].duration << " @"
                                                     << a[i].pitch << ", expected " << b[i].onset << "+" << b[i].duration
                                                     << " @" << b[i].pitch;

        return ::testing::AssertionSuccess();
    }
}

//==============================================================================
// The selection commands: each records what its case says, undo puts the
// committed notes back exactly, redo the edited ones, and no pending copy is
// left behind.
TEST_F (NoteEdits, SelectionCommandsRecordAndUndo)
{
    constexpr juce::int64 quarterBeatGrid = Q / 4;

    struct Case
    {
        const char* name;
        std::vector<NoteSpec> notes;
        std::vector<int> selected;
        std::function<void (PianoRollNoteArea&)> command;
        std::vector<NoteSpec> expected;
        std::string shape;                                   // of the records added
        std::function<void (const Track&)> check = nullptr;  // further checks
    };

    const std::vector<Case> cases = {
        { "transpose +5 stops at the highest note pitch",
          { { 0, Q, 94 }, { Q, Q, 60 } }, { 0, 1 },
          [] (PianoRollNoteArea& a) { a.transposeSelection (5); },
          { { 0, Q, 96 }, { Q, Q, 65 } }, "[33]" },
        { "transpose by 0 records nothing",
          { { 0, Q, 94 }, { Q, Q, 60 } }, { 0, 1 },
          [] (PianoRollNoteArea& a) { a.transposeSelection (0); },
          { { 0, Q, 94 }, { Q, Q, 60 } }, "" },
        { "a note at the limit still gets a record; one note is no group",
          { { 0, Q, 23 } }, { 0 },
          [] (PianoRollNoteArea& a) { a.transposeSelection (-12); },
          { { 0, Q, 23 } }, "3" },
        { "transpose by a fraction truncates toward zero",
          { { 0, Q, 60 } }, { 0 },
          [] (PianoRollNoteArea& a) { a.transposeSelection (-1.5); },
          { { 0, Q, 58 } }, "3" },
        { "snap to the 1/4-beat grid: onset record, duration record, none on the grid",
          { { 100000000, 200000000, 60 }, { Q, 10000000, 62 }, { 2 * Q, quarterBeatGrid, 64 } }, { 0, 1, 2 },
          [] (PianoRollNoteArea& a) { a.getCoordinator().snapTicks = Q / 4; a.snapSelectionToGrid(); },
          { { 176400000, 176400000, 60 }, { Q, quarterBeatGrid, 62 }, { 2 * Q, quarterBeatGrid, 64 } }, "[01]" },
        { "a note shorter than the grid gets the grid as its duration",
          { { 1000000, 10000000, 60 } }, { 0 },
          [] (PianoRollNoteArea& a) { a.getCoordinator().snapTicks = Q / 4; a.snapSelectionToGrid(); },
          { { 0, quarterBeatGrid, 60 } }, "0" },
        { "reset pitch properties: a group of three, set or not",
          { { 0, Q, 60 }, { Q, Q, 62 }, { 2 * Q, Q, 64 } }, { 0, 1, 2 },
          [] (PianoRollNoteArea& a) { a.resetNoteProperties (true, false); },
          { { 0, Q, 60 }, { Q, Q, 62 }, { 2 * Q, Q, 64 } }, "[444]",
          [] (const Track& t)
          {
              EXPECT_TRUE (isUnset (t.notes[0]->properties.dF0Vbr));
              EXPECT_TRUE (isUnset (t.notes[0]->properties.tF0Offset));
              EXPECT_FLOAT_EQ (t.notes[0]->properties.tNoteOffset, 0.1f);   // a timing property stays
          } },
        { "reset timing properties keeps the pitch ones",
          { { 0, Q, 60 } }, { 0 },
          [] (PianoRollNoteArea& a) { a.resetNoteProperties (false, true); },
          { { 0, Q, 60 } }, "4",
          [] (const Track& t)
          {
              EXPECT_FLOAT_EQ (t.notes[0]->properties.dF0Vbr, 0.03f);
              EXPECT_TRUE (isUnset (t.notes[0]->properties.tNoteOffset));
          } },
        { "final property call: one record per note, grouped",
          { { 0, Q, 60 }, { Q, Q, 62 } }, { 0, 1 },
          [] (PianoRollNoteArea& a)
          {
              NoteProperties values;
              values.fF0Vbr = 6.0f;
              a.setSelectionProperties (values, true);
          },
          { { 0, Q, 60 }, { Q, Q, 62 } }, "[44]",
          [] (const Track& t)
          {
              EXPECT_FLOAT_EQ (t.notes[0]->properties.fF0Vbr, 6.0f);
              EXPECT_FLOAT_EQ (t.notes[1]->properties.fF0Vbr, 6.0f);
              EXPECT_FLOAT_EQ (t.notes[0]->properties.dF0Vbr, 0.03f);   // unset values change nothing
          } },
        { "sub-library: only the notes that differ are recorded",
          { { 0, Q, 60 }, { Q, Q, 62 } }, { 0, 1 },
          [] (PianoRollNoteArea& a) { a.setSelectionSubLibrary ("B"); },
          { { 0, Q, 60 }, { Q, Q, 62 } }, "[4]",
          [] (const Track& t)
          {
              EXPECT_EQ (t.notes[0]->properties.sublib, "B");
              EXPECT_EQ (t.notes[1]->properties.sublib, "B");
          } },
        { "a move in time and pitch: one group of two",
          { { 0, Q, 60 }, { 2 * Q, Q, 64 } }, { 0 },
          [] (PianoRollNoteArea& a)
          {
              a.noteBarDragged (a.getNoteBar (0), Q + Q / 3, 2.0, false);
              a.noteBarDragEnded (a.getNoteBar (0), false);
          },
          { { Q + Q * 3 / 8, Q, 62 }, { 2 * Q, Q, 64 } }, "[03]" },
        { "a resize of two notes: a group of duration records",
          { { 0, Q, 60 }, { 2 * Q, Q, 64 } }, { 0, 1 },
          [] (PianoRollNoteArea& a)
          {
              a.noteBarDragged (a.getNoteBar (1), -Q / 2, 0.0, true);
              a.noteBarDragEnded (a.getNoteBar (1), true);
          },
          { { 0, Q / 2, 60 }, { 2 * Q, Q / 2, 64 } }, "[11]" },
        { "a press and release without movement records nothing",
          { { 0, Q, 60 } }, { 0 },
          [] (PianoRollNoteArea& a)
          {
              a.noteBarDragged (a.getNoteBar (0), 0, 0.0, false);
              a.noteBarDragEnded (a.getNoteBar (0), false);
          },
          { { 0, Q, 60 } }, "" },
        { "deleting two notes: one group",
          { { 0, Q, 60 }, { Q, Q, 62 }, { 2 * Q, Q, 64 } }, { 2, 0 },
          [] (PianoRollNoteArea& a) { a.deleteSelection(); },
          { { Q, Q, 62 } }, "[66]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Project p;
        EditHistory h;
        NoteAreaHarness harness (p, h, false);
        harness.setSize (1200, 600);
        Track& t = *p.getTrack (0);

        for (const auto& n : c.notes)
        {
            Note* note = makeNote (n.onset, n.duration, n.pitch);
            note->properties.dF0Vbr = 0.03f;
            note->properties.tNoteOffset = 0.1f;
            note->properties.sublib = t.notes.size() == 0 ? "A" : "B";
            t.addNote (note);
        }

        harness.setCurrentTrack (0);
        PianoRollNoteArea& a = harness.area;

        for (int i : c.selected)
            a.selectNoteBar (a.getNoteBar (i));

        const auto original = noteTexts (t);
        c.command (a);

        std::vector<NoteSpec> now;

        for (int i = 0; i < t.notes.size(); ++i)
            now.push_back ({ t.notes[i]->onset, t.notes[i]->duration, t.notes[i]->pitch, {} });

        EXPECT_TRUE (sameTimesAndPitches (now, c.expected));
        EXPECT_EQ (recordShape (h), c.shape);
        EXPECT_TRUE (barsFollowNotes (a));
        EXPECT_EQ (countPendingCopies (p), 0);

        if (c.check != nullptr)
            c.check (t);

        const auto edited = noteTexts (t);

        while (h.getCursor() > 0)
            h.undo();

        EXPECT_EQ (noteTexts (t), original);
        EXPECT_TRUE (barsFollowNotes (a));

        while (h.getCursor() < h.size())
            h.redo();

        EXPECT_EQ (noteTexts (t), edited);
        EXPECT_TRUE (barsFollowNotes (a));
        pumpMessages (5);
    }
}

// A move in time and pitch is undone by one step, both at once.
TEST_F (NoteEdits, OneUndoRestoresTimeAndPitch)
{
    fill (0, { { 0, Q, 60 } });
    select ({ 0 });
    drag (0, Q, 2.0, false);

    ASSERT_EQ (track (0).notes[0]->onset, Q);
    ASSERT_EQ (track (0).notes[0]->pitch, 62);

    history.undo();
    EXPECT_EQ (track (0).notes[0]->onset, 0);
    EXPECT_EQ (track (0).notes[0]->pitch, 60);
    EXPECT_EQ (history.getCursor(), 0);
}

// Notes that compare equal (same onset and duration) return to their own
// index after a move and its undo, and after a deletion and its undo.
TEST_F (NoteEdits, EqualOnsetsReturnToTheirIndex)
{
    fill (0, { { 0, Q, 60, "a" }, { 0, Q, 62, "b" }, { 0, Q, 64, "c" } });

    auto lyrics = [this]
    {
        juce::String s;

        for (int i = 0; i < track (0).notes.size(); ++i)
            s << track (0).notes[i]->lyric;

        return s;
    };

    // Sorted insertion keeps equal notes in no particular order.
    const juce::String original = lyrics();
    const auto originalTexts = noteTexts (track (0));

    select ({ 0 });
    drag (0, 0, 3.0, false);
    const juce::String moved = lyrics();
    EXPECT_NE (moved, original);   // re-sorting put the moved note after an equal one
    EXPECT_TRUE (barsFollowNotes (area()));

    history.undo();
    EXPECT_EQ (noteTexts (track (0)), originalTexts);
    EXPECT_TRUE (barsFollowNotes (area()));

    history.redo();
    EXPECT_EQ (lyrics(), moved);
    EXPECT_TRUE (barsFollowNotes (area()));
    history.undo();

    select ({ 1 });
    area().deleteSelection();
    EXPECT_EQ (lyrics(), original.substring (0, 1) + original.substring (2));
    history.undo();
    EXPECT_EQ (noteTexts (track (0)), originalTexts);
    EXPECT_TRUE (barsFollowNotes (area()));
    EXPECT_EQ (area().getNumSelected(), 0);
}

// A re-created note lands where sorted insertion puts it; when the record's
// index lies among notes of other keys the model refuses to move it there,
// and the new bar follows the note, not the record.
TEST_F (NoteEdits, RecreatedBarFollowsItsNote)
{
    fill (0, { { 0, Q / 2, 60, "x" } });

    const std::unique_ptr<Note> fresh (makeNote (0, Q, 62, "new"));
    const std::unique_ptr<Note> old (makeNote (0, Q, 64, "old"));

    NoteEditingRecord created (&area(), 0, 0, 0);
    created.kind = NoteEditingRecord::created;
    created.before = created.after = *fresh;

    area().redoEditingRecord (created);
    ASSERT_EQ (track (0).notes.size(), 2);
    EXPECT_EQ (track (0).notes[1]->lyric, "new");
    EXPECT_TRUE (barsFollowNotes (area()));

    NoteEditingRecord deleted (&area(), 0, 0, 0);
    deleted.kind = NoteEditingRecord::deleted;
    deleted.before = deleted.after = *old;

    area().undoEditingRecord (deleted);
    ASSERT_EQ (track (0).notes.size(), 3);
    EXPECT_TRUE (barsFollowNotes (area()));

    area().undoEditingRecord (created);   // removes the note at index 0 again
    EXPECT_TRUE (barsFollowNotes (area()));
    pumpMessages (5);
}

// Undoing a deletion made on another track first asks for that track, and
// the note comes back on it with its bar.
TEST_F (NoteEdits, UndoOnAnotherTrackSwitchesTrack)
{
    fill (0, { { 0, Q, 60 } });
    fill (1, { { Q, Q, 67, "gone" } });
    select ({ 0 });
    area().deleteSelection();
    ASSERT_EQ (track (1).notes.size(), 0);

    harness->setCurrentTrack (0);
    harness->reports.clear();
    history.undo();

    ASSERT_EQ (harness->countReports (NoteAreaHarness::Report::trackSelectionRequested), 1);
    EXPECT_EQ (harness->reports.front().kind, NoteAreaHarness::Report::trackSelectionRequested);
    EXPECT_EQ (harness->reports.front().trackIndex, 1);
    EXPECT_EQ (area().getTrack(), &track (1));
    ASSERT_EQ (track (1).notes.size(), 1);
    EXPECT_EQ (track (1).notes[0]->lyric, "gone");
    EXPECT_TRUE (barsFollowNotes (area()));

    // A piano roll that does not switch: the model still changes, the bars
    // of the track shown stay as they are.
    harness->setCurrentTrack (0);
    harness->switchTracks = false;
    history.redo();
    EXPECT_EQ (track (1).notes.size(), 0);
    EXPECT_EQ (area().getTrack(), &track (0));
    EXPECT_TRUE (barsFollowNotes (area()));
    pumpMessages (5);
}

// Ten undos in a row give one report whose range covers all ten changes;
// undos on two tracks give one report per track, each with its own range.
TEST_F (NoteEdits, RunsOfUndoAreReportedOnce)
{
    std::vector<NoteSpec> notes;

    for (int i = 0; i < 10; ++i)
        notes.push_back ({ i * 2 * Q, Q, 60 + i });

    fill (0, notes);

    for (int i = 0; i < 10; ++i)
    {
        select ({ i });
        area().transposeSelection (1);
    }

    pumpMessages();
    harness->reports.clear();

    for (int i = 0; i < 10; ++i)
        history.undo();

    EXPECT_EQ (harness->countReports (NoteAreaHarness::Report::notesChangedInCurrentTrack), 0);
    pumpMessages();

    ASSERT_EQ (harness->countReports (NoteAreaHarness::Report::notesChangedInCurrentTrack), 1);
    const auto& report = *std::find_if (harness->reports.begin(), harness->reports.end(), [] (const auto& r)
                                        { return r.kind == NoteAreaHarness::Report::notesChangedInCurrentTrack; });
    EXPECT_LE (report.range.begin, 0);
    EXPECT_GE (report.range.end, 19 * Q);
    EXPECT_FALSE (report.flag);

    // Two tracks: track 1's edit, then track 0's; undoing both before the
    // message arrives must not report track 1's stretch as track 0's.
    fill (1, { { 40 * Q, Q, 60 } });
    select ({ 0 });
    area().transposeSelection (2);
    harness->setCurrentTrack (0);
    select ({ 0 });
    area().transposeSelection (2);
    pumpMessages();
    harness->reports.clear();

    history.undo();   // track 0
    history.undo();   // track 1: switches
    pumpMessages();

    std::map<int, TimeRange> reported;

    for (const auto& r : harness->reports)
        if (r.kind == NoteAreaHarness::Report::notesChanged || r.kind == NoteAreaHarness::Report::notesChangedInCurrentTrack)
            reported[r.trackIndex] = r.range;

    ASSERT_EQ (reported.size(), 2u);
    EXPECT_LT (reported[0].end, 40 * Q);
    EXPECT_GE (reported[1].begin, 40 * Q);
}

// A property preview changes only the pending copies (the expression thread
// reads them); the closing call records one record per note.
TEST_F (NoteEdits, PropertyPreviewLeavesTheHistoryAlone)
{
    fill (0, { { 0, Q, 60 }, { Q, Q, 62 } });
    select ({ 0, 1 });

    for (float depth : { 0.01f, 0.02f, 0.04f })
    {
        NoteProperties values;
        values.dF0Vbr = depth;
        area().setSelectionProperties (values, false);
    }

    EXPECT_EQ (history.size(), 0);
    EXPECT_TRUE (isUnset (track (0).notes[0]->properties.dF0Vbr));
    ASSERT_NE (track (0).notes[0]->getPendingEditIfAny(), nullptr);
    EXPECT_FLOAT_EQ (track (0).notes[0]->getPendingEditIfAny()->properties.dF0Vbr, 0.04f);
    EXPECT_EQ (harness->countReports (NoteAreaHarness::Report::notesChangedInCurrentTrack), 3);
    EXPECT_TRUE (harness->reports.back().flag);   // quiet

    NoteProperties values;
    values.dF0Vbr = 0.05f;
    area().setSelectionProperties (values, true);
    EXPECT_EQ (recordShape (history), "[44]");
    EXPECT_EQ (countPendingCopies (project), 0);
    EXPECT_FLOAT_EQ (track (0).notes[1]->properties.dF0Vbr, 0.05f);

    // The record holds the committed note before the preview.
    history.undo();
    EXPECT_TRUE (isUnset (track (0).notes[0]->properties.dF0Vbr));
}

// The panel's view of the selection: common values, NaN where notes differ,
// defaults for values no note sets, "different options" for sub-libraries.
TEST_F (NoteEdits, SelectionPropertiesAndSubLibrary)
{
    fill (0, { { 0, Q, 60 }, { Q, Q, 62 }, { 2 * Q, Q, 64 } });
    track (0).notes[0]->properties.dF0Vbr = 0.03f;
    track (0).notes[0]->properties.sublib = "A";
    track (0).notes[1]->properties.sublib = "B";
    track (0).notes[0]->properties.tF0Left = 0.2f;
    track (0).notes[1]->properties.tF0Left = 0.2f;

    VoiceDatabaseInfo voice;
    voice.defaults.fF0Vbr = 6.5f;
    area().setVoiceDatabaseInfo (&voice);

    EXPECT_EQ (area().getSelectionSubLibrary(), "");
    EXPECT_FLOAT_EQ (area().getSelectionProperties().fF0Vbr, 6.5f);
    EXPECT_FLOAT_EQ (area().getSelectionProperties().tF0Right, 0.07f);

    select ({ 0, 1 });
    const NoteProperties p = area().getSelectionProperties();
    EXPECT_EQ (area().getSelectionSubLibrary(), "different options");
    EXPECT_EQ (p.sublib, "different options");
    EXPECT_TRUE (isUnset (p.dF0Vbr));          // 0.03 and unset differ
    EXPECT_FLOAT_EQ (p.tF0Left, 0.2f);         // shared
    EXPECT_FLOAT_EQ (p.fF0Vbr, 6.5f);          // unset in both: the voice's default
    EXPECT_FLOAT_EQ (p.dF0Jitter, 1.0f);       // built in

    select ({ 1, 2 });
    EXPECT_EQ (area().getSelectionSubLibrary(), "different options");
    select ({ 2 });
    EXPECT_EQ (area().getSelectionSubLibrary(), "");
}

// The range of the selection before and after a gesture: nothing for a drag
// that moved nothing, each note from its onset to the later end after a resize.
TEST_F (NoteEdits, SelectionEditRange)
{
    fill (0, { { 0, Q, 60 }, { 4 * Q, Q, 62 } });
    select ({ 0, 1 });

    area().noteBarDragged (area().getNoteBar (0), 0, 0.0, false);
    EXPECT_EQ (area().getSelectionEditRange (true), TimeRange());
    EXPECT_EQ (area().getSelectionEditRange (false), TimeRange (0, 5 * Q));

    area().noteBarDragged (area().getNoteBar (0), Q, 0.0, true);
    EXPECT_EQ (area().getSelectionEditRange (true), TimeRange (0, 6 * Q));
    area().noteBarDragEnded (area().getNoteBar (0), true);

    area().noteBarDragged (area().getNoteBar (1), -2 * Q, 1.0, false);
    EXPECT_EQ (area().getSelectionEditRange (true), TimeRange (0, 6 * Q));
}

} // namespace NoteEditTest_cpp
