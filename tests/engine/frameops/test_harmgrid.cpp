#include <gtest/gtest.h>
#include <stdlib.h>
#include <vector>

#include "frameops/harmgrid.h"
#include "support/pyref.h"

namespace test_harmgrid_cpp
{

static std::vector<float> to_grid(float step, std::vector<float> v, float fmax, int ngrid)
{
    float* g = spmod_harmonics_to_grid(step, v.data(), (int)v.size(), fmax, ngrid);
    std::vector<float> r(g, g + ngrid);
    free(g);
    return r;
}

struct GridCase {
    const char* name;
    std::vector<float> values;
    int ngrid;
    std::vector<float> expect;
};

/* Step 100 Hz, grid top 1000 Hz. */
TEST(HarmonicsToGrid, WorkedExamples)
{
    const GridCase cases[] = {
        {"constant", {5, 5, 5}, 10, {5, 5, 5, 5, 5, 5, 5, 5, 5, 5}},
        {"ramp reproduces values", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 10, {1, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"last piece held", {1, 4, 9, 16, 25, 36}, 10, {1, 1, 4, 9, 16, 16, 16, 16, 16, 16}},
        {"one harmonic", {3, 7, 2}, 10, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
        {"cap and undershoot",
         {0, 0, 10, 0, 0, 0},
         20,
         {0, 0.625f, 0, -0.625f, 0, 5.625f, 10, 5.625f, 0, -0.625f, -0.625f, -0.625f, -0.625f, -0.625f,
          -0.625f, -0.625f, -0.625f, -0.625f, -0.625f, -0.625f}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> g = to_grid(100.0f, c.values, 1000.0f, c.ngrid);
        for (int k = 0; k < c.ngrid; k++) EXPECT_NEAR(g[k], c.expect[k], 1e-5f) << "k=" << k;
    }
}

/* Values reaching past the top: the segments stop once the grid is full,
 * and every point still lies on its own segment's cubic (no hold). */
TEST(HarmonicsToGrid, StopsWhenGridIsFull)
{
    std::vector<float> v;
    for (int j = 0; j < 40; j++) v.push_back((float)(j * j % 7));
    std::vector<float> g = to_grid(100.0f, v, 1000.0f, 10);
    /* Grid point k at 100*k Hz is value k-1's own frequency. */
    EXPECT_FLOAT_EQ(g[0], v[0]);
    for (int k = 1; k < 10; k++) EXPECT_NEAR(g[k], v[k - 1], 1e-5f) << k;
}

/* A fine grid compared with an independent evaluation: numpy fits the cubic
 * through the four points of each piece and caps it. */
TEST(HarmonicsToGrid, MatchesPiecewiseLagrangeReference)
{
    std::vector<float> v = {-3.5f, 2.0f, 7.25f, 1.0f, -12.0f, -4.0f, 0.5f, 3.0f, 3.0f, -20.0f, -8.0f, 1.5f};
    const float step = 73.0f, fmax = 1000.0f;
    const int ngrid = 257;
    std::vector<float> g = to_grid(step, v, fmax, ngrid);
    std::vector<PyArray> ref = pyref_run(R"(
import numpy as np
v = inputs[0]; step, fmax, ngrid = inputs[1]; ngrid = int(ngrid)
count = len(v)
out = np.zeros(ngrid)
f = np.arange(ngrid) * fmax / ngrid
end = 0
i = 1
while True:
    pts = [v[0] if i == 1 else v[i-2], v[i-1], v[i], v[i+1]]
    coef = np.polyfit([-1.0, 0.0, 1.0, 2.0], pts, 3)
    lo = 0 if i == 1 else int(i * step / fmax * ngrid)
    hi = min(int((i + 1) * step / fmax * ngrid), ngrid)
    for k in range(lo, hi):
        x = (f[k] - i * step) / step
        out[k] = min(np.polyval(coef, x), max(pts))
    end = max(end, hi)
    if hi == ngrid or i + 1 >= count - 1:
        break
    i += 1
out[end:] = out[end - 1]
outputs = [out]
)",
                                         {pyref_from_floats(v.data(), (int)v.size()), {step, fmax, (double)ngrid}});
    ASSERT_EQ(ref.size(), 1u);
    ASSERT_EQ(ref[0].size(), (size_t)ngrid);
    for (int k = 0; k < ngrid; k++) EXPECT_NEAR(g[k], ref[0][k], 2e-4) << k;
}

/* The default frame grid: 1025 points to 22050 Hz, point k at k*21.5122 Hz. */
TEST(HarmonicsToGrid, DefaultGridSpacing)
{
    std::vector<float> v(30);
    for (int j = 0; j < 30; j++) v[j] = (float)j;
    std::vector<float> g = to_grid(50.0f, v, 22050.0f, 1025);
    /* 0 Hz takes the first value; from the second piece (100 Hz) on a
     * linear ramp is reproduced by the cubics: the level at f is f/50 - 1. */
    EXPECT_EQ(g[0], 0.0f);
    for (int k = 5; k < 67; k++) EXPECT_NEAR(g[k], k * 22050.0f / 1025 / 50.0f - 1.0f, 1e-4f) << k;
    /* The last piece ends at 29*50 = 1450 Hz, grid position 67.4; its end
     * index is truncated to 67 (exclusive), so point 67 already holds the
     * value of point 66, as does the rest of the grid. */
    for (int k = 67; k < 1025; k++) ASSERT_EQ(g[k], g[66]) << k;
}

TEST(HarmonicsToGrid, InputOutsideTheContract)
{
    const float two[2] = {1, 2};
    float* g = spmod_harmonics_to_grid(100.0f, two, 2, 1000.0f, 8);
    ASSERT_NE(g, nullptr);
    for (int k = 0; k < 8; k++) EXPECT_EQ(g[k], 0.0f);
    free(g);
    const float three[3] = {4, 5, 6};
    g = spmod_harmonics_to_grid(0.0f, three, 3, 1000.0f, 8);
    for (int k = 0; k < 8; k++) EXPECT_EQ(g[k], 0.0f);
    free(g);
    EXPECT_EQ(spmod_harmonics_to_grid(100.0f, three, 3, 1000.0f, 0), nullptr);
    /* A step so small that the one piece covers no grid point: the grid
     * holds the first value, nothing is read before the array. */
    g = spmod_harmonics_to_grid(1e-3f, three, 3, 1000.0f, 8);
    for (int k = 0; k < 8; k++) EXPECT_EQ(g[k], 4.0f);
    free(g);
    /* A step far above the top: one piece fills the grid, no int overflow. */
    g = spmod_harmonics_to_grid(3e38f, three, 3, 1.0f, 8);
    ASSERT_NE(g, nullptr);
    free(g);
}

} // namespace test_harmgrid_cpp
