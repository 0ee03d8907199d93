/*
 * roots.h: raw cross-correlation, Brent's bracketing root finder and
 * complex polynomials (value and all roots at once).
 */
#ifndef LIRENTA_DSP_ROOTS_H
#define LIRENTA_DSP_ROOTS_H

/* A complex number: real part, then imaginary part. */
typedef struct {
    float re;
    float im;
} ComplexFloat;

/* r[i] = sum_k x[i + k] * y[k] over k = 0 .. n-1-i, for lags
 * i = 0 .. nlag-1 (0 for i >= n); no normalisation. New array of nlag
 * floats; NULL for nlag <= 0 or on allocation failure. */
float* dsp_xcorr(const float* x, const float* y, int n, int nlag);

typedef float (*DspRootFunc)(float x, void* context);

/* A root of f on [a, b] by Brent's method. Without a sign change
 * (f(a) * f(b) >= 0) the midpoint (a + b) / 2 is returned. Stops when
 * |f(b)| or |b - a| falls to 1e-8, when bisection can no longer move, or
 * after DSP_BRENT_MAX_STEPS steps. */
#define DSP_BRENT_MAX_STEPS 500
float dsp_brent_root(DspRootFunc f, float a, float b, void* context);

/* Value at z of the polynomial c[0] z^(n-1) + ... + c[n-1] (n >= 1). */
ComplexFloat dsp_cpoly_eval(const ComplexFloat* c, int n, ComplexFloat z);

/* All n - 1 roots of the polynomial c (highest power first, c[0] != 0)
 * by simultaneous Weierstrass (Durand-Kerner) iteration, at most 50
 * rounds. New array of n - 1 roots in the order of their start points;
 * NULL when n < 2 or on allocation failure. */
ComplexFloat* dsp_cpoly_roots(const ComplexFloat* c, int n);

#endif
