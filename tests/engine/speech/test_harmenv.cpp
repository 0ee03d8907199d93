#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <vector>

#include "speech/harmenv.h"

namespace test_harmenv_cpp
{

typedef std::vector<float> Vec;

/* A smooth vocal-tract-like level curve in dB over frequency in Hz: two
 * resonances on a falling slope. */
static double formant_db(double f)
{
    auto res = [](double f, double fc, double bw) {
        double x = (f - fc) / bw;
        return 18.0 / (1.0 + x * x);
    };
    return -6.0 - f / 1500.0 + res(f, 700.0, 300.0) + res(f, 1800.0, 400.0);
}

/* The envelope in dB read at frequency fq (Hz) by linear interpolation
 * between bins. */
static double env_at(const float* E, int N, double fs, double fq)
{
    double p = fq / fs * N;
    int j = (int)p;
    double t = p - j;
    return E[j] + (E[j + 1] - E[j]) * t;
}

/* The envelope passes through the harmonic levels: harmonics sampled from
 * a smooth curve come back at their own frequencies, within 1 dB while the
 * harmonics resolve the resonances well and within 2.5 dB at 240 Hz, where
 * the estimator's smoothing (F0-wide) flattens the 13 dB peak a little. */
TEST(HarmonicEnvelope, PassesThroughHarmonicLevels)
{
    const double fs = 44100.0;
    struct Case {
        double f0;
        int N;
        double tol_db;
    } cases[] = {{150.0, 2048, 1.0}, {110.0, 4096, 1.0}, {240.0, 1024, 2.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "F0 " << c.f0 << " N " << c.N);
        const int n = (int)(fs / 2 / c.f0) - 1;
        Vec a(n);
        for (int k = 0; k < n; k++) a[k] = (float)pow(10.0, formant_db((k + 1) * c.f0) / 20.0);
        float* E = smod_envelope_from_harmonics(a.data(), n, (float)(c.f0 / fs), c.N);
        ASSERT_NE(E, nullptr);
        double worst = 0.0;
        for (int k = 0; k < n - 3; k++) {
            double d = env_at(E, c.N, fs, (k + 1) * c.f0) - formant_db((k + 1) * c.f0);
            worst = fmax(worst, fabs(d));
        }
        EXPECT_LT(worst, c.tol_db);
        free(E);
    }
}

/* Levels far below the strongest harmonic are compressed before the
 * estimator and expanded after it: a stretch 110 dB down (beyond the
 * 10-neper knee at about -86.9 dB) comes back at its own level, where
 * dropping the expansion would leave it about 12 dB too high. Scaling
 * every amplitude moves the whole envelope by the same number of dB.
 * (The weak stretch lies below the strong one: the estimator's running
 * sums, in single precision, cannot resolve levels 100 dB below what
 * they have already summed.) */
TEST(HarmonicEnvelope, LevelsCompressionAndScale)
{
    const double fs = 44100.0, f0 = 150.0;
    const int N = 2048, n = 145;
    auto curve = [](double f) {
        if (f < 2000.0) return -112.0;
        if (f > 6000.0) return -2.0;
        return -112.0 + 110.0 * (0.5 - 0.5 * cos(M_PI * (f - 2000.0) / 4000.0));
    };
    Vec a(n);
    for (int k = 0; k < n; k++) a[k] = (float)pow(10.0, curve((k + 1) * f0) / 20.0);
    float* E = smod_envelope_from_harmonics(a.data(), n, (float)(f0 / fs), N);
    ASSERT_NE(E, nullptr);
    for (int k = 0; k < n - 3; k++) {
        double fq = (k + 1) * f0;
        EXPECT_NEAR(env_at(E, N, fs, fq), curve(fq), 1.0) << fq;
    }

    for (float scale : {10.0f, 1e-3f}) {
        Vec b(n);
        for (int k = 0; k < n; k++) b[k] = a[k] * scale;
        float* S = smod_envelope_from_harmonics(b.data(), n, (float)(f0 / fs), N);
        ASSERT_NE(S, nullptr);
        double shift = 20.0 * log10((double)scale);
        for (int j = 0; j <= N / 2; j++) EXPECT_NEAR(S[j] - E[j], shift, 2e-3) << j;
        free(S);
    }
    free(E);
}

/* Equal amplitudes give a flat envelope at their level; a silent harmonic
 * among them adds nothing to the spectrum the estimator sees: the level
 * dips there and stays as it was away from it. */
TEST(HarmonicEnvelope, FlatAndSilentHarmonic)
{
    const int N = 1024, n = 40;
    const float f = 0.01f;
    Vec a(n, 0.25f);
    float* E = smod_envelope_from_harmonics(a.data(), n, f, N);
    ASSERT_NE(E, nullptr);
    for (int j = 10; j <= 380; j++) EXPECT_NEAR(E[j], 20.0 * log10(0.25), 0.5) << j;
    a[20] = 0.0f;
    float* D = smod_envelope_from_harmonics(a.data(), n, f, N);
    ASSERT_NE(D, nullptr);
    EXPECT_LT(D[210], E[210] - 1.0f);
    for (int j = 0; j <= N / 2; j++)
        if (abs(j - 210) > 60) EXPECT_NEAR(D[j], E[j], 0.5f) << j;
    free(E);
    free(D);
}

/* Inputs outside the estimator's domain give NULL instead of reading
 * outside the arrays or dividing by a missing level. */
TEST(HarmonicEnvelope, RefusedInputs)
{
    Vec a(20, 1.0f), zero(20, 0.0f);
    struct Case {
        const char* name;
        const float* amp;
        int n;
        float f;
        int N;
    } cases[] = {
        {"no harmonic", a.data(), 0, 0.01f, 1024},
        {"two harmonics", a.data(), 2, 0.01f, 1024},
        {"all silent", zero.data(), 20, 0.01f, 1024},
        {"N not a power of two", a.data(), 20, 0.01f, 1000},
        {"F0 zero", a.data(), 20, 0.0f, 1024},
        {"F0 above Nyquist", a.data(), 20, 0.6f, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float* E = smod_envelope_from_harmonics(c.amp, c.n, c.f, c.N);
        EXPECT_EQ(E, nullptr);
        free(E);
    }
    /* Three harmonics are enough. */
    float* E = smod_envelope_from_harmonics(a.data(), 3, 0.05f, 256);
    EXPECT_NE(E, nullptr);
    free(E);
}

} // namespace test_harmenv_cpp
