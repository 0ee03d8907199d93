/*
 * Checks the engine's IIR filter, Levinson recursion, scalar Kalman filter and Kalman smoother
 * against hand-worked cases and against references that Python computes through pyref_run. Engine
 * results are wrapped in Arr and read by index. Each reference test packs its inputs with
 * pyref_from_floats, runs a script that fills outputs, and compares the engine output within a
 * stated tolerance. Each refusal test runs its calls under LIRENTA_REFUSED and, only when
 * assertions are compiled out, expects the last call to have returned null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "dsp/filter.h"
#include "dsp/rng.h"
#include "support/pyref.h"
#include "support/testarrays.h"
#include "support/refuse.h"

namespace test_filter_cpp
{

TEST(Filter, StatedExamples)
{
    // In the first case y[n] = x[n] + 0.5 y[n-1] gives 1, 0.5, 0.25, 0.125 from the impulse. The
    // FIR case gives 0.5*(2+0) = 1, then 3, then 5, followed by a zero rather than the 0.5*6 = 3 a
    // full convolution would produce.
    struct Case {
        std::vector<float> b, a, x, want;
    } cases[] = {
        {{1}, {1, -0.5f}, {1, 0, 0, 0}, {1, 0.5f, 0.25f, 0.125f, 0}},
        {{1}, {2, -0.5f}, {1, 0, 0, 0}, {1, 0.5f, 0.25f, 0.125f, 0}}, /* a[0] is not read */
        {{0.5f, 0.5f}, {1, 0}, {2, 4, 6}, {1, 3, 5, 0}},
        {{3}, {1}, {1, -2, 0.5f}, {3, -6, 1.5f}},
    };
    for (auto& c : cases) {
        // The output holds len(x) + max(len a, len b) - 1 values with the extra tail set to zero,
        // so two-coefficient filters list one more wanted value than there are inputs.
        Arr y(dsp_filter(c.b.data(), (int)c.b.size(), c.a.data(), (int)c.a.size(), c.x.data(),
                         (int)c.x.size()));
        ASSERT_NE(y.p, nullptr);
        for (size_t i = 0; i < c.want.size(); i++) EXPECT_EQ(y[i], c.want[i]) << i;
    }
}

/* Against scipy.signal.lfilter for equal and unequal orders (the fourth
 * order sections of the band filter among them). */
TEST(Filter, AgreesWithScipyLfilter)
{
    struct {
        std::vector<float> b, a;
    } cases[] = {
        /* butter(4, 0.2) */
        {{0.00482434f, 0.01929737f, 0.02894606f, 0.01929737f, 0.00482434f},
         {1, -2.36951301f, 2.31398841f, -1.05466541f, 0.18737949f}},
        {{0.2f, -0.1f, 0.3f, 0.05f, 0.1f, -0.2f}, {1, -0.5f, 0.25f}},
        {{0.7f, 0.2f}, {1, 0.3f, -0.2f, 0.1f, 0.05f}},
        {{1, -1}, {1, -0.95f}},
    };
    std::vector<float> x = noise(200, 5);
    std::vector<PyArray> py = {pyref_from_floats(x.data(), 200)};
    for (auto& c : cases) {
        py.push_back(pyref_from_floats(c.b.data(), (int)c.b.size()));
        py.push_back(pyref_from_floats(c.a.data(), (int)c.a.size()));
    }
    // The script walks the inputs in (b, a) pairs after the signal at index 0, so outputs come
    // back in the same order as cases.
    std::vector<PyArray> ref = pyref_run(
        "from scipy.signal import lfilter\n"
        "for i in range(1, len(inputs), 2):\n"
        "    outputs.append(lfilter(inputs[i], inputs[i + 1], inputs[0]))\n",
        py);
    ASSERT_EQ(ref.size(), 4u);
    for (size_t t = 0; t < 4; t++) {
        auto& c = cases[t];
        // m is the longer coefficient list: butter(4, 0.2) has m = 5 and leaves four trailing
        // zeros after the 200 filtered samples, and the second case has m = 6 and leaves five.
        int m = (int)std::max(c.a.size(), c.b.size());
        Arr y(dsp_filter(c.b.data(), (int)c.b.size(), c.a.data(), (int)c.a.size(), x.data(), 200));
        for (int i = 0; i < 200; i++) EXPECT_NEAR(y[i], ref[t][i], 2e-5) << t << " " << i;
        for (int i = 200; i < 200 + m - 1; i++) EXPECT_EQ(y[i], 0.0f);
    }
}

TEST(Filter, RefusesSignalsShorterThanTheFilter)
{
    const float b[] = {1, 2, 3}, a[] = {1, 0.5f}, x[] = {1, 2};
    // r starts as a non-null sentinel so that the final check shows the refused call really stored
    // nullptr.
    float* r = (float*)1;
    // b has three taps but x has only two samples, which is refused; the next two calls refuse an
    // empty b and an empty a.
    LIRENTA_REFUSED(r = dsp_filter(b, 3, a, 2, x, 2));
    LIRENTA_REFUSED(r = dsp_filter(b, 0, a, 2, x, 2));
    LIRENTA_REFUSED(r = dsp_filter(b, 1, a, 0, x, 2));
    if (!LIRENTA_ASSERTS_ON) EXPECT_EQ(r, nullptr);
}

TEST(Levinson, StatedExamples)
{
    const float r1[] = {1, 0.5f};
    Arr a(dsp_levinson(r1, 2));
    EXPECT_EQ(a[0], 1.0f);
    // The exact order-1 predictor would be -0.5, but the zero lag is raised by a factor of
    // 1.000001, giving -0.5 / 1.000001 ≈ -0.4999995.
    EXPECT_EQ(a[1], -0.4999995f);
    const float r2[] = {1, 0, 0, 0};
    Arr b(dsp_levinson(r2, 4));
    // White autocorrelation (only the zero lag is nonzero) leaves every predictor coefficient
    // after the leading 1 at zero.
    const float want[] = {1, 0, 0, 0};
    for (int i = 0; i < 4; i++) EXPECT_EQ(b[i], want[i]);
    float* r = (float*)1;
    LIRENTA_REFUSED(r = dsp_levinson(r1, 1));
    if (!LIRENTA_ASSERTS_ON) EXPECT_EQ(r, nullptr);
}

/* The coefficients solve the Yule-Walker equations (with the raised
 * zero lag), as scipy's Toeplitz solver finds them. */
TEST(Levinson, AgreesWithScipySolveToeplitz)
{
    std::vector<float> s = noise(400, 9);
    /* colour the signal so the predictor has something to find */
    for (int i = 2; i < 400; i++) s[i] += 1.2f * s[i - 1] - 0.5f * s[i - 2];
    const int n = 9;
    std::vector<float> r(n, 0.0f);
    // These are raw unnormalised sums over 400 samples at lags 0..8; scaling every lag by the same
    // factor would not change the solution.
    for (int lag = 0; lag < n; lag++)
        for (int i = lag; i < 400; i++) r[lag] += s[i] * s[i - lag];
    Arr A(dsp_levinson(r.data(), n));
    std::vector<PyArray> ref = pyref_run(
        "from scipy.linalg import solve_toeplitz\n"
        "r = inputs[0].copy(); p = len(r) - 1\n"
        "c = r[:p].copy(); c[0] = 1.000001 * r[0]\n"
        "outputs = [solve_toeplitz(c, -r[1:])]\n",
        {pyref_from_floats(r.data(), n)});
    ASSERT_EQ(ref.size(), 1u);
    EXPECT_EQ(A[0], 1.0f);
    // The engine's A[0] is fixed at 1, so A[i] lines up with ref[i-1].
    for (int i = 1; i < n; i++) EXPECT_NEAR(A[i], ref[0][i - 1], 2e-4) << i;
}

TEST(Kalman, StatedExamples)
{
    {
        const float z[] = {1}, Q[] = {1}, R[] = {1};
        float P[1], L = 0;
        // From prior mean 0 and prior variance 0: M = 0 + 1, S = 1 + 1 = 2, K = 0.5, so x = 0.5
        // and P = 0.5. L = -0.25 - 0.5 ln(4π) ≈ -1.5155.
        Arr x(dsp_kalman(z, Q, R, 1, 0.0f, P, &L));
        EXPECT_EQ(x[0], 0.5f);
        EXPECT_EQ(P[0], 0.5f);
        EXPECT_EQ(L, -1.5154991f);
    }
    {
        const float z[] = {1, 1, 1}, Q[] = {1, 0, 0}, R[] = {1, 1, 1};
        float P[3];
        // Process noise enters only at the first step: after x = 0.5, P = 0.5, the second step has
        // M = 0.5, S = 1.5, K = 1/3, giving x ≈ 0.6667 and P ≈ 0.3333.
        Arr x(dsp_kalman(z, Q, R, 3, 0.0f, P, nullptr));
        const float xs[] = {0.5f, 0.6666667f, 0.75f}, ps[] = {0.5f, 0.3333333f, 0.25f};
        for (int t = 0; t < 3; t++) {
            EXPECT_EQ(x[t], xs[t]) << t;
            EXPECT_FLOAT_EQ(P[t], ps[t]) << t; /* quoted to seven digits */
        }
    }
    {
        /* exact observations are followed exactly */
        std::vector<float> z = noise(6, 3), Q(6, 0.3f), R(6, 0.0f), P(6);
        // With R = 0 the gain is M / M = 1, so each state takes its observation and the variance
        // drops to zero, whatever the prior mean of 2.
        Arr x(dsp_kalman(z.data(), Q.data(), R.data(), 6, 2.0f, P.data(), nullptr));
        for (int t = 0; t < 6; t++) {
            EXPECT_NEAR(x[t], z[t], 1e-6);
            EXPECT_EQ(P[t], 0.0f);
        }
    }
    float L = 5;
    // With no samples and null arrays the call still returns a non-null array, and the likelihood
    // is reset from 5 to 0.
    Arr e(dsp_kalman(nullptr, nullptr, nullptr, 0, 0.0f, nullptr, &L));
    EXPECT_NE(e.p, nullptr);
    EXPECT_EQ(L, 0.0f);
}

/* Filter, likelihood and smoother against the same recursions in double
 * precision (numpy). */
TEST(Kalman, FilterAndSmootherAgreeWithDoubleRecursion)
{
    const int n = 50;
    std::vector<float> z = noise(n, 30), Q(n), R(n), P(n);
    std::vector<float> q = noise(n, 31), r = noise(n, 32);
    for (int t = 0; t < n; t++) {
        Q[t] = 0.05f + 0.04f * q[t];
        R[t] = 0.5f + 0.4f * r[t];
    }
    float L = 0;
    // The prior mean of 0.25 is the pm the script starts from; the filtered variances land in P
    // and feed the smoother below.
    Arr xf(dsp_kalman(z.data(), Q.data(), R.data(), n, 0.25f, P.data(), &L));
    // The smoother takes the filtered means and variances and Q; the script's backward pass uses
    // the gain P[t] / (P[t] + Q[t+1]).
    Arr xs(dsp_kalman_smooth(xf.p, P.data(), Q.data(), n));
    std::vector<PyArray> ref = pyref_run(
        "z, Q, R = inputs[0], inputs[1], inputs[2]; n = len(z)\n"
        "x = np.zeros(n); P = np.zeros(n); L = 0.0; pm = 0.25; Pp = 0.0\n"
        "for t in range(n):\n"
        "    M = Pp + Q[t]; dz = z[t] - pm; S = R[t] + M; K = M / S\n"
        "    x[t] = pm + dz * K; P[t] = M - K * M\n"
        "    L -= 0.5 * dz * dz / S + 0.5 * np.log(2 * np.pi * S)\n"
        "    pm = x[t]; Pp = P[t]\n"
        "s = x.copy()\n"
        "for t in range(n - 2, -1, -1):\n"
        "    G = P[t] / (P[t] + Q[t + 1]); s[t] = x[t] + G * (s[t + 1] - x[t])\n"
        "outputs = [x, P, [L], s]\n",
        {pyref_from_floats(z.data(), n), pyref_from_floats(Q.data(), n),
         pyref_from_floats(R.data(), n)});
    ASSERT_EQ(ref.size(), 4u);
    for (int t = 0; t < n; t++) {
        EXPECT_NEAR(xf[t], ref[0][t], 1e-5);
        EXPECT_NEAR(P[t], ref[1][t], 1e-6);
        EXPECT_NEAR(xs[t], ref[3][t], 1e-5);
    }
    /* the fast logarithm is within about 3e-5 per step */
    EXPECT_NEAR(L, ref[2][0], n * 4e-5);
}

TEST(KalmanSmooth, EdgeCases)
{
    const float xf1[] = {3.5f}, P1[] = {0.2f}, Q1[] = {0.1f};
    // With one sample there is nothing to smooth backwards, so the filtered value comes back
    // unchanged.
    Arr one(dsp_kalman_smooth(xf1, P1, Q1, 1));
    EXPECT_EQ(one[0], 3.5f);
    /* no process noise after the start: every state is the last one */
    const float xf[] = {1, 2, 3, 4}, P[] = {0.5f, 0.4f, 0.3f, 0.2f}, Q[] = {1, 0, 0, 0};
    // With Q[t+1] = 0 the gain P[t] / (P[t] + 0) is 1, so each s[t] copies s[t+1] and the last
    // state 4 spreads back to the start.
    Arr s(dsp_kalman_smooth(xf, P, Q, 4));
    for (int t = 0; t < 4; t++) EXPECT_EQ(s[t], 4.0f);
    float* r = (float*)1;
    LIRENTA_REFUSED(r = dsp_kalman_smooth(xf, P, Q, 0));
    if (!LIRENTA_ASSERTS_ON) EXPECT_EQ(r, nullptr);
}

} // namespace test_filter_cpp
