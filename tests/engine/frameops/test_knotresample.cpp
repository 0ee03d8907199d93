#include <gtest/gtest.h>
#include <math.h>
#include <algorithm>
#include <vector>

#include "frameops/knotresample.h"

namespace test_knotresample_cpp
{

typedef std::vector<float> Vec;

static void expect_near_all(const Vec& got, const Vec& want, float tol)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], tol) << "i=" << i;
}

TEST(TmapSmooth, DecayingMaximum)
{
    struct Case {
        Vec in;
        float decay;
        Vec out;
    } cases[] = {
        {{}, 0.5f, {}},
        {{3.0f}, 0.5f, {3.0f}},
        {{1, 0}, 0.5f, {1, 0.5f}},
        {{0, 1}, 0.5f, {0.5f, 1}},
        /* Where two shoulders meet, the larger one wins. */
        {{0.01f, 1, 0.01f, 0.01f, 0.01f, 0.5f, 0.01f}, 0.5f, {0.5f, 1, 0.5f, 0.25f, 0.25f, 0.5f, 0.25f}},
        /* A NaN loses to the neighbour's number; no value is ever lowered. */
        {{NAN, 2, 5}, 0.5f, {1.25f, 2.5f, 5}},
    };
    for (Case& c : cases) {
        Vec v = c.in;
        tmap_smooth(v.data(), (int)v.size(), c.decay);
        expect_near_all(v, c.out, 1e-7f);
    }
}

/* The weights of a smoothed knot map: 4 dB per frame down to the floor. */
TEST(TmapSmooth, KnotShoulderMeetsFloorTenFramesAway)
{
    Vec w(41, 0.01f);
    w[20] = 1.0f;
    tmap_smooth(w.data(), 41, 0.63095737f);
    const float shoulder[] = {0.631f, 0.398f, 0.251f, 0.158f, 0.1f, 0.0631f, 0.0398f, 0.0251f, 0.0158f};
    EXPECT_EQ(w[20], 1.0f);
    for (int d = 1; d <= 9; d++) {
        EXPECT_NEAR(w[20 + d], shoulder[d - 1], 5e-4f) << d;
        EXPECT_EQ(w[20 - d], w[20 + d]) << d;
    }
    EXPECT_NEAR(w[30], 0.01f, 1e-5f);
    EXPECT_NEAR(w[10], 0.01f, 1e-5f);
    for (int d = 11; d <= 20; d++) {
        EXPECT_EQ(w[20 + d], 0.01f);
        EXPECT_EQ(w[20 - d], 0.01f);
    }
}

/* Runs the resampler on arrays pre-filled with a sentinel, so that what it
 * leaves alone is visible. */
struct Resampled {
    Vec x, y;
};
static const float kUntouched = -777.0f;

static Resampled resample(const Vec& kx, const Vec& ky, const Vec& w, float cell = 1.0f)
{
    Resampled r{Vec(w.size(), kUntouched), Vec(w.size(), kUntouched)};
    tmap_resample_linear(kx.data(), ky.data(), (int)kx.size(), w.data(), (int)w.size(), cell, r.x.data(),
                         r.y.data());
    return r;
}

static Vec knot_weights(int m, const Vec& kx)
{
    Vec w(m, 0.01f);
    for (float x : kx) w[(int)(x - kx[0])] = 1.0f;
    tmap_smooth(w.data(), m, 0.63095737f);
    return w;
}

TEST(TmapResampleLinear, OneKnotWritesOnlyTheFirstValue)
{
    Resampled r = resample({3.0f}, {7.0f}, Vec(4, 1.0f));
    expect_near_all(r.y, {7.0f, kUntouched, kUntouched, kUntouched}, 0);
    expect_near_all(r.x, Vec(4, kUntouched), 0);
}

TEST(TmapResampleLinear, EqualWeightsInterpolateLinearly)
{
    Resampled r = resample({0, 4}, {0, 8}, Vec(5, 1.0f));
    expect_near_all(r.y, {0, 2, 4, 6, 8}, 1e-6f);
    /* The last knot's cell gets its value but no position. */
    expect_near_all(r.x, {0, 1, 2, 3, kUntouched}, 0);
}

TEST(TmapResampleLinear, WeightedStepsAndMinimumStepPasses)
{
    Vec kx = {0, 10, 30}, ky = {0, 30, 40};
    Resampled r = resample(kx, ky, knot_weights(31, kx));
    EXPECT_NEAR(r.y[10], 30.0f, 1e-4f);
    EXPECT_NEAR(r.y[30], 40.0f, 1e-4f);
    Vec step(30);
    for (int j = 0; j < 30; j++) step[j] = r.y[j + 1] - r.y[j];
    /* First interval (stretched 3x): about 1.5 at the knot, about 6 in
     * the middle, symmetric about the middle cell 5. */
    EXPECT_NEAR(step[0], 1.5f, 0.01f);
    EXPECT_NEAR(step[5], 6.0f, 0.05f);
    EXPECT_EQ(std::max_element(step.begin(), step.begin() + 10) - step.begin(), 5);
    for (int j = 1; j < 5; j++) EXPECT_NEAR(step[j], step[10 - j], 1e-5f) << j;
    /* Second interval (20 source frames in 10 output frames): the middle
     * is pinned at 0.2, the cells next to that at 0.18 and then 0.162,
     * every step positive. */
    for (int j = 18; j <= 22; j++) EXPECT_NEAR(step[j], 0.2f, 1e-5f) << j;
    int at018 = 0, at0162 = 0;
    for (int j = 10; j < 30; j++) {
        EXPECT_GT(step[j], 0.0f) << j;
        if (fabsf(step[j] - 0.18f) < 1e-5f) at018++;
        if (fabsf(step[j] - 0.162f) < 1e-5f) at0162++;
    }
    EXPECT_EQ(at018, 2);
    EXPECT_EQ(at0162, 2);
    for (int j = 0; j < 30; j++) EXPECT_EQ(r.x[j], (float)j) << j;
    EXPECT_EQ(r.x[30], kUntouched);
}

/* The examples below keep what the operation does at its limits: a knot
 * overshoot when every cell is pinned, a dropped interval inside one cell,
 * an interval clipped at the grid end. */
TEST(TmapResampleLinear, LimitsKeptAsSpecified)
{
    /* Every cell pinned at 0.2 in the first pass: the last value overshoots
     * the knot's 0.1. */
    Resampled r = resample({0, 5}, {0, 0.1f}, Vec(6, 1.0f));
    expect_near_all(r.y, {0, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f}, 1e-6f);

    /* Knots 10 and 10.5 share a cell: that interval writes nothing and the
     * next one adds its own span to out_y[10] = 30, ending at 40, not 45. */
    r = resample({0, 10, 10.5f, 30}, {0, 30, 35, 45}, Vec(31, 1.0f));
    EXPECT_NEAR(r.y[10], 30.0f, 1e-5f);
    EXPECT_NEAR(r.y[30], 40.0f, 1e-4f);

    /* The second interval reaches past the 12 cells: base step 12/12, the
     * whole excess of 4 on cells 4..11 (steps 1.5), out_y ends at 14.5. */
    Resampled c{Vec(13, kUntouched), Vec(13, kUntouched)};
    Vec w(12, 1.0f), kx = {0, 4, 16}, ky = {0, 4, 20};
    tmap_resample_linear(kx.data(), ky.data(), 3, w.data(), 12, 1.0f, c.x.data(), c.y.data());
    for (int j = 4; j < 11; j++) EXPECT_NEAR(c.y[j + 1] - c.y[j], 1.5f, 1e-5f) << j;
    EXPECT_NEAR(c.y[11], 14.5f, 1e-5f);
    EXPECT_EQ(c.y[12], kUntouched);
    EXPECT_EQ(c.x[12], kUntouched);
    for (int j = 0; j < 12; j++) EXPECT_NEAR(c.x[j], (float)j, 1e-6f) << j;
}

TEST(TmapResampleLinear, RefusesInputOutsideTheContract)
{
    Vec kx = {0, 4}, ky = {0, 8};
    struct Case {
        const char* name;
        Vec w;
        int knots;
        float cell;
        Vec kx;
    } cases[] = {
        {"zero weight", {1, 1, 0, 1, 1}, 2, 1.0f, kx},
        {"negative weight", {1, -1, 1, 1, 1}, 2, 1.0f, kx},
        {"NaN weight", {1, 1, 1, NAN, 1}, 2, 1.0f, kx},
        {"no knot", Vec(5, 1.0f), 0, 1.0f, kx},
        {"zero cell size", Vec(5, 1.0f), 2, 0.0f, kx},
        {"knot before the first", Vec(5, 1.0f), 2, 1.0f, {4, 0}},
        {"NaN knot", Vec(5, 1.0f), 2, 1.0f, {0, NAN}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec x(5, kUntouched), y(5, kUntouched);
        tmap_resample_linear(c.kx.data(), ky.data(), c.knots, c.w.data(), 5, c.cell, x.data(), y.data());
        expect_near_all(x, Vec(5, kUntouched), 0);
        expect_near_all(y, Vec(5, kUntouched), 0);
    }
    /* No cell: nothing may be written at all. */
    float x0 = kUntouched, y0 = kUntouched, w0 = 1.0f;
    tmap_resample_linear(kx.data(), ky.data(), 2, &w0, 0, 1.0f, &x0, &y0);
    EXPECT_EQ(y0, kUntouched);
}

/* A compressed knot interval, as a smoothed time map builds it: knots
 * (100, 0), (130, 10), (160, 40) over 160 source frames. The frames next to
 * the first knot keep most of their length, the middle ones sit on the
 * floors of the successive passes, mirrored toward the second knot. */
TEST(TmapResampleLinear, CompressedIntervalFloors)
{
    Vec kx = {100, 130, 160}, ky = {0, 10, 40};
    Resampled r = resample(kx, ky, knot_weights(160, kx));
    Vec step(30);
    for (int j = 0; j < 30; j++) step[j] = r.y[j + 1] - r.y[j];
    const float near_knot[] = {0.90f, 0.84f, 0.75f, 0.61f, 0.38f};
    for (int j = 0; j < 5; j++) EXPECT_NEAR(step[j], near_knot[j], 0.005f) << j;
    for (int j = 1; j < 15; j++) EXPECT_NEAR(step[j], step[30 - j], 1e-5f) << j;
    const float floors[] = {0.2f, 0.18f, 0.162f, 0.1458f};
    for (int j = 5; j <= 25; j++) {
        bool on_floor = false;
        for (float f : floors) on_floor |= fabsf(step[j] - f) < 1e-5f;
        EXPECT_TRUE(on_floor) << j << ": " << step[j];
    }
    EXPECT_NEAR(r.y[30], 10.0f, 1e-4f);
    /* Source frames past the last knot's frame are not reached. */
    for (int j = 61; j < 160; j++) ASSERT_EQ(r.y[j], kUntouched) << j;
    for (int j = 60; j < 160; j++) ASSERT_EQ(r.x[j], kUntouched) << j;
}

} // namespace test_knotresample_cpp
