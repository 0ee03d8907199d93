#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "dsp/bandavg.h"
#include "dsp/warpaxis.h"

namespace test_bandavg_cpp
{

/* Bin position equals frequency (bin_count 9, fmax 9), spectrum k^2. */
TEST(InterpExtrap, WorkedExampleOnSquares)
{
    float spec[9];
    for (int k = 0; k < 9; k++) spec[k] = (float)(k * k);
    float points[] = {2.5f, 4.0f, 6.5f, 9.5f, 11.0f};
    float* r = dsp_interp_extrap(spec, 9, 9.0f, points, 5);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r[0], 48.0f / 9.0f);  /* bins 0..4, centre 2 */
    EXPECT_FLOAT_EQ(r[1], 156.0f / 9.0f); /* bins 2..6 */
    EXPECT_FLOAT_EQ(r[2], 336.0f / 9.0f); /* bins 4..8 */
    EXPECT_FLOAT_EQ(r[3], 49.5f);         /* centre clamped to 7, half-width 1 */
    EXPECT_EQ(r[4], r[3]);                /* both edges at the top bin: repeated */
    free(r);
}

TEST(InterpExtrap, NarrowBandsUseQuarterHalfQuarter)
{
    /* A unit impulse in turn at each bin reveals the weights. */
    struct Case { float point_lo, point, point_hi; int bins[3]; } cases[] = {
        {4.0f, 4.5f, 4.9f, {3, 4, 5}},  /* lo = 4, hi = 5 */
        {0.0f, 0.2f, 0.5f, {0, 1, 2}},  /* bottom: centre raised to bin 1 */
    };
    for (auto& c : cases) {
        float points[] = {c.point_lo, c.point, c.point_hi};
        for (int j = 0; j < 3; j++) {
            float spec[16] = {0};
            spec[c.bins[j]] = 1.0f;
            float* r = dsp_interp_extrap(spec, 16, 16.0f, points, 3);
            ASSERT_NE(r, nullptr);
            EXPECT_FLOAT_EQ(r[1], j == 1 ? 0.5f : 0.25f) << "bin " << c.bins[j];
            free(r);
        }
    }
}

TEST(InterpExtrap, LastBandIsExtrapolatedAndTopPointsRepeat)
{
    /* bin_count 1000 over fmax 1000: bin position equals frequency. The last
     * of 100, 200, 300 reaches to 400: bins 200..400 around 300. */
    std::vector<float> spec(1000, 0.0f);
    spec[395] = 10201.0f;
    float points[] = {100.0f, 200.0f, 300.0f};
    float* r = dsp_interp_extrap(spec.data(), 1000, 1000.0f, points, 3);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r[2], 6.0f); /* weight (101 - 95) / 101^2 */
    EXPECT_EQ(r[1], 0.0f);
    free(r);

    /* Points beyond the top: the first is still averaged (centre at most
     * bin_count - 2), the ones after it repeat it. */
    float ramp[10];
    for (int k = 0; k < 10; k++) ramp[k] = (float)k;
    float far[] = {5.0f, 8.5f, 12.0f, 20.0f, 30.0f};
    float* q = dsp_interp_extrap(ramp, 10, 10.0f, far, 5);
    ASSERT_NE(q, nullptr);
    EXPECT_FLOAT_EQ(q[2], 8.0f); /* lo 8, hi 9: centre 8, bins 7..9 */
    EXPECT_EQ(q[3], q[2]);
    EXPECT_EQ(q[4], q[2]);
    free(q);
}

TEST(InterpExtrap, ConstantSpectrumOnWarpedAxis)
{
    float* axis = dsp_warped_axis(0.0f, 22050.0f, 64, 15000.0f);
    ASSERT_NE(axis, nullptr);
    std::vector<float> spec(513, 3.25f);
    float* r = dsp_interp_extrap(spec.data(), 513, 22050.0f, axis, 64);
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < 64; i++) EXPECT_NEAR(r[i], 3.25f, 3.25f * 1e-5f) << "i=" << i;
    free(r);
    free(axis);
}

TEST(InterpExtrap, SizesOutsideTheContract)
{
    float spec[4] = {1, 2, 3, 4};
    float pts[2] = {1.0f, 2.0f};
    /* Below three bins there is no room for a triangle: refused. */
    EXPECT_EQ(dsp_interp_extrap(spec, 2, 4.0f, pts, 2), nullptr);
    /* No points: an empty allocation, nothing read. */
    float* none = dsp_interp_extrap(spec, 4, 4.0f, nullptr, 0);
    EXPECT_NE(none, nullptr);
    free(none);
    /* One point: the band runs from 0 to twice the point. */
    float one[] = {1.0f};
    float* r = dsp_interp_extrap(spec, 4, 4.0f, one, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r[0], 2.0f); /* lo 0, hi 3: centre 1, bins 0..2 */
    free(r);
    /* Huge and NaN edges are clamped, never converted out of range. */
    float wild[] = {1e30f, NAN, 3e38f};
    float* w = dsp_interp_extrap(spec, 4, 4.0f, wild, 3);
    ASSERT_NE(w, nullptr);
    free(w);
}

TEST(InterpToGrid, LinearWithHeldEnds)
{
    /* Grid 4 over xmax 8: 0, 2, 4, 6. Axis 1 .. 5: 0 is below (first value
     * held), 6 above (last value held), 2 and 4 interpolated. */
    float axis[] = {1.0f, 3.0f, 5.0f}, vals[] = {10.0f, 20.0f, 40.0f};
    float* g = dsp_interp_to_grid(axis, vals, 3, 4, 8.0f);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g[0], 10.0f);
    EXPECT_EQ(g[1], 15.0f);
    EXPECT_EQ(g[2], 30.0f);
    EXPECT_EQ(g[3], 40.0f);
    free(g);

    /* Gains on the warped axis back onto 512 bins of a 1024-point FFT. */
    float* ax = dsp_warped_axis(0.0f, 22050.0f, 64, 15000.0f);
    ASSERT_NE(ax, nullptr);
    std::vector<float> gains(64);
    for (int i = 0; i < 64; i++) gains[i] = 2.0f * ax[i] + 1.0f;
    float* bins = dsp_interp_to_grid(ax, gains.data(), 64, 512, 22050.0f);
    ASSERT_NE(bins, nullptr);
    for (int k = 0; k < 512; k++) {
        double f = k * 22050.0 / 512;
        double expect = f <= ax[63] ? 2.0 * f + 1.0 : gains[63];
        EXPECT_NEAR(bins[k], expect, 1e-5 * expect) << "k=" << k;
    }
    free(bins);
    free(ax);
}

TEST(InterpToGrid, EmptyGridAndEmptyAxis)
{
    float axis[] = {1.0f}, vals[] = {2.0f};
    float* g = dsp_interp_to_grid(axis, vals, 1, 0, 8.0f);
    EXPECT_NE(g, nullptr);
    free(g);
    g = dsp_interp_to_grid(axis, vals, 1, -4, 8.0f);
    EXPECT_NE(g, nullptr);
    free(g);
    EXPECT_EQ(dsp_interp_to_grid(axis, vals, 0, 4, 8.0f), nullptr);
    /* One point: held everywhere. */
    g = dsp_interp_to_grid(axis, vals, 1, 3, 3.0f);
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 3; i++) EXPECT_EQ(g[i], 2.0f);
    free(g);
}

} // namespace test_bandavg_cpp
