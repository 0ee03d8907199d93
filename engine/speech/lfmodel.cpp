/* lfmodel.cpp: the LF glottal pulse model (see lfmodel.h). */
#include "speech/lfmodel.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/fastmath.h"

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

float* lfm_pulse_spectrum(LfParams p, const float* freq, int n, float* phase)
{
    if (n <= 0) return lfm_empty();
    LfPulseConstants k = lfm_solve_constants(p);
    float* mag = (float*)calloc((size_t)n, sizeof(float));
    if (!mag) return NULL;

    const float Te = k.Te, Ta = k.Ta, eps = k.epsilon, wg = k.wg;
    const float s = k.sin_wgte, c = k.cos_wgte, Ee = p.Ee;
    const float span = k.Tc - k.Te;
    const float ea = fast_exp(k.alpha * Te);  /* |e^(a Te)| */
    const float q = eps * (float)(1.0 - (double)(eps * Ta));
    const int long_return = q >= 1.0f;

    for (int i = 0; i < n; i++) {
        float w = (float)(LFM_2PI_D * (double)freq[i]);
        float ar = k.alpha, ai = -w;  /* a = alpha - j w */

        /* Open phase: E0 (e^(a Te) (a s - wg c) + wg) / (a^2 + wg^2). */
        float th = w * Te;
        float ct = dsp_fast_sin(th + LFM_HALF_PI_F), st = dsp_fast_sin(th);
        float xr = ea * ct, xi = -(ea * st);      /* e^(a Te) */
        float yr = ar * s - wg * c, yi = ai * s;  /* a s - wg c */
        float pr = (xr * yr - xi * yi) + wg;
        float pi = xr * yi + xi * yr;
        float dr = (ar * ar - ai * ai) + wg * wg;
        float di = 2.0f * ar * ai;
        float nr = k.E0 * pr, ni = k.E0 * pi;
        float dd = dr * dr + di * di;
        float Or = (nr * dr + ni * di) / dd;
        float Oi = (ni * dr - nr * di) / dd;

        /* Return phase: Ee e^(-j w Te) (X - j w Ta eps) / (j w Ta eps (eps + j w)). */
        float mr = 0.0f, mi = 0.0f;  /* X */
        if (long_return) {
            float ph = w * span;
            float cr = dsp_fast_sin(ph + LFM_HALF_PI_F), sr = dsp_fast_sin(ph);
            mr = q * (1.0f - cr);
            mi = q * sr;
        }
        float kw = w * Ta * eps;
        mi = mi - kw;
        float er = Ee * ct, ei = -(Ee * st);  /* Ee e^(-j w Te) */
        float ur = er * mr - ei * mi, ui = er * mi + ei * mr;
        float vr = -(kw * w), vi = kw * eps;  /* j kw (eps + j w) */
        float vv = vr * vr + vi * vi;
        float Rr = (ur * vr + ui * vi) / vv;
        float Ri = (ui * vr - ur * vi) / vv;

        float gr = Or + Rr, gi = Oi + Ri;
        float m = sqrtf(gr * gr + gi * gi);
        /* A degenerate pulse (a return phase of a few nanoseconds) can
         * overflow as well as give 0/0: such a bin adds nothing. */
        if (!isfinite(m)) {
            m = 0.0f;
            gr = 0.0f;
            gi = 0.0f;
        }
        mag[i] = m;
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
