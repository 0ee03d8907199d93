/* Instantaneous-frequency detector. */
#include "dsp/ifdetect.h"

#include <math.h>
#include <stdlib.h>

static const double k_two_pi = 6.283185307179586;

IfDetector* dsp_ifdetector_new(float frequency, float base)
{
    if (!(base > 0.0f)) return NULL;
    // The kernel covers four periods of base, truncated to whole points: base 0.01 gives 400
    // points, and a base above 4 gives none.
    float len = 4.0f / base;
    if (!(len < 2147483520.0f)) return NULL; /* beyond int: no usable kernel */
    int n = (int)len;
    IfDetector* d = (IfDetector*)calloc(1, sizeof(IfDetector));
    if (!d) return NULL;
    // Each row gets at least one element, so a kernel of no points still allocates and is not
    // taken for running out of memory.
    size_t cnt = n > 0 ? (size_t)n : 1;
    d->kernel_re = (float*)calloc(cnt, sizeof(float));
    d->kernel_im = (float*)calloc(cnt, sizeof(float));
    d->deriv_re = (float*)calloc(cnt, sizeof(float));
    d->deriv_im = (float*)calloc(cnt, sizeof(float));
    // The record is zero-filled, so rows not yet allocated are NULL and the free function releases
    // whatever was obtained.
    if (!d->kernel_re || !d->kernel_im || !d->deriv_re || !d->deriv_im) {
        dsp_ifdetector_free(d);
        return NULL;
    }
    d->frequency = frequency;
    d->kernel_length = n;
    if (n == 0) return d;

    // These coefficients sum to 1, so the window is 1 at the centre point; their alternating sum
    // is 0, so it falls to 0 at m = ±N/2.
    const float a0 = 0.338946f, a1 = 0.481973f, a2 = 0.161054f, a3 = 0.018027f;
    const float h = (float)(k_two_pi / (double)n);
    const float w = (float)(k_two_pi * (double)frequency);
    // Chain-rule factors: the derivative of a_k cos(k h m) with respect to m is -k h a_k sin(k h
    // m).
    const float f1 = h * a1, f2 = (2.0f * h) * a2, f3 = (3.0f * h) * a3;
    const int half = n / 2;

    /* First pass: the window and its derivative, into the derivative rows
     * for the moment (W in deriv_re, W' in deriv_im). */
    for (int k = 0; k < n; k++) {
        float m = (float)(k - half);
        float t1 = m * h;
        float t2 = t1 * 2.0f, t3 = t1 * 3.0f;
        float win = a0;
        win = (float)((double)win + (double)a1 * cos((double)t1));
        win = (float)((double)win + (double)a2 * cos((double)t2));
        win = (float)((double)win + (double)a3 * cos((double)t3));
        float dw = 0.0f;
        dw = (float)((double)dw - (double)f1 * sin((double)t1));
        dw = (float)((double)dw - (double)f2 * sin((double)t2));
        dw = (float)((double)dw - (double)f3 * sin((double)t3));
        d->deriv_re[k] = win;
        d->deriv_im[k] = dw;
    }
    /* Second pass: modulate by e^(i w m). */
    for (int k = 0; k < n; k++) {
        float win = d->deriv_re[k], dw = d->deriv_im[k];
        float phi = (float)(k - half) * w;
        float s = sinf(phi), c = cosf(phi);
        d->kernel_re[k] = win * c;
        d->kernel_im[k] = win * s;
        // Product rule: d/dm [W e^(i w m)] = (W' + i w W) e^(i w m), split into its real and
        // imaginary parts.
        d->deriv_re[k] = c * dw - (s * w) * win;
        d->deriv_im[k] = (w * c) * win + dw * s;
    }
    return d;
}

float dsp_ifdetector_estimate(const IfDetector* det, const float* signal, int n)
{
    const int len = det->kernel_length;
    if (n < len) return 0.0f;
    if (len == 0) return NAN;
    // Since half is len/2, kernel point half lines up with signal index trunc(n/2).
    const float* v = signal + (n / 2 - len / 2);
    float a = 0.0f, b = 0.0f, p = 0.0f, q = 0.0f;
    for (int k = 0; k < len; k++) {
        a += det->kernel_re[k] * v[k];
        b += det->kernel_im[k] * v[k];
        p += det->deriv_re[k] * v[k];
        q += det->deriv_im[k] * v[k];
    }
    // With X = a + i b and X' = p + i q, a q - p b is Im(conj(X) X'); dividing by |X|^2 gives
    // radians per sample, and silence gives 0/0, which is NaN.
    float r = (a * q - p * b) / (a * a + b * b);
    // Radians per sample to cycles per sample.
    return (float)((double)r * 0.5 / 3.141592653589793);
}

void dsp_ifdetector_free(IfDetector* det)
{
    if (!det) return;
    free(det->kernel_re);
    free(det->kernel_im);
    free(det->deriv_re);
    free(det->deriv_im);
    free(det);
}
