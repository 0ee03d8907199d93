#include <gtest/gtest.h>

#include <math.h>
#include <vector>

#include "analysis/hanastats.h"
#include "support/testarrays.h"

namespace test_hanastats_cpp
{

TEST(HanaMeanVar, OneTwoThreeWorkedValues)
{
    Rows x(3, 1), m(3, 1), v(3, 1);
    x.d[0][0] = 1; x.d[1][0] = 2; x.d[2][0] = 3;
    int hw[3] = {1, 1, 1};
    hana_mean_var(x.p.data(), 1, 3, hw, m.p.data(), v.p.data());
    EXPECT_EQ(m.d[0][0], 1.5f);
    EXPECT_EQ(v.d[0][0], 0.5f);
    EXPECT_EQ(m.d[1][0], 2.0f);
    /* 14/3 is rounded to float before 4 is taken off: 1 - 2^-22, not 1. */
    EXPECT_EQ(v.d[1][0], 1.0f - ldexpf(1.0f, -22));
    EXPECT_EQ(v.d[1][0], 0.99999976f);
    EXPECT_EQ(m.d[2][0], 2.5f);
    EXPECT_EQ(v.d[2][0], 0.5f);
}

TEST(HanaMeanVar, WindowsClipAtTheEnds)
{
    /* Values equal to the frame index: the mean of a window lo..hi is
     * (lo + hi) / 2, which shows the clipped window of every frame. */
    const int n = 10;
    Rows x(n, 2), m(n, 2), v(n, 2);
    std::vector<int> hw(n, 5);
    for (int i = 0; i < n; i++) { x.d[i][0] = (float)i; x.d[i][1] = 3.0f; }
    hana_mean_var(x.p.data(), 2, n, hw.data(), m.p.data(), v.p.data());
    struct { int f, lo, hi; } cases[] = {{0, 0, 5}, {4, 0, 9}, {5, 0, 9}, {9, 4, 9}};
    for (auto c : cases) {
        EXPECT_FLOAT_EQ(m.d[c.f][0], 0.5f * (c.lo + c.hi)) << c.f;
        EXPECT_EQ(m.d[c.f][1], 3.0f);
        EXPECT_EQ(v.d[c.f][1], 0.0f);
    }
}

TEST(HanaMeanVar, OneFrameWindowsGiveNaNAndEmptyCallsWriteNothing)
{
    Rows x(2, 1, 4.0f), m(2, 1, 7.0f), v(2, 1, 7.0f);
    int hw[2] = {0, -1};
    hana_mean_var(x.p.data(), 1, 2, hw, m.p.data(), v.p.data());
    EXPECT_EQ(m.d[0][0], 4.0f);
    EXPECT_TRUE(std::isnan(v.d[0][0]));
    EXPECT_TRUE(std::isnan(m.d[1][0])); /* empty window */
    Rows m2(2, 1, 7.0f), v2(2, 1, 7.0f);
    hana_mean_var(x.p.data(), 0, 2, hw, m2.p.data(), v2.p.data());
    hana_mean_var(x.p.data(), 1, 0, hw, m2.p.data(), v2.p.data());
    EXPECT_EQ(m2.d[0][0], 7.0f);
    EXPECT_EQ(v2.d[1][0], 7.0f);
}

} // namespace test_hanastats_cpp
