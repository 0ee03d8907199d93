#include <gtest/gtest.h>

#include <math.h>
#include <vector>

#include "analysis/anashorttime.h"

namespace test_anashorttime_cpp
{

TEST(AnaFrameMeans, WindowsInsideAcrossAndOutside)
{
    std::vector<float> x(100);
    for (int i = 0; i < 100; i++) x[i] = (float)i;
    /* centre 50 len 10: samples 45..54; centre 2 len 8: -2..5 (two
     * zeros); wholly outside; odd length 5 at 10: 8..12 */
    int centres[4] = {50, 2, 500, 10};
    int lengths[4] = {10, 8, 16, 5};
    float m[4];
    ana_frame_means(x.data(), 100, centres, lengths, 4, m);
    EXPECT_FLOAT_EQ(m[0], 49.5f);
    EXPECT_FLOAT_EQ(m[1], 15.0f / 8.0f);
    EXPECT_EQ(m[2], 0.0f);
    EXPECT_FLOAT_EQ(m[3], 10.0f);
}

TEST(AnaStftNormalized, SinusoidPeaksAtItsAmplitudeForEveryLength)
{
    /* A bin-centred sinusoid reads about A whatever the window length,
     * also with an FFT shorter than the 1024-point scale window. */
    struct Case {
        int nfft, len, bin;
    } cases[] = {{2048, 1024, 100}, {2048, 700, 100}, {1024, 512, 40}, {256, 256, 20}};
    for (const Case& cs : cases) {
        const double A = 0.7;
        std::vector<float> x(4096);
        for (int t = 0; t < 4096; t++) x[t] = (float)(A * cos(2 * M_PI * cs.bin * t / cs.nfft + 0.3));
        std::vector<float> mag(cs.nfft / 2 + 1), ph(cs.nfft / 2 + 1);
        float* mp = mag.data();
        float* pp = ph.data();
        int c = 2000, L = cs.len;
        ana_stft_normalized(x.data(), 4096, &c, &L, 1, cs.nfft, "blackman", &mp, &pp);
        /* the window's sum is not exactly proportional to its length */
        EXPECT_NEAR(mag[cs.bin], A, 0.01) << cs.nfft << " " << cs.len;
        EXPECT_LT(mag[cs.bin + cs.nfft / 16], 1e-3);
    }
}

TEST(AnaHarmonicPeaks, ParabolicPeaksAndEdges)
{
    /* Log spectrum made of exact parabolas with vertices at known
     * fractional bins: the fit finds them exactly. */
    const int nfft = 512, nb = nfft / 2 + 1;
    const float rate = 8000.0f, f0 = 250.0f; /* harmonic h at bin 16 h */
    std::vector<float> lm(nb), second(nb);
    const float off[4] = {0.3f, -0.2f, 0.45f, 0.0f};
    const float top[4] = {-1.0f, -2.0f, -0.5f, -3.0f};
    for (int j = 0; j < nb; j++) {
        float best = -20.0f;
        for (int h = 0; h < 4; h++) {
            float d = (float)j - (16.0f * (h + 1) + off[h]);
            best = fmaxf(best, top[h] - 0.05f * d * d);
        }
        lm[j] = best;
        second[j] = 0.5f * (float)j;
    }
    float a[4], v[4];
    ana_harmonic_peaks(lm.data(), second.data(), nfft, rate, 4, f0, a, v);
    for (int h = 0; h < 4; h++) {
        EXPECT_NEAR(a[h], expf(top[h]), 1e-4f * expf(top[h])) << h;
        EXPECT_NEAR(v[h], 0.5f * (16.0f * (h + 1) + off[h]), 1e-3f) << h;
    }
    { /* F0 0 searches bins 1..0: bin 1, refined around it */
        float a0, v0;
        ana_harmonic_peaks(lm.data(), second.data(), nfft, rate, 1, 0.0f, &a0, &v0);
        float p = 1.0f;
        (void)p;
        EXPECT_TRUE(isfinite(a0) && isfinite(v0));
        EXPECT_NEAR(v0, 0.5f, 0.5f);
    }
    { /* a falling spectrum has no maximum in the band: the lower edge */
        std::vector<float> fall(nb);
        for (int j = 0; j < nb; j++) fall[j] = -0.01f * (float)j * (float)j;
        float a1, v1;
        ana_harmonic_peaks(fall.data(), second.data(), nfft, rate, 1, f0, &a1, &v1);
        /* lo = round(0.7 * 16) = 11 */
        EXPECT_NEAR(v1, 0.5f * 11.0f, 0.5f);
    }
    { /* harmonics beyond the spectrum stay on its last inner bins */
        std::vector<float> a2(40), v2(40);
        ana_harmonic_peaks(lm.data(), second.data(), nfft, rate, 40, f0, a2.data(), v2.data());
        for (int h = 0; h < 40; h++) EXPECT_TRUE(isfinite(a2[h]) && isfinite(v2[h]));
    }
}

} // namespace test_anashorttime_cpp
