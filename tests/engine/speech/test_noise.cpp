#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <thread>
#include <vector>

#include "dsp/bandfilter.h"
#include "dsp/rng.h"
#include "speech/noise.h"
#include "support/pyref.h"

namespace test_noise_cpp
{

static const int P = SMOD_NOISE_BLOCK - SMOD_NOISE_FADE;  /* 19872 */

static std::vector<float> table(uint32_t seed, int count, float lo, float hi)
{
    rng_srand(seed);
    float* t = smod_noise_table(count, lo, hi);
    std::vector<float> v(t, t + (count > 0 ? count : 0));
    free(t);
    return v;
}

/* The crossfade of a seam: block tail s into block head q, at step j. */
static double fade(double s, double q, int j)
{
    double w = j / 128.0;
    return (s * (1.0 - w) + q * w) / sqrt((1.0 - w) * (1.0 - w) + w * w);
}

TEST(NoiseTable, LongTableRepeatsItsBlockWithCrossfades)
{
    /* The repeated block is what a 20000-sample table holds for the same seed. */
    std::vector<float> q = table(11, 20000, 0.0f, 0.5f);
    std::vector<float> T = table(11, 44100, 0.0f, 0.5f);
    for (int i = 0; i < 20000 && i < P; i++) ASSERT_EQ(T[i], q[i]) << i;
    for (int seam : {P, 2 * P}) {
        /* At each seam: previous block's samples 19872 .. 19999 fade into 0 .. 127. */
        EXPECT_EQ(T[seam], q[P]);
        for (int j = 0; j < 128; j++)
            EXPECT_NEAR(T[seam + j], fade(q[P + j], q[j], j), 1e-6 * (1 + fabs(q[P + j]) + fabs(q[j]))) << seam << " " << j;
    }
    for (int i = P + 128; i < 2 * P; i++) ASSERT_EQ(T[i], q[i - P]) << i;
    for (int i = 2 * P + 128; i < 44100; i++) ASSERT_EQ(T[i], q[i - 2 * P]) << i;
}

TEST(NoiseTable, SeamCutShortByTheTableEnd)
{
    /* A table ending 50 samples into a crossfade stops there. */
    const int count = 2 * P + 50;
    std::vector<float> q = table(12, 20000, 0.0f, 0.5f);
    std::vector<float> T = table(12, count, 0.0f, 0.5f);
    ASSERT_EQ((int)T.size(), count);
    for (int j = 0; j < 50; j++)
        EXPECT_NEAR(T[2 * P + j], fade(q[P + j], q[j], j), 1e-6 * (1 + fabs(q[P + j]) + fabs(q[j]))) << j;
    /* A table just past the block: one seam of a single sample. */
    std::vector<float> U = table(12, 20001, 0.0f, 0.5f);
    std::vector<float> V = table(12, 20000, 0.0f, 0.5f);
    for (int i = 0; i < P; i++) ASSERT_EQ(U[i], V[i]);
    EXPECT_EQ(U[20000], V[128]);
}

TEST(NoiseTable, ShortTablesDrawAndFilterAsMuchAsTheyNeed)
{
    /* count = 1000: 1128 draws filtered, the first 1000 kept. */
    rng_srand(21);
    float* p = smod_gaussian_noise(1128);
    float* qq = dsp_filtfilt_band(p, 1128, 0.05f, 0.3f);
    uint32_t after_white = rng_get_state();
    std::vector<float> T = table(21, 1000, 0.05f, 0.3f);
    EXPECT_EQ(rng_get_state(), after_white);
    for (int i = 0; i < 1000; i++) ASSERT_EQ(T[i], qq[i]) << i;
    free(p);
    free(qq);

    /* Two numbers per drawn sample, at most 20000 samples per table. */
    rng_srand(5);
    for (int i = 0; i < 2 * 20000; i++) rng_rand();
    uint32_t after_block = rng_get_state();
    (void)table(5, 44100, 0.0f, 0.5f);
    EXPECT_EQ(rng_get_state(), after_block);

    /* Successive tables differ. */
    rng_srand(5);
    float* a = smod_noise_table(500, 0.0f, 0.5f);
    float* b = smod_noise_table(500, 0.0f, 0.5f);
    int same = 0;
    for (int i = 0; i < 500; i++) same += a[i] == b[i];
    EXPECT_LT(same, 5);
    free(a);
    free(b);

    /* count <= 0: an empty table. */
    for (int c : {0, -7}) {
        float* e = smod_noise_table(c, 0.0f, 0.5f);
        EXPECT_NE(e, nullptr);
        free(e);
    }
}

TEST(NoiseTable, WhiteNoiseRepeatsBeyondTheBlock)
{
    rng_srand(8);
    float* w = smod_gaussian_noise(25000);
    for (int i = 20000; i < 25000; i++) ASSERT_EQ(w[i], w[i - 20000]) << i;
    double m = 0, v = 0;
    for (int i = 0; i < 20000; i++) m += w[i] / 20000.0;
    for (int i = 0; i < 20000; i++) v += (w[i] - m) * (w[i] - m) / 20000.0;
    EXPECT_NEAR(m, 0.0, 0.03);
    EXPECT_NEAR(v, 1.0, 0.04);
    free(w);
    float* e = smod_gaussian_noise(0);
    EXPECT_NE(e, nullptr);
    free(e);
}

TEST(NoiseTable, BandLimitsAndPowerMeasured)
{
    /* A table is unit-variance white noise through the zero-phase band
     * filter, so its Welch spectrum must follow 2 |H(f)|^2 (one-sided
     * density at fs = 1), where |H|^2 is the filter's own power response,
     * measured here from its impulse response. This checks the draws, the
     * block handling and the level without assuming an ideal band. */
    struct Band { float lo, hi; } bands[] = {{0.0f, 0.1f}, {0.1f, 0.2f}, {0.3f, 0.5f}, {0.0f, 0.5f}};
    const int count = 44100;
    const int nimp = 4096;
    for (const Band& b : bands) {
        std::vector<float> T = table(31, count, b.lo, b.hi);
        std::vector<float> impulse(nimp, 0.0f);
        impulse[nimp / 2] = 1.0f;
        float* h = dsp_filtfilt_band(impulse.data(), nimp, b.lo, b.hi);
        ASSERT_NE(h, nullptr);
        const char* code = R"(
import numpy as np
from scipy.signal import welch
x, h = inputs[0], inputs[1]
f, p = welch(x, fs=1.0, nperseg=1024)
H2 = np.abs(np.fft.rfft(h, 8192)) ** 2
H2 = np.interp(f, np.fft.rfftfreq(8192), H2)
model = 2.0 * H2
# Welch's one-sided density is not doubled at 0 and at the Nyquist bin.
inner = (f > 0) & (f < 0.5)
passband = inner & (H2 > 0.5)
stop = inner & (H2 < 1e-4)
ratio = p[passband] / model[passband]
outputs = [[x.mean(), x.var() / (model.sum() * (f[1] - f[0])), ratio.mean(), ratio.min(), ratio.max(),
            p[stop].max() if stop.any() else 0.0]]
)";
        std::vector<PyArray> r = pyref_run(code, {pyref_from_floats(T.data(), count), pyref_from_floats(h, nimp)});
        free(h);
        ASSERT_EQ(r.size(), 1u);
        ASSERT_EQ(r[0].size(), 6u);
        double mean = r[0][0], var_ratio = r[0][1], ratio_mean = r[0][2], ratio_min = r[0][3],
               ratio_max = r[0][4], stop_max = r[0][5];
        EXPECT_NEAR(mean, 0.0, 0.02) << b.lo << " " << b.hi;
        /* Total power equals the filtered white noise's. */
        EXPECT_NEAR(var_ratio, 1.0, 0.1) << b.lo << " " << b.hi;
        /* In the passband the density follows the filter bin by bin (Welch
         * estimates of 43 segments scatter by about +-30%). */
        EXPECT_NEAR(ratio_mean, 1.0, 0.1) << b.lo << " " << b.hi;
        EXPECT_GT(ratio_min, 0.4) << b.lo << " " << b.hi;
        EXPECT_LT(ratio_max, 2.0) << b.lo << " " << b.hi;
        /* Where the filter stops, the table holds next to nothing (40 dB
         * below the passband density of 2). */
        EXPECT_LT(stop_max, 2e-2) << b.lo << " " << b.hi;
    }
}

TEST(NoiseTable, ThreadsDrawTheirOwnSequences)
{
    /* Every thread starts from the same seed: tables made at the same time
     * on fresh threads are equal. */
    std::vector<float> a, b;
    std::thread t1([&] { float* t = smod_noise_table(3000, 0.1f, 0.4f); a.assign(t, t + 3000); free(t); });
    std::thread t2([&] { float* t = smod_noise_table(3000, 0.1f, 0.4f); b.assign(t, t + 3000); free(t); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
}

} // namespace test_noise_cpp
