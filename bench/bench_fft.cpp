/*
 * bench_fft: the engine's complex FFT against single-precision FFTW on the
 * same interleaved in-place layout, negative exponent, n = 2^3 .. 2^16
 * points. FFTW plans (FFTW_ESTIMATE and FFTW_MEASURE) are made before
 * timing. After the benchmark runs, a table gives nanoseconds per
 * transform (the fastest repetition when --benchmark_repetitions is given), the ratio of the engine's time to FFTW's, and the relative
 * RMS error of each against a double-precision FFTW reference.
 *
 * The buffers are transformed again and again without rescaling; the
 * values overflow to infinities and NaNs after a few iterations, which
 * costs nothing extra in SSE arithmetic (only subnormals would).
 */
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dsp/fft.h"
#include "dsp/rng.h"

namespace {

const int kMinLog = 3, kMaxLog = 16;

std::vector<float> test_signal(int points)
{
    rng_srand(12345u + (uint32_t)points);
    std::vector<float> v(2 * (size_t)points);
    for (auto& x : v) x = (float)rng_rand() / 16384.0f - 1.0f;
    return v;
}

/* Relative RMS error of the forward transforms against FFTW in double. */
struct ErrorRow {
    double engine, estimate, measure;
};
std::map<int, ErrorRow> g_errors;

double rel_rms(const float* a, const fftw_complex* ref, int points)
{
    double e = 0, r = 0;
    for (int k = 0; k < points; k++) {
        double dr = a[2 * k] - ref[k][0], di = a[2 * k + 1] - ref[k][1];
        e += dr * dr + di * di;
        r += ref[k][0] * ref[k][0] + ref[k][1] * ref[k][1];
    }
    return std::sqrt(e / r);
}

void compute_errors()
{
    for (int lg = kMinLog; lg <= kMaxLog; lg++) {
        int points = 1 << lg;
        std::vector<float> x = test_signal(points);
        fftw_complex* d = fftw_alloc_complex(points);
        for (int k = 0; k < points; k++) {
            d[k][0] = x[2 * k];
            d[k][1] = x[2 * k + 1];
        }
        fftw_plan pd = fftw_plan_dft_1d(points, d, d, FFTW_FORWARD, FFTW_ESTIMATE);
        fftw_execute(pd);
        fftw_destroy_plan(pd);

        ErrorRow row;
        std::vector<float> e = x;
        fft_complex(2 * points, -1, e.data());
        row.engine = rel_rms(e.data(), d, points);
        for (int which = 0; which < 2; which++) {
            fftwf_complex* f = fftwf_alloc_complex(points);
            fftwf_plan p = fftwf_plan_dft_1d(points, f, f, FFTW_FORWARD,
                                             which ? FFTW_MEASURE : FFTW_ESTIMATE);
            std::memcpy(f, x.data(), x.size() * sizeof(float));
            fftwf_execute(p);
            double err = rel_rms(reinterpret_cast<float*>(f), d, points);
            (which ? row.measure : row.estimate) = err;
            fftwf_destroy_plan(p);
            fftwf_free(f);
        }
        g_errors[points] = row;
        fftw_free(d);
    }
}

void BM_engine(benchmark::State& state)
{
    int points = (int)state.range(0);
    std::vector<float> x = test_signal(points);
    for (auto _ : state) {
        fft_complex(2 * points, -1, x.data());
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
}

void fftw_bench(benchmark::State& state, unsigned flags)
{
    int points = (int)state.range(0);
    fftwf_complex* f = fftwf_alloc_complex(points);
    fftwf_plan p = fftwf_plan_dft_1d(points, f, f, FFTW_FORWARD, flags);
    std::vector<float> x = test_signal(points);
    std::memcpy(f, x.data(), x.size() * sizeof(float));
    for (auto _ : state) {
        fftwf_execute(p);
        benchmark::DoNotOptimize(f);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(p);
    fftwf_free(f);
}
void BM_fftwf_estimate(benchmark::State& state) { fftw_bench(state, FFTW_ESTIMATE); }
void BM_fftwf_measure(benchmark::State& state) { fftw_bench(state, FFTW_MEASURE); }

BENCHMARK(BM_engine)->RangeMultiplier(2)->Range(1 << kMinLog, 1 << kMaxLog);
BENCHMARK(BM_fftwf_estimate)->RangeMultiplier(2)->Range(1 << kMinLog, 1 << kMaxLog);
BENCHMARK(BM_fftwf_measure)->RangeMultiplier(2)->Range(1 << kMinLog, 1 << kMaxLog);

/* Keeps the per-iteration times so that the summary can compare them. */
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::map<int, double>> ns;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
            std::string name = r.benchmark_name();
            size_t slash = name.find('/');
            /* names of repetitions look like BM_engine/256/repeats:5 */
            if (slash == std::string::npos) continue;
            int points = std::atoi(name.c_str() + slash + 1);
            double t = r.GetAdjustedRealTime();
            /* GetAdjustedRealTime is in the run's time unit */
            double scale = r.time_unit == benchmark::kNanosecond    ? 1.0
                           : r.time_unit == benchmark::kMicrosecond ? 1e3
                           : r.time_unit == benchmark::kMillisecond ? 1e6
                                                                    : 1e9;
            /* with repetitions, keep the fastest: the least disturbed */
            std::string key = name.substr(0, slash);
            double v = t * scale;
            auto& m = ns[key];
            if (m.find(points) == m.end() || v < m[points]) m[points] = v;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    compute_errors();
    CollectingReporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    benchmark::Shutdown();

    std::printf("\n%8s %12s %12s %12s %10s %10s %11s %11s %11s\n", "points", "engine ns",
                "est ns", "meas ns", "eng/est", "eng/meas", "err engine", "err est", "err meas");
    for (int lg = kMinLog; lg <= kMaxLog; lg++) {
        int p = 1 << lg;
        double e = rep.ns["BM_engine"][p], es = rep.ns["BM_fftwf_estimate"][p],
               me = rep.ns["BM_fftwf_measure"][p];
        const ErrorRow& er = g_errors[p];
        std::printf("%8d %12.1f %12.1f %12.1f %10.2f %10.2f %11.3g %11.3g %11.3g\n", p, e, es, me,
                    es > 0 ? e / es : 0.0, me > 0 ? e / me : 0.0, er.engine, er.estimate,
                    er.measure);
    }
    fftw_cleanup();
    fftwf_cleanup();
    return 0;
}
