#include <gtest/gtest.h>

#include <math.h>
#include <vector>

#include "analysis/anaf0.h"

namespace test_anaf0_cpp
{

TEST(AnaRefineF0, PullsOffsetTrackToTheSignal)
{
    /* A 200 Hz harmonic series given with F0 5 % high: every frame comes
     * back within 0.5 Hz. */
    const float rate = 16000.0f;
    const int n = 8000;
    std::vector<float> x(n);
    for (int t = 0; t < n; t++)
        x[t] = (float)(0.5 * cos(2 * M_PI * 200 * t / rate) + 0.3 * cos(2 * M_PI * 400 * t / rate + 1) +
                       0.2 * cos(2 * M_PI * 600 * t / rate + 2));
    std::vector<float> f0(40, 210.0f);
    ana_refine_f0(x.data(), n, rate, f0.data(), 40, 0.01f);
    for (int i = 2; i < 40; i++) EXPECT_NEAR(f0[i], 200.0f, 0.5f) << i;
}

TEST(AnaRefineF0, OnlySecondHarmonicQualifies)
{
    /* A lone sinusoid at 410 Hz with F0 given as 200: only k = 2 lies
     * within 10 %, so F0 becomes about 205. */
    const float rate = 16000.0f;
    std::vector<float> x(8000);
    for (int t = 0; t < 8000; t++) x[t] = (float)cos(2 * M_PI * 410 * t / rate);
    float f0[3] = {200.0f, 200.0f, 200.0f};
    ana_refine_f0(x.data(), 8000, rate, f0, 3, 0.1f);
    /* frame 0 sits on the first sample: half its kernel reads zeros */
    for (int i = 1; i < 3; i++) EXPECT_NEAR(f0[i], 205.0f, 0.5f) << i;
}

TEST(AnaRefineF0, UnvoicedSilentAndHostileFramesKeepTheirValues)
{
    std::vector<float> x(1000, 0.0f);
    float f0[6] = {0.0f, -100.0f, NAN, INFINITY, 1e-30f, 150.0f};
    ana_refine_f0(x.data(), 1000, 16000.0f, f0, 6, 0.01f);
    EXPECT_EQ(f0[0], 0.0f);
    EXPECT_EQ(f0[1], -100.0f);
    EXPECT_TRUE(isnan(f0[2]));
    EXPECT_TRUE(isinf(f0[3]));
    EXPECT_EQ(f0[4], 1e-30f);
    EXPECT_EQ(f0[5], 150.0f); /* silence: no estimate */
    ana_refine_f0(nullptr, 0, 16000.0f, f0 + 5, 1, 0.01f); /* empty wave */
    EXPECT_EQ(f0[5], 150.0f);
}

} // namespace test_anaf0_cpp
