// The note clipboard, paste, transfers between tracks and Sync-Parameter
// Mode on the real note area: what lands where, what one undo step takes
// back, and that curves and glottal events follow the notes (or stay put).

#include "GestureTestSupport.h"

namespace ClipboardTest_cpp
{

using namespace gesture;

namespace
{
    struct Clipboard : Fixture
    {
        std::vector<juce::int64> onsets (int t)
        {
            std::vector<juce::int64> result;

            for (int i = 0; i < track (t).notes.size(); ++i)
                result.push_back (track (t).notes[i]->onset);

            return result;
        }

        std::map<int, float> curve (int t, int kind = loudness)
        {
            std::map<int, float> result;
            const juce::ScopedReadLock r (track (t).getParameterLock());

            for (const auto& s : track (t).getParameterCurve (kind))
                result[s.first] = s.second;

            return result;
        }

        juce::String events (int t)
        {
            juce::String s;

            for (int i = 0; i < track (t).gsEvents.size(); ++i)
                s << track (t).gsEvents[i]->onset / (Q / 8) << ":" << track (t).gsEvents[i]->filterCutoff << " ";

            return s;
        }

        void undoAll() { while (history.undo() > 0) {} pumpMessages (10); }
    };

    using Ticks = std::vector<juce::int64>;
}

// Copy notes at 10, 12 and 13 quarters; a right click at quarter 20 pastes
// them at 20, 22 and 23 (1/4 grid) as the new selection, one undo step.
// From the menu with the view at quarter 7.3 and whole beats: at quarter 9.
// Left of the area: at 0.
TEST_F (Clipboard, PastePositions)
{
    area().getCoordinator().pixelsPerQuarter = 50.0;
    area().getCoordinator().snapTicks = Q / 4;
    fill (0, { { 10.0, 1.0, 60, "a" }, { 12.0, 1.0, 62, "b" }, { 13.0, 0.5, 64, "c" } });
    area().selectAll();
    EXPECT_EQ (area().copySelection(), 10 * Q);

    MenuAnswer answer ("Paste");
    gesture (area(), { at (20.02, 50.0) }, right());
    pumpMessages (50);

    EXPECT_EQ (onsets (0), (Ticks { 10 * Q, 12 * Q, 13 * Q, 20 * Q, 22 * Q, 23 * Q }));
    EXPECT_EQ (area().getNumSelected(), 3);

    for (int i = 3; i < 6; ++i)
        EXPECT_TRUE (area().getNoteBar (i)->isSelected());

    history.undo();
    EXPECT_EQ (onsets (0), (Ticks { 10 * Q, 12 * Q, 13 * Q }));
    EXPECT_TRUE (barsFollowNotes (area()));

    area().getCoordinator().leftQuarter = 7.3;
    area().getCoordinator().snapTicks = Q;
    services->getCommandManager().invokeDirectly (17, false);
    EXPECT_EQ (onsets (0), (Ticks { 9 * Q, 10 * Q, 11 * Q, 12 * Q, 12 * Q, 13 * Q }));
    history.undo();

    // The mouse left of the area: no negative times.
    area().getCoordinator().leftQuarter = 0.0;
    auto p = juce::Point<float> (-400.0f, 100.0f);
    area().mouseMove (event (area(), p, p, {}));
    area().pasteNotes (true);
    EXPECT_EQ (onsets (0), (Ticks { 0, 2 * Q, 3 * Q, 10 * Q, 12 * Q, 13 * Q }));

    // An empty selection keeps the clipboard; nothing is pasted while dragging.
    area().deselectAll();
    EXPECT_EQ (area().copySelection(), 0);
    EXPECT_EQ (area().getClipboard()->notes.size(), 3);
}

// Copy to Track: the target gets overlapping notes (half transparent when
// shown), the source keeps its notes, one undo step. Transfer: two steps.
// A display order no track has is refused.
TEST_F (Clipboard, CopyAndTransferBetweenTracks)
{
    fill (1, { { 1.0, 1.0, 50, "x" } });
    fill (0, { { 1.0, 1.0, 60, "a" }, { 2.0, 1.0, 62, "b" }, { 5.0, 1.0, 64, "c" } });
    select ({ 0, 1 });

    area().transferSelectionToTrack (1, true);
    EXPECT_EQ (onsets (0), (Ticks { Q, 2 * Q, 5 * Q }));
    EXPECT_EQ (onsets (1), (Ticks { Q, Q, 2 * Q }));
    EXPECT_EQ (recordShape (history), "[55]");
    EXPECT_EQ (harness->countReports (NoteAreaHarness::Report::notesChanged), 2);

    harness->setCurrentTrack (1);
    EXPECT_EQ (area().getNoteBar (0)->getBarAlpha(), 0.5f);
    EXPECT_EQ (area().getNoteBar (1)->getBarAlpha(), 0.5f);
    EXPECT_EQ (area().getNoteBar (2)->getBarAlpha(), 1.0f);

    // Undo of another track's notes makes that track current.
    history.undo();
    pumpMessages (10);
    EXPECT_EQ (onsets (1), (Ticks { Q }));
    harness->setCurrentTrack (0);

    select ({ 1, 2 });
    area().transferSelectionToTrack (2, false);
    EXPECT_EQ (onsets (0), (Ticks { Q }));
    EXPECT_EQ (onsets (2), (Ticks { 2 * Q, 5 * Q }));
    EXPECT_EQ (recordShape (history), "[66][55]");

    history.undo();
    pumpMessages (10);
    EXPECT_TRUE (onsets (2).empty());
    EXPECT_EQ (onsets (0), (Ticks { Q }));
    history.undo();
    pumpMessages (10);
    EXPECT_EQ (onsets (0), (Ticks { Q, 2 * Q, 5 * Q }));
    EXPECT_EQ (area().getTrack(), &track (0));
    EXPECT_TRUE (barsFollowNotes (area()));

    // No track has display order 7; the own order does nothing either.
    select ({ 0 });
    const int before = history.size();
    area().transferSelectionToTrack (7, false);
    area().transferSelectionToTrack (0, false);
    EXPECT_EQ (history.size(), before);
    EXPECT_EQ (onsets (0), (Ticks { Q, 2 * Q, 5 * Q }));
    EXPECT_EQ (track (0).notes.size() + track (1).notes.size() + track (2).notes.size(), 4);
}

// Sync-Parameter Mode: a note moved a quarter later takes its loudness
// samples 128 samples along and clears the old ones; its event moves too;
// undo restores both. Deleting notes deletes their events. Without the mode
// curves and events stay.
TEST_F (Clipboard, SyncParameterMode)
{
    fill (0, { { 1.0, 1.0, 60, "a" }, { 2.0, 1.0, 62, "b" }, { 5.0, 1.0, 64, "c" } });
    addCurvesAndEvents();
    harness->setCurrentTrack (0);
    const auto original = project.toJSONString();
    const auto curveBefore = curve (0);
    const auto eventsBefore = events (0);
    ASSERT_EQ (track (0).parameters.getInterval() * 128, Q);

    // Without the mode: move, copy, paste, delete leave curves and events.
    area().getCoordinator().snapTicks = Q / 4;
    select ({ 2 });
    gesture (*area().getNoteBar (2), { { 5.0f, 5.0f }, { 105.0f, 5.0f } }, left());
    area().copySelection();
    area().getCoordinator().leftQuarter = 8.0;
    area().pasteNotes (false);
    area().deleteSelection();
    EXPECT_EQ (curve (0), curveBefore);
    EXPECT_EQ (events (0), eventsBefore);
    undoAll();
    EXPECT_EQ (project.toJSONString(), original);

    area().getCoordinator().leftQuarter = 0.0;
    area().layoutNoteBars();
    area().setSyncParameterMode (true);

    // "b" a quarter later: its samples 256..383 go to 384..511.
    select ({ 1 });
    NoteBar* b = area().getNoteBar (1);
    gesture (*b, { { 5.0f, 5.0f }, { 55.0f, 5.0f }, { 105.0f, 5.0f } }, left());
    ASSERT_EQ (track (0).notes[1]->onset, 3 * Q);

    std::map<int, float> expected;

    for (const auto& [j, v] : curveBefore)
        if (j < 256 || j >= 384)
            expected[j] = v;

    for (const auto& [j, v] : curveBefore)
        if (j >= 256 && j < 384)
            expected[j + 128] = v;

    EXPECT_EQ (curve (0), expected);
    EXPECT_EQ (events (0), "9:1000 25:2000 ");
    const auto moved = project.toJSONString();

    // Deleting "a" and "b": their events go; the samples under them clear.
    select ({ 0, 1 });
    area().deleteSelection();
    EXPECT_EQ (events (0), "");
    const auto deleted = project.toJSONString();

    for (const auto& [j, v] : curve (0))
        EXPECT_FALSE ((j >= 128 && j < 256) || (j >= 384 && j < 512)) << j;

    // Each undo and redo gives the saved states back.
    history.undo();
    EXPECT_EQ (project.toJSONString(), moved);
    history.undo();
    EXPECT_EQ (project.toJSONString(), original);
    history.redo();
    EXPECT_EQ (project.toJSONString(), moved);
    history.redo();
    EXPECT_EQ (project.toJSONString(), deleted);
    undoAll();
    EXPECT_EQ (project.toJSONString(), original);
    EXPECT_TRUE (barsFollowNotes (area()));

    // Copy and paste in the mode bring samples and events along.
    select ({ 0 });
    area().copySelection();
    ASSERT_EQ (area().getClipboard()->gsEvents.size(), 1);
    area().getCoordinator().leftQuarter = 8.0;
    area().pasteNotes (false);   // at quarter 10
    EXPECT_EQ (events (0), "9:1000 17:2000 81:1000 ");
    EXPECT_EQ (curve (0)[10 * 128], curveBefore.at (128));
    EXPECT_EQ (recordShape (history, history.size() - 5), "[??5]");
    undoAll();
    EXPECT_EQ (project.toJSONString(), original);
}

// Snapping in the mode moves the samples with the notes inside the snap's
// one undo step; a following delete clears the samples under the notes
// where they now are (no old snap is applied again), and after an undo and
// a new edit nothing refers to the records the undo dropped.
TEST_F (Clipboard, SnapInSyncModeIsOneStep)
{
    fill (0, { { 1.1, 1.0, 60, "a" }, { 3.0, 1.0, 62, "b" } });
    addCurvesAndEvents();
    harness->setCurrentTrack (0);
    const auto original = project.toJSONString();
    area().setSyncParameterMode (true);
    area().getCoordinator().snapTicks = Q;

    select ({ 0 });
    area().snapSelectionToGrid();
    ASSERT_EQ (track (0).notes[0]->onset, Q);
    // The samples from 140 on (under 1.1 quarters) now start at 128, and
    // the event moved by the same tenth of a quarter.
    EXPECT_EQ (curve (0).begin()->first, 128);
    EXPECT_EQ (track (0).gsEvents[0]->onset, Q + Q / 8);
    const auto snapped = project.toJSONString();
    EXPECT_NE (snapped, original);
    EXPECT_EQ (recordShape (history).front(), '[');

    history.undo();
    EXPECT_EQ (project.toJSONString(), original);
    history.redo();
    EXPECT_EQ (project.toJSONString(), snapped);

    // A delete clears the samples under the note where it is now: 128..255.
    select ({ 0 });
    area().deleteSelection();

    for (const auto& [j, v] : curve (0))
        EXPECT_FALSE (j >= 128 && j < 256) << j;

    EXPECT_EQ (events (0), "25:2000 ");

    // Undo both, then new edits that would use stale records if any were kept.
    history.undo();
    history.undo();
    EXPECT_EQ (project.toJSONString(), original);
    select ({ 1 });
    area().deleteSelection();
    select ({ 0 });
    gesture (*area().getNoteBar (0), { { 5.0f, 5.0f }, { 105.0f, 5.0f } }, left());
    undoAll();
    EXPECT_EQ (project.toJSONString(), original);
}

} // namespace ClipboardTest_cpp
