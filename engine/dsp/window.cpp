/* window.cpp: windows, FIR design and convolution. */
#include "dsp/window.h"

#include <assert.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "dsp/czt.h"

#define TWO_PI_D 6.283185307179586

static bool name_is(const char* name, const char* want)
{
    // A NULL name never matches, so it falls through to the rectangular window.
    return name && strcmp(name, want) == 0;
}

float* dsp_window(const char* name, int n)
{
    float* w = (float*)malloc((size_t)(n > 0 ? n : 1) * sizeof(float));
    // A non-positive n returns a one-element allocation that is left unfilled.
    if (!w || n <= 0) return w;
    /* the Blackman coefficients are single-precision constants */
    const double b0 = 0.42f, b2 = 0.08f;
    const double h0 = 0.35875f, h1 = 0.48829f, h2 = 0.14128f, h3 = 0.01168f;
    // Both Hann and Hamming are symmetric, with denominator n - 1, so their first and last points
    // are equal and Hann's are both 0.
    if (name_is(name, "hanning") || name_is(name, "hamming")) {
        const bool hann = name_is(name, "hanning");
        // With n = 1 the denominator n - 1 would be zero.
        if (n == 1) {
            assert(!"dsp_window: one-point symmetric window");
            w[0] = 1.0f;
            return w;
        }
        const double d = (double)(n - 1);
        for (int i = 0; i < n; i++) {
            double c = cos((TWO_PI_D * (double)i) / d);
            w[i] = hann ? (float)((1.0 - c) * 0.5) : (float)(0.54 - 0.46 * c);
        }
    } else if (name_is(name, "blackman")) {
        // Blackman and Blackman-Harris divide by n, so the last point is not a repeat of the
        // first.
        const double d = (double)n;
        for (int i = 0; i < n; i++) {
            double a = (TWO_PI_D * (double)i) / d;
            w[i] = (float)(b0 - 0.5 * cos(a) + b2 * cos(a + a));
        }
    } else if (name_is(name, "blackman_harris")) {
        const double d = (double)n;
        for (int i = 0; i < n; i++) {
            double a = (TWO_PI_D * (double)i) / d;
            /* 4 pi i / D and 6 pi i / D formed as their own products */
            double a2 = (12.566370614359172 * (double)i) / d;
            double a3 = (18.84955592153876 * (double)i) / d;
            w[i] = (float)(h0 - h1 * cos(a) + h2 * cos(a2) - h3 * cos(a3));
        }
    } else {
        // Unknown names give a rectangular window of ones.
        for (int i = 0; i < n; i++) w[i] = 1.0f;
    }
    return w;
}

float* dsp_fir_design(int n, float f1, float f2, const char* type, const char* window)
{
    const bool lp = name_is(type, "lowpass"), hp = name_is(type, "highpass");
    const bool bp = name_is(type, "bandpass"), bs = name_is(type, "bandstop");
    bool ok = n >= 2 && n <= (1 << 28);
    if (lp || hp || bp || bs) ok = ok && f1 >= 0.0f && f1 <= 0.5f;
    if (bp || bs) ok = ok && f2 >= f1 && f2 <= 0.5f;
    if (!ok) {
        assert(!"dsp_fir_design: size or band edge out of range");
        return NULL;
    }
    // a and b are the band edges in bins: with n = 32 and f1 = 0.2625, a = 8.4, so a lowpass sets
    // H[0..8] to 1 and H[9] to 0.4.
    const float a = f1 * (float)n, b = f2 * (float)n;
    float* H = (float*)calloc((size_t)n, sizeof(float));
    float* h = (float*)calloc((size_t)n, sizeof(float));
    float* w = dsp_window(window, n);
    float* out = (float*)malloc((size_t)n * sizeof(float));
    if (!H || !h || !w || !out) {
        free(H);
        free(h);
        free(w);
        free(out);
        return NULL;
    }
    if (lp || hp || bp || bs) {
        /* the edges are checked above, so every index lies in 0 .. n - 1 */
        const int fa = (int)floorf(a), ca = (int)ceilf(a);
        const float ra = a - truncf(a);
        if (lp) {
            for (int k = 0; k <= fa; k++) H[k] = 1.0f;
            H[ca] = ra;
        } else if (hp) {
            for (int k = fa + 1; k <= n / 2; k++) H[k] = 1.0f;
            H[fa] = 1.0f - ra;
        } else {
            const int fb = (int)floorf(b), cb = (int)ceilf(b);
            const float rb = b - truncf(b);
            if (bp) {
                for (int k = fa + 1; k <= fb; k++) H[k] = 1.0f;
                H[fa] = 1.0f - ra;
                H[cb] = rb;
            } else {
                for (int k = 0; k < n; k++) H[k] = 1.0f;
                for (int k = fa + 1; k <= fb; k++) H[k] = 0.0f;
                H[fa] = ra;
                H[cb] = 1.0f - rb;
            }
        }
    }
    // For an even n the Nyquist bin copies its lower neighbour. The upper half then mirrors the
    // lower, so the response is real and even and its transform is real.
    if (n % 2 == 0) H[n / 2] = H[n / 2 - 1];
    for (int k = n / 2 + 1; k < n; k++) H[k] = H[n - k];

    /* the inverse transform of the real, even response: h[0] is the main tap */
    dsp_dft(H, NULL, h, NULL, n);
    // Rotating by (n + 1) / 2 moves the main tap h[0] to index n - rot: index 16 for n = 32 and
    // index 2 for n = 5, the centre. The window is then applied.
    const int rot = (n + 1) / 2;
    for (int j = 0; j < n; j++) out[j] = h[(j + rot) % n] * w[j];
    free(H);
    free(h);
    free(w);
    return out;
}

float* dsp_conv(const float* x, const float* h, int nx, int nh)
{
    // The input must be non-empty and the padded copy must stay within 2^30 floats.
    if (nx < 1 || nh < 1 || (long long)nx + 2LL * nh > (1LL << 30)) {
        assert(!"dsp_conv: empty or oversized input");
        return NULL;
    }
    const int ny = nx + nh - 1;
    // x is placed after nh - 1 zeros and followed by nh zeros, so every read of the full
    // convolution stays inside the buffer.
    float* copy = (float*)calloc((size_t)(nx + 2 * nh - 1), sizeof(float));
    float* y = (float*)malloc((size_t)ny * sizeof(float));
    if (!copy || !y) {
        free(copy);
        free(y);
        return NULL;
    }
    memcpy(copy + nh - 1, x, (size_t)nx * sizeof(float));
    // y[i] = sum of h[j] x[i - j]. With nx = 3 and nh = 2, y has 4 samples, from y[0] = h[0] x[0]
    // to y[3] = h[1] x[2].
    for (int i = 0; i < ny; i++) {
        float s = 0.0f;
        for (int j = 0; j < nh; j++) s += h[j] * copy[i + nh - 1 - j];
        y[i] = s;
    }
    free(copy);
    return y;
}
