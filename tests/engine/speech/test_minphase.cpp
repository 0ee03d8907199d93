#include <gtest/gtest.h>

#include <complex>
#include <math.h>
#include <stdlib.h>
#include <vector>

#include "speech/minphase.h"
#include "support/pyref.h"

namespace test_minphase_cpp
{

TEST(HarmonicSpectrum, LobesAreHannWindowTransforms)
{
    /* Each harmonic is the DTFT of an M-point Hann window, M three pitch
     * periods, summed explicitly over the window's samples in numpy. */
    const float f = 0.0123f;
    const int N = 512, n = 12;
    std::vector<float> amp(n);
    for (int i = 0; i < n; i++) amp[i] = 1.0f / (1.0f + 0.3f * i) * (i == 5 ? 0.1f : 1.0f);
    float* S = smod_harmonic_spectrum(amp.data(), n, f, N);
    ASSERT_NE(S, nullptr);

    const char* code = R"(
import numpy as np
amp, (f, N) = inputs[0], inputs[1]
N = int(N); M = int(3.0 / f)
m = np.arange(M) - (M - 1) / 2.0
w = 0.5 + 0.5 * np.cos(2 * np.pi * m / M)
W = int(np.ceil(1.5 * f * N))
S = np.zeros(N // 2 + 1)
for i, a in enumerate(amp):
    fi = (i + 1) * f
    c = int(np.floor(fi * N + 0.5))
    for k in range(max(0, c - W), min(N // 2, c + W) + 1):
        x = 2 * np.pi * (k / N - fi)
        v = a * np.real(np.sum(w * np.exp(-1j * x * m)))
        S[k] = max(S[k], v)
outputs = [S * f]
)";
    std::vector<PyArray> out = pyref_run(code, {pyref_from_floats(amp.data(), n), {f, (double)N}});
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), (size_t)(N / 2 + 1));
    double peak = 0.0;
    for (double v : out[0]) peak = std::max(peak, v);
    for (int k = 0; k <= N / 2; k++) EXPECT_NEAR(S[k], out[0][k], 1e-4 * peak) << k;
    free(S);
}

TEST(HarmonicSpectrum, ReachPeakAndOverlap)
{
    /* f = 0.01, N = 1024: M = 300, W = 16, harmonic 1 centred on bin 10,
     * reaching bins 0 .. 26; its peak is about 1.5 times its amplitude. */
    float a1 = 2.0f;
    float* S = smod_harmonic_spectrum(&a1, 1, 0.01f, 1024);
    EXPECT_NEAR(S[10], 1.5f * a1, 0.01f * a1);
    for (int k = 0; k <= 26; k++) EXPECT_LE(S[k], S[10]);
    for (int k = 27; k <= 512; k++) EXPECT_EQ(S[k], 0.0f) << k;
    free(S);

    /* Two harmonics whose reaches overlap: the larger lobe wins, no sum. */
    float two[2] = {1.0f, 0.5f};
    float* T = smod_harmonic_spectrum(two, 2, 0.01f, 1024);
    float one = 1.0f;
    float* U = smod_harmonic_spectrum(&one, 1, 0.01f, 1024);
    float half[2] = {0.0f, 0.5f};
    float* V = smod_harmonic_spectrum(half, 2, 0.01f, 1024);
    for (int k = 0; k <= 512; k++) EXPECT_EQ(T[k], std::max(U[k], V[k])) << k;
    free(T);
    free(U);
    free(V);

    /* No harmonics, or an f without a window: all zeros. */
    for (float f : {0.01f, 0.0f, -0.1f, 4.0f}) {
        float* Z = smod_harmonic_spectrum(&one, f == 0.01f ? 0 : 1, f, 64);
        for (int k = 0; k <= 32; k++) EXPECT_EQ(Z[k], 0.0f);
        free(Z);
    }
}

/* Magnitudes of a filter at the harmonic frequencies w_k = pi k / (n + 1),
 * the grid on which the minimum phase is formed. */
static std::vector<float> harmonic_grid(int n)
{
    std::vector<float> w(n);
    for (int k = 1; k <= n; k++) w[k - 1] = (float)(M_PI * k / (n + 1));
    return w;
}

TEST(MinPhase, OnePoleLowpassHilbertPair)
{
    /* 1/(1 - 0.5 e^(-jw)) is minimum phase: its phase is the Hilbert
     * transform of its log magnitude, -atan(0.5 sin w / (1 - 0.5 cos w)). */
    const int n = 20;
    std::vector<float> w = harmonic_grid(n), mag(n);
    for (int k = 0; k < n; k++) mag[k] = (float)(1.0 / std::abs(1.0 - 0.5 * std::polar(1.0, -(double)w[k])));
    float* ph = smod_min_phase(mag.data(), n);
    ASSERT_NE(ph, nullptr);
    for (int k = 0; k <= n - 2; k++) {
        double want = -atan(0.5 * sin(w[k]) / (1.0 - 0.5 * cos(w[k])));
        EXPECT_LT(ph[k], 0.0f) << k;  /* falling magnitude: a phase lag */
        EXPECT_NEAR(ph[k], want, k == 0 ? 0.012 : 0.006) << k;
    }
    /* The last harmonic repeats the one below it. */
    EXPECT_EQ(ph[n - 1], ph[n - 2]);
    free(ph);

    /* The mirror filter 1/(1 + 0.5 e^(-jw)) rises: a phase lead. */
    for (int k = 0; k < n; k++) mag[k] = (float)(1.0 / std::abs(1.0 + 0.5 * std::polar(1.0, -(double)w[k])));
    ph = smod_min_phase(mag.data(), n);
    for (int k = 0; k <= n - 2; k++) {
        double want = atan(0.5 * sin(w[k]) / (1.0 + 0.5 * cos(w[k])));
        EXPECT_GT(ph[k], 0.0f) << k;
        EXPECT_NEAR(ph[k], want, 0.012) << k;
    }
    free(ph);
}

TEST(MinPhase, ResonatorAgainstScipyFreqz)
{
    /* A minimum-phase resonator with a zero inside the unit circle; scipy
     * gives its phase at the harmonic frequencies. */
    const int n = 60;
    std::vector<float> w = harmonic_grid(n);
    const char* code = R"(
import numpy as np
from scipy.signal import freqz
w = inputs[0]
b = [1.0, -0.4]
a = [1.0, -2 * 0.75 * np.cos(0.9), 0.75 ** 2]
_, h = freqz(b, a, worN=w)
outputs = [np.abs(h), np.unwrap(np.angle(h))]
)";
    std::vector<PyArray> out = pyref_run(code, {pyref_from_floats(w.data(), n)});
    ASSERT_EQ(out.size(), 2u);
    std::vector<float> mag(n);
    for (int k = 0; k < n; k++) mag[k] = (float)out[0][k];
    float* ph = smod_min_phase(mag.data(), n);
    for (int k = 0; k <= n - 2; k++) EXPECT_NEAR(ph[k], out[1][k], 0.03) << k;
    EXPECT_EQ(ph[n - 1], ph[n - 2]);
    free(ph);
}

TEST(MinPhase, FlatSilentAndSmallInputs)
{
    for (int n : {1, 2, 16, 17, 200}) {
        std::vector<float> flat(n, 0.3f);
        float* ph = smod_min_phase(flat.data(), n);
        for (int k = 0; k < n; k++) EXPECT_NEAR(ph[k], 0.0f, 1e-5) << n << " " << k;
        free(ph);
    }
    /* A single harmonic always gets phase 0. */
    float one = 5.0f;
    float* p1 = smod_min_phase(&one, 1);
    EXPECT_EQ(p1[0], 0.0f);
    free(p1);
    /* Silent harmonics count as 1e-10: finite phases. */
    std::vector<float> gaps(24, 1.0f);
    gaps[3] = 0.0f;
    gaps[10] = 0.0f;
    float* pg = smod_min_phase(gaps.data(), 24);
    for (int k = 0; k < 24; k++) EXPECT_TRUE(std::isfinite(pg[k])) << k;
    free(pg);
    /* No harmonics: an empty allocation. */
    for (int n : {0, -3}) {
        float* e = smod_min_phase(&one, n);
        EXPECT_NE(e, nullptr);
        free(e);
    }
}

} // namespace test_minphase_cpp
