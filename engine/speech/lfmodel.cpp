/* lfmodel.cpp: the LF glottal pulse model (see lfmodel.h). */
#include "speech/lfmodel.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/fastmath.h"
#include "dsp/fastvec.h"

#define LFM_PI_D 3.141592653589793
#define LFM_2PI_D 6.283185307179586
#define LFM_HALF_PI_F 1.5707964f

/* Tolerance of the return-phase root search. */
#define LFM_EPS_TOL 1e-8f
/* Newton steps for the open phase's growth constant. */
#define LFM_ALPHA_STEPS 8
/* Guard against a root search that stops making progress in single
 * precision; the search normally ends within a few dozen steps. */
#define LFM_EPS_MAX_ITER 200

/* An empty result that is still a valid block for free(). */
static float* lfm_empty(void) { return (float*)calloc(1, sizeof(float)); }

LfParams lfm_params_from_rd(float rd, float T0, float Ee)
{
    /* Outside this range the regressions give a negative or vanishing
     * opening time (the Rg denominator reaches 0 near Rd = 7e-6) and the
     * pulse is no longer defined; NaN goes to the lower end. */
    if (!(rd >= LFM_RD_MIN)) rd = LFM_RD_MIN;
    if (rd > LFM_RD_MAX) rd = LFM_RD_MAX;

    double R = (double)rd;
    float Ra, Rk, Rg;
    if (R < 0.21)
        Ra = 1e-6f;
    else if (R < 2.7)
        Ra = (float)((4.8 * R - 1.0) / 100.0);
    else
        Ra = (float)(0.323 / R);

    if (R < 2.7) {
        Rk = (float)((11.8 * R + 22.4) / 100.0);
        Rg = (float)(0.25 * (double)Rk / (0.11 * R / (0.5 + 1.2 * (double)Rk) - (double)Ra));
    } else {
        float OQ = (float)(1.0 - 1.0 / (2.17 * R));
        Rg = (float)(5.96 / (7.96 - 2.0 * (double)OQ) + 0.0093552);
        Rk = (float)(2.0 * (double)Rg * (double)OQ - 1.0428);
    }

    float tp = (float)(1.0 / (2.0 * (double)Rg));
    float te = (float)((double)tp * (1.0 + (double)Rk));

    LfParams p;
    p.T0 = T0;
    p.te = te;
    p.tp = tp;
    p.ta = Ra;
    p.Ee = Ee;
    return p;
}

LfParams lfm_timing_to_shape(LfParams t)
{
    LfParams s;
    float T0 = t.T0, te = t.te, tp = t.tp, ta = t.ta, Ee = t.Ee;
    s.return_rate = 1.0f / (ta * T0);
    s.skew = (te - tp) / tp;
    s.open_rate = 0.5f / tp;
    s.period = T0;
    s.Ee = Ee;
    return s;
}

LfParams lfm_shape_to_timing(LfParams s)
{
    LfParams t;
    float rr = s.return_rate, skew = s.skew, orate = s.open_rate, T0 = s.period, Ee = s.Ee;
    float tp = 0.5f / orate;
    t.T0 = T0;
    t.tp = tp;
    t.te = skew * tp + tp;
    t.ta = (float)((1.0 / (double)rr) / (double)T0);
    t.Ee = Ee;
    return t;
}

float lfm_epsilon_residual(float eps, const LfPulseConstants* k)
{
    float x = eps * (k->Te - k->Tc);
    float ta_eps = k->Ta * eps;
    return (float)((1.0 - exp((double)x)) - (double)ta_eps);
}

/* Brent's root search for the return phase's decay constant on [1, eps0]. */
static float lfm_solve_epsilon(const LfPulseConstants* k)
{
    const float tol = LFM_EPS_TOL;
    float a = 1.0f;
    float b = (float)(2.0 / ((double)k->Ta + 1e-9));
    float eps0 = b;
    float ga = lfm_epsilon_residual(a, k);
    float gb = lfm_epsilon_residual(b, k);

    if (ga * gb >= 0.0f) return (1.0f + eps0) * 0.5f;

    if (fabsf(gb) > fabsf(ga)) {
        float t = a; a = b; b = t;
        t = ga; ga = gb; gb = t;
    }
    float c = a, gc = ga, d = 0.0f;
    int bisected = 1;
    if (fabsf(gb) <= tol) return b;

    for (int iter = 0; fabsf(gb) > tol && iter < LFM_EPS_MAX_ITER; iter++) {
        if (fabsf(b - a) <= tol) break;
        float s;
        if (ga != gc && gb != gc) {
            s = a * gb * gc / ((ga - gb) * (ga - gc))
              + b * ga * gc / ((gb - ga) * (gb - gc))
              + c * ga * gb / ((gc - ga) * (gc - gb));
        } else {
            s = b - gb * (b - a) / (gb - ga);
        }
        float q = (3.0f * a + b) / 4.0f;
        int between = (q < b) ? (s > q && s < b) : (s > b && s < q);
        if (!between
            || (bisected && fabsf(s - b) >= fabsf(b - c) / 2.0f)
            || (!bisected && fabsf(s - b) >= fabsf(c - d) / 2.0f)
            || (bisected && fabsf(b - c) < tol)
            || (!bisected && fabsf(c - d) < tol)) {
            s = (a + b) * 0.5f;
            bisected = 1;
            if (s == a || s == b) break;
        } else {
            bisected = 0;
        }
        float gs = lfm_epsilon_residual(s, k);
        d = c;
        c = b;
        gc = gb;
        if (ga * gs < 0.0f) {
            b = s; gb = gs;
        } else {
            a = s; ga = gs;
        }
        if (fabsf(gb) > fabsf(ga)) {
            float t = a; a = b; b = t;
            t = ga; ga = gb; gb = t;
        }
    }
    return b;
}

LfPulseConstants lfm_solve_constants(LfParams p)
{
    LfPulseConstants k;
    k.Tc = p.T0;
    k.Te = p.te * p.T0;
    k.Tp = p.tp * p.T0;
    k.Ta = p.ta * p.T0;
    k.wg = (float)(LFM_PI_D / (double)k.Tp);
    k.sin_wgte = sinf(k.wg * k.Te);
    k.cos_wgte = cosf(k.wg * k.Te);

    float eps = lfm_solve_epsilon(&k);
    k.epsilon = eps;

    float e = expf(eps * (k.Te - k.Tc));
    double first = (1.0 - (double)e) / ((double)eps * (double)eps * (double)k.Ta);
    float second = (k.Te - k.Tc) * e / (k.Ta * eps);
    float B = (float)(first + (double)second);
    k.return_area = B;

    float wg = k.wg, s = k.sin_wgte, c = k.cos_wgte, Te = k.Te;
    float alpha = 0.0f;
    for (int i = 0; i < LFM_ALPHA_STEPS; i++) {
        double e1 = exp(-(double)alpha * (double)Te);
        float f = (float)((double)wg * e1 + (double)(wg * (wg * s * B - c))
                          + (double)(s * (B * alpha * alpha + alpha)));
        float fd = (float)((double)(s * (2.0f * B * alpha + 1.0f)) - (double)(wg * Te) * e1);
        alpha = alpha - f / fd;
    }
    k.alpha = alpha;
    k.E0 = (float)(-(double)p.Ee / ((double)s * exp((double)alpha * (double)Te)));
    return k;
}

/* The per-call values of the spectrum. */
struct LfSpectrumConsts {
    float Te, Ta, eps, wg, s, c, Ee, span, ea, q, alpha, E0;
    int long_return;
};

static inline float lfm_sin(float x) { return dsp_fast_sin(x); }
static inline V4f lfm_sin(V4f x) { return v4_fast_sin(x); }
/* A constant of the lanes' type. */
static inline void lfm_set(float* t, float x) { *t = x; }
static inline void lfm_set(V4f* t, float x) { *t = v4_splat(x); }

/* The complex spectrum (gr, gi) at angular frequency w: written once for
 * one bin (float) and four bins (V4f), with the same operations. */
template <typename T>
static inline void lfm_bin(const LfSpectrumConsts& k, T w, T* gr, T* gi)
{
    T ar, ai = -w; /* a = alpha - j w */
    lfm_set(&ar, k.alpha);

    /* Open phase: E0 (e^(a Te) (a s - wg c) + wg) / (a^2 + wg^2). */
    T th = w * k.Te;
    T ct = lfm_sin(th + LFM_HALF_PI_F), st = lfm_sin(th);
    T xr = k.ea * ct, xi = -(k.ea * st);         /* e^(a Te) */
    T yr = ar * k.s - k.wg * k.c, yi = ai * k.s; /* a s - wg c */
    T pr = (xr * yr - xi * yi) + k.wg;
    T pi = xr * yi + xi * yr;
    T dr = (ar * ar - ai * ai) + k.wg * k.wg;
    T di = 2.0f * ar * ai;
    T nr = k.E0 * pr, ni = k.E0 * pi;
    T dd = dr * dr + di * di;
    T Or = (nr * dr + ni * di) / dd;
    T Oi = (ni * dr - nr * di) / dd;

    /* Return phase: Ee e^(-j w Te) (X - j w Ta eps) / (j w Ta eps (eps + j w)). */
    T mr, mi; /* X */
    lfm_set(&mr, 0.0f);
    lfm_set(&mi, 0.0f);
    if (k.long_return) {
        T ph = w * k.span;
        T cr = lfm_sin(ph + LFM_HALF_PI_F), sr = lfm_sin(ph);
        mr = k.q * (1.0f - cr);
        mi = k.q * sr;
    }
    T kw = w * k.Ta * k.eps;
    mi = mi - kw;
    T er = k.Ee * ct, ei = -(k.Ee * st); /* Ee e^(-j w Te) */
    T ur = er * mr - ei * mi, ui = er * mi + ei * mr;
    T vr = -(kw * w), vi = kw * k.eps; /* j kw (eps + j w) */
    T vv = vr * vr + vi * vi;
    T Rr = (ur * vr + ui * vi) / vv;
    T Ri = (ui * vr - ur * vi) / vv;

    *gr = Or + Rr;
    *gi = Oi + Ri;
}

/* Magnitude of one bin; a degenerate pulse (a return phase of a few
 * nanoseconds) can overflow as well as give 0/0: such a bin reads 0 with
 * the phase of (0, 0), and adds nothing. */
static inline float lfm_magnitude(float* gr, float* gi)
{
    float m = sqrtf(*gr * *gr + *gi * *gi);
    if (!isfinite(m)) {
        m = 0.0f;
        *gr = 0.0f;
        *gi = 0.0f;
    }
    return m;
}

float* lfm_pulse_spectrum(LfParams p, const float* freq, int n, float* phase)
{
    if (n <= 0) return lfm_empty();
    LfPulseConstants k = lfm_solve_constants(p);
    float* mag = (float*)calloc((size_t)n, sizeof(float));
    if (!mag) return NULL;

    LfSpectrumConsts c;
    c.Te = k.Te;
    c.Ta = k.Ta;
    c.eps = k.epsilon;
    c.wg = k.wg;
    c.s = k.sin_wgte;
    c.c = k.cos_wgte;
    c.Ee = p.Ee;
    c.span = k.Tc - k.Te;
    c.ea = fast_exp(k.alpha * c.Te); /* |e^(a Te)| */
    c.q = c.eps * (float)(1.0 - (double)(c.eps * c.Ta));
    c.long_return = c.q >= 1.0f;
    c.alpha = k.alpha;
    c.E0 = k.E0;

    /* Four bins at a time, the rest one by one. */
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const V4d f = __builtin_convertvector(v4_load(freq + i), V4d);
        const V4f w = __builtin_convertvector(f * LFM_2PI_D, V4f);
        V4f gr, gi;
        lfm_bin(c, w, &gr, &gi);
        /* lfm_magnitude, lane by lane. */
        const V4f m = v4_sqrt(gr * gr + gi * gi);
        const V4i ok = v4_isfinite(m);
        const V4f zero = v4_splat(0.0f);
        v4_store(mag + i, ok ? m : zero);
        if (phase) v4_store(phase + i, v4_atan2(ok ? gi : zero, ok ? gr : zero));
    }
    for (; i < n; i++) {
        float w = (float)(LFM_2PI_D * (double)freq[i]);
        float gr, gi;
        lfm_bin(c, w, &gr, &gi);
        mag[i] = lfm_magnitude(&gr, &gi);
        if (phase) phase[i] = atan2f(gi, gr);
    }
    return mag;
}

float* lfm_relative_harmonics(float rd, float f0, const float* freq, int n)
{
    float* g = lfm_pulse_spectrum(lfm_params_from_rd(rd, 1.0f / f0, 1.0f), freq, n, NULL);
    if (!g || n < 1) return g;
    const double g0 = g[0];
    for (int k = 1; k < n; k++) g[k] = (float)((double)g[k] / ((double)(k + 1) * g0));
    g[0] = 1.0f;
    return g;
}

/* round(x) + extra, limited to [0, n]; NaN gives 0. */
static int lfm_count(float x, int extra, int n)
{
    if (!(x > -1.0f)) return 0;
    if (x >= (float)n) return n;
    int c = fm_round(x) + extra;
    if (c < 0) c = 0;
    return c > n ? n : c;
}

float* lfm_pulse_waveform(LfParams p, int rate, int n)
{
    if (n <= 0) return lfm_empty();
    LfPulseConstants k = lfm_solve_constants(p);
    float* out = (float*)calloc((size_t)n, sizeof(float));
    if (!out) return NULL;
    float fr = (float)rate;

    /* Sample counts are kept inside [0, n] so that a degenerate timing
     * (negative or non-finite instants) cannot index outside the array. */
    int ne = lfm_count(fr * k.Te, 1, n);
    for (int i = 0; i < ne; i++) {
        float t = (float)i / fr;
        out[i] = k.E0 * fast_exp(k.alpha * t) * dsp_fast_sin(k.wg * t);
    }
    int nend = lfm_count(fr * k.Tc, 0, n);
    float tail = fast_exp(-k.epsilon * (k.Tc - k.Te));
    float scale = -p.Ee / (k.epsilon * k.Ta);
    for (int i = ne; i < nend; i++) {
        float t = (float)i / fr;
        out[i] = (fast_exp(-k.epsilon * (t - k.Te)) - tail) * scale;
    }
    return out;
}
