/*
 * Tests dsp_power_spectrum, which writes |X|^2 / scale for bins 0 to n/2, and
 * dsp_blackman_spectrum, which applies a periodic Blackman window, zero-pads to nfft and
 * normalises by window energy. Outputs start at a sentinel so that any write outside the allowed
 * bins, or any write on refused input, shows up. A white-noise run then feeds both spectra into
 * dsp_interp_extrap on a warped axis and checks that the noise variance survives windowing,
 * padding and band averaging.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "dsp/bandavg.h"
#include "dsp/window.h"
#include "dsp/dspfft.h"
#include "dsp/periodogram.h"
#include "dsp/warpaxis.h"
#include "support/pyref.h"

namespace test_periodogram_cpp
{

// Sentinel preloaded into outputs; any slot still holding it was never written.
static const float kUntouched = -12345.0f;

TEST(PowerSpectrum, WritesBinsZeroToHalfOnly)
{
    float re[8] = {1, 2, 3, 4, 5, 6, 7, 8}, im[8] = {0, 1, 0, -1, 2, 0, 0, 0};
    float out[8];
    for (float& v : out) v = kUntouched;
    // With scale 2, (re^2 + im^2) / 2 gives 1/2, (4+1)/2, 9/2, (16+1)/2 and (25+4)/2. Only bins 0
    // to n/2 = 4 are written.
    dsp_power_spectrum(re, im, 8, 2.0f, out);
    float expect[5] = {0.5f, 2.5f, 4.5f, 8.5f, 14.5f};
    for (int k = 0; k < 5; k++) EXPECT_EQ(out[k], expect[k]) << "k=" << k;
    for (int k = 5; k < 8; k++) EXPECT_EQ(out[k], kUntouched) << "k=" << k;

    // The top bin is n/2 with C truncation. For n = 1, 0 and -1 that is bin 0, so bin 0 gets
    // re[0]^2 / 4 = 0.25. For n = -2 it is -1, so nothing is written.
    struct { int n; bool writes0; } sizes[] = {{1, true}, {0, true}, {-1, true}, {-2, false}};
    for (auto& s : sizes) {
        out[0] = kUntouched;
        dsp_power_spectrum(re, im, s.n, 4.0f, out);
        EXPECT_EQ(out[0], s.writes0 ? 0.25f : kUntouched) << "n=" << s.n;
    }

    /* In place over the real parts. */
    float inplace[4] = {3, 4, 0, 0}, imag[4] = {4, 3, 0, 0};
    // Writing over re while reading it works: bin 0 is (9 + 16) / 5 = 5 and bin 1 is (16 + 9) / 5
    // = 5.
    dsp_power_spectrum(inplace, imag, 2, 5.0f, inplace);
    EXPECT_EQ(inplace[0], 5.0f);
    EXPECT_EQ(inplace[1], 5.0f);
}

TEST(PowerSpectrum, RefusesZeroOrNanScale)
{
    float re[4] = {0, 1, 2, 3}, im[4] = {0};
    // A zero scale of either sign, or a NaN scale, makes the call write nothing.
    for (float scale : {0.0f, -0.0f, NAN}) {
        float out[3] = {kUntouched, kUntouched, kUntouched};
        dsp_power_spectrum(re, im, 4, scale, out);
        for (float v : out) EXPECT_EQ(v, kUntouched) << "scale " << scale;
    }
}

TEST(BlackmanSpectrum, OnesQuotedValues)
{
    float ones[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    float out8[5];
    // Eight ones with nfft 8 give five bins, with almost all the energy in bins 0 and 1.
    dsp_blackman_spectrum(ones, 8, 8, out8);
    EXPECT_NEAR(out8[0], 4.6330, 1e-4);
    EXPECT_NEAR(out8[1], 1.6415, 1e-4);
    EXPECT_NEAR(out8[2], 0.042022, 1e-6);
    EXPECT_LT(out8[3], 1e-6);
    EXPECT_LT(out8[4], 1e-6);

    float out16[10];
    out16[9] = kUntouched;
    // Padding to 16 interpolates the same spectrum, so the even bins repeat the nfft-8 values. The
    // sentinel in out16[9] shows that only nfft/2 + 1 = 9 bins are written.
    dsp_blackman_spectrum(ones, 8, 16, out16);
    const double expect[6] = {4.6330, 3.5980, 1.6415, 0.40094, 0.042022, 0.00102};
    for (int k = 0; k < 6; k++) EXPECT_NEAR(out16[k], expect[k], 1e-4 * expect[k] + 1e-5) << "k=" << k;
    for (int k = 6; k < 9; k++) EXPECT_LT(out16[k], 1e-6) << "k=" << k;
    EXPECT_EQ(out16[9], kUntouched);
}

/* Against numpy: periodic Blackman, zero padding, energy normalisation. */
TEST(BlackmanSpectrum, MatchesNumpyOnNoise)
{
    std::mt19937 gen(7);
    std::normal_distribution<float> dist(0.0f, 1.0f);
    std::vector<float> x(300);
    for (float& v : x) v = dist(gen);
    std::vector<float> copy = x;
    std::vector<float> out(257);
    dsp_blackman_spectrum(x.data(), 300, 512, out.data());
    // The input block must come back unmodified; the windowing has to happen elsewhere.
    EXPECT_EQ(x, copy);
    auto ref = pyref_run(
        "import numpy as np\n"
        "x = inputs[0]; n = len(x); i = np.arange(n)\n"
        "w = 0.42 - 0.5*np.cos(2*np.pi*i/n) + 0.08*np.cos(4*np.pi*i/n)\n"
        "X = np.fft.rfft(x*w, 512)\n"
        "outputs = [np.abs(X)**2 / np.sum(w*w)]\n",
        {pyref_from_floats(x.data(), 300)});
    ASSERT_EQ(ref.size(), 1u);
    ASSERT_EQ(ref[0].size(), 257u);
    double peak = 0;
    for (double v : ref[0]) peak = fmax(peak, v);
    // The tolerance scales with the largest reference bin, so near-zero bins are judged by
    // absolute error.
    for (int k = 0; k < 257; k++) EXPECT_NEAR(out[k], ref[0][k], 1e-5 * peak) << "k=" << k;
}

TEST(BlackmanSpectrum, RefusesBlocksThatDoNotFit)
{
    float x[16] = {1};
    // Refused inputs: a length of zero or below, a length longer than nfft, an nfft of 12, and an
    // nfft of zero or below. Each leaves every output at the sentinel.
    struct { int len, nfft; } cases[] = {{0, 8}, {-3, 8}, {9, 8}, {8, 12}, {8, 0}, {8, -8}};
    for (auto& c : cases) {
        float out[16];
        for (float& v : out) v = kUntouched;
        dsp_blackman_spectrum(x, c.len, c.nfft, out);
        for (float v : out) EXPECT_EQ(v, kUntouched) << "len " << c.len << " nfft " << c.nfft;
    }
}

/* White noise of variance s^2: every bin averages s^2, whatever the window
 * and transform size, and so does every point of the warped axis after
 * band averaging. */
TEST(PowerSpectrum, WhiteNoiseIsFlatThroughBandAveraging)
{
    const float var = 0.25f;
    const int blocks = 2000;
    std::mt19937 gen(11);
    std::normal_distribution<float> dist(0.0f, sqrtf(var));
    // Warped axis of 64 points spanning 0 to 22050 Hz; it is freed at the end.
    float* axis = dsp_warped_axis(0.0f, 22050.0f, 64, 15000.0f);
    ASSERT_NE(axis, nullptr);
    float* hann = dsp_window("hanning", 1024);

    /* The analysis path (Blackman, zero padding) and the playback path
     * (a Hann-windowed block through dsp_fft, scaled by the window energy). */
    struct { int len, nfft; bool playback; } shapes[] = {{1024, 1024, false}, {700, 1024, false}, {1024, 1024, true}};
    for (auto& s : shapes) {
        // A real transform of nfft points has nfft/2 + 1 distinct bins, from 0 to nfft/2.
        int bins = s.nfft / 2 + 1;
        std::vector<double> mean(bins, 0.0), axis_mean(64, 0.0);
        std::vector<float> x(s.len), p(bins);
        for (int b = 0; b < blocks; b++) {
            for (float& v : x) v = dist(gen);
            if (s.playback) {
                // re is filled only up to nfft, which equals len in the playback shape. The work
                // buffer is sized at 2 * nfft for dsp_fft.
                std::vector<float> re(s.nfft), im(s.nfft), work(2 * s.nfft);
                // Dividing by the summed squared window turns each bin's expected power into the
                // noise variance, whatever the window.
                float energy = 0.0f;
                for (int i = 0; i < s.nfft; i++) {
                    re[i] = x[i] * hann[i];
                    energy += hann[i] * hann[i];
                }
                // A null imaginary input marks a real block; the transform writes its result in
                // place over re.
                dsp_fft(re.data(), nullptr, re.data(), im.data(), s.nfft, work.data(), -1.0f);
                dsp_power_spectrum(re.data(), im.data(), s.nfft, energy, p.data());
            } else {
                dsp_blackman_spectrum(x.data(), s.len, s.nfft, p.data());
            }
            // Dividing each block by the block count as it is added builds the mean directly.
            for (int k = 0; k < bins; k++) mean[k] += p[k] / blocks;
            // Averages the bins into bands on the warped axis. The returned heap buffer is freed
            // every block.
            float* avg = dsp_interp_extrap(p.data(), bins, 22050.0f, axis, 64);
            ASSERT_NE(avg, nullptr);
            for (int i = 0; i < 64; i++) axis_mean[i] += avg[i] / blocks;
            free(avg);
        }
        double total = 0;
        // Bins 0 and nfft/2 are left out of the overall mean because, being real, they spread
        // more.
        for (int k = 1; k < bins - 1; k++) total += mean[k];
        EXPECT_NEAR(total / (bins - 2), var, 0.01 * var) << "len " << s.len << " playback " << s.playback;
        /* Single bins average 2000 blocks (about 2% spread; bins 0 and
         * nfft/2 are real and spread 3%): within 15%. Axis points average
         * wider bands: within 8%. */
        for (int k = 0; k < bins; k++) EXPECT_NEAR(mean[k], var, 0.15 * var) << "k=" << k;
        for (int i = 0; i < 64; i++) EXPECT_NEAR(axis_mean[i], var, 0.08 * var) << "point " << i;
    }
    free(hann);
    free(axis);
}

} // namespace test_periodogram_cpp
