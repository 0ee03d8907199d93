/*
 * Checks the chirp-z transform, the direct transform and the orthonormal DCT-II against
 * double-precision numpy and scipy results from pyref_run, and against small cases worked by hand.
 * Each reference test builds its noise twice from the same seeds: once to send to Python and once
 * to feed the routine under test, so both sides transform identical data. Complex results are
 * judged by relative L2 error or per element, with tolerances that grow with length or chirp
 * phase. The refusal tests check that lengths of zero or below leave the outputs untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "dsp/czt.h"
#include "dsp/dspfft.h"
#include "dsp/rng.h"
#include "support/pyref.h"
#include "support/testarrays.h"
#include "support/refuse.h"

namespace test_czt_cpp
{

namespace {

// Square root of the summed squared complex error over the summed squared reference magnitude, so
// the result is independent of signal scale; it reads re.size() entries from each reference array.
double rel_err(const std::vector<float>& re, const std::vector<float>& im, const PyArray& rr,
               const PyArray& ri)
{
    double e = 0, r = 0;
    for (size_t k = 0; k < re.size(); k++) {
        e += (re[k] - rr[k]) * (re[k] - rr[k]) + (im[k] - ri[k]) * (im[k] - ri[k]);
        r += rr[k] * rr[k] + ri[k] * ri[k];
    }
    return std::sqrt(e / r);
}

} // namespace

/* Against the defining sum in double precision (numpy), for prime and
 * power-of-two lengths and several spacings. The tolerance grows with the
 * largest chirp phase w k^2 / 2, which is held in single precision. */
TEST(Czt, AgreesWithDirectSumInNumpy)
{
    struct {
        int n;
        float w;
    } cases[] = {
        {7, (float)(2 * M_PI / 7)}, {7, 0.3f},  {1000, (float)(2 * M_PI / 1000)},
        {1000, -0.0123f},            {64, 0.5f}, {3, (float)(2 * M_PI / 3)},
        {13, (float)(-2 * M_PI * 110.0 / 8000.0)},
    };
    // Three arrays per case in a fixed order (real, imaginary, spacing wrapped as a one-element
    // array); the Python loop steps by three and returns two arrays per case, which is what the
    // size check below expects.
    std::vector<PyArray> py;
    for (auto& c : cases) {
        std::vector<float> re = noise(c.n, c.n), im = noise(c.n, c.n + 1);
        py.push_back(pyref_from_floats(re.data(), c.n));
        py.push_back(pyref_from_floats(im.data(), c.n));
        py.push_back(PyArray{(double)c.w});
    }
    std::vector<PyArray> ref = pyref_run(
        "for i in range(0, len(inputs), 3):\n"
        "    z = inputs[i] + 1j*inputs[i + 1]; w = inputs[i + 2][0]; n = len(z)\n"
        "    k = np.arange(n)\n"
        "    X = np.exp(-1j * w * np.outer(k, k)) @ z\n"
        "    outputs += [X.real, X.imag]\n",
        py);
    ASSERT_EQ(ref.size(), 2 * (sizeof cases / sizeof cases[0]));
    // t steps through ref two at a time, in the same order the cases were pushed.
    int t = 0;
    for (auto& c : cases) {
        // Same seeds (n and n + 1) as the Python inputs, so both sides see the same signal.
        std::vector<float> re = noise(c.n, c.n), im = noise(c.n, c.n + 1);
        std::vector<float> xr(c.n), xi(c.n);
        dsp_czt(re.data(), im.data(), xr.data(), xi.data(), c.w, c.n);
        // Example: n = 1000, w = 2 pi / 1000 gives phase 0.5 * 0.00628 * 999^2, about 3135, so tol
        // is about 1.1e-5 + 3.76e-4, about 3.9e-4; for n = 7, w = 0.3 the phase is 5.4 and tol is
        // about 4.5e-6.
        double phase = 0.5 * std::fabs(c.w) * (c.n - 1.0) * (c.n - 1.0);
        double tol = 1e-6 * std::log2(2.0 * c.n) + 1.2e-7 * phase;
        EXPECT_LT(rel_err(xr, xi, ref[t], ref[t + 1]), tol) << "n = " << c.n << " w = " << c.w;
        t += 2;
    }
}

TEST(Czt, SpecialCases)
{
    /* one point: z[0] whatever the spacing */
    for (float w : {0.0f, 1.0f, -3.7f, 100.0f}) {
        // Outputs start at 9 so the test shows they are overwritten with the input itself.
        float re = 0.625f, im = -1.5f, xr = 9, xi = 9;
        dsp_czt(&re, &im, &xr, &xi, w, 1);
        EXPECT_EQ(xr, 0.625f);
        EXPECT_EQ(xi, -1.5f);
    }
    /* spacing 0: every output is the sum */
    std::vector<float> re = noise(5, 1), im = noise(5, 2), xr(5), xi(5);
    dsp_czt(re.data(), im.data(), xr.data(), xi.data(), 0.0f, 5);
    double sr = 0, si = 0;
    for (int k = 0; k < 5; k++) {
        sr += re[k];
        si += im[k];
    }
    for (int k = 0; k < 5; k++) {
        EXPECT_NEAR(xr[k], sr, 1e-5);
        EXPECT_NEAR(xi[k], si, 1e-5);
    }
    /* spacing 2 pi / 8 is the negative-exponent FFT; in place, real input only */
    std::vector<float> a = noise(8, 3), fr(8), fi(8), work(16), b = a, bi(8, 7.0f);
    // Eight-point FFT with sign -1 and a work buffer of 2n floats; the chirp-z call below reads
    // and writes b in place with no imaginary input, and bi starts at 7 to show it is overwritten.
    dsp_fft(a.data(), nullptr, fr.data(), fi.data(), 8, work.data(), -1.0f);
    dsp_czt(b.data(), nullptr, b.data(), bi.data(), (float)(2 * M_PI / 8), 8);
    for (int k = 0; k < 8; k++) {
        EXPECT_NEAR(b[k], fr[k], 2e-6);
        EXPECT_NEAR(bi[k], fi[k], 2e-6);
    }
    /* no input: zeros; no output: nothing written */
    std::vector<float> zr(6, 5.0f), zi(6, 5.0f);
    dsp_czt(nullptr, nullptr, zr.data(), zi.data(), 0.4f, 6);
    for (int k = 0; k < 6; k++) EXPECT_TRUE(zr[k] == 0.0f && zi[k] == 0.0f);
    // Only has to return without writing; there is nothing to compare.
    dsp_czt(re.data(), im.data(), nullptr, nullptr, 0.4f, 5);
}

TEST(Czt, RefusesEmptyLength)
{
    // The same pointer serves as both inputs and both outputs; out stays 5 only if nothing is
    // written.
    float re = 1, out = 5;
    for (int n : {0, -3}) {
        LIRENTA_REFUSED(dsp_czt(&re, &re, &out, &out, 0.1f, n));
        EXPECT_EQ(out, 5.0f);
    }
}

TEST(Dft, AgreesWithNumpyInverseDft)
{
    const int n = 7;
    std::vector<float> re = noise(n, 40), im = noise(n, 41), xr(n), xi(n), rr(n), ri(n);
    dsp_dft(re.data(), im.data(), xr.data(), xi.data(), n);
    // Real-only input, compared with numpy's ifft of the real part.
    dsp_dft(re.data(), nullptr, rr.data(), ri.data(), n);
    std::vector<PyArray> ref = pyref_run(
        "z = np.fft.ifft(inputs[0] + 1j*inputs[1]); r = np.fft.ifft(inputs[0])\n"
        "outputs = [z.real, z.imag, r.real, r.imag]\n",
        {pyref_from_floats(re.data(), n), pyref_from_floats(im.data(), n)});
    ASSERT_EQ(ref.size(), 4u);
    for (int k = 0; k < n; k++) {
        EXPECT_NEAR(xr[k], ref[0][k], 5e-7);
        EXPECT_NEAR(xi[k], ref[1][k], 5e-7);
        EXPECT_NEAR(rr[k], ref[2][k], 5e-7);
        EXPECT_NEAR(ri[k], ref[3][k], 5e-7);
    }
    /* the imaginary part alone: i times the transform of that part */
    std::vector<float> ir(n), ii(n);
    // By linearity, the transform of i times im equals the full transform minus the real-only one,
    // which is how the expected values are formed.
    dsp_dft(nullptr, im.data(), ir.data(), ii.data(), n);
    for (int k = 0; k < n; k++) {
        EXPECT_NEAR(ir[k], ref[0][k] - ref[2][k], 5e-7);
        EXPECT_NEAR(ii[k], ref[1][k] - ref[3][k], 5e-7);
    }
}

TEST(Dft, SmallCasesAndFftAgreement)
{
    float re = 3.5f, im = -2, xr = 0, xi = 0;
    dsp_dft(&re, &im, &xr, &xi, 1);
    EXPECT_EQ(xr, 3.5f);
    EXPECT_EQ(xi, -2.0f);

    std::vector<float> a = noise(4, 7), b = noise(4, 8), fr(4), fi(4), dr(4), di(4), work(8);
    // With sign +1 the FFT matches the direct transform at n = 4.
    dsp_fft(a.data(), b.data(), fr.data(), fi.data(), 4, work.data(), 1.0f);
    dsp_dft(a.data(), b.data(), dr.data(), di.data(), 4);
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(dr[k], fr[k], 1e-6);
        EXPECT_NEAR(di[k], fi[k], 1e-6);
    }
    /* n <= 0 writes nothing */
    float keep = 9;
    dsp_dft(&re, &im, &keep, &keep, 0);
    dsp_dft(&re, &im, &keep, &keep, -2);
    EXPECT_EQ(keep, 9.0f);
}

TEST(Dct2, AgreesWithScipyOrthonormalDct)
{
    const int sizes[] = {2, 5, 16, 100};
    std::vector<PyArray> py;
    for (int n : sizes) {
        std::vector<float> x = noise(n, 50 + n);
        py.push_back(pyref_from_floats(x.data(), n));
    }
    std::vector<PyArray> ref = pyref_run(
        "import scipy.fft\noutputs = [scipy.fft.dct(x, type=2, norm='ortho') for x in inputs]\n", py);
    ASSERT_EQ(ref.size(), py.size());
    for (size_t t = 0; t < py.size(); t++) {
        int n = sizes[t];
        std::vector<float> x = noise(n, 50 + n);
        float* X = dsp_dct2(x.data(), n);
        ASSERT_NE(X, nullptr);
        /* the fast cosine is within 4e-5; the sums of n terms and the
         * orthonormal scale sqrt(2/n) bound the error by 4e-5 sqrt(2n) */
        for (int k = 0; k < n; k++) EXPECT_NEAR(X[k], ref[t][k], 4e-5 * std::sqrt(2.0 * n)) << n;
        free(X);
    }
}

TEST(Dct2, ExactSmallValuesAndRefusal)
{
    float x = 2.0f;
    float* X = dsp_dct2(&x, 1);
    ASSERT_NE(X, nullptr);
    // Exact equality, so any change in the scaling of the one-point case shows up here.
    EXPECT_EQ(X[0], 2.0f * 0.9999864f);
    free(X);

    std::vector<float> c(10, 0.75f);
    X = dsp_dct2(c.data(), 10);
    // A constant has only a zero-order term under orthonormal scaling: 0.75 * sqrt(10), about
    // 2.372.
    EXPECT_NEAR(X[0], 0.75 * std::sqrt(10.0), 1e-4);
    for (int k = 1; k < 10; k++) EXPECT_NEAR(X[k], 0.0, 1e-4);
    free(X);

    float* r = nullptr;
    // The assignment sits inside the macro so the returned pointer can be checked afterwards.
    LIRENTA_REFUSED(r = dsp_dct2(&x, 0));
    EXPECT_EQ(r, nullptr);
}

} // namespace test_czt_cpp
