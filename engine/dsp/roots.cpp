/* Correlation, Brent's method and complex polynomial roots. */
#include "dsp/roots.h"
#include "dsp/fastmath.h"

#include <math.h>
#include <stdlib.h>

float* dsp_xcorr(const float* x, const float* y, int n, int nlag)
{
    if (nlag <= 0) return NULL;
    float* r = (float*)calloc((size_t)nlag, sizeof(float));
    if (!r) return NULL;
    // Lags at or past n are skipped, so they keep the zero from calloc.
    for (int i = 0; i < nlag && i < n; i++) {
        float s = 0.0f;
        for (int k = 0; k < n - i; k++) s += x[i + k] * y[k];
        r[i] = s;
    }
    return r;
}

float dsp_brent_root(DspRootFunc f, float a, float b, void* context)
{
    const float delta = 1e-8f;
    float fa = f(a, context);
    float fb = f(b, context);
    // With no sign change there is no bracket to search, so the midpoint is returned without
    // iterating.
    if (fa * fb >= 0.0f) return (a + b) / 2.0f;
    // From here on b is kept as the end with the smaller |f|, so it is the best estimate and the
    // value returned.
    if (fabsf(fb) > fabsf(fa)) {
        float t = a; a = b; b = t;
        t = fa; fa = fb; fb = t;
    }
    // c holds the previous b and d the one before that; bisected records whether the last step was
    // a bisection, which decides which history test applies below.
    float c = a, fc = fa, d = 0.0f;
    int bisected = 1;
    for (int step = 0; step < DSP_BRENT_MAX_STEPS && fabsf(fb) > delta && fabsf(b - a) > delta; step++) {
        float s;
        // With three distinct function values the step is inverse quadratic interpolation through
        // (a, fa), (b, fb) and (c, fc); otherwise it is a secant step through a and b.
        if (fa != fc && fb != fc) {
            s = a * fb * fc / ((fa - fb) * (fa - fc)) + b * fa * fc / ((fb - fa) * (fb - fc))
                + c * fa * fb / ((fc - fa) * (fc - fb));
        } else {
            s = b - fb * (b - a) / (fb - fa);
        }
        // The trial point must lie between (3a + b) / 4 and b; for a = 0 and b = 1 that is [0.75,
        // 1].
        double q = (3.0 * (double)a + (double)b) / 4.0;
        double lo = q < (double)b ? q : (double)b;
        double hi = q < (double)b ? (double)b : q;
        int outside = !((double)s >= lo && (double)s <= hi);
        // Bisection replaces the trial point when it falls outside that range, when it moves less
        // than half of the step before the last one, or when that step was already below the
        // tolerance.
        if (outside || (bisected && fabsf(s - b) >= fabsf(b - c) / 2.0f)
            || (!bisected && fabsf(s - b) >= fabsf(c - d) / 2.0f)
            || (bisected && fabsf(b - c) < delta) || (!bisected && fabsf(c - d) < delta)) {
            s = (a + b) / 2.0f;
            bisected = 1;
            // A midpoint equal to an endpoint means the float interval cannot be halved any
            // further.
            if (s == a || s == b) return b;
        } else {
            bisected = 0;
        }
        float fs = f(s, context);
        d = c;
        c = b;
        fc = fb;
        // The new point replaces whichever end keeps the sign change with a, so the root stays
        // bracketed.
        if (fa * fs < 0.0f) {
            b = s;
            fb = fs;
        } else {
            a = s;
            fa = fs;
        }
        if (fabsf(fb) > fabsf(fa)) {
            float t = a; a = b; b = t;
            t = fa; fa = fb; fb = t;
        }
    }
    return b;
}

static inline ComplexFloat cmul(ComplexFloat p, ComplexFloat q)
{
    ComplexFloat r = {p.re * q.re - p.im * q.im, p.re * q.im + p.im * q.re};
    return r;
}

static inline float cabs_f(ComplexFloat p) { return sqrtf(p.re * p.re + p.im * p.im); }

/* p / q as p * conj(q) / |q|^2. */
static inline ComplexFloat cdiv(ComplexFloat p, ComplexFloat q)
{
    float d = q.re * q.re + q.im * q.im;
    ComplexFloat r = {(p.re * q.re + p.im * q.im) / d, (p.im * q.re - p.re * q.im) / d};
    return r;
}

ComplexFloat dsp_cpoly_eval(const ComplexFloat* c, int n, ComplexFloat z)
{
    // The constant term is taken first, and each higher coefficient is multiplied by its own
    // running power of z. For n = 3 this gives c[2] + c[1] z + c[0] z^2. This requires n >= 1.
    ComplexFloat acc = c[n - 1];
    if (n < 2) return acc;
    ComplexFloat w = z;
    for (int k = n - 2; k >= 0; k--) {
        ComplexFloat t = cmul(c[k], w);
        acc.re = acc.re + t.re;
        acc.im = acc.im + t.im;
        w = cmul(w, z);
    }
    return acc;
}

ComplexFloat* dsp_cpoly_roots(const ComplexFloat* c, int n)
{
    if (n < 2) return NULL;
    int m = n - 1;
    ComplexFloat* a = (ComplexFloat*)malloc((size_t)n * sizeof(ComplexFloat));
    ComplexFloat* z = (ComplexFloat*)malloc((size_t)m * sizeof(ComplexFloat));
    ComplexFloat* w = (ComplexFloat*)malloc((size_t)m * sizeof(ComplexFloat));
    if (!a || !z || !w) {
        free(a);
        free(z);
        free(w);
        return NULL;
    }
    // Dividing by the leading coefficient makes the polynomial monic, which the Weierstrass step
    // assumes.
    for (int k = 0; k < n; k++) a[k] = cdiv(c[k], c[0]);

    // One plus the largest coefficient magnitude bounds the magnitude of every root of the monic
    // polynomial; steps that overshoot it are pulled back onto that radius below.
    float bound = 0.0f;
    for (int k = 0; k < n; k++) {
        float r = cabs_f(a[k]);
        if (r > bound) bound = r;
    }
    bound = bound + 1.0f;

    // A single root starts at 1, and two roots start at 1 and 0.4 + 0.6i. Three or more start
    // evenly spaced on the unit circle by repeated rotation; for m = 4 the points are near 1, i,
    // -1 and -i.
    z[0].re = 1.0f;
    z[0].im = 0.0f;
    if (m == 2) {
        z[1].re = 0.4f;
        z[1].im = 0.6f;
    } else if (m >= 3) {
        float u = (float)(6.283185307179586 / (double)m);
        ComplexFloat rot = {fast_cos_plain(u), fast_sin_plain(u)};
        for (int k = 1; k < m; k++) z[k] = cmul(z[k - 1], rot);
    }

    // Each round computes w[i] = z[i] - p(z[i]) / prod over j != i of (z[i] - z[j]) from the old
    // points, and e is the largest |p(z[i])| among them.
    for (int iter = 0; iter < 50; iter++) {
        float e = 0.0f;
        for (int i = 0; i < m; i++) {
            ComplexFloat p = dsp_cpoly_eval(a, n, z[i]);
            float pm = cabs_f(p);
            if (pm > e) e = pm;
            ComplexFloat q = {1.0f, 0.0f};
            for (int j = 0; j < m; j++) {
                if (j == i) continue;
                ComplexFloat diff = {z[i].re - z[j].re, z[i].im - z[j].im};
                q = cmul(q, diff);
            }
            ComplexFloat step = cdiv(p, q);
            w[i].re = z[i].re - step.re;
            w[i].im = z[i].im - step.im;
        }
        // The test uses residuals at the old points, so after a break the returned w is one update
        // beyond them and is not clamped.
        if (e < 1e-6f) break;
        for (int i = 0; i < m; i++) {
            float r = cabs_f(w[i]);
            if (r > bound) {
                float s = bound / r;
                w[i].re = w[i].re * s;
                w[i].im = w[i].im * s;
            }
            z[i] = w[i];
        }
    }
    free(a);
    free(z);
    return w;
}
