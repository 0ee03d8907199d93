#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dsp/resample.h"
#include "dsp/window.h"

namespace test_resample_cpp
{

static std::vector<float> tone(int n, double f, double phase = 0.3)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; i++) x[i] = (float)cos(2 * M_PI * f * i + phase);
    return x;
}

/* Amplitude of the component at f (cycles per sample) over samples
 * a .. b-1, by projection under a Hann window. */
static double level_at(const float* y, int a, int b, double f)
{
    double c = 0, s = 0, wsum = 0;
    for (int i = a; i < b; i++) {
        double w = 0.5 - 0.5 * cos(2 * M_PI * (i - a + 0.5) / (b - a));
        c += w * y[i] * cos(2 * M_PI * f * i);
        s += w * y[i] * sin(2 * M_PI * f * i);
        wsum += w;
    }
    return 2.0 * sqrt(c * c + s * s) / wsum;
}

/* The frequency of the strongest component near f. */
static double peak_near(const float* y, int a, int b, double f, double span)
{
    double best = f, best_level = -1;
    for (double g = f - span; g <= f + span; g += span / 200) {
        double l = level_at(y, a, b, g);
        if (l > best_level) { best_level = l; best = g; }
    }
    return best;
}

TEST(Resample, LengthsCopiesAndEmptyBlocks)
{
    struct { int n; float ratio; int len; } cases[] = {
        {5, 0.5f, 3}, {3, 1.5f, 5}, {100, 1.0f, 100}, {0, 0.5f, 0}, {0, 1.0f, 0}, {0, 3.0f, 0},
        {1000, 0.9f, 900}, {441, 48000.0f / 44100.0f, 480},
    };
    for (auto& c : cases) {
        std::vector<float> x = tone(c.n, 0.01);
        int len = -1;
        float* y = dsp_resample(x.data(), c.n, c.ratio, &len);
        ASSERT_NE(y, nullptr) << "n " << c.n << " ratio " << c.ratio;
        EXPECT_EQ(len, c.len) << "n " << c.n << " ratio " << c.ratio;
        if (c.ratio == 1.0f && c.n > 0) EXPECT_EQ(memcmp(y, x.data(), sizeof(float) * c.n), 0);
        free(y);
    }
}

TEST(Resample, RefusesBadRatiosAndCounts)
{
    float x[4] = {1, 2, 3, 4};
    struct { int n; float ratio; } cases[] = {
        {4, 0.0f}, {4, -1.0f}, {4, NAN}, {4, INFINITY}, {4, -INFINITY}, {-1, 0.5f}, {-1, 1.0f},
        {4, 1e30f}, /* the length would not fit an int */
    };
    for (auto& c : cases) {
        int len = 77;
        EXPECT_EQ(dsp_resample(x, c.n, c.ratio, &len), nullptr) << c.n << " " << c.ratio;
        EXPECT_EQ(len, 0);
    }
}

/* Where an output falls on an input sample the seven other taps sit at
 * whole distances, where the kernel is exactly 0. */
TEST(Resample, OutputsOnInputSamplesAreExact)
{
    std::vector<float> x = tone(200, 0.07);
    int len;
    float* y = dsp_resample(x.data(), 200, 2.0f, &len);
    ASSERT_NE(y, nullptr);
    ASSERT_EQ(len, 400);
    for (int i = 0; i < 200; i++) EXPECT_EQ(y[2 * i], x[i]) << "i=" << i;
    free(y);

    /* Ratios between 15/16 and 1 filter with the single tap w[16]. */
    y = dsp_resample(x.data(), 200, 0.96875f, &len);
    ASSERT_NE(y, nullptr);
    float* w = dsp_window("hamming", 32);
    for (int j : {0, 31, 62, 93}) {
        int i = j * 32 / 31;
        EXPECT_NEAR(y[j], w[16] * x[i], 2e-6) << "j=" << j;
    }
    EXPECT_NEAR(w[16], 0.99764f, 1e-5);
    free(w);
    free(y);
}

/* The resampler's low-pass is the toolkit's frequency-sampling design,
 * to the bit: H on 32 bins (ones to floor(16r), the fraction at ceil(16r)),
 * mirrored, inverse transformed with the accurate cosine, rotated by 16 and
 * tapered with the 31-divisor Hamming window. */
TEST(Resample, LowpassIsTheToolkitDesign)
{
    for (float ratio : {0.5f, 0.53125f, 0.9375f, 0.96875f, 0.3f, 0.7331f, 0.01f}) {
        float H[32] = {0}, h[32], *w = dsp_window("hamming", 32);
        float c = 16.0f * ratio;
        for (int k = 0; k <= (int)floorf(c); k++) H[k] = 1.0f;
        H[(int)ceilf(c)] = c - truncf(c);
        H[16] = H[15];
        for (int k = 1; k < 16; k++) H[32 - k] = H[k];
        if (ratio == 0.5f)
            for (int k = 0; k < 32; k++) ASSERT_EQ(H[k], (k <= 7 || k >= 25) ? 1.0f : 0.0f) << k;
        if (ratio == 0.53125f)
            for (int k = 0; k < 32; k++)
                ASSERT_EQ(H[k], (k == 9 || k == 23) ? 0.5f : (k <= 8 || k >= 24) ? 1.0f : 0.0f) << k;
        if (ratio == 0.9375f)
            for (int k = 0; k < 32; k++) ASSERT_EQ(H[k], (k >= 15 && k <= 17) ? 0.0f : 1.0f) << k;
        for (int j = 0; j < 32; j++) {
            float a = (float)j * 0.19634954f, sum = 0.0f;
            for (int k = 0; k < 32; k++) sum += H[k] * cosf(a * (float)k);
            h[j] = 0.03125f * sum;
        }
        float* taps = dsp_fir_design(32, ratio * 0.5f, 0.0f, "lowpass", "hamming");
        for (int i = 0; i < 32; i++) EXPECT_EQ(taps[i], h[(i + 16) % 32] * w[i]) << "ratio " << ratio << " tap " << i;
        free(taps);
        free(w);
    }
}

/* Tones keep their frequency in cycles per second: f in becomes f / ratio
 * per output sample, at full level away from the ends. */
TEST(Resample, TonesKeepTheirFrequency)
{
    struct { float ratio; double f; } cases[] = {
        {2.0f, 0.1}, {48000.0f / 44100.0f, 0.2}, {1.5f, 0.31}, {0.5f, 0.05},
        {44100.0f / 48000.0f, 0.3}, {16000.0f / 44100.0f, 0.1}, {0.97f, 0.2},
    };
    const int n = 6000;
    for (auto& c : cases) {
        std::vector<float> x = tone(n, c.f);
        int len;
        float* y = dsp_resample(x.data(), n, c.ratio, &len);
        ASSERT_NE(y, nullptr);
        double fout = c.f / c.ratio;
        int a = len / 8, b = len - len / 8;
        EXPECT_NEAR(peak_near(y, a, b, fout, 0.01), fout, 2e-4) << "ratio " << c.ratio;
        double level = level_at(y, a, b, fout);
        /* The kernel's and the low-pass design's pass bands (and the 0.9976
         * single tap just below ratio 1) move the level by a few percent. */
        EXPECT_NEAR(level, 1.0, 0.03) << "ratio " << c.ratio;
        printf("  tone %.3f at ratio %.4f: level %.4f\n", c.f, c.ratio, level);
        free(y);
    }
}

/* Downsampling by 2: a tone above the new Nyquist frequency must not come
 * back as an alias. Input 0.4 cycles would alias to 0.2 of the output. */
TEST(Resample, AliasLevelWhenDownsampling)
{
    const int n = 8000;
    struct { double f_in, alias_out; double max_db; } cases[] = {
        {0.40, 0.20, -50.0}, {0.45, 0.10, -50.0}, {0.35, 0.30, -50.0},
    };
    for (auto& c : cases) {
        std::vector<float> x = tone(n, c.f_in);
        int len;
        float* y = dsp_resample(x.data(), n, 0.5f, &len);
        ASSERT_NE(y, nullptr);
        double alias = level_at(y, len / 8, len - len / 8, c.alias_out);
        double db = 20 * log10(alias + 1e-12);
        EXPECT_LT(db, c.max_db) << "f_in " << c.f_in;
        RecordProperty(("alias_db_" + std::to_string(c.f_in)).c_str(), std::to_string(db));
        printf("  alias of %.2f at ratio 0.5: %.1f dB\n", c.f_in, db);
        free(y);
    }
}

/* A linear chirp follows the same instantaneous frequency in seconds. */
TEST(Resample, ChirpFollowsTheContinuousSignal)
{
    const int n = 8000;
    const double f0 = 0.01, f1 = 0.2;
    auto chirp = [&](double t) { return cos(2 * M_PI * (f0 * t + 0.5 * (f1 - f0) / n * t * t)); };
    std::vector<float> x(n);
    for (int i = 0; i < n; i++) x[i] = (float)chirp(i);
    for (float ratio : {1.5f, 0.75f, 2.0f}) {
        int len;
        float* y = dsp_resample(x.data(), n, ratio, &len);
        ASSERT_NE(y, nullptr);
        ASSERT_EQ(len, (int)lround(n * ratio));
        double worst = 0;
        for (int j = 64; j < len - 64; j++) worst = fmax(worst, fabs(y[j] - chirp(j / (double)ratio)));
        EXPECT_LT(worst, ratio < 1.0f ? 0.03 : 0.01) << "ratio " << ratio;
        printf("  chirp at ratio %.2f: worst error %.4f\n", ratio, worst);
        free(y);
    }
}

} // namespace test_resample_cpp
