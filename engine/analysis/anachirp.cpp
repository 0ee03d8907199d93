/*
 * Measures the amplitude and phase of each harmonic of one frame. It builds the window and sums it
 * for scaling, weights the frame, and runs one chirp-z transform whose step puts bin k at k times
 * f0. Each bin is then rotated by h times the phase advance over c samples, so the phase refers to
 * sample n/2. The three working buffers live only for the call.
 */
#include "analysis/anachirp.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/czt.h"

void ana_czt_harmonics(const float* frame, int n, float f0, float fs, int nhar, float* ampl, float* phase)
{
    if (n < 1) return;
    const double two_pi = 6.283185307179586;
    const double four_pi = 12.566370614359172;
    float* xr = (float*)calloc((size_t)n, sizeof(float));
    float* xi = (float*)calloc((size_t)n, sizeof(float));
    float* v = (float*)malloc((size_t)n * sizeof(float));
    if (!xr || !xi || !v) {
        free(xr);
        free(xi);
        free(v);
        return;
    }
    const int c = n / 2;
    // The coefficients go through float first, so the window uses the single-precision values.
    const double a0 = (double)0.42f, a2 = (double)0.08f;
    float S = 0.0f;
    for (int i = 0; i < n; i++) {
        double w = (a0 - 0.5 * cos((two_pi * i) / n)) + a2 * cos((four_pi * i) / n);
        v[i] = (float)w;
        S += v[i];
    }
    for (int i = 0; i < n; i++) v[i] = v[i] * frame[i];
    // For example f0 = 200 Hz at fs = 44100 gives about 0.0285 rad per sample, so bin h lands on h
    // * 200 Hz.
    float omega = (float)((two_pi * (double)f0) / (double)fs);
    dsp_czt(v, NULL, xr, xi, omega, n);
    if (nhar > 0) {
        // delta is omega times c (2c over 2 samples). Rotating harmonic h by h * delta moves its
        // phase reference from sample 0 to sample c.
        const double delta = ((3.141592653589793 * (double)f0) * (double)(2 * c)) / (double)fs;
        for (int h = 1; h <= nhar; h++) {
            float th = (float)(h * delta);
            float s = sinf(th), co = cosf(th);
            /* points beyond the transform read zero */
            float re = h < n ? xr[h] : 0.0f;
            float im = h < n ? xi[h] : 0.0f;
            float a = re * co - im * s;
            float b = re * s + im * co;
            float p2 = a * a + b * b;
            // A cosine of amplitude A gives A * S / 2 in its bin, so 2 / S restores A.
            ampl[h - 1] = (float)((2.0 * sqrt((double)p2)) / (double)S);
            phase[h - 1] = atan2f(b, a);
        }
    }
    free(xr);
    free(xi);
    free(v);
}
