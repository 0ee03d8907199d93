/* Spectral envelope: F0-adaptive smoothing, logarithm and cepstral lifter. */
#include "dsp/envelope.h"
#include "dsp/fastmath.h"
#include "dsp/fft.h"
#include "dsp/interp.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

/*
 * The running mean of stage 1. Its running-sum table is that of the
 * toolkit's moving average, but the table is read as spanning -h .. K + w
 * (h the fractional half-width, w = trunc(h)) rather than -w .. K + w, so
 * for a fractional h every position is scaled by L / (L + h - w); the
 * envelope's values are defined with this reading.
 */
static float* envelope_smooth(const float* p, int count, float h)
{
    const int w = (int)h;
    const int len = count + 2 * w;
    float* c = (float*)malloc((size_t)len * sizeof(float));
    float* t = (float*)malloc((size_t)count * sizeof(float));
    float* hi = NULL;
    float* lo = NULL;
    if (c && t) {
        c[0] = p[0];
        for (int j = 1; j <= w; j++) c[j] = c[j - 1] + p[0];
        for (int j = 1; j < count; j++) c[w + j] = c[w + j - 1] + p[j];
        for (int j = 0; j < w; j++) c[count + w + j] = c[count + w + j - 1] + p[count - 1];
        const float x0 = -h, x1 = (float)(count + w);
        for (int k = 0; k < count; k++) t[k] = (float)k + h;
        hi = dsp_interp1_uniform(x0, x1, c, len, t, count);
        for (int k = 0; k < count; k++) t[k] = (float)k - h;
        lo = hi ? dsp_interp1_uniform(x0, x1, c, len, t, count) : NULL;
        if (lo)
            for (int k = 0; k < count; k++) hi[k] = ((hi[k] - lo[k]) / h) * 0.5f;
    }
    free(c);
    free(t);
    if (!lo) {
        free(hi);
        hi = NULL;
    }
    free(lo);
    return hi;
}

float* spec_envelope_lifter(float* work, int n, float f0, float* smoothed, float* cepstrum)
{
    if (n < 2 || n > (1 << 28) || (n & (n - 1)) != 0) {
        free(work);
        free(smoothed);
        return NULL;
    }
    const int half = n / 2;
    float* l = work;
    float* c = work + n;
    float* tr = work + 2 * n;

    for (int i = half + 1; i < n; i++) l[i] = l[n - i];
    for (int k = 0; k < n; k++) {
        tr[2 * k] = l[k];
        tr[2 * k + 1] = 0.0f;
    }
    fft_complex(2 * n, 1, tr);
    const float fn = (float)n;
    for (int k = 0; k < n; k++) c[k] = tr[2 * k] / fn;

    const double w2 = 6.283185307179586 * (double)f0;
    for (int tau = 1; tau <= half; tau++) {
        const float p = (float)tau * f0;
        const double x = (double)p * 3.141592653589793;
        const float s = fast_sin_poly((float)x);
        const float g = dsp_fast_cos((float)((double)tau * w2));
        const double lambda = ((double)s / x) * (1.18 - (double)g * 0.18);
        c[tau] = (float)((double)c[tau] * lambda);
    }
    if ((n + 1) / 2 == n / 2) c[half] = c[half - 1];
    for (int i = half + 1; i < n; i++) c[i] = c[n - i];

    for (int k = 0; k < n; k++) {
        tr[2 * k] = c[k];
        tr[2 * k + 1] = 0.0f;
    }
    fft_complex(2 * n, -1, tr);
    for (int k = 0; k < n; k++) l[k] = tr[2 * k];

    free(smoothed);
    if (cepstrum) memcpy(cepstrum, c, (size_t)(half + 1) * sizeof(float));
    /* A failed shrink leaves the block as it was: hand back the whole
     * block, whose first n floats hold the result. */
    float* shrunk = (float*)realloc(work, (size_t)n * sizeof(float));
    return shrunk ? shrunk : work;
}

float* spec_envelope(const float* spectrum, int n, float f0, int b, float* cepstrum)
{
    if (n < 2 || n > (1 << 28) || (n & (n - 1)) != 0) return NULL;
    if (!(f0 > 0.0f)) return NULL;
    const int half = n / 2, count = half + 1;
    const float fbins = f0 * (float)n;
    if (!(ceilf(fbins) <= (float)half)) return NULL;
    const int m = (int)ceilf(fbins);
    const float zf = floorf(fbins * (float)((long long)b - 2));
    if (!(zf > -2147483648.0f && zf < 2147483647.0f)) return NULL;
    const int z = (int)zf;
    if (z < 1 && z <= half) return NULL;
    const float h = (float)((double)n / (3.0 / (double)f0));

    float* work = (float*)malloc((size_t)4 * (size_t)n * sizeof(float));
    if (!work) return NULL;
    float* p = work;
    memcpy(p, spectrum, (size_t)count * sizeof(float));
    const int r = m / 2;
    for (int i = 0; i < r; i++) p[i] = p[m - i];

    float* s = envelope_smooth(p, count, h);
    if (!s) {
        free(work);
        return NULL;
    }
    if (z <= half)
        for (int k = z; k <= half; k++) s[k] = s[z - 1];
    for (int k = 0; k <= half; k++) p[k] = fast_log2((float)((double)s[k] + 1e-15)) * 0.6931472f;
    p[half] = p[half - 1];
    return spec_envelope_lifter(work, n, f0, s, cepstrum);
}
