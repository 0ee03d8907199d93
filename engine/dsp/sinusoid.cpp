/* sinusoid.cpp: oscillator bank and peak picking. */
#include "dsp/sinusoid.h"

#include <assert.h>
#include <math.h>
#include <stdlib.h>

float* dsp_sinusoid_bank(const float* freq, const float* amp, const float* phase, int count,
                         int rate, int n)
{
    // The recurrence needs two seed samples, so at least two are required whenever any oscillator
    // is present.
    if (count > 0 && n < 2) {
        assert(!"dsp_sinusoid_bank: fewer than two samples");
        return NULL;
    }
    float* y = (float*)calloc((size_t)(n > 0 ? n : 1), sizeof(float));
    if (!y) return NULL;
    if (count <= 0) return y;
    float* r = (float*)malloc((size_t)n * sizeof(float));
    if (!r) {
        free(y);
        return NULL;
    }
    // d0 = -(n/2) puts time 0 at sample n/2; for n = 5 the samples sit at t = -2 .. 2.
    const float d0 = (float)(-(n / 2));
    const float d1 = d0 + 1.0f;
    const double g = 6.283185307179586 / (double)rate;
    for (int i = 0; i < count; i++) {
        const float w = (float)((double)freq[i] * g);
        // cos(w(t+1)) = 2 cos(w) cos(wt) - cos(w(t-1)), so each further sample costs one multiply
        // and one subtract.
        const float k = 2.0f * cosf(w);
        const float s0 = amp[i] * cosf(w * d0 + phase[i]);
        const float s1 = amp[i] * cosf(w * d1 + phase[i]);
        y[0] += s0;
        y[1] += s1;
        if (n > 2) {
            r[0] = s0;
            r[1] = s1;
            // The scratch r is refilled for each oscillator, and then its samples are added into
            // y.
            for (int j = 2; j < n; j++) r[j] = k * r[j - 1] - r[j - 2];
            for (int j = 2; j < n; j++) y[j] += r[j];
        }
    }
    free(r);
    return y;
}

int dsp_peak_in_range(const float* x, int lo, int hi, int sign)
{
    // In release builds lo = 0 is allowed, but scanning starts at 1.
    if (lo < 1) {
        assert(!"dsp_peak_in_range: lo has no left neighbour");
        if (lo < 0) return lo;
    }
    const float s = (float)sign;
    float best = s * x[lo];
    int result = lo;
    for (int k = lo < 1 ? 1 : lo; k <= hi; k++) {
        const float v = s * x[k];
        // Both comparisons with the neighbours are strict, so plateaus never count. Because the
        // comparison with best is strict, the earliest of equal peaks wins.
        if (v > s * x[k - 1] && v > s * x[k + 1] && v > best) {
            best = v;
            result = k;
        }
    }
    return result;
}

int dsp_argext(const float* x, int lo, int hi, int sign)
{
    if (lo < 0) {
        assert(!"dsp_argext: negative index");
        return lo;
    }
    const float s = (float)sign;
    int result = lo;
    if (lo > hi) return lo;
    float best = s * x[lo];
    for (int k = lo; k <= hi; k++) {
        // A strict comparison keeps the lowest index among equal extremes.
        if (s * x[k] > best) {
            best = s * x[k];
            result = k;
        }
    }
    return result;
}
