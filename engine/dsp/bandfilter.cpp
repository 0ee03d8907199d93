#include "dsp/bandfilter.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/filter.h"

int dsp_band_row(float c)
{
    /* 0.02 enters as the single-precision constant widened to double;
     * halves (0.015 gives v = 0.5 exactly) round away from zero. */
    double v = 2.0 * (double)c / (double)0.02f - 1.0;
    double r = round(v);
    if (!(r > 0.0)) return 0;
    if (r > 47.0) return 47;
    return (int)r;
}

/* The filter over n samples from rest. The difference-equation filter
 * wants at least as many samples as coefficients; a shorter signal is run
 * with zeros after it, which cannot change its outputs (the filter is
 * causal), and only its own n outputs are kept. */
static float* band_run(const float* b, const float* a, const float* s, int n)
{
    if (n >= 5) return dsp_filter(b, 5, a, 5, s, n);
    float padded[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < n; i++) padded[i] = s[i];
    return dsp_filter(b, 5, a, 5, padded, 5);
}

/* One zero-phase pass: the filter forward over s, then forward over the
 * reversed result, reversed back. Both runs start from rest. */
static float* band_pass(const float* b, const float* a, const float* s, int n)
{
    float* y = band_run(b, a, s, n);
    float* t = (float*)malloc((n > 0 ? (size_t)n : 1) * sizeof(float));
    if (!y || !t) {
        free(y);
        free(t);
        return NULL;
    }
    for (int i = 0; i < n; i++) t[i] = y[n - 1 - i];
    float* z = band_run(b, a, t, n);
    free(t);
    if (!z) {
        free(y);
        return NULL;
    }
    for (int i = 0; i < n; i++) y[i] = z[n - 1 - i];
    free(z);
    return y;
}

static float* lowpass_pass(const float* s, int n, float edge)
{
    int r = dsp_band_row(edge);
    return band_pass(dsp_lowpass_b + 5 * r, dsp_lowpass_a + 5 * r, s, n);
}

static float* highpass_pass(const float* s, int n, float edge)
{
    int r = dsp_band_row(edge);
    return band_pass(dsp_highpass_b + 5 * r, dsp_highpass_a + 5 * r, s, n);
}

float* dsp_filtfilt_band(const float* x, int n, float lo, float hi)
{
    /* The filter takes at most 2^30 - 5 samples. */
    if (n < 0 || n > (1 << 30) - 5 || isnan(lo) || isnan(hi)) return NULL;
    float lo2 = lo > 0.0f ? lo : 0.0f;
    float hi2 = hi < 0.5f ? hi : 0.5f;
    if (lo2 != 0.0f && hi2 < 0.5f) {
        /* An inverted band would only attenuate everything by > 110 dB. */
        if (hi2 < lo2) return NULL;
        float* first = highpass_pass(x, n, lo2);
        if (!first) return NULL;
        float* second = lowpass_pass(first, n, hi2);
        free(first);
        return second;
    }
    if (lo2 == 0.0f) return lowpass_pass(x, n, hi2);
    return highpass_pass(x, n, lo2);
}

float* dsp_band_power(const float* x, int n, float lo, float hi)
{
    float* r = dsp_filtfilt_band(x, n, lo, hi);
    if (!r) return NULL;
    for (int i = 0; i < n; i++) r[i] = r[i] * r[i];
    return r;
}
