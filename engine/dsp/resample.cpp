#include "dsp/resample.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include <string.h>

#include "dsp/fastmath.h"
#include "dsp/window.h"

/* sinc(d) * sinc(d / 4) with the fast sine; exactly 0 at whole distances
 * other than 0, so a sample that falls on an input sample copies it. */
static float lanczos4(float d)
{
    if (d == 0.0f) return 1.0f;
    if (d > 4.0f || d < -4.0f) return 0.0f;
    double u = M_PI * (double)d;
    float sa = dsp_fast_sin((float)u);
    float sb = dsp_fast_sin((float)(u * 0.25));
    float num = 4.0f * sa * sb;
    return (float)((double)num / M_PI / M_PI / (double)d / (double)d);
}

float* dsp_resample(const float* input, int n, float ratio, int* out_length)
{
    *out_length = 0;
    if (n < 0 || !(ratio > 0.0f) || isinf(ratio)) return NULL;
    /* The low-pass convolution takes at most 2^30 - 64 samples. */
    if (ratio < 1.0f && n > (1 << 30) - 64) return NULL;

    int len;
    if (ratio == 1.0f) {
        len = n;
    } else {
        double want = round((double)((float)n * ratio));
        if (!(want <= (double)INT_MAX)) return NULL;
        len = (int)want;
    }
    *out_length = len;
    float* out = (float*)calloc(len > 0 ? (size_t)len : 1, sizeof(float));
    if (!out) {
        *out_length = 0;
        return NULL;
    }
    if (ratio == 1.0f) {
        if (n > 0) memcpy(out, input, (size_t)n * sizeof(float));
        return out;
    }
    if (len == 0 || n == 0) return out;

    /* Below ratio 1 the source is low-passed first: 32 taps, passband up to
     * ratio times the input Nyquist frequency, main tap at 16. */
    const float* src = input;
    float* filtered = NULL;
    if (ratio < 1.0f) {
        float* taps = dsp_fir_design(32, ratio * 0.5f, 0.0f, "lowpass", "hamming");
        if (taps) filtered = dsp_conv(input, taps, n, 32);
        free(taps);
        if (!filtered) {
            free(out);
            *out_length = 0;
            return NULL;
        }
        src = filtered + 16; /* removes the delay of the main tap */
    }

    for (int j = 0; j < len; j++) {
        float x = (float)j / ratio;
        float pf = floorf(x);
        float f = x - pf;
        int p = (int)pf;
        float acc = 0.0f;
        for (int k = -3; k <= 4; k++) {
            int q = p + k;
            if (q < 0 || q >= n) continue;
            acc += lanczos4(f - (float)k) * src[q];
        }
        out[j] = acc;
    }
    free(filtered);
    return out;
}
