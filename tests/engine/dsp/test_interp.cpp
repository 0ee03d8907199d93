/*
 * Checks the interpolation routines: piecewise-linear on arbitrary knots, linear on a uniform
 * grid, Lanczos-windowed interpolation, a moving average with fractional half-width, and gap
 * filling where zeros count as missing. Inputs come from the engine RNG reseeded per call, so
 * every run sees the same data. Results are checked against worked examples, against numpy through
 * pyref_run, and in one test bit for bit against a query-by-query model of the knot walk. A final
 * test runs the refusals for empty tables and bad half-widths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/interp.h"
#include "dsp/rng.h"
#include "support/pyref.h"
#include "support/testarrays.h"
#include "support/refuse.h"

namespace test_interp_cpp
{

namespace {

/* Owns a returned engine array. */
std::vector<float> sorted_uniform(int n, float lo, float hi, uint32_t seed)
{
    // Reseeding makes the sequence repeatable; dividing rng_rand() by 32767 maps it onto [lo, hi],
    // and sorting makes the result usable as knots or as ordered queries.
    rng_srand(seed);
    std::vector<float> v(n);
    for (auto& x : v) x = lo + (hi - lo) * (float)rng_rand() / 32767.0f;
    std::sort(v.begin(), v.end());
    return v;
}

} // namespace

TEST(Interp1, StatedExamples)
{
    struct Case {
        std::vector<float> x, y, q, want;
    } cases[] = {
        {{0, 1, 2}, {0, 10, 20}, {-1, 0, 0.5f, 2, 3}, {0, 0, 5, 20, 20}},
        {{4}, {7}, {-1, 4, 9}, {7, 7, 7}},
        /* a zero-width segment is never interpolated across */
        {{0, 1, 1, 2}, {0, 1, 5, 6}, {1, 1.5f}, {1, 5.5f}},
        /* queries out of order stay on the segment already reached */
        {{0, 1, 2, 3}, {0, 10, 0, 10}, {2.5f, 0.5f, -1}, {5, -15, 0}},
    };
    for (auto& c : cases) {
        Arr r(dsp_interp1(c.x.data(), c.y.data(), (int)c.x.size(), c.q.data(), (int)c.q.size()));
        ASSERT_NE(r.p, nullptr);
        for (size_t i = 0; i < c.q.size(); i++) EXPECT_EQ(r[i], c.want[i]) << "query " << c.q[i];
    }
    /* no queries: an array without values */
    float x = 0, y = 1;
    // Zero queries with null query data still give a non-null array.
    Arr e(dsp_interp1(&x, &y, 1, nullptr, 0));
    EXPECT_NE(e.p, nullptr);
}

TEST(Interp1, AgreesWithNumpyInterp)
{
    std::vector<float> x = sorted_uniform(40, -3, 5, 1), y = sorted_uniform(40, -1, 1, 2);
    // Shuffling y makes the tabulated function non-monotone while the knots stay sorted.
    std::shuffle(y.begin(), y.end(), std::mt19937(3));
    std::vector<float> q = sorted_uniform(300, -4, 6, 4);
    Arr r(dsp_interp1(x.data(), y.data(), 40, q.data(), 300));
    std::vector<PyArray> ref =
        pyref_run("outputs = [np.interp(inputs[2], inputs[0], inputs[1])]\n",
                  {pyref_from_floats(x.data(), 40), pyref_from_floats(y.data(), 40),
                   pyref_from_floats(q.data(), 300)});
    ASSERT_EQ(ref.size(), 1u);
    for (int i = 0; i < 300; i++) EXPECT_NEAR(r[i], ref[0][i], 2e-6) << q[i];
}

/* The runs taken four queries at a time give, bit for bit, what the rule
 * gives query by query: dense and sparse tables, equal knots, queries
 * before the first knot, NaN queries, queries out of order. */
TEST(Interp1, RunsAgreeWithTheRuleQueryByQuery)
{
    // The model walks one index forward only and never back; a query at or below the first knot, a
    // NaN query or the last knot takes y[lo], and every other query interpolates between lo and lo
    // + 1.
    auto rule = [](const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& q) {
        const int n = (int)x.size();
        std::vector<float> out(q.size());
        int i = 0;
        for (size_t j = 0; j < q.size(); j++) {
            while (i + 1 < n && q[j] > x[i + 1]) i++;
            const int lo = i, hi = (i == n - 1) ? i : i + 1;
            if (lo == hi || q[j] <= x[0] || std::isnan(q[j]))
                out[j] = y[lo];
            else
                out[j] = y[lo] + ((q[j] - x[lo]) * (y[hi] - y[lo])) / (x[hi] - x[lo]);
        }
        return out;
    };
    std::mt19937 g(17);
    for (int trial = 0; trial < 200; trial++) {
        const int n = 1 + (int)(g() % 60), nq = (int)(g() % 400);
        std::vector<float> x = sorted_uniform(n, -5, 5, 100 + trial), y(n), q(nq);
        // Duplicating a knot makes a zero-width segment, which the model never divides across.
        if (trial % 5 == 0 && n > 3) x[n / 2] = x[n / 2 - 1]; /* equal knots */
        for (auto& v : y) v = (float)(g() % 2001) / 100.0f - 10.0f;
        std::vector<float> qs = sorted_uniform(nq, -7, 7, 500 + trial);
        for (int k = 0; k < nq; k++) {
            q[k] = qs[k];
            if (g() % 37 == 0) q[k] = NAN;
            if (trial % 7 == 0 && g() % 11 == 0) q[k] = -q[k]; /* out of order */
        }
        Arr r(dsp_interp1(x.data(), y.data(), n, q.data(), nq));
        std::vector<float> want = rule(x, y, q);
        for (int k = 0; k < nq; k++)
            ASSERT_EQ(std::memcmp(&r.p[k], &want[k], sizeof(float)), 0) << trial << " query " << k << ": " << r[k] << " vs " << want[k];
    }
}

TEST(Interp1Uniform, StatedExamplesAndNumpy)
{
    const float y[] = {0, 10, 20, 30};
    const float q[] = {-1, 0, 1.5f, 2.985f, 2.995f, 10};
    // The four samples sit at 0, 1, 2, 3 with step 1. 2.985 lies below 3 - 0.01 and interpolates
    // to 29.85; 2.995 lies above it and is held at 30.
    Arr r(dsp_interp1_uniform(0, 4, y, 4, q, 6));
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 15);
    EXPECT_NEAR(r[3], 29.85, 1e-5);
    EXPECT_EQ(r[4], 30);
    EXPECT_EQ(r[5], 30);

    const float one = 3.25f, qs[] = {-2, 0, 0.5f, 7};
    // A single sample gives a constant for every query, inside or outside the range.
    Arr s(dsp_interp1_uniform(0, 1, &one, 1, qs, 4));
    for (int i = 0; i < 4; i++) EXPECT_EQ(s[i], 3.25f);

    /* 50 samples on [-2, 3) with step 0.1; queries below the last sample
     * less 0.01 step agree with numpy.interp */
    std::vector<float> ys = sorted_uniform(50, 0, 1, 5);
    std::shuffle(ys.begin(), ys.end(), std::mt19937(6));
    std::vector<float> qq = sorted_uniform(200, -2.5f, 2.8f, 7);
    Arr u(dsp_interp1_uniform(-2, 3, ys.data(), 50, qq.data(), 200));
    std::vector<PyArray> ref =
        pyref_run("outputs = [np.interp(inputs[1], -2 + 0.1*np.arange(50), inputs[0])]\n",
                  {pyref_from_floats(ys.data(), 50), pyref_from_floats(qq.data(), 200)});
    ASSERT_EQ(ref.size(), 1u);
    for (int i = 0; i < 200; i++) EXPECT_NEAR(u[i], ref[0][i], 3e-6) << qq[i];
}

/* Queries out of order inside the middle run are held at the grid ends
 * instead of reading outside the samples (the address checker watches). */
TEST(Interp1Uniform, OutOfOrderQueriesStayInside)
{
    const float y[] = {1, 2, 3, 4};
    const float q[] = {1.0f, -50.0f, 1e30f, NAN, 2.0f};
    // 1 and 2 read samples 2 and 3, -50 clamps to the first sample, and 1e30 and NaN are held at
    // the last.
    Arr r(dsp_interp1_uniform(0, 4, y, 4, q, 5));
    EXPECT_EQ(r[0], 2);
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(r[2], 4);
    EXPECT_EQ(r[3], 4);
    EXPECT_EQ(r[4], 3);
}

TEST(InterpLanczos, SamplesWeightsAndSupport)
{
    std::vector<float> y = sorted_uniform(12, -1, 1, 9);
    std::vector<float> q;
    for (int i = 0; i < 12; i++) q.push_back(1.0f + 0.5f * i); /* grid 1 + i/2 */
    // The grid runs from 1 to 7 with 12 samples, so the step is 0.5 and every query lands on a
    // sample and returns it exactly.
    Arr r(dsp_interp_lanczos(1, 7, y.data(), 12, q.data(), 12));
    for (int i = 0; i < 12; i++) EXPECT_EQ(r[i], y[i]) << i;

    /* the weights at f = 0.5, read through unit impulses */
    const float want[] = {-0.0127f, 0.0599f, -0.166f, 0.620f, 0.620f, -0.166f, 0.0599f, -0.0127f};
    std::vector<float> imp(20, 0.0f);
    imp[10] = 1;
    std::vector<float> qs;
    // Queries lie 0.5 + m steps from the impulse for m = -4..3, so each output is the weight of
    // one tap at fractional offset 0.5.
    for (int m = -4; m <= 3; m++) qs.push_back(10.5f + m); /* grid step 1 */
    Arr w(dsp_interp_lanczos(0, 20, imp.data(), 20, qs.data(), 8));
    double sum = 0;
    for (int i = 0; i < 8; i++) {
        EXPECT_NEAR(w[i], want[7 - i], 6e-4) << i;
        sum += w[i];
    }
    // The eight weights sum to about 1.0025, not exactly 1.
    EXPECT_NEAR(sum, 1.0025, 5e-4);

    std::vector<float> ones(6, 1.0f);
    const float far[] = {-4.01f, -100, 9.0f, 1e9f, NAN};
    // Queries more than four steps outside the grid and NaN queries see no sample and return 0.
    Arr z(dsp_interp_lanczos(0, 6, ones.data(), 6, far, 5));
    for (int i = 0; i < 5; i++) EXPECT_EQ(z[i], 0.0f) << far[i];
}

TEST(MovingAverage, StatedExamples)
{
    const float x[] = {1, 2, 3, 4, 5};
    // With h = 2, output k averages x[k-1 .. k+2] with the ends held: out[0] = (1+1+2+3)/4 = 1.75
    // and out[4] = (4+5+5+5)/4 = 4.75.
    Arr r(dsp_moving_average(x, 5, 2.0f));
    const float want[] = {1.75f, 2.5f, 3.5f, 4.25f, 4.75f};
    for (int i = 0; i < 5; i++) EXPECT_EQ(r[i], want[i]) << i;

    std::vector<float> ones(10, 1.0f);
    Arr f(dsp_moving_average(ones.data(), 10, 2.5f));
    // With the fractional h = 2.5 the end outputs of an all-ones input are 0.9 rather than 1.
    EXPECT_EQ(f[0], 0.9f);
    EXPECT_EQ(f[9], 0.9f);
    for (int i = 1; i < 9; i++) EXPECT_EQ(f[i], 1.0f) << i;

    /* a constant comes back up to the rounding of the grid positions */
    std::vector<float> c(7, -2.5f);
    Arr g(dsp_moving_average(c.data(), 7, 3.0f));
    for (int i = 0; i < 7; i++) EXPECT_NEAR(g[i], -2.5f, 1e-6);
}

/* For a whole h, output k is the mean of x[k-h+1 .. k+h] with the ends
 * held: the reading the F0 smoothing relies on. */
TEST(MovingAverage, WholeHalfWidthIsHeldWindowMean)
{
    std::vector<float> x = sorted_uniform(60, 100, 300, 10);
    std::shuffle(x.begin(), x.end(), std::mt19937(11));
    double total = 0;
    for (float v : x) total += std::fabs(v);
    const int hs[] = {1, 3, 8};
    std::vector<PyArray> ref = pyref_run(
        "x = inputs[0]; n = len(x)\n"
        "for h in (1, 3, 8):\n"
        "    idx = np.clip(np.arange(n)[:, None] + np.arange(-h + 1, h + 1)[None, :], 0, n - 1)\n"
        "    outputs.append(x[idx].mean(axis=1))\n",
        {pyref_from_floats(x.data(), 60)});
    ASSERT_EQ(ref.size(), 3u);
    for (int t = 0; t < 3; t++) {
        int h = hs[t];
        /* the running sums reach the total; their rounding sets the error */
        double tol = 1e-6 * total / h;
        Arr r(dsp_moving_average(x.data(), 60, (float)h));
        for (int i = 0; i < 60; i++) EXPECT_NEAR(r[i], ref[t][i], tol) << "h " << h << " i " << i;
    }
}

TEST(FillGaps, InterpolatesBetweenKeptFramesAndHoldsTheEnds)
{
    struct Case {
        std::vector<float> in, out;
    } cases[] = {
        {{0, 0, 100, 0, 0, 0, 200, 0, 0}, {100, 100, 100, 125, 150, 175, 200, 200, 200}},
        {{0, 0, 0}, {0, 0, 0}},
        {{5, 6, 7}, {5, 6, 7}},
        {{-0.0f, 3, -0.0f}, {3, 3, 3}},
        {{0, 0, 0.01f, 0, 0, 0, 0.02f, 0, 0, 0},
         {0.01f, 0.01f, 0.01f, 0.0125f, 0.015f, 0.0175f, 0.02f, 0.02f, 0.02f, 0.02f}},
    };
    for (auto& c : cases) {
        // Zeros (including -0) are gaps: 100 at index 2 and 200 at index 6 give 125, 150, 175
        // between them, and the first and last kept values are held outward; an all-zero input
        // stays zero.
        float* y = dsp_fill_gaps(c.in.data(), (int)c.in.size());
        ASSERT_NE(y, nullptr);
        for (size_t i = 0; i < c.in.size(); i++) EXPECT_FLOAT_EQ(y[i], c.out[i]) << i;
        free(y);
    }
}

TEST(InterpFamily, RefusesEmptyTablesAndBadHalfWidths)
{
    float v = 1, q = 0.5f;
    float* r = (float*)1;
    // These cover empty or negative table lengths, a zero-length moving average, and half-widths
    // that are negative, NaN or as large as 3e9.
    LIRENTA_REFUSED(r = dsp_interp1(&v, &v, 0, &q, 1));
    LIRENTA_REFUSED(r = dsp_interp1_uniform(0, 1, &v, 0, &q, 1));
    LIRENTA_REFUSED(r = dsp_interp_lanczos(0, 1, &v, -1, &q, 1));
    LIRENTA_REFUSED(r = dsp_moving_average(&v, 0, 1.0f));
    LIRENTA_REFUSED(r = dsp_moving_average(&v, 1, -1.0f));
    LIRENTA_REFUSED(r = dsp_moving_average(&v, 1, NAN));
    LIRENTA_REFUSED(r = dsp_moving_average(&v, 1, 3e9f));
    if (!LIRENTA_ASSERTS_ON) EXPECT_EQ(r, nullptr);
}

} // namespace test_interp_cpp
