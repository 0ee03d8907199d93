#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <vector>

#include "analysis/hanasplit.h"
#include "dsp/rng.h"

namespace test_hanasplit_cpp
{

TEST(HanaSplitWindow, HarmonicBinsAndZeroSegment)
{
    const int N = 12, S = 16;
    std::vector<float> work(12 * S, 3.0f), seg(N, 0.0f), win(N);
    for (int i = 0; i < N; i++) win[i] = (float)(0.5 * (1 - cos(2 * M_PI * i / (N - 1))));
    hana_split_window(seg.data(), win.data(), N, work.data(), S);
    for (int i = 0; i < N; i++) {
        EXPECT_EQ(work[10 * S + i], 0.0f);
        EXPECT_EQ(work[11 * S + i], 0.0f);
    }
    /* A segment with energy only between the harmonic bins: the
     * aperiodic spectrum equals the plain one off the harmonic bins. */
    for (int i = 0; i < N; i++) seg[i] = (float)cos(2 * M_PI * 2 * i / N);
    hana_split_window(seg.data(), win.data(), N, work.data(), S);
    for (int b = 0; b < N; b++)
        if (b % 4) {
            EXPECT_EQ(work[4 * S + b], work[0 * S + b]);
            EXPECT_EQ(work[5 * S + b], work[1 * S + b]);
        }
}

TEST(HanaAccumulate, HarmonicSignalGoesToThePeriodicPart)
{
    /* A steady harmonic tone of period 80: the periodic part carries
     * most of it and the parts are much smaller apart than the tone. */
    const int n = 4000, nf = 40;
    std::vector<float> x(n), a(n, 7.0f), p(n, 7.0f);
    for (int t = 0; t < n; t++)
        x[t] = (float)(cos(2 * M_PI * t / 80.0) + 0.5 * cos(2 * M_PI * 2 * t / 80.0 + 1.0));
    std::vector<int> pos(nf);
    std::vector<float> f0(nf, 1.0f / 80.0f);
    for (int i = 0; i < nf; i++) pos[i] = i * 100;
    ASSERT_EQ(hana_accumulate(x.data(), n, pos.data(), f0.data(), nf, a.data(), p.data()), 0);
    double ex = 0, ep = 0, ea = 0;
    for (int t = 400; t < n - 400; t++) {
        ex += x[t] * x[t];
        ep += (p[t] - x[t]) * (p[t] - x[t]);
        ea += a[t] * a[t];
    }
    EXPECT_LT(ep / ex, 0.01);
    EXPECT_LT(ea / ex, 0.01);
}

TEST(HanaAccumulate, UnvoicedSignalGoesToTheAperiodicPart)
{
    rng_srand(11);
    const int n = 20000, nf = 10;
    std::vector<float> x(n), a(n, 7.0f), p(n, 7.0f);
    for (auto& v : x) v = (float)rng_rand() / 16384.0f - 1.0f;
    std::vector<int> pos(nf);
    std::vector<float> f0(nf, 0.0f);
    for (int i = 0; i < nf; i++) pos[i] = i * 2000;
    ASSERT_EQ(hana_accumulate(x.data(), n, pos.data(), f0.data(), nf, a.data(), p.data()), 0);
    for (int t = 0; t < n; t++) {
        ASSERT_EQ(p[t], 0.0f);
        if (t > 10 && t < n - 10) ASSERT_NEAR(a[t], x[t], 1e-4f) << t;
    }
}

TEST(HanaAccumulate, InvalidContourIsRefusedInsteadOfLooping)
{
    /* A negative, NaN or too high F0 has no period: refused, zeros. */
    const int n = 500;
    std::vector<float> x(n, 1.0f), a(n, 7.0f), p(n, 7.0f);
    int pos[2] = {100, 200};
    const float bad[] = {-0.01f, NAN, 2.5f, INFINITY};
    for (float b : bad) {
        float f0[2] = {0.01f, b};
        EXPECT_EQ(hana_accumulate(x.data(), n, pos, f0, 2, a.data(), p.data()), -1);
        for (int t = 0; t < n; t++) ASSERT_TRUE(a[t] == 0.0f && p[t] == 0.0f);
    }
    /* The highest valid F0 (period 1, window 4) and no frames at all. */
    float f2[2] = {2.0f, 2.0f};
    EXPECT_EQ(hana_accumulate(x.data(), n, pos, f2, 2, a.data(), p.data()), 0);
    EXPECT_EQ(hana_accumulate(x.data(), n, pos, f2, 0, a.data(), p.data()), 0);
    for (int t = 0; t < n; t++) ASSERT_TRUE(a[t] == 0.0f && p[t] == 0.0f);
}

} // namespace test_hanasplit_cpp
