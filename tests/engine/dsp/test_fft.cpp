#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/dspfft.h"
#include "dsp/fft.h"
#include "dsp/rng.h"
#include "support/pyref.h"
#include "support/testarrays.h"
#include "support/refuse.h"

namespace test_fft_cpp
{

namespace {

/* ||a - ref|| / ||ref|| over interleaved complex data. */
double rel_rms(const float* a, const double* ref, size_t n)
{
    double e = 0, r = 0;
    for (size_t i = 0; i < n; i++) {
        e += (a[i] - ref[i]) * (a[i] - ref[i]);
        r += ref[i] * ref[i];
    }
    return std::sqrt(e / r);
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

uint64_t fnv1a(const std::vector<float>& v)
{
    uint64_t h = 1469598103934665603ull;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v.data());
    for (size_t i = 0; i < v.size() * sizeof(float); i++) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

/* Every power of two from 2 to 2^16 points, both exponents, against numpy
 * in double precision. Sizes cross every path: small kernels, the 64/128
 * leaves, the 256/512 leaves and the recursive work order with reseeding. */
TEST(FftComplex, AgreesWithNumpyAtEveryPowerOfTwo)
{
    std::vector<std::vector<float>> inputs;
    std::vector<PyArray> py;
    const char* code =
        "for x in inputs:\n"
        "    z = x[0::2] + 1j*x[1::2]\n"
        "    f = np.fft.fft(z); b = np.fft.ifft(z) * len(z)\n"
        "    outputs += [np.column_stack([f.real, f.imag]).ravel(),\n"
        "                np.column_stack([b.real, b.imag]).ravel()]\n";
    for (int lg = 1; lg <= 16; lg++) {
        int n = 2 << lg;
        inputs.push_back(noise(n, 100 + lg));
        py.push_back(pyref_from_floats(inputs.back().data(), n));
    }
    std::vector<PyArray> ref = pyref_run(code, py);
    ASSERT_EQ(ref.size(), 2 * inputs.size());
    for (size_t i = 0; i < inputs.size(); i++) {
        int n = (int)inputs[i].size();
        std::vector<float> f = inputs[i], b = inputs[i];
        fft_complex(n, -1, f.data());
        fft_complex(n, +1, b.data());
        double tol = 4e-8 * (std::log2((double)n) + 1);
        EXPECT_LT(rel_rms(f.data(), ref[2 * i].data(), n), tol) << "forward, n = " << n;
        EXPECT_LT(rel_rms(b.data(), ref[2 * i + 1].data(), n), tol) << "inverse, n = " << n;
    }
}

/* The negative exponent is the positive one on conjugated data, bit for
 * bit; for the straight-line sizes also the positive result read at N - k. */
TEST(FftComplex, ForwardIsConjugatedInverseBitForBit)
{
    for (int n = 4; n <= (1 << 17); n *= 2) {
        std::vector<float> x = noise(n, n), f = x, c = x;
        fft_complex_forward(n, f.data());
        for (int i = 1; i < n; i += 2) c[i] = -c[i];
        fft_complex_inverse(n, c.data());
        for (int i = 1; i < n; i += 2) c[i] = -c[i];
        for (int i = 0; i < n; i++) ASSERT_EQ(f[i], c[i]) << "n = " << n << " i = " << i;
        if (n <= 32) {
            std::vector<float> p = x;
            fft_complex_inverse(n, p.data());
            int np = n / 2;
            for (int k = 0; k < np; k++) {
                int m = (np - k) % np;
                EXPECT_EQ(f[2 * k], p[2 * m]) << n;
                EXPECT_EQ(f[2 * k + 1], p[2 * m + 1]) << n;
            }
        }
        /* the entry takes only the sign of its argument */
        std::vector<float> g = x, h = x;
        fft_complex(n, -7, g.data());
        fft_complex(n, 0, h.data());
        EXPECT_TRUE(same_bits(g, f)) << n;
        fft_complex_inverse(n, x.data());
        EXPECT_TRUE(same_bits(h, x)) << n;
    }
}

TEST(FftComplex, SmallCountsAndExactValues)
{
    /* counts that change nothing, either sign */
    for (int n : {-8, -1, 0, 1, 2, 3, 5, 6, 7}) {
        for (int sign : {-1, 1}) {
            std::vector<float> x = {1, 2, 3, 4, 5, 6, 7, 8};
            std::vector<float> y = x;
            fft_complex(n, sign, y.data());
            EXPECT_TRUE(same_bits(x, y)) << "n = " << n;
        }
    }
    /* two points: sum and difference for either sign */
    for (int sign : {-1, 1}) {
        float d[4] = {1, 2, 3, 5};
        fft_complex(4, sign, d);
        EXPECT_EQ(d[0], 4);
        EXPECT_EQ(d[1], 7);
        EXPECT_EQ(d[2], -2);
        EXPECT_EQ(d[3], -3);
    }
    /* four points, only point 1 set */
    float p[8] = {0, 0, 1, 0, 0, 0, 0, 0};
    fft_complex(8, 1, p);
    const float pos[8] = {1, 0, 0, 1, -1, 0, 0, -1};
    for (int i = 0; i < 8; i++) EXPECT_EQ(p[i], pos[i]) << i;
    float m[8] = {0, 0, 1, 0, 0, 0, 0, 0};
    fft_complex(8, -1, m);
    const float neg[8] = {1, 0, 0, -1, -1, 0, 0, 1};
    for (int i = 0; i < 8; i++) EXPECT_EQ(m[i], neg[i]) << i;
}

/* Impulses at point 0 give exact ones; at point j the roots of unity; a
 * tone e^(-2 pi i j k0/N) concentrates in one bin. */
TEST(FftComplex, ImpulsesAndTones)
{
    for (int n : {16, 32, 64, 256, 1024, 4096}) {
        int np = n / 2;
        for (int sign : {-1, 1}) {
            std::vector<float> d(n, 0.0f);
            d[0] = 1;
            fft_complex(n, sign, d.data());
            for (int k = 0; k < np; k++) {
                ASSERT_EQ(d[2 * k], 1.0f);
                ASSERT_EQ(d[2 * k + 1], 0.0f);
            }
            int j = np / 2 - 3;
            std::fill(d.begin(), d.end(), 0.0f);
            d[2 * j] = 1;
            fft_complex(n, sign, d.data());
            for (int k = 0; k < np; k++) {
                double a = (sign >= 0 ? 2 : -2) * M_PI * j * k / np;
                ASSERT_NEAR(d[2 * k], std::cos(a), 2e-6) << n << " " << k;
                ASSERT_NEAR(d[2 * k + 1], std::sin(a), 2e-6) << n << " " << k;
            }
            int k0 = 3;
            for (int t = 0; t < np; t++) {
                double a = -2 * M_PI * (double)t * k0 / np;
                d[2 * t] = (float)std::cos(a);
                d[2 * t + 1] = (float)std::sin(a);
            }
            fft_complex(n, sign, d.data());
            int peak = sign >= 0 ? k0 : (np - k0) % np;
            for (int k = 0; k < np; k++) {
                double want = k == peak ? np : 0.0;
                ASSERT_NEAR(d[2 * k], want, 2e-3) << n << " " << k;
                ASSERT_NEAR(d[2 * k + 1], 0.0, 2e-3) << n << " " << k;
            }
        }
    }
}

/* 2^20 points: the inverse of the forward transform returns N x, and both
 * directions stay within a few single-precision units of numpy. */
TEST(FftComplex, MillionPointsIdentityAndAccuracy)
{
    const int n = 2 << 20;
    const int np = n / 2;
    std::vector<float> x = noise(n, 7);
    std::vector<float> f = x;
    fft_complex(n, -1, f.data());
    std::vector<PyArray> ref = pyref_run(
        "z = inputs[0][0::2] + 1j*inputs[0][1::2]\n"
        "f = np.fft.fft(z)\n"
        "outputs = [np.column_stack([f.real, f.imag]).ravel()]\n",
        {pyref_from_floats(x.data(), n)});
    ASSERT_EQ(ref.size(), 1u);
    double acc = rel_rms(f.data(), ref[0].data(), n);
    EXPECT_LT(acc, 1e-6);
    double worst = 0;
    for (int i = 0; i < n; i++) worst = std::fmax(worst, std::fabs(f[i] - ref[0][i]));
    /* |X| is about sqrt(N / 3) = 591 for this input */
    EXPECT_LT(worst, 591 * 2e-5);

    fft_complex(n, +1, f.data());
    double e = 0, r = 0;
    for (int i = 0; i < n; i++) {
        double d = f[i] / (double)np - x[i];
        e += d * d;
        r += (double)x[i] * x[i];
    }
    EXPECT_LT(std::sqrt(e / r), 4e-6);
}

/* The rounding order of every step is fixed, so the output bits are too.
 * These digests (FNV-1a over the output bytes) were taken from the
 * straightforward scalar form of the transform; any rewrite for speed must
 * keep them. They hold for glibc's sinf/cosf, whose last bits reach the
 * twiddles. */
TEST(FftComplex, OutputBitsAreReproducible)
{
    struct {
        int n;
        uint64_t forward, inverse;
    } cases[] = {
        {4, 0x6f099cb81712ee00ull, 0x6f099cb81712ee00ull},
        {8, 0x360b4a85172e8775ull, 0xbe6a327bcea4e18dull},
        {16, 0x7b377043bccbb9f4ull, 0xf1589de952a64f4cull},
        {32, 0x7c1c23d78ac75708ull, 0xb4a1233890c0dcf0ull},
        {64, 0xc898b41fbe3c6a04ull, 0xfba7825c4d3579a5ull},
        {128, 0x4f18c25eec1d2f86ull, 0x88893739dc7313d1ull},
        {256, 0x07a75c89c48a05b1ull, 0x868a43f46aed4f22ull},
        {512, 0x6f2fe108b23c51a5ull, 0x60bcdecd810397a1ull},
        {1024, 0x188ca69c72335402ull, 0xef34b24badda0974ull},
        {2048, 0xf235fe83a80b1e61ull, 0xbf3b7cae82fda061ull},
        {4096, 0xb753ae46bddd37bdull, 0x29508812dc357a30ull},
        {8192, 0xae3b61b45d211421ull, 0xf63c57d17a515ddbull},
        {16384, 0x182e89339825573cull, 0xaf926fcff90e5884ull},
        {32768, 0x32a8052267f578d8ull, 0x197ffb70f58846c3ull},
        {65536, 0xc2f72b05cd373ae8ull, 0x5b8cf3102136e8eeull},
        {131072, 0xdd7dc4211c7a54bdull, 0xf26b900297ec6affull},
    };
    for (auto& c : cases) {
        rng_srand(999 + c.n);
        std::vector<float> x(c.n);
        for (auto& v : x) v = (float)rng_rand() / 16384.0f - 1.0f;
        std::vector<float> a = x, b = x;
        fft_complex(c.n, -1, a.data());
        fft_complex(c.n, 1, b.data());
        EXPECT_EQ(fnv1a(a), c.forward) << "n = " << c.n;
        EXPECT_EQ(fnv1a(b), c.inverse) << "n = " << c.n;
    }
}

/* Counts that are not powers of two are refused without touching the data
 * (the vectors are sized exactly, so the address checker sees any stray
 * access). */
TEST(FftComplex, RefusesCountsThatAreNotPowersOfTwo)
{
    for (int n : {9, 12, 24, 31, 48, 96, 200, 1000, 1536}) {
        std::vector<float> x = noise(n, n), y = x;
        LIRENTA_REFUSED(fft_complex(n, -1, y.data()));
        LIRENTA_REFUSED(fft_complex(n, 1, y.data()));
        EXPECT_TRUE(same_bits(x, y)) << n;
    }
}

/* The permutation step alone: point k receives point rev(k); the _conj form
 * also negates every imaginary part. Sizes cover even and odd bit counts
 * below and above 16 bits. */
TEST(FftComplex, BitReversalPermutation)
{
    for (int bits : {0, 1, 2, 3, 4, 5, 9, 10, 16, 17, 19}) {
        const int np = 1 << bits;
        std::vector<float> x(2 * (size_t)np);
        for (int k = 0; k < np; k++) {
            x[2 * k] = (float)k;
            x[2 * k + 1] = (float)(k + 1);
        }
        std::vector<float> y = x, z = x;
        fft_bitrev(2 * np, y.data());
        fft_bitrev_conj(2 * np, z.data());
        for (int k = 0; k < np; k++) {
            int r = 0;
            for (int b = 0; b < bits; b++)
                if (k & (1 << b)) r |= 1 << (bits - 1 - b);
            ASSERT_EQ(y[2 * k], (float)r) << bits << " " << k;
            ASSERT_EQ(y[2 * k + 1], (float)(r + 1)) << bits << " " << k;
            ASSERT_EQ(z[2 * k], (float)r) << bits << " " << k;
            ASSERT_EQ(z[2 * k + 1], -(float)(r + 1)) << bits << " " << k;
        }
    }
}

/* The offered work order: for 256 and 512 floats it is the leaf itself. */
TEST(FftComplex, RecurseOnLeafSizesIsTheLeaf)
{
    for (int n : {256, 512}) {
        std::vector<float> a = noise(n, 3), b = a;
        fft_recurse(n, a.data());
        fft_leaf(n, 1, b.data());
        EXPECT_TRUE(same_bits(a, b)) << n;
    }
}

/* ---- split-array front end ---- */

TEST(DspFft, AgreesWithNumpyBothDirections)
{
    const int sizes[] = {1, 2, 8, 64, 1024};
    std::vector<PyArray> py;
    for (int n : sizes) {
        std::vector<float> re = noise(n, 11 + n), im = noise(n, 12 + n);
        py.push_back(pyref_from_floats(re.data(), n));
        py.push_back(pyref_from_floats(im.data(), n));
    }
    std::vector<PyArray> ref = pyref_run(
        "for i in range(0, len(inputs), 2):\n"
        "    z = inputs[i] + 1j*inputs[i + 1]\n"
        "    f = np.fft.fft(z); b = np.fft.ifft(z)\n"
        "    outputs += [f.real, f.imag, b.real, b.imag]\n",
        py);
    ASSERT_EQ(ref.size(), 2 * py.size());
    int t = 0;
    for (int n : sizes) {
        std::vector<float> re = noise(n, 11 + n), im = noise(n, 12 + n);
        std::vector<float> fr(n), fi(n), br(n), bi(n), work(2 * n);
        dsp_fft(re.data(), im.data(), fr.data(), fi.data(), n, work.data(), -1.0f);
        dsp_fft(re.data(), im.data(), br.data(), bi.data(), n, work.data(), 1.0f);
        double scale = std::sqrt((double)n);
        for (int k = 0; k < n; k++) {
            EXPECT_NEAR(fr[k], ref[t][k], 2e-6 * scale) << n;
            EXPECT_NEAR(fi[k], ref[t + 1][k], 2e-6 * scale) << n;
            EXPECT_NEAR(br[k], ref[t + 2][k], 2e-6 / scale) << n;
            EXPECT_NEAR(bi[k], ref[t + 3][k], 2e-6 / scale) << n;
        }
        if (n == 1) {
            EXPECT_EQ(fr[0], re[0]);
            EXPECT_EQ(bi[0], im[0]);
        }
        t += 4;
    }
}

TEST(DspFft, NullArraysInPlaceAndSignHandling)
{
    const int n = 16;
    std::vector<float> work(2 * n);
    /* both inputs absent: zeros */
    std::vector<float> zr(n, 5.0f), zi(n, 5.0f);
    dsp_fft(nullptr, nullptr, zr.data(), zi.data(), n, work.data(), -1.0f);
    for (int k = 0; k < n; k++) EXPECT_TRUE(zr[k] == 0.0f && zi[k] == 0.0f);

    /* a real block forward is conjugate-symmetric */
    std::vector<float> x = noise(n, 21);
    std::vector<float> xr(n), xi(n);
    dsp_fft(x.data(), nullptr, xr.data(), xi.data(), n, work.data(), -1.0f);
    EXPECT_EQ(xi[0], 0.0f);
    for (int k = 1; k < n; k++) {
        EXPECT_NEAR(xr[n - k], xr[k], 1e-5);
        EXPECT_NEAR(xi[n - k], -xi[k], 1e-5);
    }

    /* in place equals out of place; back again with only the real output */
    std::vector<float> re = x, im = noise(n, 22), im0 = im, sr(n), si(n);
    dsp_fft(x.data(), im0.data(), sr.data(), si.data(), n, work.data(), -1.0f);
    dsp_fft(re.data(), im.data(), re.data(), im.data(), n, work.data(), -1.0f);
    EXPECT_TRUE(same_bits(re, sr));
    EXPECT_TRUE(same_bits(im, si));
    dsp_fft(re.data(), im.data(), re.data(), nullptr, n, work.data(), 1.0f);
    for (int k = 0; k < n; k++) EXPECT_NEAR(re[k], x[k], 1e-6);
    EXPECT_TRUE(same_bits(im, si));

    /* sign in (-1, 0): positive exponent, not scaled */
    std::vector<float> a(n), b(n), w2(2 * n);
    dsp_fft(x.data(), im0.data(), a.data(), nullptr, n, work.data(), -0.5f);
    for (int k = 0; k < n; k++) {
        w2[2 * k] = x[k];
        w2[2 * k + 1] = im0[k];
    }
    fft_complex(2 * n, 1, w2.data());
    for (int k = 0; k < n; k++) EXPECT_EQ(a[k], w2[2 * k]);
    dsp_fft(x.data(), im0.data(), b.data(), nullptr, n, work.data(), 1.0f);
    for (int k = 0; k < n; k++) EXPECT_EQ(b[k], w2[2 * k] / (float)n);
}

TEST(DspFft, EmptyAndRefusedSizesWriteNothing)
{
    std::vector<float> in = noise(12, 5), out(12, 9.0f), work(24, 3.0f);
    for (int n : {0, -4}) {
        dsp_fft(in.data(), in.data(), out.data(), out.data(), n, work.data(), -1.0f);
        for (float v : out) EXPECT_EQ(v, 9.0f);
    }
    for (int n : {3, 6, 12}) {
        LIRENTA_REFUSED(dsp_fft(in.data(), in.data(), out.data(), out.data(), n, work.data(), 1.0f));
        for (float v : out) EXPECT_EQ(v, 9.0f);
        for (float v : work) EXPECT_EQ(v, 3.0f);
    }
}

/* ---- real signals ---- */

/* The real path against numpy's rfft / irfft, and against dsp_fft on the
 * same data: the spectrum of a real block both ways, and the real part of
 * the synthesis of a spectrum whose upper half mirrors the lower one (the
 * imaginary parts at 0 and n/2 reach no real result). */
TEST(DspFft, RealPathAgreesWithNumpyAndTheComplexPath)
{
    const int sizes[] = {8, 16, 256, 2048, 8192};
    std::vector<PyArray> py;
    for (int n : sizes) {
        std::vector<float> x = noise(n, 31 + n), yr = noise(n / 2 + 1, 32 + n), yi = noise(n / 2 + 1, 33 + n);
        py.push_back(pyref_from_floats(x.data(), n));
        py.push_back(pyref_from_floats(yr.data(), n / 2 + 1));
        py.push_back(pyref_from_floats(yi.data(), n / 2 + 1));
    }
    std::vector<PyArray> ref = pyref_run(
        "for i in range(0, len(inputs), 3):\n"
        "    x = inputs[i]; n = len(x)\n"
        "    y = inputs[i + 1] + 1j*inputs[i + 2]\n"
        "    f = np.fft.rfft(x)\n"
        "    outputs += [f.real, f.imag, np.fft.irfft(y, n)]\n",
        py);
    ASSERT_EQ(ref.size(), py.size());
    int t = 0;
    for (int n : sizes) {
        SCOPED_TRACE(n);
        const int h = n / 2;
        std::vector<float> x = noise(n, 31 + n), yr = noise(h + 1, 32 + n), yi = noise(h + 1, 33 + n);
        std::vector<float> re(h + 1), im(h + 1), out(n), work(n);
        dsp_fft_real(x.data(), re.data(), im.data(), n, work.data());
        std::vector<float> cr(n), ci(n), cw(2 * n);
        dsp_fft(x.data(), nullptr, cr.data(), ci.data(), n, cw.data(), -1.0f);
        const double scale = std::sqrt((double)n);
        for (int k = 0; k <= h; k++) {
            EXPECT_NEAR(re[k], ref[t][k], 2e-6 * scale) << k;
            EXPECT_NEAR(im[k], ref[t + 1][k], 2e-6 * scale) << k;
            EXPECT_NEAR(re[k], cr[k], 2e-6 * scale) << k;
            EXPECT_NEAR(im[k], ci[k], 2e-6 * scale) << k;
        }
        EXPECT_EQ(im[0], 0.0f);
        EXPECT_EQ(im[h], 0.0f);

        /* synthesis: numpy's irfft drops the imaginary parts at 0 and n/2
         * as well; the complex path sees the mirrored spectrum */
        dsp_ifft_real(yr.data(), yi.data(), out.data(), n, work.data());
        std::vector<float> fr(n), fi(n);
        for (int k = 0; k <= h; k++) {
            fr[k] = yr[k];
            fi[k] = yi[k];
        }
        for (int k = h + 1; k < n; k++) {
            fr[k] = yr[n - k];
            fi[k] = -yi[n - k];
        }
        dsp_fft(fr.data(), fi.data(), cr.data(), nullptr, n, cw.data(), 1.0f);
        for (int m = 0; m < n; m++) {
            EXPECT_NEAR(out[m], ref[t + 2][m], 2e-6 / scale) << m;
            EXPECT_NEAR(out[m], cr[m], 2e-6 / scale) << m;
        }
        /* there and back, in place */
        std::vector<float> back = x;
        dsp_fft_real(back.data(), back.data(), im.data(), n, work.data());
        dsp_ifft_real(back.data(), im.data(), back.data(), n, work.data());
        for (int m = 0; m < n; m++) EXPECT_NEAR(back[m], x[m], 1e-6) << m;
        t += 3;
    }
    /* sizes the real path refuses: nothing written */
    std::vector<float> in = noise(8, 5), out(8, 9.0f), work(8, 3.0f);
    for (int n : {4, 6, 12}) {
        LIRENTA_REFUSED(dsp_fft_real(in.data(), out.data(), out.data(), n, work.data()));
        LIRENTA_REFUSED(dsp_ifft_real(in.data(), in.data(), out.data(), n, work.data()));
        for (float v : out) EXPECT_EQ(v, 9.0f);
    }
}

} // namespace test_fft_cpp
