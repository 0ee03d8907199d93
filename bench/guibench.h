#pragma once

// Shared by the benchmarks of windows: the fastest repetition as a
// statistic, and a main that runs them with JUCE's message manager alive
// (it must end before the statics do). Run them under a display (xvfb-run).

#include <benchmark/benchmark.h>

#include "ui/DisplaySetup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// The fastest of the repetitions (--benchmark_repetitions): on a shared
// machine the other runs measure the neighbours too.
inline double fastest (const std::vector<double>& v)
{
    return *std::min_element (v.begin(), v.end());
}

// With LIRENTA_BENCH_FRAMES set to a folder, saves a benchmark's last
// picture there as NAME.png, to compare what two builds paint.
inline void saveBenchFrame (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("LIRENTA_BENCH_FRAMES", {});

    if (folder.isEmpty())
        return;

    const juce::File file = juce::File (folder).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
}

inline int runGuiBenchmarks (int argc, char** argv)
{
    lirenta::prepareDisplayForWindows();
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
