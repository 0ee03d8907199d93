// The note area edits and paints on the message thread while the tracks'
// expression threads read the notes (pending-edit copies included). Run
// under ThreadSanitizer by tools/test.sh.

#include "PianoRollTestSupport.h"

#include "ui/ExtendedLookAndFeel.h"

namespace NoteAreaThreadTest_cpp
{

namespace
{
    // Tick length of a quarter note, so Q / 2 is an eighth and the 24 notes per track span 12
    // quarters.
    constexpr juce::int64 Q = ticksPerQuarterNote;

    // Paints the component and its children synchronously into the image on the calling thread, so
    // painting overlaps whatever the expression threads are computing.
    void paintInto (juce::Image& image, juce::Component& c)
    {
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
    }
}

TEST (NoteAreaThreads, EditsRepaintWhileThreeExpressionThreadsRun)
{
    Project project;
    project.addTrack (new Track());
    project.addTrack (new Track());

    // Fills three tracks with 24 eighth notes each; the highest pitch is 57 + 2 * 4 + 6 = 71,
    // below the topPitch of 75 set further down.
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 24; ++i)
            project.getTrack (t)->addNote (makeNote (i * Q / 2, Q / 2, 57 + t * 4 + i % 7, "la"));

    juce::ExtendedLookAndFeel look;
    EditHistory history;
    NoteAreaHarness harness (project, history, true);
    harness.setLookAndFeel (&look);
    harness.setSize (1000, 500);
    harness.area.getCoordinator().topPitch = 75.0;

    juce::Image image (juce::Image::ARGB, 1000, 500, true);
    PianoRollNoteArea& area = harness.area;

    // Every step repaints and asks the threads for the whole project again.
    auto step = [&]
    {
        // Frames are requested before painting so the threads read the notes while this thread
        // paints and edits; pumping then delivers the queued notifications.
        harness.requestAllFrames();
        paintInto (image, harness);
        pumpMessages (2);
    };

    auto select = [&area] (std::initializer_list<int> indices)
    {
        area.deselectAll();

        for (int i : indices)
            area.selectNoteBar (area.getNoteBar (i));
    };

    // The second round edits again on the state left by the first round's undo and redo.
    for (int round = 0; round < 2; ++round)
    {
        for (int t = 0; t < 3; ++t)
        {
            harness.setCurrentTrack (t);
            step();

            // A drag in flight: the threads compute from the pending copies.
            select ({ 2, 3, 4 });
            // Two drag calls before the release keep the pending copies alive across two steps.
            area.noteBarDragged (area.getNoteBar (3), Q / 4, 1.0, false);
            step();
            area.noteBarDragged (area.getNoteBar (3), Q / 2, 2.0, false);
            step();
            area.noteBarDragEnded (area.getNoteBar (3), false);
            step();

            // A property preview, then its final call.
            select ({ 6, 7 });

            // Calls with false only change the pending copies, which the threads read.
            for (float depth : { 0.01f, 0.03f })
            {
                NoteProperties values;
                values.dF0Vbr = depth;
                area.setSelectionProperties (values, false);
                step();
            }

            NoteProperties values;
            values.dF0Vbr = 0.05f;
            area.setSelectionProperties (values, true);
            step();

            select ({ 8, 9 });
            // The true flag makes this a resize of notes 8 and 9.
            area.noteBarDragged (area.getNoteBar (9), Q / 3, 0.0, true);
            step();
            area.noteBarDragEnded (area.getNoteBar (9), true);
            area.transposeSelection (-3);
            step();
            area.addNote (makeNote (30 * Q, Q, 62, "new"));
            step();
            select ({ 10 });
            area.deleteSelection();
            step();

            for (int i = 0; i < 4; ++i)
                history.undo();

            step();

            for (int i = 0; i < 2; ++i)
                history.redo();

            step();
            EXPECT_TRUE (barsFollowNotes (area));
        }
    }

    // Waiting first means no thread is still reading when the pending copies are counted.
    harness.waitForAllFrames();
    pumpMessages (5);
    EXPECT_EQ (countPendingCopies (project), 0);
    // Detaches the look-and-feel before the test's locals are destroyed.
    harness.setLookAndFeel (nullptr);
}

} // namespace NoteAreaThreadTest_cpp
