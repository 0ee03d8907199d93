/*
 * bench_panels: one frame of the piano roll's panels, painted by the
 * software renderer into an image 1920 pixels wide. The parameter panel
 * (200 pixels high) on a track whose edit and display curves hold a sample
 * at every interval over 200 quarters, at 10, 100 and 600 pixels per quarter
 * (bars from 512 on), with note guides over 400 notes; and the signature bar
 * (36 pixels high) at 10 pixels per quarter with a time signature change
 * every fourth measure and a tempo marker on every other quarter. The goal is
 * a small part of a 16 ms frame. Run under a display (xvfb-run).
 */
#include "guibench.h"

#include "model/EditHistory.h"
#include "pianoroll/ParameterPanel.h"
#include "pianoroll/PianoRollSignatureBar.h"
#include "ui/DisplaySetup.h"
#include "ui/ExtendedLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr juce::int64 Q = ticksPerQuarterNote;
constexpr int kWidth = 1920;


void BM_RepaintParameterPanel (benchmark::State& state)
{
    juce::ExtendedLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        Project project;
        EditHistory history;
        Coordinator coordinator;
        Track& track = *project.getTrack (0);
        std::vector<std::pair<int, float>> pitch, vibrato;

        for (int s = 0; s < 200 * 128; ++s)
        {
            pitch.emplace_back (s, 200.0f * (float) std::sin (s * 0.01));
            vibrato.emplace_back (s, 0.5f * (float) std::cos (s * 0.003));
        }

        track.setParameterPoints (pitchDelta, pitch);
        track.setParameterPoints (vibratoEnv, vibrato);

        for (int i = 0; i < 400; ++i)
        {
            auto* n = new Note();
            n->onset = i * Q / 2;
            n->duration = Q / 2;
            n->pitch = 60 + i % 12;
            track.addNote (n);
        }

        ParameterPanel panel (&coordinator, &history);
        panel.setSize (kWidth, 200);
        panel.setTrack (&track);
        panel.setVisibility (true);
        coordinator.pixelsPerQuarter = (double) state.range (0);
        coordinator.leftQuarter = 2.0;

        juce::Image image (juce::Image::ARGB, kWidth, 200, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            panel.paintEntireComponent (g, false);
        }
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
BENCHMARK (BM_RepaintParameterPanel)->ArgName ("px_per_quarter")->Arg (10)->Arg (100)->Arg (600)
    ->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastest);

void BM_RepaintSignatureBar (benchmark::State& state)
{
    juce::ExtendedLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    {
        Project project;

        for (int m = 4; m < 60; m += 4)
            project.addTimeSignature (new TimeSignature (m, 3 + m % 3, m % 8 == 0 ? 8 : 4));

        for (int q = 2; q < 200; q += 2)
            project.addTempoMarker (new TempoMarker (q * Q, 90.0 + q % 40));

        Coordinator coordinator;
        coordinator.pixelsPerQuarter = 10.0;
        PianoRollSignatureBar bar (coordinator, &project);
        bar.setSize (kWidth, 36);
        juce::Image image (juce::Image::ARGB, kWidth, 36, true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            bar.paintEntireComponent (g, false);
        }
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
BENCHMARK (BM_RepaintSignatureBar)->Unit (benchmark::kMillisecond)->ComputeStatistics ("min", fastest);
}

int main (int argc, char** argv)
{
    return runGuiBenchmarks (argc, argv);
}
