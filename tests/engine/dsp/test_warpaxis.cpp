/*
 * Checks dsp_warped_axis: it returns n frequencies spaced evenly in ln(1 + f/w) from the start
 * frequency, with f[i] = w(exp(a + (b-a)i/n) - 1), where a and b are the warped ends. Because the
 * divisor is n, the end frequency itself is never reached.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>

#include "dsp/warpaxis.h"

namespace test_warpaxis_cpp
{

/* The default noise axis at 44100 Hz: 64 points, warp 15000 Hz. */
TEST(WarpedAxis, DefaultModelAxis)
{
    float* f = dsp_warped_axis(0.0f, 22050.0f, 64, 15000.0f);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_NEAR(f[1], 213.43, 0.01);
    EXPECT_NEAR(f[2], 429.90, 0.01);
    EXPECT_NEAR(f[3], 649.45, 0.01);
    EXPECT_NEAR(f[32], 8574.4, 0.1);
    // With a divisor of 64 rather than 63, the last point stays below 22050.
    EXPECT_NEAR(f[63], 21530.2, 0.1);
    EXPECT_LT(f[63], 22050.0f);
    /* Evenly spaced in ln(1 + f/w), n steps over the span (divisor n). */
    double step = log(1.0 + 22050.0 / 15000.0) / 64.0;
    for (int i = 0; i < 64; i++) {
        double expect = 15000.0 * (exp(step * i) - 1.0);
        EXPECT_NEAR(f[i], expect, 2e-6 * expect + 1e-3) << "i=" << i;
        if (i > 0) EXPECT_GT(f[i], f[i - 1]);
    }
    free(f);
}

TEST(WarpedAxis, NonZeroStartAndDegenerateSpans)
{
    float* f = dsp_warped_axis(100.0f, 8000.0f, 10, 1000.0f);
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f[0], 100.0f, 1e-3);
    // The warped ends: ln(1 + 100/1000) and ln(1 + 8000/1000).
    double a = log(1.1), b = log(9.0);
    for (int i = 0; i < 10; i++) {
        double expect = 1000.0 * (exp(a + (b - a) * i / 10.0) - 1.0);
        EXPECT_NEAR(f[i], expect, 2e-6 * expect) << "i=" << i;
    }
    free(f);

    // Equal ends give n copies of the same frequency.
    float* same = dsp_warped_axis(440.0f, 440.0f, 5, 15000.0f);
    ASSERT_NE(same, nullptr);
    for (int i = 0; i < 5; i++) EXPECT_NEAR(same[i], 440.0f, 1e-3) << "i=" << i;
    free(same);

    float* one = dsp_warped_axis(0.0f, 22050.0f, 1, 15000.0f);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one[0], 0.0f);
    free(one);
}

TEST(WarpedAxis, RefusesBadCountsAndWarps)
{
    // A negative count, a zero warp or a NaN warp yields null. A count of 0 still returns a
    // non-null buffer.
    EXPECT_EQ(dsp_warped_axis(0.0f, 22050.0f, -1, 15000.0f), nullptr);
    EXPECT_EQ(dsp_warped_axis(0.0f, 22050.0f, 64, 0.0f), nullptr);
    EXPECT_EQ(dsp_warped_axis(0.0f, 22050.0f, 64, NAN), nullptr);
    float* empty = dsp_warped_axis(0.0f, 22050.0f, 0, 15000.0f);
    EXPECT_NE(empty, nullptr);
    free(empty);
}

} // namespace test_warpaxis_cpp
