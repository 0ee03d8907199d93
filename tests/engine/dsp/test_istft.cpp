#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "dsp/istft.h"
#include "support/pyref.h"

namespace test_istft_cpp
{

struct Frames {
    std::vector<std::vector<float>> mag, ph;
    std::vector<float*> mp, pp;
    Frames(int count, int bins, float m, float p) : mag(count, std::vector<float>(bins, m)), ph(count, std::vector<float>(bins, p))
    {
        for (int l = 0; l < count; l++) {
            mp.push_back(mag[l].data());
            pp.push_back(ph[l].data());
        }
    }
};

TEST(Istft, NoFramesGivesOffsetZeros)
{
    int len = -1;
    float* y = spec_istft(NULL, NULL, 8, 0, 5, 2, 1, 0, 1.0f, &len);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(len, 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(y[i], 0.0f);
    free(y);
}

TEST(Istft, RefusesBadSizes)
{
    Frames f(2, 9, 1.0f, 0.0f);
    struct {
        int hop, count, offset, s1, s2, taper;
    } cases[] = {
        {4, 2, -9, 2, 2, 0},   /* negative output length */
        {4, -1, 0, 2, 2, 0},   /* negative frame count */
        {3, 2, 0, 2, 2, 0},    /* N = 12, not a power of two */
        {4, 2, 0, 0, 2, 0},    /* N = 0 */
        {4, 2, 0, 2, 2, 17},   /* taper longer than N */
        {4, 2, 0, 2, 2, -1},   /* negative taper */
        {1 << 20, 3000, 0, 1, 1, 0}, /* length beyond int */
    };
    for (auto& c : cases) {
        int len = 99;
        EXPECT_EQ(spec_istft(f.mp.data(), f.pp.data(), c.hop, c.count, c.offset, c.s1, c.s2, c.taper, 1.0f, &len),
                  nullptr)
            << c.hop << " " << c.count << " " << c.offset;
        EXPECT_EQ(len, 0);
    }
}

/* Unit magnitudes and zero phases: an impulse of the fast cosine of 0 at
 * every frame centre, near-zero elsewhere. */
TEST(Istft, ImpulsesAtCentres)
{
    const int hop = 16, count = 4, n = 32, offset = 20;
    Frames f(count, n / 2 + 1, 1.0f, 0.0f);
    int len;
    float* y = spec_istft(f.mp.data(), f.pp.data(), hop, count, offset, 2, 1, 5, 1.0f, &len);
    ASSERT_EQ(len, offset + hop * count);
    for (int i = 0; i < len; i++) {
        bool centre = i >= offset && (i - offset) % hop == 0;
        if (centre) EXPECT_NEAR(y[i], 0.99998641f, 1e-6f) << i;
        else EXPECT_NEAR(y[i], 0.0f, 1e-6f) << i;
    }
    free(y);
}

TEST(Istft, TapersAndNyquistBin)
{
    /* A constant frame (DC only) shows the taper itself. */
    const int n = 16;
    for (int taper : {0, 1, 3, 8}) {
        Frames f(1, n / 2 + 1, 0.0f, 0.0f);
        f.mag[0][0] = (float)n;
        int len;
        float* y = spec_istft(f.mp.data(), f.pp.data(), 16, 1, 8, 1, 1, taper, 2.0f, &len);
        ASSERT_EQ(len, 24);
        for (int m = 0; m < n; m++) {
            double w = 1.0;
            int j = m < n - 1 - m ? m : n - 1 - m;
            if (j < taper) w = 0.5 * (1 - cos(2 * M_PI * j / (2 * taper - 1)));
            EXPECT_NEAR(y[m], 0.99998641 * w / 2.0, 1e-6) << taper << " " << m;
        }
        if (taper == 8) /* the symmetric 16-point Hann window */
            for (int m = 0; m < n; m++) EXPECT_NEAR(y[m], 0.99998641 * 0.5 * (1 - cos(2 * M_PI * m / 15)) / 2, 1e-6);
        free(y);
    }

    /* Bin N/2 is replaced by bin N/2 - 1: changing it changes nothing. */
    Frames a(3, n / 2 + 1, 0.5f, 0.3f), b = a, c = a;
    for (int l = 0; l < 3; l++) {
        a.mp[l] = a.mag[l].data();
        a.pp[l] = a.ph[l].data();
        b.mag[l][n / 2] = 7.0f;
        b.ph[l][n / 2] = -2.0f;
        b.mp[l] = b.mag[l].data();
        b.pp[l] = b.ph[l].data();
        c.mag[l][n / 2 - 1] = 0.25f;
        c.mp[l] = c.mag[l].data();
        c.pp[l] = c.ph[l].data();
    }
    int la, lb, lc;
    float* ya = spec_istft(a.mp.data(), a.pp.data(), 8, 3, 4, 2, 1, 4, 1.0f, &la);
    float* yb = spec_istft(b.mp.data(), b.pp.data(), 8, 3, 4, 2, 1, 4, 1.0f, &lb);
    float* yc = spec_istft(c.mp.data(), c.pp.data(), 8, 3, 4, 2, 1, 4, 1.0f, &lc);
    ASSERT_EQ(la, lb);
    bool differs = false;
    for (int i = 0; i < la; i++) {
        EXPECT_EQ(ya[i], yb[i]) << i;
        differs |= fabsf(ya[i] - yc[i]) > 1e-4f;
    }
    EXPECT_TRUE(differs);
    free(ya);
    free(yb);
    free(yc);
}

TEST(Istft, OnePointTransform)
{
    Frames f(3, 1, 2.0f, 0.0f);
    f.ph[1][0] = 3.14159265f;
    int len;
    float* y = spec_istft(f.mp.data(), f.pp.data(), 1, 3, 2, 1, 1, 0, 4.0f, &len);
    ASSERT_EQ(len, 5);
    EXPECT_EQ(y[0], 0.0f);
    EXPECT_EQ(y[1], 0.0f);
    EXPECT_NEAR(y[2], 0.5f, 1e-5f);
    EXPECT_NEAR(y[3], -0.5f, 1e-5f);
    EXPECT_NEAR(y[4], 0.5f, 1e-5f);
    free(y);
    float* z = spec_istft(f.mp.data(), f.pp.data(), 1, 3, 2, 1, 1, 1, 4.0f, &len);
    for (int i = 0; i < 5; i++) EXPECT_EQ(z[i], 0.0f);
    free(z);
}

/* Against scipy.signal.istft with a boxcar window: scipy's frames of a
 * test signal, given here as centre-referenced magnitudes and phases
 * (scaled back by the window sum, phase advanced by pi k) with the
 * Nyquist bin set to its neighbour in that form, rebuild the same waveform where the
 * frames fully overlap. */
TEST(Istft, MatchesScipyIstft)
{
    const int n = 64, hop = 16;
    auto ref = pyref_run(
        "import numpy as np\nfrom scipy import signal\n"
        "n, hop = 64, 16\nt = np.arange(1024)\n"
        "x = np.cos(0.05 * t) + 0.5 * np.sin(0.31 * t + 1) + 0.25 * np.cos(1.7 * t)\n"
        "f, tt, Z = signal.stft(x, window='boxcar', nperseg=n, noverlap=n - hop, boundary=None, padded=False)\n"
        "k = np.arange(n // 2 + 1)[:, None]\n"
        "Zc = Z * np.exp(1j * np.pi * k)\nZc[n // 2, :] = Zc[n // 2 - 1, :]\n"
        "_, y = signal.istft(Zc * np.exp(-1j * np.pi * k), window='boxcar', nperseg=n, noverlap=n - hop, boundary=False)\n"
        "mag = np.abs(Zc) * n\nph = np.angle(Zc)\n"
        "outputs = [mag.T.ravel(), ph.T.ravel(), y, [Z.shape[1]]]\n",
        {});
    ASSERT_EQ(ref.size(), 4u);
    const int count = (int)ref[3][0], bins = n / 2 + 1;
    Frames f(count, bins, 0, 0);
    for (int l = 0; l < count; l++)
        for (int k = 0; k < bins; k++) {
            f.mag[l][k] = (float)ref[0][l * bins + k];
            f.ph[l][k] = (float)ref[1][l * bins + k];
        }
    int len;
    float* y = spec_istft(f.mp.data(), f.pp.data(), hop, count, n / 2, 2, 2, 0, (float)(n / hop), &len);
    ASSERT_EQ(len, n / 2 + hop * count);
    int checked = 0;
    for (int i = n; i < (int)ref[2].size() && i < len - n; i++, checked++)
        ASSERT_NEAR(y[i], ref[2][i], 2e-4) << i;
    EXPECT_GT(checked, 800);
    free(y);
}

} // namespace test_istft_cpp
