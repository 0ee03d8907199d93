/*
 * bench_pianoroll: one frame of the piano roll's note area with 10,000 notes
 * of the current track in view (10 pixels per quarter, 12 per row), painted
 * by the software renderer into a full-HD image: the background rows, beat
 * lines and snapping grid, 10,000 note bars, the overlay's lyrics and hints. Variants: with another track of 10,000
 * notes in the underlay; laying the bars out again (what every scroll and
 * zoom costs before the repaint); and a frame at 100 pixels per quarter with
 * the pitch curves of the expression thread drawn (frames computed first).
 * And the whole piano roll repainting with the same 10,000 notes in view:
 * keyboard, signature bar, toolbar, note area with overlay and underlay,
 * scroll bars and a parameter panel docked below, 1920 by 1080 pixels.
 * The goal is a frame in under 16 ms. Run under a display (xvfb-run).
 */
#include "guibench.h"

#include "model/EditHistory.h"
#include "model/ExpressionBuffer.h"
#include "pianoroll/PianoRollComponent.h"
#include "pianoroll/PianoRollNoteArea.h"
#include "pianoroll/PianoRollOverlay.h"
#include "ui/DisplaySetup.h"
#include "ui/ExtendedLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr juce::int64 Q = ticksPerQuarterNote;
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kNotes = 10000;

// 10,000 notes over 74 rows (the whole note pitch range) and 190 quarters:
// at 10 pixels per quarter and 12 pixels per row all of them are in view.
void fillTrack (Track& track, int seed)
{
    for (int i = 0; i < kNotes; ++i)
    {
        const int row = i % 74, k = i / 74;
        auto* n = new Note();
        n->onset = quartersToTicks (k * 1.4 + row * 0.01 + seed * 0.3);
        n->duration = quartersToTicks (1.1);
        n->pitch = 23 + row;
        n->lyric = i % 9 == 0 ? ".a i" : "la";
        n->comment = i % 50 == 0 ? "breath" : "";
        n->properties.tSylOnset = i % 7 == 0 ? 0.5f : unsetValue();
        track.addNote (n);
    }
}

// The note area with its overlay, as the piano roll stacks them.
struct Frame
{
    explicit Frame (bool underlayTrack)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);

        if (underlayTrack)
            project.addTrack (new Track());

        fillTrack (*project.getTrack (0), 0);

        if (underlayTrack)
            fillTrack (*project.getTrack (1), 1);

        area.setEditHistory (&history);
        root.setSize (kWidth, kHeight);
        root.addAndMakeVisible (area);
        root.addAndMakeVisible (overlay);
        area.setBounds (root.getLocalBounds());
        overlay.setBounds (root.getLocalBounds());

        Coordinator& c = area.getCoordinator();
        c.pixelsPerQuarter = 10.0;
        c.keyHeight = 12.0;
        c.topPitch = 102.0;
        c.showSnappingGrid = true;

        buffer = std::make_unique<ExpressionBuffer> (project.getTrack (0), 0.005);
        buffer->setPitchRange (c.lowestNotePitch, c.highestNotePitch + 1);
        buffer->start();

        area.setTrack (project.getTrack (0));
        overlay.setTrack (project.getTrack (0), buffer.get());
    }

    ~Frame()
    {
        buffer->stop();

        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    void paint()
    {
        juce::Graphics g (image);
        root.paintEntireComponent (g, false);
    }

    juce::ExtendedLookAndFeel look;
    Project project;
    EditHistory history;
    std::unique_ptr<ExpressionBuffer> buffer;
    juce::Component root;
    PianoRollNoteArea area;
    PianoRollOverlay overlay { &area.getCoordinator() };
    juce::Image image { juce::Image::ARGB, kWidth, kHeight, true };
};

int visibleBars (const PianoRollNoteArea& area)
{
    int n = 0;

    for (int i = 0; i < area.getNumNoteBars(); ++i)
        n += area.getNoteBar (i)->isVisible() ? 1 : 0;

    return n;
}

void BM_RepaintTenThousandNotes (benchmark::State& state)
{
    Frame frame (state.range (0) != 0);

    for (auto _ : state)
        frame.paint();

    state.counters["visible_bars"] = visibleBars (frame.area);
    saveBenchFrame (frame.image, state.range (0) != 0 ? "repaint-underlay" : "repaint");
}
BENCHMARK (BM_RepaintTenThousandNotes)->ArgName ("underlay")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastest);

void BM_LayoutTenThousandNotes (benchmark::State& state)
{
    Frame frame (false);
    double left = 0.0;

    for (auto _ : state)
    {
        // A scroll by a few pixels, as a drag of the scroll bar gives.
        left = left == 0.0 ? 0.3 : 0.0;
        frame.area.getCoordinator().leftQuarter = left;
        frame.area.layoutNoteBars();
    }
}
BENCHMARK (BM_LayoutTenThousandNotes)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastest);

void BM_RepaintWithPitchCurves (benchmark::State& state)
{
    Frame frame (false);
    Coordinator& c = frame.area.getCoordinator();
    c.pixelsPerQuarter = 100.0;
    c.keyHeight = 24.0;
    c.topPitch = 80.0;
    c.leftQuarter = 40.0;
    frame.area.layoutNoteBars();

    const double start = frame.project.ticksToSeconds (40 * Q);
    const double end = frame.project.ticksToSeconds (80 * Q);
    frame.buffer->requestFrames (nullptr, start, end);
    frame.buffer->waitForFrames (start, end);

    for (auto _ : state)
        frame.paint();

    state.counters["visible_bars"] = visibleBars (frame.area);
    saveBenchFrame (frame.image, "repaint-curves");
}
BENCHMARK (BM_RepaintWithPitchCurves)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastest);

void BM_RepaintWholePianoRoll (benchmark::State& state)
{
    juce::ExtendedLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        PianoRollComponent roll;
        Track& track = *roll.getProject().getTrack (0);
        fillTrack (track, 0);

        // A curve in the parameter panel over the whole track.
        std::vector<std::pair<int, float>> pitch;

        for (int s = 0; s < 200 * 128; ++s)
            pitch.emplace_back (s, 200.0f * (float) std::sin (s * 0.01));

        track.setParameterPoints (pitchDelta, pitch);
        roll.rebuildExpressionBuffers (false);
        roll.createToolComponents();
        roll.setSize (kWidth, kHeight);
        roll.performPianoRollCommand (PianoRollComponent::addParameterPanel, false);
        roll.getCoordinator().showSnappingGrid = true;

        // Every note in view: 192 quarters, the 74 rows of the pitch range.
        roll.setVisibleArea (0.0f, 22.5f, 192.0f, 75.0f);
        roll.getExpressionBuffer (0)->waitForFrames (0.0, roll.getEndSeconds() + 1.0);

        juce::Image image (juce::Image::ARGB, kWidth, kHeight, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            roll.paintEntireComponent (g, false);
        }

        state.counters["visible_bars"] = visibleBars (roll.getNoteArea());
        saveBenchFrame (image, "repaint-whole");
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
BENCHMARK (BM_RepaintWholePianoRoll)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastest);
}

int main (int argc, char** argv)
{
    return runGuiBenchmarks (argc, argv);
}
