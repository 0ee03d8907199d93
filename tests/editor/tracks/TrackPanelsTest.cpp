// The glottal effects panel's gestures and records, the mixer's mute and its
// undo, and the instrumental panel's drag, on components the piano roll uses.

#include "editor/GuiTestEnvironment.h"
#include "editor/panels/PanelTestSupport.h"

#include "model/EditHistory.h"
#include "panels/Coordinator.h"
#include "tracks/GlottalSourcePanel.h"
#include "tracks/MixerComponent.h"
#include "tracks/WaveTrackPanel.h"

namespace TrackPanelsTest_cpp
{

namespace
{
// Tick count of one quarter note; every onset, duration and delta in these tests is written in
// multiples of it.
constexpr juce::int64 q = ticksPerQuarterNote;

// The fixture is also the panel's listener, so each selection report the panel sends bumps
// selectionReports.
struct GlottalFixture : public ::testing::Test,
                        public GlottalSourcePanel::Listener
{
    // At 100 pixels per quarter from quarter 0, an x of 200 is 2 quarters and 500 pixels of drag
    // are 5 quarters; the grid is a sixteenth, q / 4.
    GlottalFixture()
    {
        coordinator.pixelsPerQuarter = 100.0;
        coordinator.leftQuarter = 0.0;
        coordinator.snapTicks = q / 4;
        panel.setListener (this);
        panel.setSize (1000, 50);
    }

    void glottalEventSelectionChanged (GlottalSourcePanel*) override { ++selectionReports; }

    Track& track() { return *project.getTrack (0); }

    // Appends a new event to track 0 and returns it for later checks; the panel shows it only
    // after the next setTrack call.
    GSEvent* addEvent (juce::int64 onset, juce::int64 duration)
    {
        auto* e = new GSEvent();
        e->onset = onset;
        e->duration = duration;
        track().addGSEvent (e);
        return e;
    }

    Project project;
    EditHistory history;
    Coordinator coordinator;
    // Declared after coordinator and history, so both are built before the panel takes their
    // addresses.
    GlottalSourcePanel panel { &coordinator, &history };
    int selectionReports = 0;
};

TEST_F (GlottalFixture, DraggingABarSnapsAndKeepsTheShortestLength)
{
    struct Case { int mode; juce::int64 delta; juce::int64 onset, duration; };
    // One event at 1 quarter, 1 quarter long; grid a sixteenth (q / 4).
    const Case cases[] = {
        { GlottalEventBar::moveMode, q / 8 - 1, q, q },             // less than half a step: stays
        { GlottalEventBar::moveMode, q / 8, q + q / 4, q },         // exactly half: one step later
        { GlottalEventBar::moveMode, -3 * q, 0, q },                // stops at tick 0
        { GlottalEventBar::leftEdgeMode, 5 * q, 2 * q - q / 16, q / 16 }, // past the end: 64th left
        { GlottalEventBar::rightEdgeMode, -5 * q, q, q / 16 },      // past the onset: 64th left
        { GlottalEventBar::rightEdgeMode, q / 4, q, q + q / 4 },
    };

    // Each case starts from one fresh event, so bar 0 is always that event.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " delta " << c.delta);
        GSEvent* e = addEvent (q, q);
        panel.setTrack (&track());
        auto* bar = panel.getBar (0);
        ASSERT_NE (bar, nullptr);
        // Half a grid step is the rounding point: q / 8 - 1 rounds to no move, q / 8 rounds to one
        // step, q / 4.
        panel.barDragged (bar, c.delta, c.mode);
        EXPECT_EQ (e->getPendingCopy()->onset, c.onset);
        EXPECT_EQ (e->getPendingCopy()->duration, c.duration);
        EXPECT_EQ (e->onset, q);   // only the pending copy moves before the release
        // Removing the event and calling setTrack again lets the panel rebuild from an empty list
        // before the next case.
        track().removeGSEvent (e);
        panel.setTrack (&track());
    }
}

TEST_F (GlottalFixture, ReleaseRecordsOnlyRealChangesAndUndoRedoFollowThem)
{
    GSEvent* e = addEvent (q, q);
    addEvent (4 * q, q);
    panel.setTrack (&track());
    auto* bar = panel.getBar (0);

    // A press and release without movement: selected, reported, no record.
    selectionReports = 0;
    // Coordinates are bar-local; a single point is a press and release with no movement.
    stroke (*bar, { { 20.0f, 10.0f } });
    EXPECT_EQ (history.size(), 0);
    EXPECT_EQ (panel.getSelectedBar(), bar);
    EXPECT_EQ (selectionReports, 1);

    // Moving the first event past the second re-sorts events and bars.
    stroke (*bar, { { 20.0f, 10.0f }, { 520.0f, 10.0f } });
    // 500 pixels are 5 quarters, so the onset goes from q to 6q, past the other event at 4q, which
    // moves this event and its bar to index 1.
    ASSERT_EQ (history.size(), 1);
    EXPECT_EQ (track().gsEvents[1], e);
    EXPECT_EQ (e->onset, 6 * q);
    EXPECT_EQ (panel.getBar (1), bar);

    // Undo puts back both the onset and the order of events and bars.
    history.undo();
    EXPECT_EQ (track().gsEvents[0], e);
    EXPECT_EQ (e->onset, q);
    EXPECT_EQ (panel.getBar (0)->getEvent(), e);
    history.redo();
    EXPECT_EQ (track().gsEvents[1], e);
    EXPECT_EQ (e->onset, 6 * q);
}

TEST_F (GlottalFixture, CreationDragMakesTwoRecordsThatTwoUndosRemove)
{
    panel.setTrack (&track());
    // Press at 2 quarters, drag to 2.5 quarters, back to the press point.
    stroke (panel, { { 200.0f, 10.0f }, { 250.0f, 10.0f }, { 200.0f, 10.0f } });
    // Dragging back to the press point leaves the shortest length, a 64th (q / 16).
    ASSERT_EQ (track().gsEvents.size(), 1);
    EXPECT_EQ (track().gsEvents[0]->onset, 2 * q);
    EXPECT_EQ (track().gsEvents[0]->duration, q / 16);
    EXPECT_EQ (history.size(), 2);   // created, then resized

    // Undoing only the resize leaves the length the creation record holds, q / 4.
    history.undo();
    EXPECT_EQ (track().gsEvents[0]->duration, q / 4);
    history.undo();
    EXPECT_EQ (track().gsEvents.size(), 0);
    EXPECT_EQ (panel.getNumBars(), 0);

    // A click on empty space creates nothing.
    stroke (panel, { { 300.0f, 10.0f } });
    // A click with no drag adds no event and no record.
    EXPECT_EQ (track().gsEvents.size(), 0);
}

TEST_F (GlottalFixture, DeletionAndEditorApplyAreUndoable)
{
    addEvent (q, q);
    panel.setTrack (&track());
    // The click selects the bar, so applyEditedEvent and deleteSelectedEvent act on this event.
    stroke (*panel.getBar (0), { { 20.0f, 10.0f } });

    // Only filterCutoff differs from the event, so the apply changes nothing else.
    GSEvent edited;
    edited.onset = q;
    edited.duration = q;
    edited.filterCutoff = 1234.0;
    panel.applyEditedEvent (edited);
    EXPECT_EQ (track().gsEvents[0]->filterCutoff, 1234.0);

    panel.deleteSelectedEvent();
    EXPECT_EQ (track().gsEvents.size(), 0);
    EXPECT_EQ (panel.getSelectedBar(), nullptr);
    EXPECT_EQ (history.size(), 2);

    // Undos run in reverse: the first brings the event back with its edited cutoff, the second
    // restores the cutoff of 0.0 that a fresh GSEvent holds.
    history.undo();
    ASSERT_EQ (track().gsEvents.size(), 1);
    EXPECT_EQ (track().gsEvents[0]->filterCutoff, 1234.0);
    history.undo();
    EXPECT_EQ (track().gsEvents[0]->filterCutoff, 0.0);
}

struct MixerListener : public MixerComponent::Listener
{
    // Counts the change reports; each mute and each undo adds one.
    void mixerChanged() override { ++changes; }
    int changes = 0;
};

TEST (MixerComponentTest, MuteDisablesTheGainAndUndoPutsTheWholeMixerBack)
{
    ProjectMixer mixer;
    mixer.gainVocalMasterDecibel = -3.0;
    EditHistory history;
    MixerComponent panel (&mixer, &history);
    MixerListener listener;
    panel.setListener (&listener);
    panel.refreshFromModel();
    EXPECT_EQ (panel.getWidth(), 204);
    EXPECT_EQ (panel.getHeight(), 151);

    panel.getVocalMuteButton().triggerClick();
    // The click arrives through the message loop, so the test waits up to 60000 ms for the first
    // report.
    lirenta::test::runMessageLoopUntil ([&] { return listener.changes == 1; }, 60000);
    EXPECT_TRUE (mixer.vocalMasterMuted);
    EXPECT_EQ (panel.getVocalMuteButton().getButtonText(), "Unmute");
    EXPECT_FALSE (panel.getVocalGainSlider().isEnabled());

    // Called directly, the toggle records and reports at once, with no loop run.
    panel.toggleInstrumentalMute();
    EXPECT_TRUE (mixer.instrumentalMuted);
    EXPECT_EQ (history.size(), 2);
    EXPECT_EQ (listener.changes, 2);

    // Each undo is reported too, taking the count from 2 to 4; the gain, never changed, stays -3.
    history.undo();
    history.undo();
    EXPECT_FALSE (mixer.vocalMasterMuted);
    EXPECT_FALSE (mixer.instrumentalMuted);
    EXPECT_EQ (mixer.gainVocalMasterDecibel, -3.0);
    EXPECT_EQ (panel.getVocalMuteButton().getButtonText(), "Mute");
    EXPECT_TRUE (panel.getVocalGainSlider().isEnabled());
    EXPECT_EQ (listener.changes, 4);
}

TEST (WaveTrackPanelTest, WithoutWaveformDragsAreRefusedAndTheEndIsTheOffset)
{
    Project project;
    project.instrumental.offset = 1.5;
    EditHistory history;
    Coordinator coordinator;
    WaveTrackPanel panel (&coordinator, &project, &history);
    panel.setSize (400, 120);
    // With no waveform loaded, the end of the instrumental equals its offset, 1.5 seconds.
    EXPECT_EQ (panel.getInstrumentalEndSeconds(), 1.5);
    EXPECT_FALSE (panel.isWaveformReady());
    EXPECT_EQ (panel.getDefaultHeight(), 120);

    // A 100-pixel drag is refused with no waveform: the offset stays and nothing is recorded.
    stroke (panel, { { 10.0f, 10.0f }, { 110.0f, 10.0f } });
    EXPECT_EQ (project.instrumental.offset, 1.5);
    EXPECT_EQ (history.size(), 0);
}
}

} // namespace TrackPanelsTest_cpp
