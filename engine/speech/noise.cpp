/* noise.cpp: Gaussian draws and band-limited noise tables (see noise.h). */
#include "speech/noise.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/fastmath.h"
#include "dsp/bandfilter.h"
#include "dsp/rng.h"

float smod_gaussian_draw(int cos_form)
{
    int r1 = rng_rand();
    int r2 = rng_rand();
    float u = (float)r1 / 32767.0f;
    float v = (float)r2 / 32767.0f;
    float e = (float)((double)v * 6.283185307179586);
    /* fast_log2(0) is finite (about -127), so u = 0 gives a radius of
     * about 13.27; u = 1 gives a tiny positive radius, not 0. */
    float lnu = fast_log2(u) * 0.6931472f;
    float c = (cos_form == SMOD_GAUSS_PULSE) ? dsp_fast_sin(e + 1.5707964f) : dsp_fast_cos(e);
    return (float)(sqrt(-2.0 * (double)lnu) * (double)c);
}

/* Fills p[0..n) with draws, repeating from SMOD_NOISE_BLOCK on. */
static void noise_fill(float* p, int n)
{
    int draws = n < SMOD_NOISE_BLOCK ? n : SMOD_NOISE_BLOCK;
    for (int i = 0; i < draws; i++) p[i] = smod_gaussian_draw(SMOD_GAUSS_TABLE);
    for (int i = draws; i < n; i++) p[i] = p[i % SMOD_NOISE_BLOCK];
}

float* smod_gaussian_noise(int n)
{
    if (n <= 0) return (float*)calloc(1, sizeof(float));
    float* p = (float*)calloc((size_t)n, sizeof(float));
    if (!p) return NULL;
    noise_fill(p, n);
    return p;
}

float* smod_noise_table(int count, float lo, float hi)
{
    if (count <= 0) return (float*)calloc(1, sizeof(float));
    const int n = count < SMOD_NOISE_BLOCK ? count : SMOD_NOISE_BLOCK;
    const int m = n + SMOD_NOISE_FADE;

    float* T = (float*)calloc((size_t)count, sizeof(float));
    float* p = (float*)calloc((size_t)m, sizeof(float));
    float* q = NULL;
    if (!T || !p) goto fail;
    noise_fill(p, m);
    q = dsp_filtfilt_band(p, m, lo, hi);
    if (!q) goto fail;

    for (int i = 0; i < n; i++) T[i] = q[i];  /* the last SMOD_NOISE_FADE are dropped */

    if (count > SMOD_NOISE_BLOCK) {
        /* Repeat the block every P samples; each repetition enters with a
         * crossfade from the previous block's tail, normalised so that the
         * power of two uncorrelated signals stays constant. */
        const int P = n - SMOD_NOISE_FADE;
        for (int b = P; b < count; b += P) {
            for (int j = 0; j < SMOD_NOISE_FADE && b + j < count; j++) {
                float w = (float)j * 0.0078125f;
                float a = (float)((double)T[b + j] * (double)(1.0f - w));
                float num = a + q[j] * w;
                float arg = (w + w) * (w - 1.0f) + 1.0f;
                T[b + j] = (float)((double)num / sqrt((double)arg));
            }
            for (int k = SMOD_NOISE_FADE; k < n && b + k < count; k++) T[b + k] = q[k];
        }
    }
    free(p);
    free(q);
    return T;

fail:
    free(T);
    free(p);
    free(q);
    return NULL;
}
