#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

#include "dsp/istft.h"
#include "dsp/namedwindow.h"
#include "dsp/stft.h"
#include "support/pyref.h"

namespace test_stft_cpp
{

struct Out {
    int bins;
    std::vector<std::vector<float>> mag, ph;
    std::vector<float*> mp, pp;
    Out(int frames, int nfft) : bins(nfft / 2 + 1), mag(frames, std::vector<float>(bins, -9.0f)), ph(mag)
    {
        for (int i = 0; i < frames; i++) {
            mp.push_back(mag[i].data());
            pp.push_back(ph[i].data());
        }
    }
};

static std::vector<float> window(const char* name, int n, int acc)
{
    float* w = spec_window(name, n, acc);
    std::vector<float> v(w, w + n);
    free(w);
    return v;
}

static double wrap(double p)
{
    return p - 2 * M_PI * std::round(p / (2 * M_PI));
}

TEST(Stft, ImpulsesPinPlacementAndSign)
{
    const int n = 32, len = 21, c = 40;
    std::vector<float> w = window("hanning", len, 2);
    for (int shift = 0; shift < 2; shift++) {
        std::vector<float> x(100, 0.0f);
        x[c + shift] = 1.0f;
        Out o(1, n);
        spec_stft(x.data(), 100, &c, &len, 1, n, "hanning", 0, 2, NULL, NULL, o.mp.data(), o.pp.data());
        for (int k = 0; k <= n / 2; k++) {
            EXPECT_NEAR(o.mag[0][k], w[len / 2 + shift], 1e-6) << k;
            EXPECT_NEAR(wrap(o.ph[0][k] + 2 * M_PI * k * shift / n), 0.0, 1e-5) << k;
        }
    }
}

TEST(Stft, EdgesOddLengthsAndMean)
{
    const int n = 16;
    std::vector<float> x(50);
    for (int t = 0; t < 50; t++) x[t] = 1.0f + 0.1f * t;
    /* Centre at 0 reads zeros before the signal: the same as a signal that
     * is zero there. Centre at signal_length + h: all zero. */
    {
        const int c[2] = {0, 50 + 5}, l[2] = {11, 11};
        Out o(2, n);
        spec_stft(x.data(), 50, c, l, 2, n, "hamming", 0, 3, NULL, NULL, o.mp.data(), NULL);
        std::vector<float> padded(60, 0.0f);
        for (int t = 0; t < 50; t++) padded[t + 10] = x[t];
        const int c2 = 10;
        Out p(1, n);
        spec_stft(padded.data(), 60, &c2, l, 1, n, "hamming", 0, 3, NULL, NULL, p.mp.data(), NULL);
        EXPECT_EQ(o.mag[0], p.mag[0]);
        for (float v : o.mag[1]) EXPECT_EQ(v, 0.0f);
        EXPECT_EQ(o.ph[0][0], -9.0f); /* phases not requested: untouched */
    }
    /* Odd length 11 (h = 5): sample c + 5 is not used without mean removal,
     * but enters the mean with it. */
    for (int mean = 0; mean < 2; mean++) {
        const int c = 20, l = 11;
        std::vector<float> y = x;
        Out a(1, n), b(1, n);
        spec_stft(y.data(), 50, &c, &l, 1, n, "rect", mean, 3, NULL, NULL, a.mp.data(), a.pp.data());
        y[c + 5] += 3.0f;
        spec_stft(y.data(), 50, &c, &l, 1, n, "rect", mean, 3, NULL, NULL, b.mp.data(), b.pp.data());
        if (mean) EXPECT_NE(a.mag[0], b.mag[0]);
        else EXPECT_EQ(a.mag[0], b.mag[0]);
    }
    /* Mean removal: a constant inside the signal gives (near) zeros; at the
     * edge the zero padding enters the mean. */
    {
        std::vector<float> k(60, 2.5f);
        const int c[2] = {30, 2}, l[2] = {16, 16};
        Out o(2, n);
        spec_stft(k.data(), 60, c, l, 2, n, "blackman", 1, 3, NULL, NULL, o.mp.data(), NULL);
        for (float v : o.mag[0]) EXPECT_NEAR(v, 0.0f, 1e-5f);
        EXPECT_GT(o.mag[1][0], 1.0f);
    }
    /* A frame of length 1 gives zeros. */
    {
        const int c = 10, l = 1;
        Out o(1, n);
        spec_stft(x.data(), 50, &c, &l, 1, n, "rect", 0, 3, NULL, NULL, o.mp.data(), o.pp.data());
        for (float v : o.mag[0]) EXPECT_EQ(v, 0.0f);
    }
}

TEST(Stft, WindowSums)
{
    const int c[3] = {10, 14, 18}, l[3] = {12, 12, 8};
    float hs = -1, ws = -1;
    std::vector<float> x(40, 1.0f);
    Out o(3, 16);
    spec_stft(x.data(), 40, c, l, 3, 16, "hanning", 0, 2, &hs, &ws, o.mp.data(), o.pp.data());
    std::vector<float> w = window("hanning", 12, 2);
    float sum = 0, hop = 0;
    for (int j = 0; j < 12; j++) sum += w[j];
    for (int j = 0; j < 12; j += 4) hop += w[j];
    EXPECT_EQ(ws, sum);
    EXPECT_EQ(hs, hop);
    /* The shared window serves every frame: frame 2 uses its first 8 points. */
    Out p(1, 16);
    std::vector<float> cut(40, 0.0f);
    for (int t = 14; t < 22; t++) cut[t] = w[t - 14];
    spec_stft(cut.data(), 40, &c[2], &l[2], 1, 16, "rect", 0, 3, NULL, NULL, p.mp.data(), NULL);
    for (int k = 0; k <= 8; k++) EXPECT_NEAR(o.mag[2][k], p.mag[0][k], 1e-6) << k;

    /* frame_count 0: the window sum is still written, no row touched. */
    ws = -1;
    Out none(1, 16);
    spec_stft(x.data(), 40, c, l, 0, 16, "rect", 0, 3, NULL, &ws, none.mp.data(), none.pp.data());
    EXPECT_EQ(ws, 12.0f);
    EXPECT_EQ(none.mag[0][0], -9.0f);
    /* A hop not smaller than the window: the hop sum is w[0]. */
    const int far[2] = {10, 30};
    spec_stft(x.data(), 40, far, l, 2, 16, "hamming", 0, 3, &hs, NULL, NULL, NULL);
    EXPECT_EQ(hs, window("hamming", 12, 3)[0]);
}

/* Equal centres with a hop sum (the hop loop could not advance), a window
 * longer than the transform, a frame longer than the shared window, and
 * a transform size that is not a power of two: nothing is written. */
TEST(Stft, RefusesBrokenGrids)
{
    std::vector<float> x(64, 1.0f);
    struct {
        std::vector<int> c, l;
        int nfft;
        bool hop, sum;
    } cases[] = {
        {{10, 10}, {8, 8}, 16, true, false},
        {{10, 5}, {8, 8}, 16, true, false},
        {{10}, {8}, 16, true, false},
        {{10, 20}, {8, 18}, 16, false, false},
        {{10, 20}, {8, 12}, 16, false, true},
        {{10, 20}, {8, 8}, 12, false, false},
    };
    for (auto& c : cases) {
        float hs = -1, ws = -1;
        Out o((int)c.c.size(), 16);
        spec_stft(x.data(), 64, c.c.data(), c.l.data(), (int)c.c.size(), c.nfft, "hanning", 0, 3, c.hop ? &hs : NULL,
                  c.sum ? &ws : NULL, o.mp.data(), o.pp.data());
        EXPECT_EQ(hs, -1.0f);
        EXPECT_EQ(ws, -1.0f);
        for (auto& r : o.mag) EXPECT_EQ(r[0], -9.0f);
    }
    /* An odd length of N + 1 fits. */
    const int c = 30, l = 17;
    Out o(1, 16);
    spec_stft(x.data(), 64, &c, &l, 1, 16, "hanning", 0, 3, NULL, NULL, o.mp.data(), NULL);
    EXPECT_NE(o.mag[0][0], -9.0f);
}

/* Against scipy.signal.stft (unscaled by the window sum; phases measured
 * from the frame's start, so bin k differs by pi k from the centre-based
 * phase) with a symmetric Hann window. */
TEST(Stft, MatchesScipyStft)
{
    const int n = 128, hop = 32, nsig = 1000;
    std::vector<float> x(nsig);
    for (int t = 0; t < nsig; t++) x[t] = (float)(sin(0.07 * t) + 0.4 * cos(0.9 * t + 0.3) + 0.01 * (t % 13));
    auto ref = pyref_run("import numpy as np\nfrom scipy import signal\n"
                         "w = signal.get_window('hann', 128, fftbins=False)\n"
                         "f, t, Z = signal.stft(inputs[0], window=w, nperseg=128, noverlap=96, boundary=None,\n"
                         "                      padded=False, detrend=False)\n"
                         "Z = Z * w.sum() * np.exp(1j * np.pi * np.arange(65))[:, None]\n"
                         "outputs = [Z.real.T.ravel(), Z.imag.T.ravel(), [Z.shape[1]]]\n",
                         {pyref_from_floats(x.data(), nsig)});
    ASSERT_EQ(ref.size(), 3u);
    const int frames = (int)ref[2][0];
    std::vector<int> c(frames), l(frames, n);
    for (int i = 0; i < frames; i++) c[i] = i * hop + n / 2;
    Out o(frames, n);
    spec_stft(x.data(), nsig, c.data(), l.data(), frames, n, "hanning", 0, 3, NULL, NULL, o.mp.data(), o.pp.data());
    for (int i = 0; i < frames; i++)
        for (int k = 0; k <= n / 2; k++) {
            std::complex<double> want(ref[0][i * 65 + k], ref[1][i * 65 + k]);
            std::complex<double> got = std::polar((double)o.mag[i][k], (double)o.ph[i][k]);
            ASSERT_NEAR(std::abs(got - want), 0.0, 2e-4 * (1 + std::abs(want))) << i << " " << k;
        }
}

/* Analysis then synthesis: frames with a periodic Blackman window at a
 * quarter-frame hop sum to 4 x 0.42 everywhere, so the inverse transform
 * without taper, divided by that sum, gives the signal back wherever four
 * frames overlap. The signal stays well below the Nyquist frequency,
 * whose bin the inverse transform replaces by its neighbour. */
TEST(Stft, RoundTripThroughInverse)
{
    const int n = 256, hop = 64, nsig = 4096;
    std::vector<float> x(nsig);
    for (int t = 0; t < nsig; t++)
        x[t] = (float)(0.7 * sin(0.031 * t) + 0.5 * cos(0.45 * t + 1.0) + 0.3 * sin(1.9 * t) + 0.2 * sin(0.00015 * t * t));
    const int frames = nsig / hop;
    std::vector<int> c(frames), l(frames, n);
    for (int i = 0; i < frames; i++) c[i] = i * hop;
    Out o(frames, n);
    spec_stft(x.data(), nsig, c.data(), l.data(), frames, n, "blackman", 0, 3, NULL, NULL, o.mp.data(), o.pp.data());
    std::vector<float> w = window("blackman", n, 3);
    const float cola = w[0] + w[64] + w[128] + w[192];
    int len;
    float* y = spec_istft(o.mp.data(), o.pp.data(), hop, frames, 0, 2, 2, 0, cola, &len);
    ASSERT_EQ(len, nsig);
    double worst = 0;
    for (int t = n; t < nsig - n; t++) worst = fmax(worst, fabs(y[t] - x[t]));
    EXPECT_LT(worst, 1e-4);
    free(y);
}

} // namespace test_stft_cpp
