#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "dsp/fastmath.h"
#include "frontend/unitwarp.h"
#include "frameops/timemap.h"

namespace test_unitwarp_cpp
{

namespace {

/* A matrix of rows frames of cols values, value(r, c). */
AcousticParamMatrix* make_matrix(int32_t rows, int32_t cols, float hop,
                                 std::function<float(int, int)> value)
{
    AcousticParamMatrix* m = (AcousticParamMatrix*)calloc(1, sizeof(AcousticParamMatrix));
    m->rows = rows;
    m->cols = cols;
    m->hop = hop;
    m->values = (float**)calloc(rows ? rows : 1, sizeof(float*));
    for (int r = 0; r < rows; r++) {
        m->values[r] = (float*)calloc(cols, sizeof(float));
        for (int c = 0; c < cols; c++) m->values[r][c] = value(r, c);
    }
    return m;
}

struct SetHolder {
    AcousticParamSet* set;
    explicit SetHolder(std::vector<AcousticParamMatrix*> ms)
    {
        set = acp_set_new((int32_t)ms.size());
        for (size_t i = 0; i < ms.size(); i++) set->matrices[i] = ms[i];
    }
    ~SetHolder() { acp_free_set(set); }
};

float candidate(int k) { return -0.4f + 0.8f * (float)k * (1.0f / 49.0f); }

bool refused(const UnitWarpResult& r)
{
    return r.cost[0] == ACP_WARP_REFUSED && r.cost[1] == ACP_WARP_REFUSED &&
           r.cost[2] == ACP_WARP_REFUSED && r.wcoef == 0.0f;
}

/* The distance term of two equal-order frames as the search forms it. */
float frame_distance(const std::vector<float>& a, const std::vector<float>& b)
{
    float s = 0.0f;
    for (size_t k = 0; k < a.size(); k++) {
        float d = fast_exp2(0.36067376f * a[k]) - fast_exp2(0.36067376f * b[k]);
        s = s + fast_exp2(0.5f * fast_log2(fabsf(d)));
    }
    float q = s / (float)a.size();
    return q * q;
}

} // namespace

TEST(UnitWarp, RefusesInputsOutsideItsLimits)
{
    auto flat = [](int, int) { return 1.0f; };
    SetHolder h({make_matrix(20, 3, 0.01f, flat), NULL, make_matrix(20, 3, 0.0f, flat),
                 make_matrix(20, 4, 0.01f, flat), make_matrix(20, 3, -0.01f, flat)});
    struct Case {
        const char* what;
        float b1, e1;
        int32_t i1;
        float b2, e2;
        int32_t i2;
    } cases[] = {
        {"index -1", 0, 0.1f, -1, 0, 0.1f, 0},
        {"index past the set", 0, 0.1f, 0, 0, 0.1f, 5},
        {"empty slot", 0, 0.1f, 1, 0, 0.1f, 0},
        {"hop 0", 0, 0.1f, 0, 0, 0.1f, 2},
        {"negative hop", 0, 0.1f, 4, 0, 0.1f, 0},
        {"orders differ", 0, 0.1f, 0, 0, 0.1f, 3},
        {"negative begin", -0.01f, 0.1f, 0, 0, 0.1f, 0},
        {"NaN begin", NAN, 0.1f, 0, 0, 0.1f, 0},
        {"NaN end", 0, NAN, 0, 0, 0.1f, 0},
        {"span 1 of one frame", 0, 0.015f, 0, 0, 0.1f, 0},
        {"span 1 reversed", 0.1f, 0.0f, 0, 0, 0.1f, 0},
        {"span 2 empty", 0, 0.1f, 0, 0.05f, 0.055f, 0},
        {"span 2 beyond the matrix", 0, 0.1f, 0, 0.5f, 0.9f, 0},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(refused(acp_unit_warp(h.set, c.b1, c.e1, c.i1, c.b2, c.e2, c.i2))) << c.what;
    EXPECT_TRUE(refused(acp_unit_warp(NULL, 0, 0.1f, 0, 0, 0.1f, 0)));
    /* Within the limits: a span of two frames against one of one frame. */
    EXPECT_FALSE(refused(acp_unit_warp(h.set, 0, 0.02f, 0, 0, 0.01f, 0)));
}

TEST(UnitWarp, EqualCostsKeepTheFirstCandidate)
{
    FloatMatrix* D = fmat_new(12, 9);
    for (int i = 0; i < 12 * 9; i++) D->data[i] = 0.25f;
    UnitWarpResult r = acp_warp_search(D);
    EXPECT_EQ(r.wcoef, candidate(0));
    EXPECT_EQ(r.wcoef, -0.4f);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(r.cost[k], 0.25f, 1e-7f) << k;
    /* Every cost NaN: no candidate wins, wcoef 0. */
    for (int i = 0; i < 12 * 9; i++) D->data[i] = NAN;
    r = acp_warp_search(D);
    EXPECT_EQ(r.wcoef, 0.0f);
    EXPECT_TRUE(std::isnan(r.cost[0]));
    fmat_free(D);
}

TEST(UnitWarp, TwoFrameSpanHasAnEmptyMiddle)
{
    /* Span 1 of 2 frames onto 4 frames: every map takes point 0 to frame 0
     * and point 1 to frame 2. */
    FloatMatrix* D = fmat_new(2, 4);
    for (int j = 0; j < 4; j++) {
        D->data[0 + j * 2] = 1.0f + (float)j;
        D->data[1 + j * 2] = 10.0f * (float)(j + 1);
    }
    UnitWarpResult r = acp_warp_search(D);
    EXPECT_EQ(r.wcoef, -0.4f);
    EXPECT_EQ(r.cost[0], 1.0f);
    EXPECT_EQ(r.cost[1], 1.0f);
    EXPECT_EQ(r.cost[2], 30.0f);
    fmat_free(D);
    D = fmat_new(1, 4);
    EXPECT_TRUE(refused(acp_warp_search(D)));
    fmat_free(D);
}

TEST(UnitWarp, FindsTheZeroCostPath)
{
    /* A table that is 0 along the path of one candidate and 1 elsewhere:
     * the winner costs 0 in all three parts and is that candidate, or an
     * earlier one with the same path. */
    const int n = 30, m = 24;
    const float target = candidate(41);
    FloatMatrix* D = fmat_new(n, m);
    for (int i = 0; i < n * m; i++) D->data[i] = 1.0f;
    TimeMap* T = tmap_raised_cosine(n, m, target);
    for (int i = 0; i < n; i++) D->data[i + (int)floorf(T->pos[i]) * n] = 0.0f;
    tmap_free(T);
    UnitWarpResult r = acp_warp_search(D);
    for (int k = 0; k < 3; k++) EXPECT_EQ(r.cost[k], 0.0f) << k;
    bool is_candidate = false;
    for (int k = 0; k <= 41; k++) is_candidate |= (r.wcoef == candidate(k));
    EXPECT_TRUE(is_candidate);
    EXPECT_GT(r.wcoef, 0.2f);
    fmat_free(D);
}

TEST(UnitWarp, HandBuiltUnitsAndTheDurationTerm)
{
    /* Entry 0: 30 frames of order 2 whose values are 0.5 from frame 10 on;
     * entry 1: 10 frames of 2.0. Hop 0.01 s. */
    SetHolder h({make_matrix(30, 2, 0.01f, [](int r, int) { return r < 10 ? 9.0f : 0.5f; }),
                 make_matrix(10, 2, 0.01f, [](int, int) { return 2.0f; })});
    const float D = frame_distance({0.5f, 0.5f}, {2.0f, 2.0f});
    ASSERT_GT(D, 0.0f);
    /* Unit 1: frames 10..19 (0.1 s); unit 2: frames 0..9 (0.1 s). */
    UnitWarpResult r = acp_unit_warp(h.set, 0.1f, 0.2f, 0, 0.0f, 0.1f, 1);
    /* Every candidate costs D up to rounding: the winner is one of them. */
    bool is_candidate = false;
    for (int k = 0; k < 50; k++) is_candidate |= (r.wcoef == candidate(k));
    EXPECT_TRUE(is_candidate);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(r.cost[k], D, D * 1e-6f) << k;
    /* Durations 0.2 s against 0.1 s: r = 2 adds 0.02 / 3 to every part, the
     * same either way round; the end past the matrix is clamped. */
    UnitWarpResult r2 = acp_unit_warp(h.set, 0.1f, 0.3f, 0, 0.0f, 0.1f, 1);
    UnitWarpResult r3 = acp_unit_warp(h.set, 0.0f, 0.1f, 1, 0.1f, 0.3f, 0);
    UnitWarpResult r4 = acp_unit_warp(h.set, 0.0f, 0.1f, 1, 0.1f, 0.9f, 0);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(r2.cost[k], D + 0.02f / 3.0f, 1e-6f) << k;
        EXPECT_NEAR(r3.cost[k], D + 0.02f / 3.0f, 1e-6f) << k;
        EXPECT_GT(r4.cost[k], r3.cost[k]) << "longer duration, same frames";
    }
    /* A unit against an identical copy: near zero, not zero. */
    UnitWarpResult same = acp_unit_warp(h.set, 0.0f, 0.1f, 1, 0.0f, 0.1f, 1);
    for (int k = 0; k < 3; k++) {
        EXPECT_GT(same.cost[k], 0.0f);
        EXPECT_LT(same.cost[k], 1e-30f);
    }
    EXPECT_EQ(fast_exp2(0.5f * fast_log2(0.0f)), fast_exp2(-63.5f));
}

TEST(UnitWarp, SplitsThePathAtThirtyAndSeventyPercent)
{
    /* Span 1 of 10 frames onto 10 frames with distances that depend only on
     * the span-1 frame: 1 in the first three, 2 in the middle four, 3 in the
     * last three. */
    const int n = 10, m = 10;
    FloatMatrix* D = fmat_new(n, m);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < m; j++) D->data[i + j * n] = i < 3 ? 1.0f : (i < 7 ? 2.0f : 3.0f);
    UnitWarpResult r = acp_warp_search(D);
    /* Which points fall into which part depends on the winner's path length
     * elements; the part means stay within the values of their region. */
    EXPECT_GE(r.cost[0], 1.0f);
    EXPECT_LT(r.cost[0], 2.0f);
    EXPECT_GE(r.cost[1], 1.0f);
    EXPECT_LE(r.cost[1], 3.0f);
    EXPECT_GT(r.cost[2], 2.0f);
    EXPECT_LE(r.cost[2], 3.0f);
    fmat_free(D);
}

TEST(UnitWarp, NotANumberInTheParametersGivesAResult)
{
    /* Parameter files pass NaN and infinities through unchanged; the
     * distance then is not a number, but the search still answers. */
    SetHolder h({make_matrix(6, 2, 0.01f, [](int r, int c) { return (r == 2 && c == 1) ? NAN : 1.0f; }),
                 make_matrix(6, 2, 0.01f, [](int r, int) { return r == 3 ? INFINITY : 0.5f; })});
    UnitWarpResult r = acp_unit_warp(h.set, 0.0f, 0.06f, 0, 0.0f, 0.06f, 1);
    EXPECT_FALSE(refused(r));
    bool is_candidate = r.wcoef == 0.0f;
    for (int k = 0; k < 50; k++) is_candidate |= (r.wcoef == candidate(k));
    EXPECT_TRUE(is_candidate);
}

} // namespace test_unitwarp_cpp
