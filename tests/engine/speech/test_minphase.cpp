#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <vector>

#include "speech/minphase.h"
#include "support/pyref.h"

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
