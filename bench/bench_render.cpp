/*
 * bench_render: "Render to File" of 4 tracks x 3 minutes sung by the demo
 * voice "Lirenta Demo English" (360 notes of 0.5 s each per track, pitches
 * and lyrics varied per track), 44.1 kHz 16-bit stereo WAV files and their
 * mixdown, with 1 to 4 rendering threads (the argument).
 *
 * Wall time is what the user waits for (UseRealTime); the process's CPU
 * time over all threads is the "cpu" column (MeasureProcessCPUTime). The
 * engines are loaded, and the expression frames computed, before timing.
 */
#include <benchmark/benchmark.h>

#include "audio/RenderToFileTask.h"
#include "ui/ApplicationFolder.h"

namespace {

constexpr int kTracks = 4;
constexpr int kNotes = 360;
constexpr double kNoteSeconds = 0.5;

struct Rig {
    Rig()
    {
        setApplicationFolder(juce::File(LIRENTA_DATABASE_DIR).getParentDirectory());
        const char* lyrics[] = {"la", "hello", "+", "na", "la", "-"};
        for (int t = 0; t < kTracks; ++t) {
            auto* track = t == 0 ? project.getTrack(0) : new Track();
            if (t > 0)
                project.addTrack(track);
            track->setName("Voice " + juce::String(t + 1));
            track->setDisplayOrder(t);
            for (int i = 0; i < kNotes; ++i) {
                auto* n = new Note();
                n->onset = (juce::int64)(i * kNoteSeconds * 2.0 * ticksPerQuarterNote);
                n->duration = (juce::int64)(kNoteSeconds * 2.0 * ticksPerQuarterNote);
                n->pitch = 52 + t * 3 + (i * 5) % 12;
                n->lyric = lyrics[(i + t) % 6];
                track->addNote(n);
            }
            auto* engine = engines.add(new EngineInstance());
            engine->setVoiceDatabase(VoiceDatabaseInfo(
                juce::File(LIRENTA_DATABASE_DIR).getChildFile("Lirenta Demo English").getChildFile("settings.xml")));
            loaded = loaded && engine->loadStep(0) && engine->loadStep(1);
            auto* expression = expressions.add(new ExpressionBuffer(track, 0.005));
            expression->setPitchRange(23, 97);
            expression->start();
            auto* source = sources.add(new SynthesizerSource());
            source->setTrack(track, expression);
            source->setEngineInstance(engine);
            source->setPitchRange(23, 97);
            list.add(source);
        }
        char pattern[] = "/tmp/lirenta-bench-render-XXXXXX";
        folder = juce::File(mkdtemp(pattern));
    }

    ~Rig()
    {
        for (auto* e : expressions)
            e->stop();
        folder.deleteRecursively();
    }

    Project project;
    juce::OwnedArray<EngineInstance> engines;
    juce::OwnedArray<ExpressionBuffer> expressions;
    juce::OwnedArray<SynthesizerSource> sources;
    juce::Array<SynthesizerSource*> list;
    juce::File folder;
    bool loaded = true;
};

void BM_RenderToFile(benchmark::State& state)
{
    static Rig rig;
    if (!rig.loaded) {
        state.SkipWithError("the demo voice does not load (build lirenta_demo_voices)");
        return;
    }
    RenderToFileSettings s;
    s.outputFile = rig.folder.getChildFile("song.wav");
    s.numChannels = 2;
    s.numThreads = (int)state.range(0);
    s.tracks = {true, true, true, true};
    RenderToFileTask::Progress progress;
    progress.shouldAbort = [] { return false; };
    progress.setStatus = [](const juce::String&) {};
    progress.setProgress = [](double) {};

    for (auto _ : state) {
        for (auto* source : rig.sources)
            source->setPosition(0.0);
        RenderToFileTask task(rig.project, rig.list, s, planRenderTargets(rig.project, s));
        const auto result = task.run(progress);
        if (!result.mixdownWritten || result.trackFiles.size() != kTracks)
            state.SkipWithError("the render failed");
    }
    state.counters["audio_s_per_track"] = kNotes * kNoteSeconds;
}

}  // namespace

BENCHMARK(BM_RenderToFile)->DenseRange(1, 4)->Iterations(1)->UseRealTime()->MeasureProcessCPUTime()
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
