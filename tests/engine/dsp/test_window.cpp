/*
 * Checks dsp_window's named windows, the FIR design dsp_fir_design built from them, and dsp_conv.
 * Results are compared with stated values, with scipy's windows, and with numpy's inverse FFT and
 * convolution. Refusals go through LIRENTA_REFUSED, and null returns are checked only when
 * LIRENTA_ASSERTS_ON is off.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "dsp/rng.h"
#include "dsp/window.h"
#include "support/pyref.h"
#include "support/testarrays.h"
#include "support/refuse.h"

namespace test_window_cpp
{

TEST(Window, StatedValues)
{
    // The symmetric Hann window of length 8 uses a denominator of 7: its ends are 0 and hann[3] =
    // 0.5 - 0.5cos(6π/7) = 0.9504845, which the middle pair share.
    Arr hann(dsp_window("hanning", 8));
    EXPECT_EQ(hann[0], 0.0f);
    EXPECT_EQ(hann[7], 0.0f);
    /* quoted to seven digits */
    EXPECT_NEAR(hann[3], 0.9504845f, 1e-7);
    EXPECT_EQ(hann[4], hann[3]);
    // The periodic Blackman window of length 8 peaks at index 4 (0.42 + 0.5 + 0.08 = 1) and
    // mirrors around it, so bl[7] = bl[1].
    Arr bl(dsp_window("blackman", 8));
    EXPECT_EQ(bl[4], 1.0f);
    EXPECT_EQ(bl[0], -0x1p-26f); /* -1.49e-8: 0.42f + 0.08f - 0.5 */
    EXPECT_NEAR(bl[1], 0.0664466f, 1e-7);
    EXPECT_EQ(bl[7], bl[1]);
    Arr bh(dsp_window("blackman_harris", 8));
    EXPECT_NEAR(bh[0], 5.997e-5, 5e-9);
    Arr hm(dsp_window("hamming", 32));
    // The Hamming ends are 0.54 - 0.46 = 0.08, exactly in float.
    EXPECT_EQ(hm[0], 0.08f);
    EXPECT_EQ(hm[31], 0.08f);
}

/* Against scipy's windows: Hann and Hamming symmetric, the Blackman forms
 * periodic (scipy uses the coefficients in double precision, so those
 * differ by up to about 1e-8). */
TEST(Window, AgreesWithScipy)
{
    const int n = 33;
    Arr hann(dsp_window("hanning", n)), hm(dsp_window("hamming", n));
    Arr bl(dsp_window("blackman", n)), bh(dsp_window("blackman_harris", n));
    // fftbins=False asks scipy for the symmetric Hann and Hamming windows, and the Blackman forms
    // use scipy's default periodic shape.
    std::vector<PyArray> ref = pyref_run(
        "from scipy.signal import get_window\n"
        "n = 33\n"
        "outputs = [get_window('hann', n, fftbins=False), get_window('hamming', n, fftbins=False),\n"
        "           get_window('blackman', n), get_window('blackmanharris', n)]\n",
        {});
    ASSERT_EQ(ref.size(), 4u);
    for (int i = 0; i < n; i++) {
        EXPECT_NEAR(hann[i], ref[0][i], 6e-8) << i;
        EXPECT_NEAR(hm[i], ref[1][i], 6e-8) << i;
        EXPECT_NEAR(bl[i], ref[2][i], 1e-7) << i;
        EXPECT_NEAR(bh[i], ref[3][i], 1e-7) << i;
    }
}

TEST(Window, OnlyExactNamesAndEdgeLengths)
{
    // Names must match exactly. A different case, a trailing space, an empty name or an unlisted
    // name all give a window of ones.
    for (const char* name : {"Hanning", "hann", "hanning ", "", "rect"}) {
        Arr w(dsp_window(name, 5));
        for (int i = 0; i < 5; i++) EXPECT_EQ(w[i], 1.0f) << name;
    }
    Arr nul(dsp_window(nullptr, 3));
    for (int i = 0; i < 3; i++) EXPECT_EQ(nul[i], 1.0f);
    Arr empty(dsp_window("hanning", 0));
    EXPECT_NE(empty.p, nullptr);
    // A one-point periodic Blackman window is the same sum, 0.42f + 0.08f - 0.5, as bl[0] above.
    Arr bl1(dsp_window("blackman", 1));
    EXPECT_EQ(bl1[0], -0x1p-26f);
    /* one point of a symmetric window would be 0/0 */
    if (!LIRENTA_ASSERTS_ON) {
        for (const char* name : {"hanning", "hamming"}) {
            Arr w(dsp_window(name, 1));
            EXPECT_EQ(w[0], 1.0f) << name;
        }
    } else {
        // With asserts on, a one-point symmetric window aborts the process instead of returning
        // ones.
        EXPECT_DEATH(free(dsp_window("hanning", 1)), "");
    }
}

/* The design lays the stated response on the DFT grid; numpy turns that
 * response into the expected taps independently. */
TEST(FirDesign, ResponsesOnTheGridAgreeWithNumpy)
{
    struct Case {
        int n;
        float f1, f2;
        const char* type;
        const char* window;
        std::vector<double> H;
    };
    // H is the response on the DFT grid. A band edge inside a bin gives that bin the covered
    // fraction, mirrored above n/2. For example, lowpass 0.2 at n = 16 puts the edge at 3.2: bins
    // 0-3 get 1, and bins 4 and 12 get 0.2.
    std::vector<Case> cases = {
        {16, 0.2f, 0, "lowpass", "none", {1, 1, 1, 1, 0.2, 0, 0, 0, 0, 0, 0, 0, 0.2, 1, 1, 1}},
        {16, 0.25f, 0, "lowpass", "hamming", {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
        {15, 0.1f, 0.3f, "bandpass", "none", {0, 0.5, 1, 1, 1, 0.5, 0, 0, 0, 0, 0.5, 1, 1, 1, 0.5}},
        {16, 0.1f, 0.5f, "bandpass", "none", {0, 0.4f, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.4f}},
        {20, 0.1f, 0.3f, "bandstop", "hanning",
         {1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1}},
        {12, 0.3f, 0, "highpass", "blackman", {0, 0, 0, 0.4f, 1, 1, 1, 1, 1, 0.4f, 0, 0}},
    };
    /* 1 - frac(1.6) and frac(3.6) in single precision */
    cases[3].H[1] = cases[3].H[15] = 1.0f - (1.6f - 1.0f);
    // These are the fractions the float design produces, so the response matches in single
    // precision.
    cases[5].H[3] = cases[5].H[9] = 1.0f - (3.6f - 3.0f);
    std::vector<PyArray> py;
    for (auto& c : cases) {
        py.push_back(c.H);
        Arr w(dsp_window(c.window, c.n));
        py.push_back(pyref_from_floats(w.p, c.n));
    }
    // After the inverse FFT, the roll by (n+1)/2 moves the zero-lag tap to index n/2, rounded
    // down, before windowing.
    std::vector<PyArray> ref = pyref_run(
        "for i in range(0, len(inputs), 2):\n"
        "    H = inputs[i]; w = inputs[i + 1]; n = len(H)\n"
        "    h = np.real(np.fft.ifft(H))\n"
        "    outputs.append(np.roll(h, -((n + 1) // 2)) * w)\n",
        py);
    ASSERT_EQ(ref.size(), cases.size());
    for (size_t t = 0; t < cases.size(); t++) {
        auto& c = cases[t];
        Arr taps(dsp_fir_design(c.n, c.f1, c.f2, c.type, c.window));
        ASSERT_NE(taps.p, nullptr);
        for (int j = 0; j < c.n; j++)
            EXPECT_NEAR(taps[j], ref[t][j], 1e-6) << c.type << " n " << c.n << " tap " << j;
    }
}

TEST(FirDesign, DegenerateResponses)
{
    /* lowpass at 0 and an unknown type: all zeros */
    Arr z(dsp_fir_design(10, 0.0f, 0.0f, "lowpass", "hamming"));
    for (int j = 0; j < 10; j++) EXPECT_NEAR(z[j], 0.0f, 1e-7);
    Arr u(dsp_fir_design(10, 0.2f, 0.3f, "LowPass", "hamming"));
    for (int j = 0; j < 10; j++) EXPECT_EQ(u[j], 0.0f);
    /* highpass at 0 passes everything: one tap, the window's middle value */
    Arr hp(dsp_fir_design(10, 0.0f, 0.0f, "highpass", "hamming"));
    Arr w(dsp_window("hamming", 10));
    // All-pass ones invert to an impulse, which the roll moves to index 5 and the window scales by
    // w[5].
    for (int j = 0; j < 10; j++) EXPECT_NEAR(hp[j], j == 5 ? w[5] : 0.0f, 1e-6) << j;
}

TEST(FirDesign, RefusesEdgesOutsideTheBand)
{
    struct {
        int n;
        float f1, f2;
        const char* type;
    } bad[] = {
        {1, 0.1f, 0.2f, "lowpass"},   {16, -0.1f, 0, "lowpass"},    {16, 0.6f, 0, "highpass"},
        {16, 0.3f, 0.2f, "bandpass"}, {16, 0.1f, 0.7f, "bandstop"}, {16, NAN, 0.2f, "bandpass"},
    };
    // Refused cases: n = 1, a negative edge, a highpass edge above 0.5, a bandpass with f1 > f2, a
    // bandstop edge above 0.5, and a NaN edge.
    for (auto& b : bad) {
        // r starts as a non-null sentinel, so the null check proves the refused call actually
        // wrote null.
        float* r = (float*)1;
        LIRENTA_REFUSED(r = dsp_fir_design(b.n, b.f1, b.f2, b.type, "hamming"));
        if (!LIRENTA_ASSERTS_ON) EXPECT_EQ(r, nullptr) << b.type;
    }
}

TEST(Conv, StatedExampleAndNumpy)
{
    const float x[] = {1, 2, 3}, h[] = {1, 1};
    // The full convolution has length 3 + 2 - 1 = 4: {1, 1+2, 2+3, 3}.
    Arr y(dsp_conv(x, h, 3, 2));
    const float want[] = {1, 3, 5, 3};
    for (int i = 0; i < 4; i++) EXPECT_EQ(y[i], want[i]);

    std::vector<float> a = noise(50, 1), b = noise(7, 2);
    Arr c(dsp_conv(a.data(), b.data(), 50, 7));
    std::vector<PyArray> ref = pyref_run("outputs = [np.convolve(inputs[0], inputs[1])]\n",
                                         {pyref_from_floats(a.data(), 50), pyref_from_floats(b.data(), 7)});
    ASSERT_EQ(ref.size(), 1u);
    // The full length is 50 + 7 - 1 = 56 entries.
    ASSERT_EQ(ref[0].size(), 56u);
    for (int i = 0; i < 56; i++) EXPECT_NEAR(c[i], ref[0][i], 2e-6);

    float* r = (float*)1;
    // A zero length for either input is refused.
    LIRENTA_REFUSED(r = dsp_conv(x, h, 0, 2));
    LIRENTA_REFUSED(r = dsp_conv(x, h, 3, 0));
    if (!LIRENTA_ASSERTS_ON) EXPECT_EQ(r, nullptr);
}

} // namespace test_window_cpp
