/*
 * Tests spec_lag_functions and spec_resample_reciprocal. For each frame, spec_lag_functions
 * compares a segment of length W starting at b = clamp(centre - W/2, 0, n - 1) with the segment
 * that starts tau samples later, for every lag tau. Method 0 is a correlation clamped to [0, 1].
 * Methods 1 and 2 are sums of absolute and squared differences. Method 3 is tau times the squared
 * difference over the running sum of squared differences. A lag whose shifted segment would end at
 * or past n holds 0, or 1 for method 3. The resampler reads each row at position scale / axis[k]
 * by linear interpolation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "dsp/lag.h"
#include "dsp/rng.h"
#include "support/pyref.h"
#include "support/testarrays.h"

namespace test_lag_cpp
{

/* All four measures against numpy (float64) on frames that include one
 * shifted at the start, one near the end (a tail of out-of-range lags)
 * and ordinary ones. */
TEST(LagFunctions, MatchNumpyAllMethods)
{
    const int n = 600, nlag = 120;
    // A fixed seed makes the noise, and so the numpy reference, the same on every run.
    rng_srand(21);
    std::vector<float> x(n);
    for (int t = 0; t < n; t++) x[t] = (float)(sin(0.11 * t) + 0.3 * sin(0.47 * t + 1) + (rng_rand() - 16384) / 65536.0);
    // Centre -5 clamps b to 0. Centre 520 with W = 70 gives b = 485, so lags 45 and up (485 + 70 +
    // 45 = 600) are out of range.
    const std::vector<int> centres = {-5, 100, 250, 430, 520}, lengths = {80, 64, 101, 90, 70};
    const int f = (int)centres.size();
    // The reference takes float arrays, so the integer centres and lengths are passed as floats
    // and cast back to int in Python.
    std::vector<float> cf(centres.begin(), centres.end()), lf(lengths.begin(), lengths.end());
    auto ref = pyref_run(
        "import numpy as np\n"
        "x, cs, ls = inputs[0], inputs[1].astype(int), inputs[2].astype(int)\n"
        "n = len(x); L = 120; outputs = []\n"
        "for method in range(4):\n"
        "    for c, W in zip(cs, ls):\n"
        "        b = min(max(c - int(W / 2), 0), n - 1)\n"
        "        A = x[b:b+W]; row = np.zeros(L); D = 0.0\n"
        "        for tau in range(L):\n"
        "            inr = b + W + tau < n\n"
        "            if method == 3:\n"
        "                if tau == 0: row[0] = 1; continue\n"
        "                if not inr: row[tau] = 1; continue\n"
        "                dd = max(np.sum((A - x[b+tau:b+tau+W])**2), 1e-10); D += dd\n"
        "                row[tau] = tau * dd / D; continue\n"
        "            if not inr: continue\n"
        "            B = x[b+tau:b+tau+W]\n"
        "            if method == 0: row[tau] = min(max(np.corrcoef(A, B)[0, 1], 0), 1)\n"
        "            elif method == 1: row[tau] = np.sum(np.abs(A - B))\n"
        "            else: row[tau] = np.sum((A - B)**2)\n"
        "        outputs.append(row)\n",
        {pyref_from_floats(x.data(), n), pyref_from_floats(cf.data(), f), pyref_from_floats(lf.data(), f)});
    ASSERT_EQ(ref.size(), 4u * f);
    // Methods 1 and 2 sum up to 101 float terms, so they get a looser bound, and below it becomes
    // relative once the expected sum passes 1.
    const double tol[4] = {2e-4, 2e-3, 2e-3, 2e-4};
    for (int method = 0; method < 4; method++) {
        // Each row starts at -7, so an entry the call never writes cannot pass for a computed
        // zero.
        Rows rows(f, nlag, -7.0f);
        spec_lag_functions(x.data(), n, centres.data(), lengths.data(), f, nlag, method, rows.p.data());
        for (int j = 0; j < f; j++)
            for (int tau = 0; tau < nlag; tau++) {
                double want = ref[method * f + j][tau];
                double scale = method == 1 || method == 2 ? fmax(1.0, fabs(want)) : 1.0;
                ASSERT_NEAR(rows.d[j][tau], want, tol[method] * scale)
                    << "method " << method << " frame " << j << " lag " << tau;
            }
    }
}

TEST(LagFunctions, RangeEdges)
{
    const int n = 50;
    std::vector<float> x(n);
    for (int t = 0; t < n; t++) x[t] = (float)sin(0.4 * t);
    /* b = 10 - 5 = 5, W = 10: lag 35 is the first out of range (5 + 10 + 35 = 50). */
    const int c[1] = {10}, w[1] = {10};
    for (int method = 0; method < 4; method++) {
        Rows rows(1, 40, -7.0f);
        spec_lag_functions(x.data(), n, c, w, 1, 40, method, rows.p.data());
        // Out-of-range lags hold 0 for methods 0 to 2 and 1 for method 3.
        float out = method == 3 ? 1.0f : 0.0f;
        for (int tau = 35; tau < 40; tau++) EXPECT_EQ(rows.d[0][tau], out) << method << " " << tau;
        if (method != 3) EXPECT_NE(rows.d[0][34], 0.0f) << method;
        if (method == 0) EXPECT_NEAR(rows.d[0][0], 1.0f, 1e-6f);
        if (method == 1 || method == 2) EXPECT_EQ(rows.d[0][0], 0.0f);
        if (method == 3) {
            EXPECT_EQ(rows.d[0][0], 1.0f);
            // Method 3 at lag 1 is 1 * dd / dd, because the running sum then holds only that lag's
            // difference.
            EXPECT_EQ(rows.d[0][1], 1.0f);
        }
    }
    /* Centre past the end: b = n - 1, every lag out of range. W >= n too. */
    const int c2[2] = {500, 25}, w2[2] = {4, 50};
    // Centre 500 clamps b to 49, and 49 + 4 + tau >= 50 already at lag 0. W = 50 from b = 0 also
    // reaches n at lag 0.
    for (int method = 0; method < 4; method++) {
        Rows rows(2, 6, -7.0f);
        spec_lag_functions(x.data(), n, c2, w2, 2, 6, method, rows.p.data());
        for (int j = 0; j < 2; j++)
            for (int tau = 0; tau < 6; tau++) EXPECT_EQ(rows.d[j][tau], method == 3 ? 1.0f : 0.0f);
    }
    /* A method code outside 0..3 writes only the out-of-range tail. */
    Rows rows(1, 40, -7.0f);
    spec_lag_functions(x.data(), n, c, w, 1, 40, 9, rows.p.data());
    // Only the out-of-range tail, lags 35 to 39, is set to 0; the in-range lags keep -7.
    for (int tau = 0; tau < 40; tau++) EXPECT_EQ(rows.d[0][tau], tau < 35 ? -7.0f : 0.0f);
    /* Lag count 1 with method 3: only the 1 at lag 0. */
    Rows one(1, 2, -7.0f);
    spec_lag_functions(x.data(), n, c, w, 1, 1, 3, one.p.data());
    EXPECT_EQ(one.d[0][0], 1.0f);
    // The second entry shows that nothing is written past the lag count.
    EXPECT_EQ(one.d[0][1], -7.0f);
    /* Nothing is done for no frames, no lags, or a negative segment length
     * (taken as 0: every in-range measure is empty). */
    Rows untouched(1, 4, -7.0f);
    spec_lag_functions(x.data(), n, c, w, 0, 4, 0, untouched.p.data());
    spec_lag_functions(x.data(), n, c, w, 1, 0, 0, untouched.p.data());
    for (float v : untouched.d[0]) EXPECT_EQ(v, -7.0f);
    const int wneg[1] = {-30};
    // With W read as 0, b = 10 and all four lags are in range, so each squared-difference sum has
    // no terms and becomes 0.
    spec_lag_functions(x.data(), n, c, wneg, 1, 4, 2, untouched.p.data());
    for (float v : untouched.d[0]) EXPECT_EQ(v, 0.0f);
}

TEST(LagFunctions, SpecialSignals)
{
    std::vector<float> z(64, 0.0f);
    const int c[1] = {20}, w[1] = {16};
    Rows ncc(1, 8, -7.0f), cmnd(1, 8, -7.0f);
    spec_lag_functions(z.data(), 64, c, w, 1, 8, 0, ncc.p.data());
    // On all-zero input, method 0 gives 0 rather than an undefined correlation. Method 3 gives 1,
    // as in the reference: there each difference is floored at 1e-10, so tau * 1e-10 / (tau *
    // 1e-10) = 1.
    spec_lag_functions(z.data(), 64, c, w, 1, 8, 3, cmnd.p.data());
    for (int tau = 0; tau < 8; tau++) {
        EXPECT_EQ(ncc.d[0][tau], 0.0f);
        EXPECT_NEAR(cmnd.d[0][tau], 1.0f, 1e-6f);
    }
    /* A segment followed by its own negation (period 2 alternation). */
    std::vector<float> alt(64);
    for (int t = 0; t < 64; t++) alt[t] = (t & 1) ? -1.0f : 1.0f;
    Rows r(1, 3, -7.0f);
    spec_lag_functions(alt.data(), 64, c, w, 1, 3, 0, r.p.data());
    EXPECT_NEAR(r.d[0][0], 1.0f, 1e-6f);
    // Lag 1 compares the segment with its negation, a correlation of -1 that is clamped to 0. Lag
    // 2 compares the segment with itself.
    EXPECT_EQ(r.d[0][1], 0.0f);
    EXPECT_NEAR(r.d[0][2], 1.0f, 1e-6f);
}

TEST(ResampleReciprocal, PositionsAndOrder)
{
    /* Row values 10 * position; axis ascending, scale 100: position
     * 100 / a[k]. */
    std::vector<float> r0(21), r1(21);
    for (int k = 0; k < 21; k++) {
        r0[k] = 10.0f * k;
        r1[k] = (float)(k * k);
    }
    const float* rows[2] = {r0.data(), r1.data()};
    const float axis[5] = {4.0f, 8.0f, 12.5f, 50.0f, 400.0f};
    // Position 100 / 8 = 12.5 lies halfway between lags 12 and 13, giving 125 for r0 and 144 + 0.5
    // * 25 = 156.5 for r1. Position 0.25 is linear between lags 0 and 1, so r1 gives 0.25, not
    // 0.0625.
    float** out = spec_resample_reciprocal(rows, 2, 21, 100, axis, 5);
    ASSERT_NE(out, nullptr);
    /* Positions 25 (beyond the last lag: held), 12.5, 8, 2, 0.25. */
    const float want0[5] = {200.0f, 125.0f, 80.0f, 20.0f, 2.5f};
    const float want1[5] = {400.0f, 12 * 12 + 0.5f * (13 * 13 - 12 * 12), 64.0f, 4.0f, 0.25f};
    for (int k = 0; k < 5; k++) {
        EXPECT_FLOAT_EQ(out[0][k], want0[k]) << k;
        EXPECT_FLOAT_EQ(out[1][k], want1[k]) << k;
    }
    free(out[0]);
    free(out[1]);
    free(out);

    const float single[1] = {3.5f};
    const float* srow[1] = {single};
    // A one-value row has no neighbour to interpolate with, so every position returns that value.
    out = spec_resample_reciprocal(srow, 1, 1, 100, axis, 5);
    for (int k = 0; k < 5; k++) EXPECT_EQ(out[0][k], 3.5f);
    free(out[0]);
    free(out);

    // With no rows the call still returns an outer array, freed on its own. With no axis points it
    // still returns one empty row per input row. A zero row length returns nullptr.
    out = spec_resample_reciprocal(rows, 0, 21, 100, axis, 5);
    ASSERT_NE(out, nullptr);
    free(out);
    out = spec_resample_reciprocal(rows, 2, 21, 100, axis, 0);
    ASSERT_NE(out, nullptr);
    free(out[0]);
    free(out[1]);
    free(out);
    EXPECT_EQ(spec_resample_reciprocal(rows, 2, 0, 100, axis, 5), nullptr);
}

} // namespace test_lag_cpp
