/* harmenv.cpp: spectral envelope from harmonic amplitudes (see harmenv.h). */
#include "speech/harmenv.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/envelope.h"
#include "speech/minphase.h"

/* 20 / ln 10: natural-log levels to dB. */
#define SMOD_NEPER_TO_DB 8.685889611636938

float* smod_envelope_from_harmonics(const float* amplitude, int n, float f, int N)
{
    if (n < 1 || N < 2) return NULL;
    float m = amplitude[0];
    for (int i = 1; i < n; i++)
        if (amplitude[i] > m) m = amplitude[i];
    /* The level of the strongest harmonic anchors everything: without a
     * finite positive one every normalised value is not a number. */
    if (!(m > 0.0f && m <= 3.40282347e38f)) return NULL;
    const float lm = logf(m);

    float* b = (float*)malloc((size_t)n * sizeof(float));
    if (!b) return NULL;
    for (int i = 0; i < n; i++) {
        float v = (float)(log((double)amplitude[i]) - (double)lm);
        /* Far below the strongest harmonic only half the log distance
         * beyond -10 nepers is kept, so deep valleys do not dominate. */
        if (v <= -10.0f) v = (v + 10.0f) * 0.5f - 10.0f;
        b[i] = expf(v);
    }
    float* S = smod_harmonic_spectrum(b, n, f, N);
    free(b);
    if (!S) return NULL;
    float* E = spec_envelope(S, N, f, n, NULL);
    free(S);
    if (!E) return NULL;

    for (int j = 0; j <= N / 2; j++) {
        float e = E[j];
        if (e <= -10.0f) e = (float)(((double)e + 10.0) * 2.0 - 10.0);
        E[j] = (float)((double)(e + lm) * SMOD_NEPER_TO_DB);
    }
    return E;
}
