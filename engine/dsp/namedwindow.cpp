/* Analysis windows: the toolkit's exact windows plus fast-cosine forms. */
#include "dsp/namedwindow.h"
#include "dsp/fastmath.h"
#include "dsp/window.h"

#include <stdlib.h>
#include <string.h>

// A NULL name matches nothing, so it goes to dsp_window like any other unknown name.
static int name_is(const char* name, const char* want) { return name && strcmp(name, want) == 0; }

/* The fast cosine's two terms at t: the parabola term and its correction. */
static inline void fast_cos_terms(float t, float* a, float* r)
{
    // a + r is the fast cosine of t; handing back the two parts lets the Hann formula subtract
    // them one at a time.
    float y = fm_cos_reduce(t);
    float s = fm_sin_parabola(y);
    *a = s * 0.78444487f;
    *r = fm_sin_refine_term(s, y);
}

float* spec_window(const char* name, int n, int accuracy)
{
    const int hann = name_is(name, "hanning"), hamm = name_is(name, "hamming");
    const int bh = name_is(name, "blackman_harris");
    if (n == 1 && (hann || hamm)) {
        /* The symmetric divisor n - 1 is 0: a one-point window is 1. */
        float* w = (float*)malloc(sizeof(float));
        if (w) w[0] = 1.0f;
        return w;
    }
    // This also sends "blackman", every unknown name and n <= 0 to the exact toolkit window.
    if (accuracy >= 3 || n <= 0 || !(hann || hamm || bh)) return dsp_window(name, n);

    float* w = (float*)malloc((size_t)n * sizeof(float));
    if (!w) return NULL;
    const double two_pi = 6.283185307179586, four_pi = 12.566370614359172, six_pi = 18.84955592153876;
    if (hann || hamm) {
        const double d = (double)(n - 1);
        for (int i = 0; i < n; i++) {
            // t runs from 0 to 2 pi across the window; for n = 5 it is 0, pi/2, pi, 3 pi/2 and 2
            // pi, giving Hann values near 0, 0.5, 1, 0.5 and 0.
            float t = (float)(((double)i * two_pi) / d);
            float a, r;
            fast_cos_terms(t, &a, &r);
            if (hann)
                w[i] = ((1.0f - a) - r) * 0.5f;
            else
                w[i] = (float)(0.54 - (double)(a + r) * 0.46);
        }
    } else {
        // With divisor n the last point stops one step short of 2 pi, so w[0] is not repeated at
        // the end.
        const double d = (double)n;
        for (int i = 0; i < n; i++) {
            float c1 = dsp_fast_cos((float)(((double)i * two_pi) / d));
            float c2 = dsp_fast_cos((float)(((double)i * four_pi) / d));
            float c3 = dsp_fast_cos((float)(((double)i * six_pi) / d));
            w[i] = ((0.35875f - c1 * 0.48829f) + c2 * 0.14128f) - c3 * 0.01168f;
        }
    }
    return w;
}
