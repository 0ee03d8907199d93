/*
 * Checks dsp_xcorr, the Brent root search and the complex polynomial routines against hand-worked
 * values and against numpy or scipy results computed through pyref_run. Counted wraps a plain
 * float function and passes through dsp_brent_root's void* context, so a test can count how many
 * times the search evaluates the function. The buffers returned by dsp_xcorr and dsp_cpoly_roots
 * are released with free once they have been read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "dsp/rng.h"
#include "dsp/roots.h"
#include "support/pyref.h"

namespace test_roots_cpp
{

TEST(Xcorr, RawLagsAndZeroTail)
{
    const float x[4] = {1, 2, 3, 4}, y[4] = {2, -1, 0, 1};
    // Asking for 6 lags from 4 samples leaves lags 4 and 5 with no overlapping pair, so they must
    // come back as zeros. For example, r[0] = 1*2 + 2*(-1) + 3*0 + 4*1 = 4 and r[3] = x[3]*y[0] =
    // 8.
    float* r = dsp_xcorr(x, y, 4, 6);
    /* r[i] = sum_k x[i+k] y[k] */
    const float want[6] = {1 * 2 - 2 + 0 + 4, 2 * 2 - 3 + 0, 3 * 2 - 4, 4 * 2, 0, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(r[i], want[i]) << i;
    free(r);
    float* a = dsp_xcorr(x, x, 4, 1);
    // Lag 0 of a signal with itself is its sum of squares: 1 + 4 + 9 + 16 = 30.
    EXPECT_EQ(a[0], 30.0f);
    free(a);
    // A lag count of 0 yields null, so there is nothing to free.
    EXPECT_EQ(dsp_xcorr(x, y, 4, 0), nullptr);
}

TEST(Xcorr, MatchesNumpyCorrelate)
{
    const int n = 200, nlag = 50;
    rng_srand(3);
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; i++) {
        x[i] = (float)(rng_rand() - 16384) / 16384.0f;
        y[i] = (float)(rng_rand() - 16384) / 16384.0f;
    }
    // The 'full' correlation has 2n-1 entries and index n-1 is lag 0, so the slice c[n-1:n-1+50]
    // holds lags 0..49 in the same sum_k x[i+k] y[k] form that dsp_xcorr returns.
    auto ref = pyref_run("import numpy as np\n"
                         "c = np.correlate(inputs[0], inputs[1], 'full')\n"
                         "n = len(inputs[0])\noutputs = [c[n-1:n-1+50]]\n",
                         {pyref_from_floats(x.data(), n), pyref_from_floats(y.data(), n)});
    ASSERT_EQ(ref.size(), 1u);
    float* r = dsp_xcorr(x.data(), y.data(), n, nlag);
    // The 2e-4 tolerance absorbs float accumulation over up to 200 products per lag.
    for (int i = 0; i < nlag; i++) EXPECT_NEAR(r[i], ref[0][i], 2e-4) << i;
    free(r);
}

struct Counted {
    int calls;
    float (*g)(float);
};
// Matches the callback shape that dsp_brent_root takes. It counts the call before delegating, so
// the count covers every evaluation, including the two at the ends.
static float counted_call(float x, void* ctx)
{
    Counted* c = (Counted*)ctx;
    c->calls++;
    return c->g(x);
}

TEST(Brent, KnownResults)
{
    Counted sq2 = {0, [](float x) { return x * x - 2.0f; }};
    // Exact equality: the search must land on the float nearest sqrt(2).
    EXPECT_EQ(dsp_brent_root(counted_call, 0.0f, 2.0f, &sq2), 1.4142135f);

    /* Not bracketed (same sign, or a zero at an end): midpoint after two calls. */
    Counted pos = {0, [](float x) { return x * x + 1.0f; }};
    // x*x + 1 is positive at both ends, so nothing is bracketed and the result is the midpoint (-1
    // + 3) / 2 = 1, after only the two end evaluations.
    EXPECT_EQ(dsp_brent_root(counted_call, -1.0f, 3.0f, &pos), 1.0f);
    EXPECT_EQ(pos.calls, 2);
    Counted lin = {0, [](float x) { return x - 1.0f; }};
    // x - 1 is exactly zero at the end 1, which still counts as unbracketed: the result is (1 + 4)
    // / 2 = 2.5.
    EXPECT_EQ(dsp_brent_root(counted_call, 1.0f, 4.0f, &lin), 2.5f);
    EXPECT_EQ(lin.calls, 2);

    /* |f| <= 1e-8 at the better end: that end after two calls. */
    Counted tiny = {0, [](float x) { return x > 0.5f ? 5e-9f : -1.0f; }};
    // f(0) = -1 and f(1) = 5e-9 <= 1e-8, so the end at 1 is returned without any search step.
    EXPECT_EQ(dsp_brent_root(counted_call, 0.0f, 1.0f, &tiny), 1.0f);
    EXPECT_EQ(tiny.calls, 2);
}

TEST(Brent, EndOrderDoesNotMatterAndMatchesScipy)
{
    struct {
        float (*g)(float);
        float a, b;
    } cases[] = {
        {[](float x) { return x * x - 2.0f; }, 0.0f, 2.0f},
        {[](float x) { return cosf(x) - x; }, 0.0f, 1.0f},
        {[](float x) { return x * x * x - 2.0f * x - 5.0f; }, 2.0f, 3.0f},
        {[](float x) { return expf(x) - 10.0f; }, -1.0f, 5.0f},
    };
    // With xtol 1e-14 in double precision, brentq gives references far tighter than float
    // resolution.
    auto ref = pyref_run("import numpy as np\nfrom scipy.optimize import brentq\n"
                         "outputs = [[brentq(lambda x: x*x-2, 0, 2, xtol=1e-14),\n"
                         "            brentq(lambda x: np.cos(x)-x, 0, 1, xtol=1e-14),\n"
                         "            brentq(lambda x: x**3-2*x-5, 2, 3, xtol=1e-14),\n"
                         "            brentq(lambda x: np.exp(x)-10, -1, 5, xtol=1e-14)]]\n",
                         {});
    ASSERT_EQ(ref.size(), 1u);
    for (int i = 0; i < 4; i++) {
        Counted f = {0, cases[i].g};
        float r1 = dsp_brent_root(counted_call, cases[i].a, cases[i].b, &f);
        // The ends are swapped to check that the result does not depend on their order.
        float r2 = dsp_brent_root(counted_call, cases[i].b, cases[i].a, &f);
        EXPECT_EQ(r1, r2) << i;
        // A relative tolerance of 4e-7 plus 1e-7 absolute allows a few float ulps around each
        // reference root.
        EXPECT_NEAR(r1, ref[0][i], 4e-7 * fabs(ref[0][i]) + 1e-7) << i;
    }
}

/* Functions whose |f| never falls to 1e-8 (a jump, a root between two
 * floats far from 0): the search still ends, within the step cap. */
TEST(Brent, EndsWithoutReachingTolerance)
{
    // A step function has no zero, so the bracket can only shrink onto the sign change at 0.3.
    Counted jump = {0, [](float x) { return x < 0.3f ? -1.0f : 1.0f; }};
    EXPECT_NEAR(dsp_brent_root(counted_call, 0.0f, 1.0f, &jump), 0.3f, 1e-6f);
    // The bound allows the two end evaluations on top of the step cap.
    EXPECT_LE(jump.calls, DSP_BRENT_MAX_STEPS + 2);
    // The function is computed in double, so the true root 1e10 + 0.5 lies between floats 1024
    // apart near 1e10. f(1e10f) = -0.5 never reaches 1e-8, yet the search must stop there.
    Counted far = {0, [](float x) { return (float)((double)x - 1e10 - 0.5); }};
    EXPECT_EQ(dsp_brent_root(counted_call, 0.0f, 2e10f, &far), 1e10f);
    EXPECT_LE(far.calls, DSP_BRENT_MAX_STEPS + 2);
}

static ComplexFloat cf(float re, float im) { return ComplexFloat{re, im}; }

TEST(CPoly, Evaluation)
{
    const ComplexFloat c[3] = {cf(1, 1), cf(-2, 0), cf(3, -1)};
    // With a count of 1 only c[0] is used, so the result is 1+i whatever z is.
    ComplexFloat v = dsp_cpoly_eval(c, 1, cf(5, 5));
    EXPECT_EQ(v.re, 1.0f);
    EXPECT_EQ(v.im, 1.0f);
    // Coefficients run from the highest degree down: at z = 0 only the last one, 3 - i, remains,
    // and at z = 1 the sum is (1+i) - 2 + (3-i) = 2.
    v = dsp_cpoly_eval(c, 3, cf(0, 0));
    EXPECT_EQ(v.re, 3.0f);
    EXPECT_EQ(v.im, -1.0f);
    v = dsp_cpoly_eval(c, 3, cf(1, 0));
    EXPECT_EQ(v.re, 2.0f);
    EXPECT_EQ(v.im, 0.0f);
    std::complex<double> z(0.5, -1.5);
    std::complex<double> want = std::complex<double>(1, 1) * z * z - 2.0 * z + std::complex<double>(3, -1);
    v = dsp_cpoly_eval(c, 3, cf(0.5f, -1.5f));
    EXPECT_NEAR(v.re, want.real(), 1e-5);
    EXPECT_NEAR(v.im, want.imag(), 1e-5);
}

// Takes ownership of r and frees it. Sorting by real part, then imaginary part, gives the roots a
// fixed order so they can be compared.
static std::vector<std::complex<double>> sorted_roots(ComplexFloat* r, int m)
{
    std::vector<std::complex<double>> v;
    for (int i = 0; i < m; i++) v.push_back({r[i].re, r[i].im});
    free(r);
    std::sort(v.begin(), v.end(), [](auto& a, auto& b) {
        return a.real() != b.real() ? a.real() < b.real() : a.imag() < b.imag();
    });
    return v;
}

TEST(CPoly, KnownRoots)
{
    // A null coefficient array yields null.
    EXPECT_EQ(dsp_cpoly_roots(NULL, 1), nullptr);

    const ComplexFloat lin[2] = {cf(2, 0), cf(-3, 1)};
    // 2z + (-3 + i) = 0 gives z = (3 - i) / 2 = 1.5 - 0.5i.
    ComplexFloat* r = dsp_cpoly_roots(lin, 2);
    EXPECT_NEAR(r[0].re, 1.5f, 1e-6f);
    EXPECT_NEAR(r[0].im, -0.5f, 1e-6f);
    free(r);

    // z^3 - 6z^2 + 11z - 6 = (z-1)(z-2)(z-3), so the sorted roots are 1, 2 and 3.
    const ComplexFloat cubic[4] = {cf(1, 0), cf(-6, 0), cf(11, 0), cf(-6, 0)};
    auto v = sorted_roots(dsp_cpoly_roots(cubic, 4), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(v[i].real(), i + 1, 2e-5);
        EXPECT_NEAR(v[i].imag(), 0, 2e-5);
    }
    /* The same roots after scaling every coefficient by (2 - 3i). */
    ComplexFloat scaled[4];
    // Every cubic coefficient is real, so c times (2 - 3i) is just (2c, -3c).
    for (int k = 0; k < 4; k++) scaled[k] = cf(cubic[k].re * 2, cubic[k].re * -3);
    auto s = sorted_roots(dsp_cpoly_roots(scaled, 4), 3);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(std::abs(s[i] - v[i]), 0, 2e-5);

    const ComplexFloat z2p1[3] = {cf(1, 0), cf(0, 0), cf(1, 0)};
    auto q = sorted_roots(dsp_cpoly_roots(z2p1, 3), 2);
    // Both roots of z^2 + 1 have a real part near 0, so the real-first sort can order them either
    // way. Swapping by imaginary part fixes the order.
    if (q[0].imag() > q[1].imag()) std::swap(q[0], q[1]);
    EXPECT_NEAR(std::abs(q[0] - std::complex<double>(0, -1)), 0, 1e-6);
    EXPECT_NEAR(std::abs(q[1] - std::complex<double>(0, 1)), 0, 1e-6);
}

TEST(CPoly, RootsMatchNumpy)
{
    /* Degree 6 with well separated complex roots. */
    const int n = 7;
    std::vector<float> re = {1, -0.5f, 2.25f, -1, 3, 0.5f, -2}, im = {0, 1, -0.5f, 0.25f, 0, -1, 1};
    std::vector<ComplexFloat> c(n);
    for (int k = 0; k < n; k++) c[k] = cf(re[k], im[k]);
    auto ref = pyref_run("import numpy as np\n"
                         "r = np.roots(inputs[0] + 1j * inputs[1])\n"
                         "r = sorted(r, key=lambda z: (round(z.real, 4), z.imag))\n"
                         "outputs = [[z.real for z in r], [z.imag for z in r]]\n",
                         {pyref_from_floats(re.data(), n), pyref_from_floats(im.data(), n)});
    ASSERT_EQ(ref.size(), 2u);
    ComplexFloat* r = dsp_cpoly_roots(c.data(), n);
    // Each reference root takes the nearest computed root not yet used. This makes the check
    // independent of order, and no computed root can be matched twice.
    std::vector<bool> used(n - 1, false);
    for (int i = 0; i < n - 1; i++) {
        std::complex<double> want(ref[0][i], ref[1][i]);
        double best = 1e9;
        int bj = -1;
        for (int j = 0; j < n - 1; j++)
            if (!used[j] && std::abs(std::complex<double>(r[j].re, r[j].im) - want) < best) {
                best = std::abs(std::complex<double>(r[j].re, r[j].im) - want);
                bj = j;
            }
        used[bj] = true;
        EXPECT_LT(best, 1e-4) << "root " << want;
    }
    free(r);
}

} // namespace test_roots_cpp
