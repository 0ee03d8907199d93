#include <gtest/gtest.h>

#include <complex>
#include <math.h>
#include <vector>

#include "analysis/anachirp.h"

namespace test_anachirp_cpp
{

namespace {
/* Reference in double precision straight from the definition: the
 * windowed frame's DFT at h f0, its phase moved to sample n/2. */
std::complex<double> reference_point(const std::vector<float>& x, double f0, double fs, int h)
{
    const int n = (int)x.size(), c = n / 2;
    std::complex<double> z = 0;
    double S = 0;
    for (int i = 0; i < n; i++) {
        double w = (double)0.42f - 0.5 * cos(2 * M_PI * i / n) + (double)0.08f * cos(4 * M_PI * i / n);
        S += w;
        z += w * x[i] * std::exp(std::complex<double>(0, -2 * M_PI * f0 / fs * h * (i - c)));
    }
    return 2.0 * z / S;
}
}

TEST(AnaCztHarmonics, HarmonicSeriesReadsAmplitudesAndCentrePhases)
{
    /* Odd and even lengths: the phase reference is sample n/2 (integer
     * division). Four periods of a 200 Hz series at 16 kHz. */
    const float fs = 16000.0f, f0 = 200.0f;
    const int nh = 10;
    for (int n : {320, 321}) {
        const int c = n / 2;
        std::vector<float> x(n);
        double A[nh], ph[nh];
        for (int h = 0; h < nh; h++) {
            A[h] = 1.0 / (1 + h);
            ph[h] = 2.9 * sin(1.7 * h + 0.3);
        }
        for (int i = 0; i < n; i++) {
            double s = 0;
            for (int h = 0; h < nh; h++) s += A[h] * cos(2 * M_PI * (h + 1) * f0 * (i - c) / fs + ph[h]);
            x[i] = (float)s;
        }
        std::vector<float> x0 = x;
        std::vector<float> a(nh), p(nh);
        ana_czt_harmonics(x.data(), n, f0, fs, nh, a.data(), p.data());
        EXPECT_EQ(x, x0);
        for (int h = 0; h < nh; h++) {
            std::complex<double> r = reference_point(x, f0, fs, h + 1);
            EXPECT_NEAR(a[h], std::abs(r), 2e-4 * (1 + std::abs(r))) << n << " " << h;
            EXPECT_NEAR(remainder(p[h] - std::arg(r), 2 * M_PI), 0.0, 1e-3) << n << " " << h;
            /* and the generating values, within the window's leakage */
            EXPECT_NEAR(a[h], A[h], 2e-3) << n << " " << h;
            EXPECT_NEAR(remainder(p[h] - ph[h], 2 * M_PI), 0.0, 5e-3 / A[h]) << n << " " << h;
        }
    }
}

TEST(AnaCztHarmonics, EdgeCases)
{
    const float fs = 8000.0f;
    { /* one sample: window and sum are -2^-26; amplitude -0, phase 0 */
        float x = 0.5f, a = 7.0f, p = 7.0f;
        ana_czt_harmonics(&x, 1, 100.0f, fs, 1, &a, &p);
        EXPECT_EQ(a, 0.0f);
        EXPECT_TRUE(signbit(a));
        EXPECT_EQ(p, 0.0f);
    }
    std::vector<float> x(16);
    for (int i = 0; i < 16; i++) x[i] = (float)cos(2 * M_PI * 500.0 * i / fs);
    { /* nhar <= 0 writes nothing; n < 1 writes nothing */
        float a[2] = {7, 7}, p[2] = {7, 7};
        ana_czt_harmonics(x.data(), 16, 500.0f, fs, 0, a, p);
        ana_czt_harmonics(x.data(), 16, 500.0f, fs, -3, a, p);
        ana_czt_harmonics(x.data(), 0, 500.0f, fs, 2, a, p);
        EXPECT_EQ(a[0], 7.0f);
        EXPECT_EQ(p[1], 7.0f);
    }
    { /* harmonics n .. 2n-1 and beyond read zero */
        std::vector<float> a(40, 7.0f), p(40, 7.0f);
        ana_czt_harmonics(x.data(), 16, 500.0f, fs, 40, a.data(), p.data());
        for (int h = 16; h < 40; h++) {
            EXPECT_EQ(a[h], 0.0f);
            EXPECT_TRUE(p[h] == 0.0f || fabsf(fabsf(p[h]) - (float)M_PI) < 1e-6f) << p[h];
        }
    }
    { /* one array for both: the phases remain */
        std::vector<float> a(4), b(4), same(4);
        ana_czt_harmonics(x.data(), 16, 500.0f, fs, 4, a.data(), b.data());
        ana_czt_harmonics(x.data(), 16, 500.0f, fs, 4, same.data(), same.data());
        EXPECT_EQ(same, b);
    }
    { /* f0 = 0: every point is the spectrum at 0 Hz */
        std::vector<float> a(3), p(3);
        ana_czt_harmonics(x.data(), 16, 0.0f, fs, 3, a.data(), p.data());
        std::complex<double> r = reference_point(x, 0.0, fs, 1);
        for (int h = 0; h < 3; h++) EXPECT_NEAR(a[h], std::abs(r), 1e-5);
    }
}

} // namespace test_anachirp_cpp
