/*
 * bench_transforms: the real transforms, the median filter and the
 * spectral-analysis routines.
 *
 * - fft_dct (type II) and fft_dst against single-precision FFTW's
 *   REDFT10 / RODFT10 plans (FFTW_MEASURE, made before timing), in place
 *   on the same data, n = 2^4 .. 2^14.
 * - dsp_medfilt with a network window (9, 25) and a selection window (11).
 * - spec_stft (100 frames of 1024 points), spec_istft of those frames,
 *   spec_envelope (n = 2048) and a 40-band mel filterbank applied to 100
 *   spectra.
 */
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "dsp/filterbank.h"
#include "dsp/istft.h"
#include "dsp/realfft.h"
#include "dsp/rng.h"
#include "dsp/sort.h"
#include "dsp/envelope.h"
#include "dsp/stft.h"

namespace {

std::vector<float> noise(int n, uint32_t seed)
{
    rng_srand(seed);
    std::vector<float> v((size_t)n);
    for (auto& x : v) x = (float)rng_rand() / 16384.0f - 1.0f;
    return v;
}

/* One engine transform (fft_dct or fft_dst) in place on noise, n = the
 * benchmark argument. */
void run_engine_transform(benchmark::State& st, void (*transform)(int, int, float*), uint32_t seed)
{
    const int n = (int)st.range(0);
    std::vector<float> a = noise(n, seed);
    for (auto _ : st) {
        transform(n, -1, a.data());
        benchmark::DoNotOptimize(a.data());
        a[0] = 0.5f; /* keep the values finite from one run to the next */
    }
}

/* The reference plan of the given kind on the same data, in place. */
void run_reference_transform(benchmark::State& st, fftwf_r2r_kind kind, uint32_t seed)
{
    const int n = (int)st.range(0);
    float* a = fftwf_alloc_real((size_t)n);
    fftwf_plan p = fftwf_plan_r2r_1d(n, a, a, kind, FFTW_MEASURE);
    std::vector<float> v = noise(n, seed);
    for (int i = 0; i < n; i++) a[i] = v[i];
    for (auto _ : st) {
        fftwf_execute(p);
        benchmark::DoNotOptimize(a);
        a[0] = 0.5f;
    }
    fftwf_destroy_plan(p);
    fftwf_free(a);
}

void BM_FftDct2(benchmark::State& st) { run_engine_transform(st, fft_dct, 1); }
void BM_FftwRedft10(benchmark::State& st) { run_reference_transform(st, FFTW_REDFT10, 1); }
void BM_FftDst2(benchmark::State& st) { run_engine_transform(st, fft_dst, 2); }
void BM_FftwRodft10(benchmark::State& st) { run_reference_transform(st, FFTW_RODFT10, 2); }

void BM_Medfilt(benchmark::State& st)
{
    const int w = (int)st.range(0);
    std::vector<float> x = noise(4096, 3);
    for (auto _ : st) {
        float* y = dsp_medfilt(x.data(), 4096, w);
        benchmark::DoNotOptimize(y);
        free(y);
    }
    st.SetItemsProcessed(st.iterations() * 4096);
}

struct Frames {
    static const int kFrames = 100, kN = 1024, kHop = 256;
    std::vector<float> signal;
    std::vector<int> centres, lengths;
    std::vector<std::vector<float>> mag, ph;
    std::vector<float*> mp, pp;
    Frames() : signal(noise(kFrames * kHop + kN, 4)), lengths(kFrames, kN)
    {
        for (int i = 0; i < kFrames; i++) {
            centres.push_back(kN / 2 + i * kHop);
            mag.emplace_back(kN / 2 + 1);
            ph.emplace_back(kN / 2 + 1);
            mp.push_back(mag.back().data());
            pp.push_back(ph.back().data());
        }
    }
    void analyse()
    {
        spec_stft(signal.data(), (int)signal.size(), centres.data(), lengths.data(), kFrames, kN, "hanning", 0, 2,
                  NULL, NULL, mp.data(), pp.data());
    }
};

void BM_Stft(benchmark::State& st)
{
    Frames f;
    for (auto _ : st) f.analyse();
    st.SetItemsProcessed(st.iterations() * Frames::kFrames);
}

void BM_Istft(benchmark::State& st)
{
    Frames f;
    f.analyse();
    for (auto _ : st) {
        int len;
        float* y = spec_istft(f.mp.data(), f.pp.data(), Frames::kHop, Frames::kFrames, Frames::kN / 2, 4, 1,
                              Frames::kN / 2, 1.0f, &len);
        benchmark::DoNotOptimize(y);
        free(y);
    }
    st.SetItemsProcessed(st.iterations() * Frames::kFrames);
}

void BM_Envelope(benchmark::State& st)
{
    const int n = 2048;
    std::vector<float> s(n / 2 + 1);
    for (int k = 0; k <= n / 2; k++) s[k] = 1.0f + 0.5f * (float)std::cos(k * 0.2);
    for (auto _ : st) {
        float* e = spec_envelope(s.data(), n, 0.01f, 40, NULL);
        benchmark::DoNotOptimize(e);
        free(e);
    }
}

void BM_MelApply(benchmark::State& st)
{
    Frames f;
    f.analyse();
    Filterbank* fb = spec_fbank_mel_new(Frames::kN / 2 + 1, 8000.0f, 40, 0.0f, 8000.0f, 1.0f, 0.0f);
    for (auto _ : st) {
        float** rows = spec_fbank_apply(fb, f.mp.data(), Frames::kFrames, 0, 0, 0);
        benchmark::DoNotOptimize(rows);
        for (int i = 0; i < Frames::kFrames; i++) free(rows[i]);
        free(rows);
    }
    spec_fbank_free(fb);
}

} // namespace

BENCHMARK(BM_FftDct2)->RangeMultiplier(4)->Range(16, 16384);
BENCHMARK(BM_FftwRedft10)->RangeMultiplier(4)->Range(16, 16384);
BENCHMARK(BM_FftDst2)->RangeMultiplier(4)->Range(16, 16384);
BENCHMARK(BM_FftwRodft10)->RangeMultiplier(4)->Range(16, 16384);
BENCHMARK(BM_Medfilt)->Arg(9)->Arg(11)->Arg(25);
BENCHMARK(BM_Stft);
BENCHMARK(BM_Istft);
BENCHMARK(BM_Envelope);
BENCHMARK(BM_MelApply);

BENCHMARK_MAIN();
