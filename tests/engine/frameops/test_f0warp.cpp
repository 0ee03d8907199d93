#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <vector>

#include "frameops/f0warp.h"

namespace test_f0warp_cpp
{

static const int N = 1025;
static const float F = 22050.0f;

/* On the ramp E[i] = i the warped value is the source position itself. */
static std::vector<float> ramp()
{
    std::vector<float> e(N);
    for (int i = 0; i < N; i++) e[i] = (float)i;
    return e;
}

/* The source position of target point i by the three-segment broken line,
 * in double, with the segment chosen by the point's index range. */
static double source_pos(int i, double f_old, double f_new, int seg)
{
    double h = fmax(f_old, f_new) + 500.0;
    double a[4] = {0, f_old, h, F}, b[4] = {0, f_new, h, F};
    double f = i * (double)F / N;
    return ((f - b[seg]) / (b[seg + 1] - b[seg]) * (a[seg + 1] - a[seg]) + a[seg]) * N / F;
}

TEST(F0Warp, SegmentsAndTail)
{
    struct Case {
        float f_old, f_new;
        int end0, end1; /* first point of segments 1 and 2 */
        int tail;       /* first point that holds the last interpolated one */
    } cases[] = {
        {220.0f, 330.0f, 15, 38, 1024},
        {330.0f, 220.0f, 10, 38, 1024},
        {220.0f, 220.0f, 10, 33, 1023},
        {200.0f, 30.0f, 1, 32, 1024},
    };
    std::vector<float> e = ramp();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f_old << " -> " << c.f_new);
        float* w = spmod_f0_warp(e.data(), N, F, c.f_old, c.f_new);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w[0], 0.0f);
        for (int i = 0; i < c.tail; i++) {
            int seg = i < c.end0 ? 0 : (i < c.end1 ? 1 : 2);
            ASSERT_NEAR(w[i], source_pos(i, c.f_old, c.f_new, seg), 2e-3) << i;
        }
        for (int i = c.tail; i < N; i++) EXPECT_EQ(w[i], w[c.tail - 1]) << i;
        free(w);
    }
}

/* A rise of F0 stretches the envelope below it: point 10 reads position
 * 6.667, point 5 position 3.333; segment 2 reproduces its entry values. */
TEST(F0Warp, StretchBelowTheF0)
{
    std::vector<float> e(N);
    for (int i = 0; i < N; i++) e[i] = sinf(0.05f * i) * 10.0f;
    float* w = spmod_f0_warp(e.data(), N, F, 220.0f, 330.0f);
    auto at = [&](double p) {
        int n = (int)p;
        return e[n] + (e[n + 1] - e[n]) * (float)(p - n);
    };
    EXPECT_NEAR(w[10], at(20.0 / 3.0), 1e-4f);
    EXPECT_NEAR(w[5], at(10.0 / 3.0), 1e-4f);
    for (int i = 38; i < 1024; i++) EXPECT_NEAR(w[i], e[i], 1e-3f) << i;
    free(w);
}

/* Knots outside the ranges the edit guarantees (an upper knot at or above
 * fnyq, an F0 that is not positive) never read outside the envelope. */
TEST(F0Warp, OutOfRangeKnotsStayInside)
{
    std::vector<float> e = ramp();
    const float pairs[][2] = {{21900.0f, 30.0f}, {100.0f, 22000.0f}, {-50.0f, 100.0f}, {100.0f, 1e-3f}, {NAN, 100.0f}};
    for (const auto& p : pairs) {
        float* w = spmod_f0_warp(e.data(), N, F, p[0], p[1]);
        ASSERT_NE(w, nullptr);
        for (int i = 0; i < N; i++) ASSERT_TRUE(w[i] >= 0.0f && w[i] <= (float)(N - 1)) << p[0] << " " << i;
        free(w);
    }
    EXPECT_EQ(spmod_f0_warp(e.data(), 0, F, 100.0f, 200.0f), nullptr);
}

} // namespace test_f0warp_cpp
