/*
 * bench_harmonics: cost of one harmonic block by oscillator bank and by
 * chirp-z transform, over harmonic count x block length. The frame
 * synthesis picks the cheaper one per block; this table shows where they
 * cross.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "dsp/harmonics.h"

typedef float* (*HarmonicsFn)(const float*, const float*, int, float, int);

static void run(benchmark::State& state, HarmonicsFn fn)
{
    int count = (int)state.range(0);
    int n = (int)state.range(1);
    std::vector<float> A(count), phi(count);
    for (int k = 0; k < count; k++) {
        A[k] = 1.0f / (1.0f + k);
        phi[k] = (float)fmod(0.7 * k * k, 6.283);
    }
    /* A fundamental low enough that every harmonic stays below Nyquist. */
    float f0 = 0.45f / (float)count;
    for (auto _ : state) {
        float* y = fn(A.data(), phi.data(), count, f0, n);
        benchmark::DoNotOptimize(y);
        free(y);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)n);
}

static void BM_HarmonicsOsc(benchmark::State& state) { run(state, dsp_harmonics_osc); }
static void BM_HarmonicsCzt(benchmark::State& state) { run(state, dsp_harmonics_czt); }

static void Grid(benchmark::internal::Benchmark* b)
{
    for (int count : {4, 16, 64, 256})
        for (int n : {256, 1024, 4096}) b->Args({count, n});
}

BENCHMARK(BM_HarmonicsOsc)->Apply(Grid);
BENCHMARK(BM_HarmonicsCzt)->Apply(Grid);

BENCHMARK_MAIN();
