// Real-time factor of the frame synthesiser: seconds of computation per
// second of audio for one voice, in the harmonic and the glottal way, at a
// low and a high F0, 44.1 kHz, 5 ms frames. The frames (source-filter
// slots, harmonic model, noise model) are prepared before the timing; the
// counter "rtf" is the real-time factor.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "dsp/dspfft.h"
#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"
#include "rtsynth/framedrv.h"
#include "rtsynth/pulseblock.h"
#include "rtsynth/rtsynth.h"
#include "speech/frameharm.h"
#include "speech/lfmodel.h"
#include "speech/noise.h"

static const float kRate = 44100.0f;
static const float kThop = 0.005f;
static const int kNspec = 1025;
static const int kFrames = 400; // 2 s of audio

static float vowel_db(double f)
{
    const double F[3] = {700.0, 1200.0, 2600.0};
    const double B[3] = {130.0, 150.0, 200.0};
    double g = 0.0;
    for (int i = 0; i < 3; i++) g += 18.0 * exp(-0.5 * pow((f - F[i]) / B[i], 2.0));
    return (float)(g - 6.0 * log2(1.0 + f / 1000.0));
}

static SlotContainer* make_conf()
{
    ModelParams* p = mparams_new_default();
    SlotContainer* conf = conf_new_from_params(p, kRate / 2);
    mparams_free(p);
    slots_set_float(conf, CONF_THOP, kThop);
    slots_set_int(conf, CONF_NSPEC, kNspec);
    return conf;
}

// Frame i of a steady vowel with a noise model, its source phases
// following the fundamental's running phase.
static SlotContainer* make_frame(const SlotContainer* conf, int i, float f0)
{
    int n = (int)(kRate / 2 / f0);
    if (n > 100) n = 100;
    SlotContainer* f = slots_new(13);
    slots_set_float(f, FRM_F0, f0);
    slots_set_float(f, FRM_RD, 1.2f);
    float* vt = carr_new(kNspec);
    for (int k = 0; k < kNspec; k++) vt[k] = vowel_db((double)k * (kRate / 2) / (kNspec - 1));
    slots_attach(f, FRM_VTMAGN, vt, carr_free, carr_copy);
    std::vector<float> fr(n), ph(n);
    for (int k = 0; k < n; k++) fr[k] = (float)(k + 1) * f0;
    free(lfm_pulse_spectrum(lfm_params_from_rd(1.2f, 1.0f / f0, 1.0f), fr.data(), n, ph.data()));
    const double run = fmod(2.0 * M_PI * f0 * kThop * i, 2.0 * M_PI);
    float* vs = carr_new(n);
    for (int k = 0; k < n; k++) vs[k] = (float)(ph[k] - M_PI / 2 + (k + 1) * run);
    slots_attach(f, FRM_VSPHSE, vs, carr_free, carr_copy);
    slots_set_int(f, FRM_GGEN_FLAG, 1);
    NoiseRecord* nr = noise_new(4, 2, 64);
    for (int c = 0; c < 4; c++) {
        nr->chan_energy[c] = 1e-3f;
        nr->chan_env[c]->ampl[0] = 5e-4f;
    }
    for (int k = 0; k < 64; k++) nr->psd[k] = -40.0f - 0.3f * k;
    slots_attach(f, FRM_NM, nr, noise_free, noise_copy);
    smod_frame_harmonics(f, conf);
    return f;
}

static void BM_RtSynthRealTimeFactor(benchmark::State& st)
{
    const int glottal = (int)st.range(0);
    const float f0 = (float)st.range(1);
    SlotContainer* conf = make_conf();
    std::vector<SlotContainer*> frames;
    for (int i = 0; i < kFrames; i++) frames.push_back(make_frame(conf, i, f0));
    RtSynthOptions* o = rtsyn_options_new(kRate);
    o->glottal = glottal;
    RtSynth* rt = rtsyn_new(o, conf, 88200);
    ggen_free(o);
    rtsyn_set_use_lock(rt, 0);
    rtsyn_set_latency(rt, (int)(kRate * 0.04f));
    long samples = 0;
    for (auto _ : st) {
        for (SlotContainer* f : frames) {
            rtsyn_process_frame(rt, f);
            samples += rtsyn_available(rt);
            float x;
            while (rtsyn_pop_sample(rt, &x)) benchmark::DoNotOptimize(x);
        }
    }
    // Seconds per iteration over audio seconds per iteration.
    st.counters["rtf"] = benchmark::Counter((double)samples / kRate,
                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    st.counters["audio_s"] = (double)samples / kRate / (double)st.iterations();
    rtsyn_free(rt);
    for (SlotContainer* f : frames) slots_free(f);
    slots_free(conf);
}
BENCHMARK(BM_RtSynthRealTimeFactor)
    ->ArgNames({"glottal", "f0"})
    ->Args({0, 100})
    ->Args({0, 800})
    ->Args({1, 100})
    ->Args({1, 800})
    ->Unit(benchmark::kMillisecond);
// One pulse block of a frame at f0 (the pulses of one 5 ms hop, as the
// periodic part makes them; N = 2048 from the 1025-point envelope).
static void BM_PulseBlock(benchmark::State& st)
{
    const float f0 = (float)st.range(0);
    SlotContainer* conf = make_conf();
    SlotContainer* f = make_frame(conf, 0, f0);
    const int U = (int)ceil(kRate * kThop / (kRate / f0));
    std::vector<LfParams> p(U, lfm_params_from_rd(1.2f, 1.0f / f0, 1.0f));
    std::vector<float> t(U);
    for (int i = 0; i < U; i++) t[i] = 300.0f + i * kRate / f0;
    for (auto _ : st) {
        float* b = rtsyn_frame_harmonics(f, p.data(), t.data(), U, 200, 2048, kRate / 2, 1.5f, kRate);
        benchmark::DoNotOptimize(b);
        free(b);
    }
    slots_free(f);
    slots_free(conf);
}
BENCHMARK(BM_PulseBlock)->Arg(100)->Arg(800)->Unit(benchmark::kMicrosecond);

// The synthesiser's transforms of real frames: the spectrum of a real block
// and back to a real block from its lower half (the noise-shaping stage and
// the pulse block), through the complex transform on split arrays, through
// the engine's real path, and through FFTW's real transforms (planned with
// FFTW_MEASURE before the timing). N = 512 is the noise stage's size at the
// default hop, 2048 the pulse block's.
static std::vector<float> real_block(int n)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; i++) x[i] = (float)sin(0.37 * i) * (float)cos(0.011 * i * i);
    return x;
}

static void BM_RealTransformsComplexPath(benchmark::State& st)
{
    const int n = (int)st.range(0);
    std::vector<float> x = real_block(n), re(n), im(n), work(2 * n);
    for (auto _ : st) {
        dsp_fft(x.data(), NULL, re.data(), im.data(), n, work.data(), -1.0f);
        for (int k = n / 2 + 1; k < n; k++) {
            re[k] = re[n - k];
            im[k] = -im[n - k];
        }
        dsp_fft(re.data(), im.data(), re.data(), NULL, n, work.data(), 1.0f);
        benchmark::DoNotOptimize(re.data());
    }
}
BENCHMARK(BM_RealTransformsComplexPath)->Arg(512)->Arg(2048);

static void BM_RealTransformsRealPath(benchmark::State& st)
{
    const int n = (int)st.range(0);
    std::vector<float> x = real_block(n), re(n / 2 + 1), im(n / 2 + 1), out(n), work(n);
    for (auto _ : st) {
        dsp_fft_real(x.data(), re.data(), im.data(), n, work.data());
        dsp_ifft_real(re.data(), im.data(), out.data(), n, work.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RealTransformsRealPath)->Arg(512)->Arg(2048);

static void BM_RealTransformsFftw(benchmark::State& st)
{
    const int n = (int)st.range(0);
    float* in = fftwf_alloc_real(n);
    fftwf_complex* spec = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan fwd = fftwf_plan_dft_r2c_1d(n, in, spec, FFTW_MEASURE);
    fftwf_plan inv = fftwf_plan_dft_c2r_1d(n, spec, in, FFTW_MEASURE);
    std::vector<float> x = real_block(n);
    for (auto _ : st) {
        std::copy(x.begin(), x.end(), in);
        fftwf_execute(fwd);
        fftwf_execute(inv);
        benchmark::DoNotOptimize(in);
    }
    fftwf_destroy_plan(fwd);
    fftwf_destroy_plan(inv);
    fftwf_free(in);
    fftwf_free(spec);
}
BENCHMARK(BM_RealTransformsFftw)->Arg(512)->Arg(2048);

BENCHMARK_MAIN();
