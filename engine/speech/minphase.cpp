/* minphase.cpp: minimum phase and harmonic kernels (see minphase.h). */
#include "speech/minphase.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/dspfft.h"
#include "dsp/fastmath.h"
#include "dsp/interp.h"

#define SMOD_2PI_D 6.283185307179586

/* Dirichlet kernel sin(M y / 2) / sin(y / 2), M at |sin(y/2)| < 1e-4. */
static float smod_dirichlet(int M, float y)
{
    // At y = 0 the ratio's limit is M, so a denominator below 1e-4 returns M instead of dividing
    // by a vanishing value.
    double den = sin((double)y / 2.0);
    if (fabs(den) < 1e-4) return (float)M;
    float My = (float)M * y;
    return (float)(sin((double)My / 2.0) / den);
}

float* smod_harmonic_spectrum(const float* amplitude, int n, float f, int N)
{
    if (N <= 0) return (float*)calloc(1, sizeof(float));
    const int half = N / 2;
    float* S = (float*)calloc((size_t)half + 1, sizeof(float));
    if (!S) return NULL;
    /* f beyond (0, 3] leaves no window of at least one sample. */
    if (n <= 0 || !(f > 0.0f && f <= 3.0f)) return S;

    // M is truncated: f = 0.01 gives M = 300 samples, three periods of 100.
    const int M = (int)(3.0 / (double)f);  /* three pitch periods */
    // The window kernel is half the Dirichlet kernel at x plus a quarter of each copy shifted by
    // 2π/M, one bin of the M-sample window.
    const double delta = SMOD_2PI_D / (double)M;
    // Bins within W of each harmonic are evaluated. For example, f = 0.01 and N = 1024 give W =
    // ceil(15.36) = 16.
    const int W = (int)ceil(1.5 * (double)(f * (float)N));

    for (int i = 0; i < n; i++) {
        float fi = (float)((double)(i + 1) * (double)f);
        // c is the bin nearest harmonic i + 1. For f = 0.01 and N = 1024, harmonic 1 lands on bin
        // 10.
        int c = fm_round(fi * (float)N);
        // The range is clipped to 0 .. N/2. A harmonic with c - W above N/2 gives k0 > k1 and
        // writes nothing.
        int k0 = c - W < 0 ? 0 : c - W;
        int k1 = c + W > half ? half : c + W;
        float a = amplitude[i];
        for (int k = k0; k <= k1; k++) {
            float x = (float)(SMOD_2PI_D * (double)((float)k / (float)N - fi));
            float xm = (float)((double)x - delta);
            float xp = (float)((double)x + delta);
            float K = (float)(0.5 * (double)smod_dirichlet(M, x)
                              + 0.25 * ((double)smod_dirichlet(M, xm) + (double)smod_dirichlet(M, xp)));
            float v = K * a;
            // S starts at zero and only larger values replace it, so negative sidelobe values
            // never enter.
            if (v > S[k]) S[k] = v;
        }
    }
    // At x = 0 the shifted copies give sin(π) ≈ 0, so the peak is about M/2. Multiplying by f
    // leaves about a·f·M/2, near 1.5 a, whatever the window length.
    for (int k = 0; k <= half; k++) S[k] = S[k] * f;
    return S;
}

float* smod_min_phase(const float* mag, int n)
{
    if (n < 1) return (float*)calloc(1, sizeof(float));
    // N is four times the power of two not below n. For n = 20: log2 20 = 4.32, plus 2 is 6.32,
    // ceil gives 7, so N = 128.
    int N = (int)pow(2.0, ceil(log2((double)n) + 2.0));
    if (N < 64) N = 64;
    const int half = N / 2;

    float* X = (float*)malloc(((size_t)n + 1) * sizeof(float));
    float* Y = (float*)malloc(((size_t)n + 1) * sizeof(float));
    float* bins = (float*)malloc(((size_t)half + 1) * sizeof(float));
    // buf holds three areas: R at 0, c at N, and the FFT work area from 2N on.
    float* buf = (float*)calloc((size_t)N * 4, sizeof(float));
    float* L = NULL;
    float* Z = NULL;
    float* out = (float*)calloc((size_t)n + 1, sizeof(float));
    if (!X || !Y || !bins || !buf || !out) goto fail;

    /* Harmonic positions on the bins; frequency 0 takes harmonic 1's level. */
    X[0] = 0.0f;
    for (int k = 1; k <= n; k++) {
        // Harmonic k sits at k N / (2 (n + 1)). For n = 20 and N = 128, X[1] ≈ 3.05 and X[20] ≈
        // 60.95.
        X[k] = (float)((double)k / (double)(n + 1) * (double)N / 2.0);
        Y[k] = (float)log((double)mag[k - 1] + 1e-10);
    }
    Y[0] = Y[1];
    for (int j = 0; j <= half; j++) bins[j] = (float)j;

    /* Log spectrum on bins 0 .. N/2; knots X[0] .. X[n] span 0 .. N/2. */
    L = dsp_interp1_uniform(0.0f, 2.0f * X[n] - X[n - 1], Y, n + 1, bins, half + 1);
    if (!L) goto fail;
    {
        float* R = buf;          /* even log spectrum, then the cepstrum */
        float* c = buf + N;      /* folded cepstrum, then the phase */
        float* work = buf + 2 * N;
        for (int j = 0; j < half; j++) R[j] = L[j];
        // Mirroring about N/2 makes the log spectrum real and even, so its transform is the real
        // cepstrum.
        R[half] = L[half - 1];
        for (int j = half + 1; j < N; j++) R[j] = R[N - j];

        dsp_fft(R, NULL, c, NULL, N, work, 1.0f);  /* real cepstrum (scaled by 1/N) */
        // Doubling the positive quefrencies and zeroing the negative ones makes the cepstrum
        // causal. The forward transform's imaginary part is then the minimum phase belonging to
        // the log magnitude.
        for (int q = 1; q <= half; q++) c[q] = c[q] * 2.0f;
        for (int q = half + 2; q < N; q++) c[q] = 0.0f;
        dsp_fft(c, NULL, NULL, R, N, work, -1.0f);  /* phase = imaginary part */

        // The phase on the bin grid is sampled back at the harmonic positions X[0] .. X[n].
        Z = dsp_interp1_uniform(0.0f, (float)(half + 1), R, half + 1, X, n + 1);
        if (!Z) goto fail;
    }
    // Z[0] is the phase at frequency 0, so element i takes Z[i + 1]. For n = 3 the output is
    // {Z[1], Z[2], Z[2], Z[3]}.
    if (n >= 2) {
        for (int i = 0; i <= n - 2; i++) out[i] = Z[i + 1];
        out[n - 1] = Z[n - 1];
        out[n] = Z[n];
    } else {
        out[0] = Z[0];
        out[1] = Z[1];
    }

    free(X);
    free(Y);
    free(bins);
    free(buf);
    free(L);
    free(Z);
    return out;

// L and Z are still NULL if the failure came before their allocation, so every pointer can be
// freed.
fail:
    free(X);
    free(Y);
    free(bins);
    free(buf);
    free(L);
    free(Z);
    free(out);
    return NULL;
}
