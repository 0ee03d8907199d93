// The mixer panel across a replaced project and during a drag, and the
// instrumental panel on a real window: its time vector across a tempo
// change, a sox WAV drawn at an offset, the drag and its record, and the
// progress text.
#include "editor/GuiTestEnvironment.h"
#include "editor/panels/PanelTestSupport.h"
#include "editor/tracks/TestAudio.h"
#include "support/demoservices.h"

#include "model/EditHistory.h"
#include "panels/Coordinator.h"
#include "tracks/MixerComponent.h"
#include "tracks/WaveTrackPanel.h"

namespace MixerAndInstrumentalTest_cpp
{

using namespace lirenta::test;

namespace
{
constexpr juce::int64 q = ticksPerQuarterNote;

struct CountingMixerListener : MixerComponent::Listener
{
    void mixerChanged() override { ++changes; }
    int changes = 0;
};

struct CountingWaveListener : WaveTrackPanel::Listener
{
    void instrumentalEdited (double offset) override { offsets.add (offset); }
    juce::Array<double> offsets;
};
}

TEST (MixerPanel, MuteAfterAnotherProjectWasLoadedUndoesToThatProject)
{
    Project project;
    EditHistory history;
    MixerComponent panel (&project.mixer, &history);
    project.mixer.gainInstrumentalDecibel = -4.0;        // project A
    panel.refreshFromModel();                            // the panel was shown with A

    // Project B replaces A's content (the project object stays the same),
    // then command 84 mutes the instrumental, and is undone.
    Project fileB;
    fileB.mixer.gainInstrumentalDecibel = 2.5;
    fileB.mixer.gainVocalMasterDecibel = -1.0;
    fileB.mixer.vocalMasterMuted = true;
    ASSERT_EQ (project.loadFromString (fileB.toJSONString(), "a"), Project::loadOk);
    const auto b = project.mixer;
    ASSERT_EQ (b.gainInstrumentalDecibel, 2.5);
    history.clear();

    panel.toggleInstrumentalMute();
    EXPECT_TRUE (project.mixer.instrumentalMuted);
    history.undo();
    EXPECT_EQ (project.mixer, b) << "B's mixer comes back, not A's";
    history.redo();
    EXPECT_TRUE (project.mixer.instrumentalMuted);
    EXPECT_EQ (project.mixer.gainInstrumentalDecibel, 2.5);
}

TEST (MixerPanel, GainDragIsOneRecordAndTheMixFollowsIt)
{
    ProjectMixer mixer;
    EditHistory history;
    MixerComponent panel (&mixer, &history);
    CountingMixerListener listener;
    panel.setListener (&listener);
    juce::Array<double> published;
    panel.onMixerWritten = [&] (const ProjectMixer& m) { published.add (m.gainVocalMasterDecibel); };
    panel.refreshFromModel();

    {
        juce::Slider::ScopedDragNotification drag (panel.getVocalGainSlider());
        panel.getVocalGainSlider().setValue (-3.0, juce::sendNotificationSync);
        EXPECT_EQ (mixer.gainVocalMasterDecibel, -3.0);
        panel.getVocalGainSlider().setValue (-6.0, juce::sendNotificationSync);
    }
    EXPECT_EQ (published, juce::Array<double> ({ -3.0, -6.0 }));
    ASSERT_EQ (history.size(), 1);
    EXPECT_EQ (listener.changes, 0) << "gain changes do not tell the listener";

    // A typed value outside the range is held to it and snapped.
    {
        juce::Slider::ScopedDragNotification drag (panel.getInstrumentalGainSlider());
        panel.getInstrumentalGainSlider().setValue (-40.0, juce::sendNotificationSync);
    }
    EXPECT_EQ (mixer.gainInstrumentalDecibel, -12.0);
    EXPECT_EQ (history.size(), 2);

    history.undo();
    history.undo();
    EXPECT_EQ (mixer, ProjectMixer());
    EXPECT_EQ (panel.getVocalGainSlider().getValue(), 0.0);
    EXPECT_EQ (listener.changes, 2);
}

//==============================================================================
namespace
{
struct InstrumentalFixture : ::testing::Test
{
    DemoServices services { "lirenta-wave-" };
    juce::File folder = createTemporaryFolder ("lirenta-wave-audio-");
    Project project;
    EditHistory history;
    Coordinator coordinator;
    WaveTrackPanel panel { &coordinator, &project, &history };
    CountingWaveListener listener;

    InstrumentalFixture()
    {
        // As the program does at start-up.
        ApplicationServices::getInstance()->getFormatManager().registerBasicFormats();
        coordinator.pixelsPerQuarter = 100.0;
        coordinator.leftQuarter = 0.0;
        panel.setListener (&listener);
        panel.setSize (800, 120);
    }

    ~InstrumentalFixture() override
    {
        panel.setInstrumentalSource (nullptr);
        folder.deleteRecursively();
    }

    // False (the test skips) without sox.
    bool loadWav (const juce::String& effects, double seconds)
    {
        if (! audioToolsAvailable())
            return false;
        auto wav = makeWav (folder, "backing", 22050, 1,
                            "synth " + juce::String (seconds) + " " + effects);
        panel.setInstrumentalSource (new juce::FileInputSource (wav));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return panel.isWaveformReady(); }, 20000));
        return true;
    }
};
}

TEST_F (InstrumentalFixture, TimeVectorFollowsTheTempoMap)
{
    // 120 BPM, then 60 BPM from quarter 2; the view starts at quarter 1.
    project.addTempoMarker (new TempoMarker (2 * q, 60.0));
    coordinator.leftQuarter = 1.0;
    project.instrumental.offset = 0.25;

    const auto times = panel.getTimeVector (400);
    ASSERT_EQ (times.size(), 401);

    for (int x = 0; x <= 400; x += 7)
    {
        const double quarters = x / 100.0 + 1.0;
        const double seconds = quarters <= 2.0 ? quarters * 0.5 : 1.0 + (quarters - 2.0) * 1.0;
        EXPECT_NEAR (times[x], seconds - 0.25, 1e-5) << "column " << x;
    }

    // Columns after the change cover twice the audio of those before it.
    EXPECT_NEAR (times[350] - times[300], 2.0 * (times[100] - times[50]), 1e-4);
}

TEST_F (InstrumentalFixture, WavAtAnOffsetIsDrawnFromItsStart)
{
    if (! loadWav ("sine 220 vol 0.8", 3.0))
        GTEST_SKIP() << "needs sox";
    panel.setOffset (1.0);     // 2 quarters = 200 pixels at 120 BPM
    EXPECT_DOUBLE_EQ (panel.getInstrumentalEndSeconds(), 4.0);

    juce::DocumentWindow window ("Instrumental", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (&panel, true);
    window.setVisible (true);
    runMessageLoop (200);
    auto image = grabScreen (panel);
    saveScreenshot (panel, "instrumental-at-offset");
    window.clearContentComponent();
    ASSERT_TRUE (image.isValid());

    // Pixels that differ from the panel's background (the top-left corner,
    // before the instrumental starts).
    const auto background = image.getPixelAt (0, 0);
    auto lit = [&] (int x)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            n += image.getPixelAt (x, y) != background ? 1 : 0;
        return n;
    };

    for (int x : { 10, 100, 195 })
        EXPECT_EQ (lit (x), 0) << "before the instrumental starts, column " << x;
    for (int x : { 205, 400, 795 })
        EXPECT_GT (lit (x), 80) << "the sine at 0.8 fills most of the height, column " << x;
}

TEST_F (InstrumentalFixture, DragMovesByTheTimeUnderTheMouseWithOneRecord)
{
    if (! loadWav ("sine 440 vol 0.5", 2.0))
        GTEST_SKIP() << "needs sox";

    // A press and release without movement changes nothing.
    stroke (panel, { { 300.0f, 50.0f }, { 300.0f, 50.0f } });
    EXPECT_EQ (history.size(), 0);
    EXPECT_TRUE (listener.offsets.isEmpty());

    // 100 pixels at 100 pixels per quarter and 120 BPM: half a second.
    stroke (panel, { { 300.0f, 50.0f }, { 350.0f, 50.0f }, { 400.0f, 50.0f } });
    EXPECT_DOUBLE_EQ (project.instrumental.offset, 0.5);
    ASSERT_EQ (history.size(), 1);
    EXPECT_EQ (listener.offsets, juce::Array<double> ({ 0.5 }));

    history.undo();
    EXPECT_DOUBLE_EQ (project.instrumental.offset, 0.0);
    history.redo();
    EXPECT_DOUBLE_EQ (project.instrumental.offset, 0.5);
    EXPECT_EQ (listener.offsets.size(), 3);
}

TEST_F (InstrumentalFixture, ProgressTextWhilePeaksAreComputedAndNoDrag)
{
    auto& thumb = panel.getThumbnail();
    EXPECT_EQ (panel.getProgressText(), "(Computing waveform peaks 0%...)");

    // 417 of 1000 samples read: 41.7 percent shows as 42.
    thumb.reset (1, 1000.0, 1000);
    juce::AudioBuffer<float> block (1, 417);
    block.clear();
    block.setSample (0, 10, 0.5f);
    thumb.addBlock (0, block, 0, 417);
    EXPECT_EQ (panel.getProgressText(), "(Computing waveform peaks 42%...)");
    EXPECT_FALSE (panel.isWaveformReady());

    stroke (panel, { { 300.0f, 50.0f }, { 400.0f, 50.0f } });
    EXPECT_EQ (project.instrumental.offset, 0.0);
    EXPECT_EQ (history.size(), 0);
}

} // namespace MixerAndInstrumentalTest_cpp
