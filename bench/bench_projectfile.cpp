/*
 * bench_projectfile: saving and loading a large project file: 8 tracks with
 * 100,000 notes in all (eighth notes, one after the other, 64 curve samples
 * each). Every note has a drawn pitch bend over its first 16 samples and a
 * loudness level over all 64 (one run per note): 1.6 million distinct and
 * 6.4 million run samples. With the argument 1 the curves are dense: each
 * note also has a vibrato envelope rising over every sample of its second
 * half (3.2 million more distinct samples). The file size is reported as the
 * counter "bytes".
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "model/Project.h"

namespace {

constexpr int kTracks = 8;
constexpr int kNotesPerTrack = 100000 / kTracks;

std::unique_ptr<Project> makeProject(bool dense)
{
    {
        auto p = std::make_unique<Project>();
        p->removeTrack(0);
        const juce::int64 eighth = ticksPerQuarterNote / 2;
        const int samplesPerNote = (int)(eighth / defaultParameterInterval);  // 64

        for (int k = 0; k < kTracks; ++k) {
            auto* t = new Track();
            t->name = "Track " + juce::String(k);

            for (int i = 0; i < kNotesPerTrack; ++i) {
                auto* n = new Note();
                n->onset = i * eighth;
                n->duration = eighth;
                n->pitch = 48 + (i * 7 + k) % 24;
                n->lyric = "la";
                if (i % 4 == 0) n->properties.tF0Left = 0.07f;
                t->addNote(n);

                const int s0 = i * samplesPerNote;
                std::vector<std::pair<int, float>> bend, level, vibrato;
                for (int s = 0; s < 16; ++s)
                    bend.emplace_back(s0 + s, 100.0f * std::sin(0.2f * (float)s + (float)i));
                for (int s = 0; s < samplesPerNote; ++s)
                    level.emplace_back(s0 + s, (float)(i % 5) * 0.1f + 0.05f);
                for (int s = samplesPerNote / 2; s < samplesPerNote; ++s)
                    vibrato.emplace_back(s0 + s, (float)(s - samplesPerNote / 2) / 32.0f);
                t->setParameterPoints(pitchDelta, std::move(bend));
                t->setParameterPoints(loudness, std::move(level));
                if (dense) t->setParameterPoints(vibratoEnv, std::move(vibrato));
            }

            p->addTrack(t);
        }

        return p;
    }
}

const Project& bigProject(bool dense)
{
    static std::unique_ptr<Project> projects[2];
    auto& p = projects[dense ? 1 : 0];
    if (p == nullptr) p = makeProject(dense);
    return *p;
}

juce::File benchFile(bool dense)
{
    return juce::File::getSpecialLocation(juce::File::tempDirectory)
        .getChildFile(dense ? "lirenta-bench-dense.l7p" : "lirenta-bench.l7p");
}

void BM_SaveProject(benchmark::State& state)
{
    const bool dense = state.range(0) != 0;
    const Project& p = bigProject(dense);
    const auto file = benchFile(dense);

    for (auto _ : state)
        if (!p.saveToFile(file)) state.SkipWithError("save failed");

    state.counters["bytes"] = (double)file.getSize();
}

void BM_LoadProject(benchmark::State& state)
{
    const bool dense = state.range(0) != 0;
    const auto file = benchFile(dense);
    if (!bigProject(dense).saveToFile(file)) state.SkipWithError("save failed");

    for (auto _ : state) {
        Project p;
        if (p.loadFromFile(file, "la") != Project::loadOk) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(p.getNumTracks());
    }

    state.counters["bytes"] = (double)file.getSize();
}

BENCHMARK(BM_SaveProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
