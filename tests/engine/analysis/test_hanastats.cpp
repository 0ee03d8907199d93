#include <gtest/gtest.h>

#include <math.h>
#include <vector>

#include "analysis/hanastats.h"

namespace {
struct Mat {
    std::vector<std::vector<float>> rows;
    std::vector<float*> ptr;
    Mat(int r, int c, float v = 0.0f) : rows(r, std::vector<float>(c, v)), ptr(r)
    {
        for (int i = 0; i < r; i++) ptr[i] = rows[i].data();
    }
};
}

TEST(HanaMeanVar, OneTwoThreeWorkedValues)
{
    Mat x(3, 1), m(3, 1), v(3, 1);
    x.rows[0][0] = 1; x.rows[1][0] = 2; x.rows[2][0] = 3;
    int hw[3] = {1, 1, 1};
    hana_mean_var(x.ptr.data(), 1, 3, hw, m.ptr.data(), v.ptr.data());
    EXPECT_EQ(m.rows[0][0], 1.5f);
    EXPECT_EQ(v.rows[0][0], 0.5f);
    EXPECT_EQ(m.rows[1][0], 2.0f);
    /* 14/3 is rounded to float before 4 is taken off: 1 - 2^-22, not 1. */
    EXPECT_EQ(v.rows[1][0], 1.0f - ldexpf(1.0f, -22));
    EXPECT_EQ(v.rows[1][0], 0.99999976f);
    EXPECT_EQ(m.rows[2][0], 2.5f);
    EXPECT_EQ(v.rows[2][0], 0.5f);
}

TEST(HanaMeanVar, WindowsClipAtTheEnds)
{
    /* Values equal to the frame index: the mean of a window lo..hi is
     * (lo + hi) / 2, which shows the clipped window of every frame. */
    const int n = 10;
    Mat x(n, 2), m(n, 2), v(n, 2);
    std::vector<int> hw(n, 5);
    for (int i = 0; i < n; i++) { x.rows[i][0] = (float)i; x.rows[i][1] = 3.0f; }
    hana_mean_var(x.ptr.data(), 2, n, hw.data(), m.ptr.data(), v.ptr.data());
    struct { int f, lo, hi; } cases[] = {{0, 0, 5}, {4, 0, 9}, {5, 0, 9}, {9, 4, 9}};
    for (auto c : cases) {
        EXPECT_FLOAT_EQ(m.rows[c.f][0], 0.5f * (c.lo + c.hi)) << c.f;
        EXPECT_EQ(m.rows[c.f][1], 3.0f);
        EXPECT_EQ(v.rows[c.f][1], 0.0f);
    }
}

TEST(HanaMeanVar, OneFrameWindowsGiveNaNAndEmptyCallsWriteNothing)
{
    Mat x(2, 1, 4.0f), m(2, 1, 7.0f), v(2, 1, 7.0f);
    int hw[2] = {0, -1};
    hana_mean_var(x.ptr.data(), 1, 2, hw, m.ptr.data(), v.ptr.data());
    EXPECT_EQ(m.rows[0][0], 4.0f);
    EXPECT_TRUE(std::isnan(v.rows[0][0]));
    EXPECT_TRUE(std::isnan(m.rows[1][0])); /* empty window */
    Mat m2(2, 1, 7.0f), v2(2, 1, 7.0f);
    hana_mean_var(x.ptr.data(), 0, 2, hw, m2.ptr.data(), v2.ptr.data());
    hana_mean_var(x.ptr.data(), 1, 0, hw, m2.ptr.data(), v2.ptr.data());
    EXPECT_EQ(m2.rows[0][0], 7.0f);
    EXPECT_EQ(v2.rows[1][0], 7.0f);
}
