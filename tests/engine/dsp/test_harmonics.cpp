/*
 * Checks the FFT size chosen from an F0 track, and two harmonic synthesis paths (an oscillator
 * bank and a chirp-z path) that sum cosines at multiples of f0, given in cycles per sample, with
 * phases referred to the block centre. Both paths share one signature, so each test loops over
 * them and compares against stated samples or a double-precision direct sum, with tolerances
 * scaled by the sum of amplitudes. The tests also cover empty series and very short blocks.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "dsp/harmonics.h"

namespace test_harmonics_cpp
{

TEST(F0FftSize, SizesFromLowestVoicedF0)
{
    // The size is the smallest power of two that holds twice the half-length rate * periods / (2 *
    // lowest voiced F0), with 1000 Hz standing in when no F0 is usable. For example, 150 Hz gives
    // a half of 441, a length of 882 and a size of 1024.
    struct Case {
        std::vector<float> track;
        float rate, periods;
        int size;
    } cases[] = {
        {{100.0f}, 44100.0f, 3.0f, 2048},                  /* half 661.5, length 1324 */
        {{}, 44100.0f, 3.0f, 256},                         /* 1000 Hz: half 66.15, length 132 */
        {{1500.0f, 1500.0f}, 44100.0f, 3.0f, 256},         /* above 1000 Hz is ignored */
        {{0.0f, -1.0f, 200.0f, 150.0f, 0.0f}, 44100.0f, 3.0f, 1024}, /* unvoiced skipped; 882 */
        {{}, 512000.0f, 2.0f, 1024},                       /* length 1024 is kept */
        {{}, 100.0f, 0.5f, 0},                             /* half below 0.5: no size */
        {{}, 1000.0f, 1073741824.0f, 1 << 30},             /* the largest size that fits */
    };
    for (auto& c : cases) {
        int got = dsp_f0_fft_size(c.track.data(), (int)c.track.size(), c.rate, c.periods);
        EXPECT_EQ(got, c.size) << "rate=" << c.rate << " periods=" << c.periods;
        // got & (got - 1) is zero only for powers of two.
        if (got > 0) EXPECT_EQ(got & (got - 1), 0);
    }
}

TEST(F0FftSize, RefusesNegativeNanAndOverflow)
{
    float track[] = {100.0f};
    EXPECT_EQ(dsp_f0_fft_size(track, 1, -44100.0f, 3.0f), 0);
    EXPECT_EQ(dsp_f0_fft_size(track, 1, 44100.0f, -3.0f), 0);
    EXPECT_EQ(dsp_f0_fft_size(track, 1, NAN, 3.0f), 0);
    EXPECT_EQ(dsp_f0_fft_size(track, 1, 44100.0f, NAN), 0);
    EXPECT_EQ(dsp_f0_fft_size(track, 1, INFINITY, 3.0f), 0);
    /* 2^30 + 128 samples would need 2^31, beyond int. */
    EXPECT_EQ(dsp_f0_fft_size(nullptr, 0, 1000.0f, 1073741952.0f), 0);
    EXPECT_EQ(dsp_f0_fft_size(track, 1, 1e30f, 3.0f), 0);
}

// The arguments are amplitudes, phases, harmonic count, f0 in cycles per sample and block length;
// the returned array is released with free.
typedef float* (*HarmonicsFn)(const float*, const float*, int, float, int);

/* y[t] = sum_k A[k] cos((k+1) w (t - c) + phi[k]) in double precision,
 * harmonics 1 .. upto only. */
static std::vector<double> direct_sum(const std::vector<float>& A, const std::vector<float>& phi,
                                      float f0, int n, int upto)
{
    std::vector<double> y(n, 0.0);
    // Integer division puts the reference sample at index 2 for n = 5 and at index 4 for n = 8.
    int c = n / 2;
    for (int k = 0; k < (int)A.size() && k < upto; k++)
        for (int t = 0; t < n; t++)
            y[t] += A[k] * cos((k + 1) * 2 * M_PI * (double)f0 * (t - c) + phi[k]);
    return y;
}

TEST(Harmonics, QuarterRateSingleHarmonic)
{
    float A[] = {1.0f}, phi[] = {0.0f};
    // With f0 = 0.25 and c = 4 the phase is π/2 (t - 4): t = 0 gives cos(-2π) = 1, t = 1 gives
    // cos(-3π/2) = 0, and so on.
    const float expect[8] = {1, 0, -1, 0, 1, 0, -1, 0};
    for (HarmonicsFn fn : {dsp_harmonics_osc, dsp_harmonics_czt}) {
        float* y = fn(A, phi, 1, 0.25f, 8);
        ASSERT_NE(y, nullptr);
        for (int t = 0; t < 8; t++) EXPECT_NEAR(y[t], expect[t], 1e-4) << "t=" << t;
        free(y);
    }
}

TEST(Harmonics, OddBlockReferredToItsCentre)
{
    float A[] = {0.7f}, phi[] = {0.3f};
    for (HarmonicsFn fn : {dsp_harmonics_osc, dsp_harmonics_czt}) {
        float* y = fn(A, phi, 1, 0.1f, 5);
        ASSERT_NE(y, nullptr);
        // With n = 5 the centre is sample 2, so only the phase remains there; sample 0 lies two
        // steps before it.
        EXPECT_NEAR(y[2], 0.7 * cos(0.3), 1e-4);
        EXPECT_NEAR(y[0], 0.7 * cos(0.3 - 2 * 2 * M_PI * 0.1), 1e-4);
        free(y);
    }
}

/* Both paths against the double-precision sum; the chirp-z path keeps
 * harmonics 1 .. n-1 only, and neither removes harmonics above Nyquist. */
TEST(Harmonics, AgreeWithDirectSum)
{
    struct Case { int count; float f0; int n; } cases[] = {
        {1, 0.01f, 64}, {10, 0.0123f, 8}, {12, 0.005f, 256}, {40, 0.0071f, 441},
        {80, 0.0045f, 1024}, {3, 0.3f, 100} /* harmonics 2, 3 above Nyquist */,
    };
    for (auto& c : cases) {
        std::vector<float> A(c.count), phi(c.count);
        double asum = 0;
        for (int k = 0; k < c.count; k++) {
            A[k] = 1.0f / (1.0f + 0.3f * k);
            // fmod keeps the phase in [0, 2π), so after subtracting 3 the phases spread over [-3,
            // 2π - 3).
            phi[k] = (float)fmod(1.7 * k * k + 0.4, 2 * M_PI) - 3.0f;
            asum += A[k];
        }
        struct { HarmonicsFn fn; const char* name; int upto; } paths[] = {
            {dsp_harmonics_osc, "osc", c.count}, {dsp_harmonics_czt, "czt", c.n - 1},
        };
        for (auto& p : paths) {
            float* y = p.fn(A.data(), phi.data(), c.count, c.f0, c.n);
            ASSERT_NE(y, nullptr);
            std::vector<double> ref = direct_sum(A, phi, c.f0, c.n, p.upto);
            double worst = 0;
            for (int t = 0; t < c.n; t++) worst = fmax(worst, fabs(y[t] - ref[t]));
            // This prints the worst error per case so drift can be read from the test log even
            // when the test passes.
            printf("  %s count %d f0 %.4f n %d: worst %.3g, relative to sum of amplitudes %.3g\n", p.name, c.count, c.f0, c.n, worst, worst / asum);
            /* The bank's recursion drifts with the block length; the chirp-z
             * path carries the fast sine's error plus the rounding of its
             * single-precision chirp phases, up to pi f0 (n-1)^2 radians. */
            double chirp = M_PI * c.f0 * (c.n - 1.0) * (c.n - 1.0);
            // For the oscillator bank at n = 1024 the tolerance is 1e-4 * 5. For the chirp-z path
            // with f0 0.0045 and n 1024, chirp ≈ π * 0.0045 * 1023² ≈ 14795, so the tolerance is
            // about 5e-5 + 1.48e-3.
            double tol = p.fn == dsp_harmonics_osc ? 1e-4 * (1 + c.n / 256.0) : 5e-5 + 1e-7 * chirp;
            EXPECT_LT(worst, tol * asum) << p.name << " count " << c.count << " n " << c.n;
            free(y);
        }
    }
}

TEST(Harmonics, EmptySeriesAndShortBlocks)
{
    float A[] = {1.0f}, phi[] = {0.0f};
    for (HarmonicsFn fn : {dsp_harmonics_osc, dsp_harmonics_czt}) {
        // A zero or negative harmonic count yields an all-zero block rather than null.
        for (int count : {0, -3}) {
            float* y = fn(A, phi, count, 0.01f, 16);
            ASSERT_NE(y, nullptr);
            for (int t = 0; t < 16; t++) EXPECT_EQ(y[t], 0.0f);
            free(y);
        }
    }
    // The oscillator bank refuses blocks shorter than two samples, while the chirp-z path refuses
    // only lengths below one.
    EXPECT_EQ(dsp_harmonics_osc(A, phi, 1, 0.01f, 1), nullptr);
    EXPECT_EQ(dsp_harmonics_osc(A, phi, 1, 0.01f, 0), nullptr);
    EXPECT_EQ(dsp_harmonics_czt(A, phi, 1, 0.01f, 0), nullptr);
    EXPECT_EQ(dsp_harmonics_czt(A, phi, 1, 0.01f, -5), nullptr);
    /* One sample keeps no harmonic at all. */
    float* y = dsp_harmonics_czt(A, phi, 1, 0.01f, 1);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y[0], 0.0f);
    free(y);
}

} // namespace test_harmonics_cpp
