/*
 * bench_scoreexport: exporting one track as a UST score, and as a MIDI file
 * for comparison, with 2,000, 8,000 and 16,000 notes (eighth notes, a rest
 * after every fourth, lyric "la"), written to a file in the system's
 * temporary folder as the Export command writes it (CPU time of the
 * exporting thread; the disk's own time is not counted). The second
 * argument adds a tempo change every eight notes. The complexity fit of
 * each series is reported: the export is linear in the notes.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "model/MidiFormat.h"
#include "model/Project.h"

namespace {

std::unique_ptr<Project> makeSong(int notes, bool tempoChanges)
{
    auto p = std::make_unique<Project>();
    Track* t = p->getTrack(0);
    const juce::int64 eighth = ticksPerQuarterNote / 2;
    juce::int64 at = 0;

    for (int i = 0; i < notes; ++i) {
        auto* n = new Note();
        n->onset = at;
        n->duration = eighth;
        n->pitch = 60 + i % 12;
        n->lyric = "la";
        t->addNote(n);

        if (tempoChanges && i % 8 == 0 && i > 0)
            p->addTempoMarker(new TempoMarker(at, 100.0 + i % 40));

        at += eighth * (i % 4 == 3 ? 2 : 1);
    }

    return p;
}

juce::File benchFile(const char* extension)
{
    return juce::File::getSpecialLocation(juce::File::tempDirectory)
        .getChildFile(juce::String("lirenta-bench-export") + extension);
}

void BM_ExportUst(benchmark::State& state)
{
    const auto song = makeSong((int)state.range(0), state.range(1) != 0);
    const auto file = benchFile(".ust");

    for (auto _ : state)
        if (!song->exportUst(file, 0)) state.SkipWithError("export failed");

    state.counters["bytes"] = (double)file.getSize();
    state.SetComplexityN(state.range(0));
    file.deleteFile();
}

// Answers the track chooser with every track.
struct AllTracks : ScoreImportChooser {
    juce::Array<bool> showMidiExportTrackChooser(const Project& project) override
    {
        juce::Array<bool> all;
        all.insertMultiple(0, true, project.getNumTracks());
        return all;
    }
};

void BM_ExportMidi(benchmark::State& state)
{
    const auto song = makeSong((int)state.range(0), state.range(1) != 0);
    const auto file = benchFile(".mid");
    AllTracks chooser;

    for (auto _ : state)
        if (!exportMidiFile(*song, file, chooser)) state.SkipWithError("export failed");

    state.counters["bytes"] = (double)file.getSize();
    state.SetComplexityN(state.range(0));
    file.deleteFile();
}

BENCHMARK(BM_ExportUst)->ArgsProduct({{2000, 8000, 16000}, {0}})->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ExportUst)->ArgsProduct({{2000, 8000, 16000}, {1}})->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ExportMidi)->ArgsProduct({{2000, 8000, 16000}, {0}})->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
