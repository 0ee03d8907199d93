/*
 * Tests the in-place, unscaled real transforms. fft_dct and fft_dst run type II with sign -1 and
 * type III with sign +1, while fft_dct1 and fft_dst1 run type I. Also covered are bit reversal,
 * the steps that turn a complex FFT of n/2 points into an n-point real spectrum and back, and the
 * rotation steps. Results are compared with scipy and numpy after converting to these unhalved
 * definitions. Round trips confirm the inverse pairs, with an error bound that grows with log2 n.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dsp/fft.h"
#include "dsp/realfft.h"
#include "support/pyref.h"
#include "support/testarrays.h"

namespace test_realfft_cpp
{

TEST(RealTransforms, TwoPointValues)
{
    // Two points keep every expected value to one product and one sum, so the results are compared
    // exactly.
    const float a0 = 1.5f, a1 = -0.25f;
    struct {
        void (*fn)(int, int, float*);
        int sign;
        float w0, w1;
    } cases[] = {
        {fft_dct, 1, a0 + 0.70710677f * a1, a0 - 0.70710677f * a1},
        {fft_dct, 0, a0 + 0.70710677f * a1, a0 - 0.70710677f * a1},
        {fft_dct, -1, a0 + a1, 0.70710677f * (a0 - a1)},
        {fft_dst, 1, a0 + 0.70710677f * a1, 0.70710677f * a1 - a0},
        {fft_dst, -1, a0 - a1, 0.70710677f * (a0 + a1)},
    };
    for (auto& c : cases) {
        float a[2] = {a0, a1};
        c.fn(2, c.sign, a);
        EXPECT_EQ(a[0], c.w0) << "sign " << c.sign;
        EXPECT_EQ(a[1], c.w1) << "sign " << c.sign;
    }
    float d[3] = {2, 3, 5};
    fft_dct1(2, d);
    EXPECT_EQ(d[0], 10.0f);
    EXPECT_EQ(d[1], -3.0f);
    EXPECT_EQ(d[2], 4.0f);
    float s[2] = {123, 7};
    fft_dst1(2, s);
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(s[1], 7.0f);
}

TEST(RealTransforms, ExactOnesAndImpulse)
{
    for (int n = 2; n <= 4096; n *= 2) {
        std::vector<float> a(n, 1.0f);
        // Ones into type II must give exactly n in bin 0 and exact zeros elsewhere, with no
        // rounding residue, up to 4096 points.
        fft_dct(n, -1, a.data());
        EXPECT_EQ(a[0], (float)n) << n;
        for (int k = 1; k < n; k++) ASSERT_EQ(a[k], 0.0f) << n << " bin " << k;
        std::vector<float> b(n, 0.0f);
        b[0] = 1.0f;
        // An impulse into type III must give exactly 1 in every bin.
        fft_dct(n, 1, b.data());
        for (int k = 0; k < n; k++) ASSERT_EQ(b[k], 1.0f) << n << " bin " << k;
    }
}

TEST(RealTransforms, BitReversal)
{
    float a[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    fft_bitrev_real(8, a);
    // In three-bit reversal, index 1 (001) swaps with 4 (100) and 3 (011) swaps with 6 (110);
    // palindromic indices stay put.
    const float want[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 0; i < 8; i++) EXPECT_EQ(a[i], want[i]);
    std::vector<float> x = noise(1024, 5), y = x;
    fft_bitrev_real(1024, y.data());
    EXPECT_NE(x, y);
    // Reversal is its own inverse, so a second pass must restore the noise exactly.
    fft_bitrev_real(1024, y.data());
    EXPECT_EQ(x, y);
}

/* Every transform against scipy.fft's dct/dst of the same type, brought to
 * this module's unscaled, unhalved definitions, at sizes that exercise
 * the fixed small forms, one real-spectrum pair (8), and several reseed
 * segments and the recursive FFT (1024 and up). */
TEST(RealTransforms, MatchScipyAllTypes)
{
    const int sizes[] = {2, 4, 8, 16, 32, 128, 1024, 4096};
    std::vector<std::vector<float>> xs;
    std::vector<PyArray> in;
    for (int n : sizes) {
        xs.push_back(noise(n + 1, 100 + n));
        in.push_back(pyref_from_floats(xs.back().data(), n + 1));
    }
    std::vector<PyArray> ref = pyref_run(
        "import numpy as np\nfrom scipy import fft\noutputs = []\n"
        "for x in inputs:\n"
        "    n = len(x) - 1; a = x[:n]; k = np.arange(n)\n"
        "    dct2 = fft.dct(a, 2) / 2\n"
        "    dct3 = (fft.dct(a, 3) + a[0]) / 2\n"
        "    dst2y = fft.dst(a, 2) / 2\n"
        "    dst2 = np.concatenate([[dst2y[n-1]], dst2y[:n-1]])\n"
        "    xs = np.concatenate([a[1:], [a[0]]])\n"
        "    dst3 = (fft.dst(xs, 3) + (-1.0)**k * a[0]) / 2\n"
        "    dct1 = (fft.dct(x, 1) + x[0] + (-1.0)**np.arange(n+1) * x[n]) / 2\n"
        "    dst1 = np.zeros(n)\n"
        "    if n > 2: dst1[1:] = fft.dst(a[1:], 1) / 2\n"
        "    elif n == 2: dst1[1] = a[1]\n"
        "    outputs += [dct2, dct3, dst2, dst3, dct1, dst1]\n",
        in);
    // Six reference transforms for each of the eight sizes, ordered by size and then by type.
    ASSERT_EQ(ref.size(), 6u * 8u);
    const char* names[6] = {"dct II", "dct III", "dst II", "dst III", "dct I", "dst I"};
    for (int si = 0; si < 8; si++) {
        const int n = sizes[si];
        const std::vector<float>& x = xs[si];
        std::vector<float> got[6];
        for (int t = 0; t < 6; t++) got[t].assign(x.begin(), x.begin() + n + (t == 4));
        fft_dct(n, -1, got[0].data());
        fft_dct(n, 1, got[1].data());
        fft_dst(n, -1, got[2].data());
        fft_dst(n, 1, got[3].data());
        fft_dct1(n, got[4].data());
        fft_dst1(n, got[5].data());
        /* Single-precision rounding grows like sqrt(n) log2(n) here. */
        double tol = 1e-6 * sqrt((double)n) * log2(2.0 * n);
        for (int t = 0; t < 6; t++) {
            const PyArray& r = ref[6 * si + t];
            double worst = 0;
            for (size_t k = 0; k < got[t].size(); k++) worst = fmax(worst, fabs(got[t][k] - r[k]));
            EXPECT_LT(worst, tol) << names[t] << " n=" << n;
        }
        EXPECT_EQ(got[5][0], 0.0f);
    }
}

/* The inverse pairs: II, halve a[0], III, times 2/n; type I cosine with
 * both ends halved before and after the first transform; type I sine
 * twice, times 2/n. */
TEST(RealTransforms, RoundTrips)
{
    for (int n = 2; n <= 8192; n *= 2) {
        std::vector<float> x = noise(n + 1, n), a(x.begin(), x.begin() + n);
        for (int sine = 0; sine < 2; sine++) {
            std::vector<float> b = a;
            (sine ? fft_dst : fft_dct)(n, -1, b.data());
            // Type III counts a[0] fully, while the inverse of type II needs it halved.
            b[0] *= 0.5f;
            (sine ? fft_dst : fft_dct)(n, 1, b.data());
            double worst = 0;
            // Rescaling by 2/n completes the inverse.
            for (int k = 0; k < n; k++) worst = fmax(worst, fabs(b[k] * 2.0f / n - a[k]));
            EXPECT_LT(worst, 2e-6 * log2(2.0 * n)) << (sine ? "dst" : "dct") << " n=" << n;
        }
        std::vector<float> c = x;
        // Both ends are halved before the first transform and again before the second, because the
        // unhalved definition counts them fully.
        c[0] *= 0.5f;
        c[n] *= 0.5f;
        fft_dct1(n, c.data());
        c[0] *= 0.5f;
        c[n] *= 0.5f;
        fft_dct1(n, c.data());
        double worst = 0;
        for (int k = 0; k <= n; k++) worst = fmax(worst, fabs(c[k] * 2.0f / n - x[k]));
        EXPECT_LT(worst, 2e-6 * log2(2.0 * n)) << "dct1 n=" << n;
        std::vector<float> s = a;
        fft_dst1(n, s.data());
        fft_dst1(n, s.data());
        worst = 0;
        for (int k = 1; k < n; k++) worst = fmax(worst, fabs(s[k] * 2.0f / n - a[k]));
        EXPECT_LT(worst, 2e-6 * log2(2.0 * n)) << "dst1 n=" << n;
    }
}

/* The real-spectrum steps framing the complex FFT of n/2 points give the
 * spectrum of n real values (numpy's rfft, conjugated for the positive
 * exponent), and the pre step inverts it. */
TEST(RealTransforms, RealSpectrumStepsMatchNumpyRfft)
{
    const int sizes[] = {8, 16, 256, 2048};
    std::vector<std::vector<float>> xs;
    std::vector<PyArray> in;
    for (int n : sizes) {
        xs.push_back(noise(n, 900 + n));
        in.push_back(pyref_from_floats(xs.back().data(), n));
    }
    std::vector<PyArray> ref = pyref_run("import numpy as np\noutputs = []\n"
                                         "for x in inputs:\n"
                                         "    X = np.fft.rfft(x)\n"
                                         "    outputs += [X.real, X.imag]\n",
                                         in);
    ASSERT_EQ(ref.size(), 8u);
    for (int si = 0; si < 4; si++) {
        const int n = sizes[si];
        const std::vector<float>& x = xs[si];
        const PyArray &re = ref[2 * si], &im = ref[2 * si + 1];
        std::vector<float> a = x;
        // The inverse complex FFT of the packed pairs followed by the post step yields the
        // spectrum with the sign convention of the positive exponent.
        fft_complex_inverse(n, a.data());
        fft_real_post(n, a.data());
        double tol = 1e-6 * sqrt((double)n) * log2(2.0 * n);
        // Bins 0 and n/2 are both real, so they share slots 0 and 1 as a[0] + a[1] and a[0] -
        // a[1].
        EXPECT_NEAR(a[0] + a[1], re[0], tol);
        EXPECT_NEAR(a[0] - a[1], re[n / 2], tol);
        for (int k = 1; k < n / 2; k++) {
            ASSERT_NEAR(a[2 * k], re[k], tol) << n << " " << k;
            // The imaginary parts are negated to match numpy's negative-exponent rfft.
            ASSERT_NEAR(a[2 * k + 1], -im[k], tol) << n << " " << k;
        }
        /* Back: a[0], a[1] as the half sum and difference of bins 0 and n/2. */
        float x0 = a[0] + a[1], xh = a[0] - a[1];
        a[0] = (x0 + xh) / 2;
        a[1] = (x0 - xh) / 2;
        fft_real_pre(n, a.data());
        fft_complex_forward(n, a.data());
        // The forward pass returns x scaled by n/2, so it is divided back.
        for (int t = 0; t < n; t++) ASSERT_NEAR(a[t] / (n / 2), x[t], 4e-6 * log2(n)) << n << " " << t;
    }
}

/* The rotation steps match their definition: pairs (p, n-p) rotated by
 * pi/4 + pi p/(2n) and scaled by 1/sqrt 2; the middle value times sqrt(1/2). */
TEST(RealTransforms, RotationStepsMatchDefinition)
{
    for (int n : {4, 8, 64, 1024}) {
        std::vector<float> a = noise(n, 300 + n);
        for (int sine = 0; sine < 2; sine++) {
            std::vector<float> b = a;
            (sine ? fft_dst_twiddle : fft_dct_twiddle)(n, b.data());
            // Index 0 lies outside every pair (p, n - p) and stays unchanged.
            EXPECT_EQ(b[0], a[0]);
            EXPECT_NEAR(b[n / 2], a[n / 2] * sqrt(0.5), 1e-7);
            for (int p = 1; p < n / 2; p++) {
                double th = M_PI / 4 + M_PI * p / (2.0 * n);
                double c = cos(th) / sqrt(2.0), s = sin(th) / sqrt(2.0);
                double wp = sine ? s * a[n - p] - c * a[p] : c * a[p] + s * a[n - p];
                double wq = sine ? c * a[n - p] + s * a[p] : s * a[p] - c * a[n - p];
                ASSERT_NEAR(b[p], wp, 2e-6) << n << " p " << p;
                ASSERT_NEAR(b[n - p], wq, 2e-6) << n << " p " << p;
            }
        }
    }
}

} // namespace test_realfft_cpp
