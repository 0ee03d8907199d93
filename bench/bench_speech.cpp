// Speed of the speech-model kernels on the synthesis path: the LF pulse
// spectrum of a frame's harmonics, minimum phase, lip radiation and the
// per-pulse glottal variation.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <vector>

#include "speech/glottal.h"
#include "speech/lfmodel.h"
#include "speech/lipradiation.h"
#include "speech/minphase.h"

// Times lfm_pulse_spectrum for n harmonics of a 120 Hz fundamental (120, 240, … Hz), with a period
// of 1/120 s to match that fundamental.
static void BM_LfPulseSpectrum(benchmark::State& st)
{
    const int n = (int)st.range(0);
    std::vector<float> f(n), ph(n);
    for (int i = 0; i < n; i++) f[i] = 120.0f * (i + 1);
    LfParams p = lfm_params_from_rd(1.2f, 1.0f / 120.0f, 1.0f);
    for (auto _ : st) {
        // The magnitudes come back in heap memory that is freed on each pass, so their allocation
        // counts in the measured time.
        float* m = lfm_pulse_spectrum(p, f.data(), n, ph.data());
        benchmark::DoNotOptimize(m);
        free(m);
    }
}
BENCHMARK(BM_LfPulseSpectrum)->Arg(1)->Arg(100)->Arg(200);

static void BM_MinPhase(benchmark::State& st)
{
    const int n = (int)st.range(0);
    std::vector<float> mag(n);
    // Magnitudes fall smoothly from 1 at bin 0; at bin 199 the value is 1/(1 + 0.05·199) ≈ 0.091.
    for (int i = 0; i < n; i++) mag[i] = 1.0f / (1.0f + 0.05f * i);
    for (auto _ : st) {
        float* ph = smod_min_phase(mag.data(), n);
        benchmark::DoNotOptimize(ph);
        free(ph);
    }
}
BENCHMARK(BM_MinPhase)->Arg(16)->Arg(100)->Arg(200);

static void BM_LipRadiationPolar(benchmark::State& st)
{
    std::vector<float> mag(200, 1.0f), ph(200, 0.0f);
    for (auto _ : st) {
        smod_lip_radiation_polar(1.5f, 120.0f, 200, mag.data(), ph.data(), 0);
        benchmark::DoNotOptimize(mag.data());
    }
}
BENCHMARK(BM_LipRadiationPolar);

static void BM_GlotApplyKeyValues(benchmark::State& st)
{
    GlottalKeyPoint kp = {};
    kp.amplitude_mean = 1.0f;
    kp.skew_random = 0.1f;
    // Built once outside the loop, so only glot_apply_key_values itself is timed.
    const LfParams s0 = lfm_timing_to_shape(lfm_params_from_rd(1.0f, 0.005f, 1.0f));
    for (auto _ : st) {
        // s starts from s0 on every pass, so each call gets the same input even if the previous
        // call changed it.
        LfParams s = s0;
        benchmark::DoNotOptimize(glot_apply_key_values(&s, kp));
    }
}
BENCHMARK(BM_GlotApplyKeyValues);

BENCHMARK_MAIN();
