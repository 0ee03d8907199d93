#include <gtest/gtest.h>

#include <cmath>

#include "dsp/peak.h"

namespace test_peak_cpp
{

TEST(ParabolicPeak, KnownTriples)
{
    const float nan = NAN;
    struct {
        float l, c, r;
        float dpos; /* position minus k */
        float value;
    } cases[] = {
        {1, 3, 3, 0.5f, 3.2f},
        {2, 3, 3, 0.5f, 3.125f},
        {3, 3, 2, -0.5f, 3.125f},
        {-1, 0, -0.5f, 1.0f / 6.0f, 1.0f / 48.0f},
        {1, 0, 0.5f, 1.0f / 6.0f, -1.0f / 48.0f},
        {0.5f, 1, 0.5f, 0, 1},
        {1, 1, 1, 0, 1},
        {0, 1, 2, 0, 1},
        {0, 1, 4, 0, 1},
        {4, 1, 0, 0, 1},
        {0, 1, 3, 0, 1},
        {nan, 1, 0, 0, nan},
        {0, INFINITY, 0, 0, nan},
        {0, 1, -INFINITY, 0, nan},
    };
    for (int k : {1, 7}) {
        for (auto& c : cases) {
            float x[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
            x[k - 1] = c.l;
            x[k] = c.c;
            x[k + 1] = c.r;
            float pos = -100.0f;
            float v = spec_parabolic_peak(x, k, &pos);
            EXPECT_FLOAT_EQ(pos, (float)k + c.dpos) << c.l << " " << c.c << " " << c.r;
            if (std::isnan(c.value))
                EXPECT_TRUE(std::isnan(v));
            else
                EXPECT_FLOAT_EQ(v, c.value) << c.l << " " << c.c << " " << c.r;
        }
    }
    /* The cap is C + 0.2 rounded once from double. */
    float x[3] = {1, 3, 3}, pos;
    EXPECT_EQ(spec_parabolic_peak(x, 1, &pos), (float)(3.0 + 0.2));
}

/* On a sampled parabola the vertex and its value come back exactly (up to
 * rounding) wherever the vertex lies within half a sample. */
TEST(ParabolicPeak, RecoversSampledParabola)
{
    for (double v = -0.49; v <= 0.49; v += 0.07) {
        float x[5];
        for (int i = 0; i < 5; i++) x[i] = (float)(1.0 - 0.3 * (i - 2 - v) * (i - 2 - v));
        float pos;
        float h = spec_parabolic_peak(x, 2, &pos);
        EXPECT_NEAR(pos, 2 + v, 1e-5) << v;
        EXPECT_NEAR(h, 1.0, 1e-5) << v;
    }
}

} // namespace test_peak_cpp
