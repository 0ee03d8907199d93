/*
 * bench_projectfile: saving and loading a large project file: 8 tracks with
 * 100,000 notes in all (eighth notes, one after the other, 64 curve samples
 * each). Every note has a drawn pitch bend over its first 16 samples and a
 * loudness level over all 64 (one run per note): 1.6 million distinct and
 * 6.4 million run samples. With the argument 1 the curves are dense: each
 * note also has a vibrato envelope rising over every sample of its second
 * half (3.2 million more distinct samples). The file size is reported as the
 * counter "bytes".
 *
 * Opening a file is measured as the user pays for it: in a fresh process
 * (this program started again with --load, one child per iteration), as the
 * child's CPU time, with its peak resident size ("peak_MB") beside the file
 * size ("file_MB") and its page faults ("faults", a large part of the cost on
 * virtual machines). The "Tree" cases are the earlier way, kept for
 * comparison in the same run: the framework's var tree and its JSON writer
 * and parser. The "Parse" cases time the JSON parsers alone on the file.
 * BM_WritersAgree checks that both writers give the same bytes.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>

#if LIRENTA_BENCH_SIMDJSON
 #include <simdjson.h>
#endif

#include "model/Project.h"

extern char** environ;

namespace {

constexpr int kTracks = 8;
constexpr int kNotesPerTrack = 100000 / kTracks;

std::unique_ptr<Project> makeProject(bool dense)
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

// The file of a benchmark project, written once per run.
juce::File savedFile(bool dense)
{
    static bool saved[2] = {};
    const auto file = benchFile(dense);
    if (!saved[dense ? 1 : 0]) {
        saved[dense ? 1 : 0] = bigProject(dense).saveToFile(file);
    }
    return file;
}

// The earlier writer: the whole var tree, then the framework's JSON writer.
bool saveAsTree(const Project& p, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file, 32768);
    if (!out.openedOk()) return false;
    juce::JSON::writeToStream(out, p.toVar(), true, 3);
    out.flush();
    return out.getStatus().wasOk();
}

// The earlier reader: the framework's parser into a var tree, then the model.
int loadAsTree(Project& p, const juce::File& file)
{
    return p.loadFromVar(juce::JSON::parse(file.loadFileAsString()), "la");
}

//==============================================================================
void BM_SaveProject(benchmark::State& state)
{
    const bool dense = state.range(0) != 0;
    const Project& p = bigProject(dense);
    const auto file = benchFile(dense);

    for (auto _ : state)
        if (!p.saveToFile(file)) state.SkipWithError("save failed");

    state.counters["bytes"] = (double)file.getSize();
}

void BM_SaveProjectTree(benchmark::State& state)
{
    const bool dense = state.range(0) != 0;
    const Project& p = bigProject(dense);
    const auto file = benchFile(dense).getSiblingFile("lirenta-bench-tree.l7p");

    for (auto _ : state)
        if (!saveAsTree(p, file)) state.SkipWithError("save failed");

    state.counters["bytes"] = (double)file.getSize();
    file.deleteFile();
}

// Both writers give the same bytes for the benchmark's projects.
void BM_WritersAgree(benchmark::State& state)
{
    const bool dense = state.range(0) != 0;
    const Project& p = bigProject(dense);
    bool same = false;

    for (auto _ : state) {
        juce::MemoryOutputStream tree, stream;
        juce::JSON::writeToStream(tree, p.toVar(), true, 3);
        p.writeToStream(stream);
        same = tree.getDataSize() == stream.getDataSize()
            && std::memcmp(tree.getData(), stream.getData(), tree.getDataSize()) == 0;
    }

    if (!same) state.SkipWithError("the writers differ");
    state.counters["identical"] = same ? 1 : 0;
}

// Loading in this process, where the project was just built and saved.
void BM_LoadProjectWarm(benchmark::State& state)
{
    const bool dense = state.range(0) != 0;
    const auto file = savedFile(dense);

    for (auto _ : state) {
        Project p;
        if (p.loadFromFile(file, "la") != Project::loadOk) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(p.getNumTracks());
    }

    state.counters["bytes"] = (double)file.getSize();
}

// Loading in a fresh process: the child's CPU time and peak resident size.
void loadInChild(benchmark::State& state, const char* mode)
{
    const bool dense = state.range(0) != 0;
    const auto file = savedFile(dense);
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    double peakMB = 0.0, faults = 0.0;

    for (auto _ : state) {
        const char* args[] = { self.toRawUTF8(), "--load", mode, file.getFullPathName().toRawUTF8(), nullptr };
        // The child reports its own peak resident size on its standard output:
        // the system's figure for a child started this way includes ours.
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, const_cast<char**>(args), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        if (spawned != 0) {
            close(pipeEnds[0]);
            state.SkipWithError("cannot start the child");
            break;
        }
        char report[64] = {};
        ssize_t got = 0, n;
        while ((n = read(pipeEnds[0], report + got, sizeof(report) - 1 - (size_t)got)) > 0) got += n;
        close(pipeEnds[0]);
        int status = 0;
        rusage usage {};
        wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child failed to load");
            break;
        }
        const double cpu = (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6
                         + (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
        state.SetIterationTime(cpu);
        peakMB = std::max(peakMB, std::atof(report) / 1024.0);
        faults += (double)usage.ru_minflt + (double)usage.ru_majflt;
    }

    state.counters["peak_MB"] = peakMB;
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
    state.counters["file_MB"] = (double)file.getSize() / (1024.0 * 1024.0);
}

void BM_LoadProjectFresh(benchmark::State& state)      { loadInChild(state, "stream"); }
void BM_LoadProjectFreshTree(benchmark::State& state)  { loadInChild(state, "tree"); }

//==============================================================================
// The parsers alone on the file (in this process).
void BM_ParseRapidJsonEvents(benchmark::State& state)
{
    const auto file = savedFile(state.range(0) != 0);

    for (auto _ : state) {
        FILE* f = std::fopen(file.getFullPathName().toRawUTF8(), "rb");
        std::vector<char> buffer(1 << 16);
        rapidjson::FileReadStream in(f, buffer.data(), buffer.size());
        rapidjson::BaseReaderHandler<> handler;
        rapidjson::Reader reader;
        if (reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(in, handler).IsError())
            state.SkipWithError("parse failed");
        std::fclose(f);
    }
}

#if LIRENTA_BENCH_SIMDJSON
void BM_ParseSimdjson(benchmark::State& state)
{
    const auto file = savedFile(state.range(0) != 0);

    for (auto _ : state) {
        simdjson::dom::parser parser;
        simdjson::dom::element doc;
        if (parser.load(file.getFullPathName().toStdString()).get(doc) != simdjson::SUCCESS)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_ParseSimdjson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif

void BM_ParseJuceJson(benchmark::State& state)
{
    const auto file = savedFile(state.range(0) != 0);

    for (auto _ : state)
        benchmark::DoNotOptimize(juce::JSON::parse(file.loadFileAsString()));
}

BENCHMARK(BM_WritersAgree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SaveProject)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveProjectTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadProjectFresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_LoadProjectFreshTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_LoadProjectWarm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseRapidJsonEvents)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseJuceJson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// bench_projectfile --load stream|tree <file>: the child of the fresh-process cases.
int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--load") == 0) {
        Project p;
        const juce::File file(juce::String::fromUTF8(argv[3]));
        const int result = std::strcmp(argv[2], "tree") == 0 ? loadAsTree(p, file) : p.loadFromFile(file, "la");
        // The peak resident size in kB, from the process's own status.
        std::printf("%s\n", juce::File("/proc/self/status").loadFileAsString()
                                .fromFirstOccurrenceOf("VmHWM:", false, false).trim().upToFirstOccurrenceOf(" ", false, false)
                                .toRawUTF8());
        return result == Project::loadOk && p.getNumTracks() == kTracks ? 0 : 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
