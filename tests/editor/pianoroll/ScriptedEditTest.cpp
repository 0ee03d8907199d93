// A scripted editing session on two tracks: after every step the bars follow
// the notes and the reported ranges cover every note the step changed; undo
// all gives the original notes back, redo all the edited ones, and a run of
// undos is reported once.

#include "PianoRollTestSupport.h"

#include <functional>
#include <map>

namespace ScriptedEditTest_cpp
{

namespace
{
    // Q is one quarter note in ticks.
    constexpr juce::int64 Q = ticksPerQuarterNote;

    // What the expression computation reads of a note (not its lyric or comment).
    juce::String expressionKey (const Note& n)
    {
        // Onset, duration, pitch, sub-library and every float property. An unset value is written
        // as "-" so that it never matches a number. Lyric and comment are left out, so a
        // lyric-only step changes no key.
        juce::String s;
        s << n.onset << " " << n.duration << " " << n.pitch << " " << n.properties.sublib;

        // floatFields lists pointers to members, so each property is read through .* on the same
        // NoteProperties.
        for (auto field : NoteProperties::floatFields)
            s << " " << (isUnset (n.properties.*field) ? juce::String ("-") : juce::String (n.properties.*field));

        return s;
    }

    struct Snapshot
    {
        // A multimap because two notes with equal fields give equal keys, and both must be
        // counted.
        std::multimap<juce::String, TimeRange> notes;   // key -> range
    };

    Snapshot snapshot (const Track& t)
    {
        Snapshot s;

        for (int i = 0; i < t.notes.size(); ++i)
        {
            const Note& n = *t.notes[i];
            s.notes.emplace (expressionKey (n), TimeRange (n.onset, n.onset + n.duration));
        }

        return s;
    }

    // The ranges of the notes present in one snapshot and not in the other.
    std::vector<TimeRange> changedNotes (const Snapshot& a, const Snapshot& b)
    {
        std::vector<TimeRange> result;

        auto missingFrom = [&result] (const Snapshot& x, const Snapshot& y)
        {
            // A copy of the other side, so that each of its notes can be matched only once.
            auto rest = y.notes;

            for (const auto& [key, range] : x.notes)
            {
                auto found = rest.find (key);

                if (found == rest.end())
                    result.push_back (range);
                else
                    rest.erase (found);
            }
        };

        // Removed notes give their old ranges and added ones their new ranges. Moving a note from
        // [Q, 2Q] to [2.5Q, 3.5Q] yields both.
        missingFrom (a, b);
        missingFrom (b, a);
        return result;
    }

    // The hull of the reported ranges of one track, or nothing.
    std::optional<TimeRange> reportedHull (const NoteAreaHarness& h, int trackIndex)
    {
        std::optional<TimeRange> hull;

        for (const auto& r : h.reports)
        {
            // Both kinds of change report count, but only those for this track. They are merged
            // with getUnion into one range.
            if ((r.kind == NoteAreaHarness::Report::notesChanged || r.kind == NoteAreaHarness::Report::notesChangedInCurrentTrack)
                && r.trackIndex == trackIndex)
                hull = hull ? hull->getUnion (r.range) : r.range;
        }

        return hull;
    }

    ::testing::AssertionResult covered (const std::vector<TimeRange>& changed, const std::optional<TimeRange>& hull)
    {
        // Every changed range must lie inside the reported range. A step that changes nothing
        // passes even with no reports.
        for (const auto& c : changed)
        {
            if (! hull)
                return ::testing::AssertionFailure() << "no range reported for a change at " << c.begin;

            if (c.begin < hull->begin || c.end > hull->end)
                return ::testing::AssertionFailure() << "change [" << c.begin << ", " << c.end << "] outside the report ["
                                                     << hull->begin << ", " << hull->end << "]";
        }

        return ::testing::AssertionSuccess();
    }
}

TEST (ScriptedEdits, StepsKeepBarsAndReportTheirRanges)
{
    Project project;
    // getTrack (0) is the project's first track; the added track becomes index 1.
    project.addTrack (new Track());
    Track& t0 = *project.getTrack (0);
    Track& t1 = *project.getTrack (1);

    // Track 0 has notes on [0, Q], [Q, 2Q], [2Q, 3Q] and [4Q, 6Q], with a rest between 3Q and 4Q.
    for (auto* n : { makeNote (0, Q, 60, "la"), makeNote (Q, Q, 62, "li"), makeNote (2 * Q, Q, 64, "lu"),
                     makeNote (4 * Q, 2 * Q, 65, "le") })
        t0.addNote (n);

    for (auto* n : { makeNote (0, 2 * Q, 55, "a"), makeNote (2 * Q, 2 * Q, 57, "i") })
        t1.addNote (n);

    EditHistory history;
    NoteAreaHarness harness (project, history, false);
    harness.setSize (1200, 600);
    harness.setCurrentTrack (0);
    PianoRollNoteArea& area = harness.area;

    // Indices are positions in the note list at the moment of the call, and these shift as earlier
    // steps add or delete notes.
    auto select = [&area] (std::initializer_list<int> indices)
    {
        area.deselectAll();

        for (int i : indices)
            area.selectNoteBar (area.getNoteBar (i));
    };

    // One drag update followed by its end, as a single gesture on that bar.
    auto drag = [&area] (int index, juce::int64 ticks, double pitch, bool resizing)
    {
        area.noteBarDragged (area.getNoteBar (index), ticks, pitch, resizing);
        area.noteBarDragEnded (area.getNoteBar (index), resizing);
    };

    auto setProperties = [&area]
    {
        // Only two properties are given values; the rest of values stays as a default
        // NoteProperties.
        NoteProperties values;
        values.dF0Vbr = 0.04f;
        values.tNoteOffset = 0.05f;
        area.setSelectionProperties (values, true);
    };

    // The steps run in this order, each on the state the previous ones left, and every step is
    // checked on its own.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        { "add", [&] { area.addNote (makeNote (6 * Q, Q, 67, "new")); } },
        { "add an overlapping note", [&] { area.addNote (makeNote (6 * Q + Q / 2, Q, 69)); } },
        { "add off the grid", [&] { area.addNote (makeNote (9 * Q + Q / 5, Q / 3, 71)); } },
        { "move", [&] { select ({ 1 }); drag (1, 3 * Q / 2, -2.0, false); } },
        { "move two", [&] { select ({ 0, 2 }); drag (2, Q / 8, 1.0, false); } },
        { "resize", [&] { select ({ 0 }); drag (0, Q / 2, 0.0, true); } },
        { "lyric", [&]
          {
              // The lyric editor's text is committed through finishLyricEditing (true). The stored
              // lyric this gives is checked after the loop.
              NoteBar* bar = area.getNoteBar (2);
              bar->startLyricEditing();
              bar->getLyricEditor()->setText ("/a i/");
              bar->finishLyricEditing (true);
          } },
        { "transpose", [&] { area.selectAll(); area.transposeSelection (3); } },
        { "snap", [&] { area.getCoordinator().snapTicks = Q / 4; area.selectAll(); area.snapSelectionToGrid(); } },
        { "properties", [&] { select ({ 0, 1 }); setProperties(); } },
        { "reset", [&] { select ({ 0 }); area.resetNoteProperties (true, false); } },
        { "delete", [&] { select ({ 3, 4 }); area.deleteSelection(); } },
        { "track 1: add", [&] { harness.setCurrentTrack (1); area.addNote (makeNote (5 * Q, Q, 59)); } },
        { "track 1: add", [&] { area.addNote (makeNote (6 * Q, Q, 60)); } },
        { "track 1: add", [&] { area.addNote (makeNote (7 * Q, Q, 62)); } },
        { "track 1: add", [&] { area.addNote (makeNote (8 * Q, Q, 64)); } },
        { "track 1: move onto another", [&] { select ({ 1 }); drag (1, 3 * Q, 0.0, false); } },
        { "track 1: transpose", [&] { select ({ 0, 1 }); area.transposeSelection (-12); } },
        { "track 1: sub-library", [&] { select ({ 2 }); area.setSelectionSubLibrary ("soft"); } },
        { "track 1: properties", [&] { select ({ 3 }); setProperties(); } },
        { "track 1: resize", [&] { select ({ 3, 4 }); drag (4, -Q / 4, 0.0, true); } },
        { "track 1: transpose up", [&] { select ({ 5 }); area.transposeSelection (2); } },
        { "track 1: delete", [&] { select ({ 0 }); area.deleteSelection(); } },
    };

    // Full project-file text, lyric included, for the comparisons after undo all and redo all.
    const auto original0 = noteTexts (t0), original1 = noteTexts (t1);

    for (const auto& [name, run] : steps)
    {
        SCOPED_TRACE (name);
        // Snapshots are taken before the step, and the reports are cleared so that the hull holds
        // only this step's reports.
        const Snapshot before0 = snapshot (t0), before1 = snapshot (t1);
        harness.reports.clear();

        run();
        // Reports may be posted, so the message loop runs before they are read.
        pumpMessages (5);

        EXPECT_TRUE (barsFollowNotes (area));
        EXPECT_TRUE (covered (changedNotes (before0, snapshot (t0)), reportedHull (harness, 0)));
        EXPECT_TRUE (covered (changedNotes (before1, snapshot (t1)), reportedHull (harness, 1)));
        // No edit may leave a pending-edit copy behind.
        EXPECT_EQ (countPendingCopies (project), 0);
    }

    EXPECT_EQ (t0.notes[2]->lyric, ".a i");
    const auto edited0 = noteTexts (t0), edited1 = noteTexts (t1);

    // Undo all, each step's reports covering its changes again.
    while (history.getCursor() > 0)
    {
        // Each undo is checked like a forward step, with its own snapshots and reports.
        const Snapshot before0 = snapshot (t0), before1 = snapshot (t1);
        harness.reports.clear();
        history.undo();
        pumpMessages (5);

        EXPECT_TRUE (barsFollowNotes (area));
        EXPECT_TRUE (covered (changedNotes (before0, snapshot (t0)), reportedHull (harness, 0)));
        EXPECT_TRUE (covered (changedNotes (before1, snapshot (t1)), reportedHull (harness, 1)));
    }

    EXPECT_EQ (noteTexts (t0), original0);
    EXPECT_EQ (noteTexts (t1), original1);

    while (history.getCursor() < history.size())
        history.redo();

    // After redo all, the project-file text must match the text taken right after the steps.
    pumpMessages (5);
    EXPECT_EQ (noteTexts (t0), edited0);
    EXPECT_EQ (noteTexts (t1), edited1);
    EXPECT_TRUE (barsFollowNotes (area));

    // The last ten steps are track 1's: ten undos in a row are one report
    // covering all of them.
    const Snapshot before1 = snapshot (t1);
    // Only the track-1 snapshot is taken, since the undos below are expected to touch only that
    // track.
    harness.reports.clear();

    for (int i = 0; i < 10; ++i)
        history.undo();

    pumpMessages (5);
    // Either report kind counts, and exactly one report is expected for the whole run of undos.
    EXPECT_EQ (harness.countReports (NoteAreaHarness::Report::notesChangedInCurrentTrack)
                   + harness.countReports (NoteAreaHarness::Report::notesChanged), 1);
    EXPECT_TRUE (covered (changedNotes (before1, snapshot (t1)), reportedHull (harness, 1)));
    EXPECT_TRUE (barsFollowNotes (area));
}

} // namespace ScriptedEditTest_cpp
