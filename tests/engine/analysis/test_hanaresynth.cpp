#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <vector>

#include "analysis/hanaresynth.h"
#include "support/testarrays.h"

namespace test_hanaresynth_cpp
{

namespace {
double hann(int n, int L) { return 0.5 * (1 - cos(2 * M_PI * n / (L - 1))); }
}

TEST(HanaResynthesize, WindowsCoverTheirFramesAndDropOutside)
{
    /* Positions 100, 200, 300: windows of 200 around each (h = 100); one
     * harmonic re = 1, im = 0 (phase 0), the second frame re = 0, im = 1
     * (phase pi/2: minus the sine). Compared with the direct formula. */
    int pos[3] = {100, 200, 300};
    float f0[3] = {0.01f, 0.02f, 0.01f};
    int nh[3] = {1, 1, 1};
    Rows re(3, 1), im(3, 1);
    re.d[0][0] = 1; im.d[1][0] = 1; re.d[2][0] = 0.5f;
    float* y = hana_resynthesize(re.p.data(), im.p.data(), nh, 3, pos, f0, 0, 350);
    ASSERT_NE(y, nullptr);
    for (int t = 0; t < 350; t++) {
        double want = 0;
        for (int f = 0; f < 3; f++) {
            int n = t - pos[f] + 100;
            if (n < 0 || n >= 200) continue;
            double a = std::hypot((double)re.d[f][0], (double)im.d[f][0]);
            double ph = atan2((double)im.d[f][0], (double)re.d[f][0]);
            want += hann(n, 200) * a * cos(2 * M_PI * f0[f] * (n - 100) + ph);
        }
        EXPECT_NEAR(y[t], want, 1e-4) << t; /* float recurrence */
    }
    free(y);
}

TEST(HanaResynthesize, MidpointsAndSkippedFrames)
{
    /* half_offset 1: harmonic 1 at half the fundamental. A frame with
     * f0 = -0 or nhar = 0 adds nothing. Positions 0, 4, 9, 12. */
    int pos[4] = {0, 4, 9, 12};
    float f0[4] = {-0.0f, 0.1f, 0.1f, 0.1f};
    int nh[4] = {1, 1, 0, 0};
    Rows re(4, 1, 1.0f), im(4, 1);
    float* y = hana_resynthesize(re.p.data(), im.p.data(), nh, 4, pos, f0, 1, 20);
    ASSERT_NE(y, nullptr);
    /* frame 1: win_len 9, h = 4, samples 0..8 */
    for (int t = 0; t < 20; t++) {
        int n = t - 4 + 4;
        double want = (n >= 0 && n < 9) ? hann(n, 9) * cos(2 * M_PI * 0.05 * (n - 4)) : 0.0;
        EXPECT_NEAR(y[t], want, 1e-6) << t;
    }
    free(y);
}

TEST(HanaResynthesize, GuardsForSpacing)
{
    Rows re(3, 1, 1.0f), im(3, 1);
    float f0[3] = {0.01f, 0.01f, 0.01f};
    int nh[3] = {1, 1, 1};
    /* One frame: no spacing, nothing added. */
    int pos1[1] = {50};
    float* y = hana_resynthesize(re.p.data(), im.p.data(), nh, 1, pos1, f0, 0, 100);
    ASSERT_NE(y, nullptr);
    for (int t = 0; t < 100; t++) EXPECT_EQ(y[t], 0.0f);
    free(y);
    /* Equal positions: window lengths 0 are skipped, the last frame's is
     * 2 * 0 as well; nothing is written outside the result. */
    int pos2[3] = {50, 50, 50};
    y = hana_resynthesize(re.p.data(), im.p.data(), nh, 3, pos2, f0, 0, 100);
    ASSERT_NE(y, nullptr);
    for (int t = 0; t < 100; t++) EXPECT_EQ(y[t], 0.0f);
    free(y);
    /* Descending spacing: negative lengths skipped too. */
    int pos3[3] = {60, 50, 70};
    y = hana_resynthesize(re.p.data(), im.p.data(), nh, 3, pos3, f0, 0, 100);
    ASSERT_NE(y, nullptr);
    free(y);
    y = hana_resynthesize(re.p.data(), im.p.data(), nh, 0, pos3, f0, 0, 0);
    ASSERT_NE(y, nullptr);
    free(y);
    EXPECT_EQ(hana_resynthesize(re.p.data(), im.p.data(), nh, 3, pos3, f0, 0, -1), nullptr);
}

} // namespace test_hanaresynth_cpp
