/*
 * Tests hana_period_windows, which measures each frame's harmonics with a Hann window of three
 * periods, or six in the midpoints mode that sits at half-integer harmonics. It returns a
 * per-frame noise gain, 4 sum w^2 / (sum w)^2, and 0 for frames it skips. Samples outside the
 * signal read as zero. The tests check recovery of known cosines, the gain against the measured
 * power of white noise, skipping of out-of-range F0, and a NumPy reference for the windowed sum.
 */
#include <gtest/gtest.h>

#include <complex>
#include <math.h>
#include <stdlib.h>
#include <vector>

#include "analysis/hanawin.h"
#include "dsp/rng.h"
#include "support/pyref.h"
#include "support/testarrays.h"

namespace test_hanawin_cpp
{

TEST(HanaPeriodWindows, SteadyCosinesMeasureAmplitudeAndPhase)
{
    /* Components A_h cos(2 pi f_h (t - pos) + theta_h) at the measured
     * points; both modes recover A e^(i theta) up to leakage. */
    const int n = 6000;
    const float f = 0.01f;
    for (int mode = 0; mode < 2; mode++) {
        // d shifts the components to harmonics h + 1 in mode 0 and to h + 0.5 in the midpoints
        // mode.
        const double d = mode ? 0.5 : 1.0;
        const int nh = 6;
        double A[nh], th[nh];
        std::vector<float> x(n, 0.0f);
        int pos[2] = {2500, 3100};
        for (int h = 0; h < nh; h++) {
            A[h] = 1.0 / (1 + h);
            th[h] = 0.7 * h - 1.3;
        }
        for (int t = 0; t < n; t++) {
            double s = 0;
            for (int h = 0; h < nh; h++)
                s += A[h] * cos(2 * M_PI * (h + d) * f * (t - pos[0]) + th[h]);
            x[t] = (float)s;
        }
        // F0 0 in frame 1: skipped, gain 0 and rows untouched.
        float f0[2] = {f, 0.0f};
        int nhar[2] = {nh, nh};
        Rows re(2, nh, 9.0f), im(2, nh, 9.0f);
        float* g = hana_period_windows(x.data(), n, pos, f0, nhar, 2, mode, re.p.data(), im.p.data());
        ASSERT_NE(g, nullptr);
        int N = mode ? 600 : 300;
        // For a Hann window sum w is about (N - 1) / 2 and sum w^2 about 3 (N - 1) / 8, so the
        // gain is 6 / (N - 1): 0.02007 for N = 300.
        EXPECT_NEAR(g[0], 6.0 / (N - 1), 1e-4);
        EXPECT_EQ(g[1], 0.0f);
        EXPECT_EQ(re.d[1][0], 9.0f); /* unmeasured frame untouched */
        for (int h = 0; h < nh; h++) {
            std::complex<double> got(re.d[0][h], im.d[0][h]);
            std::complex<double> want = std::polar(A[h], th[h]);
            EXPECT_LT(std::abs(got - want), 2e-3) << "mode " << mode << " h " << h;
        }
        free(g);
    }
}

TEST(HanaPeriodWindows, NoiseScaleIsTheWhiteNoiseGain)
{
    /* Mean squared magnitude over many frames of unit-variance noise. */
    rng_srand(3);
    const int n = 200000, nf = 600;
    std::vector<float> x(n);
    for (auto& v : x) v = ((float)rng_rand() / 16384.0f - 1.0f) * sqrtf(3.0f);
    std::vector<int> pos(nf), nhar(nf, 4);
    std::vector<float> f0(nf, 0.0123f);
    // Spacing 330 exceeds the window length round(3 / 0.0123) = 244, so frames use disjoint
    // samples; the last window ends before sample 200000.
    for (int i = 0; i < nf; i++) pos[i] = 300 + i * 330;
    Rows re(nf, 4), im(nf, 4);
    float* g = hana_period_windows(x.data(), n, pos.data(), f0.data(), nhar.data(), nf, 0,
                                   re.p.data(), im.p.data());
    ASSERT_NE(g, nullptr);
    double m = 0;
    for (int i = 0; i < nf; i++)
        for (int h = 0; h < 4; h++) m += re.d[i][h] * re.d[i][h] + im.d[i][h] * im.d[i][h];
    m /= nf * 4;
    // The mean squared magnitude of 2400 estimates of unit-variance noise should equal the gain
    // within 6 %.
    EXPECT_NEAR(m / g[0], 1.0, 0.06);
    free(g);
}

TEST(HanaPeriodWindows, OutOfRangeFramesAreSkipped)
{
    std::vector<float> x(1000, 1.0f);
    int pos[4] = {100, 200, 300, 400};
    float f0[4] = {-0.01f, NAN, 0.7f, 0.4f};
    // round(3 / 0.4) = round(7.5) = 8 samples.
    int nhar[4] = {2, 2, 2, 8}; /* N = round(3 / 0.4) = 8: points 7.. are 0 */
    Rows re(4, 8, 5.0f), im(4, 8, 5.0f);
    float* g = hana_period_windows(x.data(), 1000, pos, f0, nhar, 4, 0, re.p.data(), im.p.data());
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(g[i], 0.0f);
        EXPECT_EQ(re.d[i][0], 5.0f);
    }
    EXPECT_GT(g[3], 0.0f);
    EXPECT_EQ(re.d[3][7], 0.0f);
    EXPECT_EQ(im.d[3][7], 0.0f);
    free(g);
    // A negative frame count returns null.
    EXPECT_EQ(hana_period_windows(x.data(), 1000, pos, f0, nhar, -1, 0, re.p.data(), im.p.data()),
              nullptr);
}

TEST(HanaPeriodWindows, MatchesTheWindowedSumInNumpy)
{
    /* Random input, odd and even windows, both modes, frames at the
     * edges: (2 / S) sum w[i] x[pos - H + i] e^(-2 pi i f_h (i - H)). */
    rng_srand(9);
    const int n = 1500, nf = 4, nh = 5;
    std::vector<float> x(n);
    for (auto& v : x) v = (float)rng_rand() / 16384.0f - 1.0f;
    // Frames at 30 and 1490 put part of each window outside the signal and exercise the zero fill.
    int pos[nf] = {30, 500, 900, 1490};
    // 3 / 101 gives N = 101 (odd) and 0.0123 gives 244 (even); mode 1 doubles to 202 and 488.
    float f0[nf] = {3.0f / 101.0f, 0.0123f, 0.02f, 0.017f};
    int nhar[nf] = {nh, nh, nh, nh};
    for (int mode = 0; mode < 2; mode++) {
        Rows re(nf, nh), im(nf, nh);
        float* g = hana_period_windows(x.data(), n, pos, f0, nhar, nf, mode, re.p.data(), im.p.data());
        ASSERT_NE(g, nullptr);
        PyArray ps(pos, pos + nf), fs(f0, f0 + nf);
        auto ref = pyref_run(R"(
x, pos, f0, mode = inputs[0], inputs[1].astype(int), inputs[2].astype(np.float32), int(inputs[3][0])
out = []
for p, f in zip(pos, f0):
    N = int(np.floor((3.0 if mode == 0 else 6.0) / float(f) + 0.5)); H = N // 2
    i = np.arange(N); w = 0.5 * (1 - np.cos(2 * np.pi * i / (N - 1)))
    idx = p - H + i
    seg = np.where((idx >= 0) & (idx < len(x)), x[np.clip(idx, 0, len(x) - 1)], 0.0)
    for h in range(5):
        fh = (h + (1.0 if mode == 0 else 0.5)) * float(f)
        z = 2 / w.sum() * np.sum(w * seg * np.exp(-2j * np.pi * fh * (i - H)))
        out += [z.real, z.imag]
    out.append(4 * np.sum(w * w) / w.sum() ** 2)
outputs = [np.array(out)]
)", {pyref_from_floats(x.data(), n), ps, fs, PyArray{(double)mode}});
        ASSERT_EQ(ref.size(), 1u);
        const PyArray& r = ref[0];
        // The reference holds 11 values per frame: five (re, im) pairs, then the gain at index 10.
        for (int k = 0; k < nf; k++) {
            for (int h = 0; h < nh; h++) {
                EXPECT_NEAR(re.d[k][h], r[k * 11 + 2 * h], 2e-5) << mode << " " << k << " " << h;
                EXPECT_NEAR(im.d[k][h], r[k * 11 + 2 * h + 1], 2e-5) << mode << " " << k << " " << h;
            }
            EXPECT_NEAR(g[k], r[k * 11 + 10], 1e-6);
        }
        free(g);
    }
}

} // namespace test_hanawin_cpp
