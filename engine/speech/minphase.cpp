/* minphase.cpp: minimum phase and harmonic kernels (see minphase.h). */
#include "speech/minphase.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/fastmath.h"

#define SMOD_2PI_D 6.283185307179586

/* Dirichlet kernel sin(M y / 2) / sin(y / 2), M at |sin(y/2)| < 1e-4. */
static float smod_dirichlet(int M, float y)
{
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

    const int M = (int)(3.0 / (double)f);  /* three pitch periods */
    const double delta = SMOD_2PI_D / (double)M;
    const int W = (int)ceil(1.5 * (double)(f * (float)N));

    for (int i = 0; i < n; i++) {
        float fi = (float)((double)(i + 1) * (double)f);
        int c = fm_round(fi * (float)N);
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
            if (v > S[k]) S[k] = v;
        }
    }
    for (int k = 0; k <= half; k++) S[k] = S[k] * f;
    return S;
}
