/*
 * bench_synthesis: a track of 200 notes sung by the demo voice "Lirenta Demo
 * English" through the synthesis source, as playback drives it.
 *
 * BM_StartUntilReady: from requestStart (and the mixer's prepareToPlay,
 * 512 samples at 44.1 kHz) until the listener hears prerenderFinished: the
 * wait before playback begins. Argument 0: the expression frames are already
 * computed (a second play); 1: they are computed afresh (the first play after
 * an edit). Wall time; the counter "thread_cpu_ms" is the synthesis thread's
 * CPU time for it.
 *
 * BM_SynthesisCpuPerSecond: the synthesis thread's CPU time per second of
 * audio while 30 s of the track are played from the start (blocks pulled as
 * fast as they are ready), as the counter "cpu_ms_per_audio_s".
 */
#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <thread>

#include "audio/SynthesizerSource.h"
#include "ui/ApplicationFolder.h"

namespace {

constexpr int kNotes = 200;
constexpr double kNoteSeconds = 0.25;

double threadCpuMs(const juce::Thread& thread)
{
    clockid_t clock;
    timespec ts{};
    if (pthread_getcpuclockid((pthread_t)thread.getThreadId(), &clock) != 0 || clock_gettime(clock, &ts) != 0)
        return 0.0;
    return ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
}

struct Listener : SynthesizerSource::Listener {
    void prerenderFinished() override
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        cpuMs = ts.tv_sec * 1e3 + ts.tv_nsec * 1e-6;
        done.signal();
    }
    juce::WaitableEvent done;
    double cpuMs = 0.0;
};

/* The build folder, holding "lang-data" and "database", as the application
 * folder: set before the engine instance reads it. */
struct BuildFolder {
    BuildFolder() { setApplicationFolder(juce::File(LIRENTA_DATABASE_DIR).getParentDirectory()); }
};

/* The track, its expression buffer, the loaded engine and the source. */
struct Rig : BuildFolder {
    Rig()
    {
        const char* lyrics[] = {"la", "hello", "+", "la", "-"};
        for (int i = 0; i < kNotes; ++i) {
            auto* n = new Note();
            n->onset = (juce::int64)(i * kNoteSeconds * 2.0 * ticksPerQuarterNote);
            n->duration = (juce::int64)(kNoteSeconds * 2.0 * ticksPerQuarterNote);
            n->pitch = 55 + (i * 5) % 17;
            n->lyric = lyrics[i % 5];
            track.addNote(n);
        }
        expression.setPitchRange(23, 97);
        expression.start();
        engine.setVoiceDatabase(VoiceDatabaseInfo(
            juce::File(LIRENTA_DATABASE_DIR).getChildFile("Lirenta Demo English").getChildFile("settings.xml")));
        loaded = engine.loadStep(0) && engine.loadStep(1);
        source.setTrack(&track, &expression);
        source.setEngineInstance(&engine);
        source.setListener(&listener);
        source.setPitchRange(23, 97);

        // One start beforehand, so that no measured one pays for first uses
        // (the voice's units read from disk, the front end's tables).
        if (loaded && source.requestStart()) {
            source.prepareToPlay(512, 44100.0);
            listener.done.wait();
            source.releaseResources();
        }
    }

    ~Rig()
    {
        source.releaseResources();
        expression.stop();
    }

    Project project;
    Track& track = *project.getTrack(0);
    ExpressionBuffer expression{&track, 0.005};
    EngineInstance engine;
    SynthesizerSource source;
    Listener listener;
    bool loaded = false;
};

Rig& rig()
{
    static Rig r;
    return r;
}

void BM_StartUntilReady(benchmark::State& state)
{
    Rig& r = rig();
    if (!r.loaded) {
        state.SkipWithError("the demo voice did not load");
        return;
    }
    // Warm: every frame of the track computed beforehand.
    if (state.range(0) == 0) r.expression.waitForFrames(0.0, kNotes * kNoteSeconds);
    double cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0) != 0) r.expression.invalidate(0.0, kNotes * kNoteSeconds + 1.0);
        r.listener.done.reset();
        r.source.setPosition(0.0);
        state.ResumeTiming();

        r.source.requestStart();
        r.source.prepareToPlay(512, 44100.0);
        r.listener.done.wait();

        state.PauseTiming();
        cpu += r.listener.cpuMs;
        r.source.releaseResources();
        state.ResumeTiming();
    }
    state.counters["thread_cpu_ms"] = benchmark::Counter(cpu / (double)state.iterations());
}
BENCHMARK(BM_StartUntilReady)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_SynthesisCpuPerSecond(benchmark::State& state)
{
    Rig& r = rig();
    if (!r.loaded) {
        state.SkipWithError("the demo voice did not load");
        return;
    }
    const double seconds = 30.0;
    double cpuPerSecond = 0.0;
    for (auto _ : state) {
        r.source.setPosition(0.0);
        r.source.requestStart();
        r.source.prepareToPlay(512, 44100.0);
        juce::AudioBuffer<float> block(2, 512);
        double cpu = 0.0, audio = 0.0;
        while (true) {
            const double before = r.source.getPosition();
            r.source.getNextAudioBlock(juce::AudioSourceChannelInfo(&block, 0, 512));
            if (r.source.getPosition() >= seconds || r.source.isFinished()) {
                cpu = threadCpuMs(r.source);
                audio = r.source.getPosition() + r.engine.samplesAvailable() / 44100.0;
                break;
            }
            if (r.source.getPosition() == before) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        r.source.releaseResources();
        cpuPerSecond += cpu / audio;
    }
    state.counters["cpu_ms_per_audio_s"] = benchmark::Counter(cpuPerSecond / (double)state.iterations());
}
BENCHMARK(BM_SynthesisCpuPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

BENCHMARK_MAIN();
