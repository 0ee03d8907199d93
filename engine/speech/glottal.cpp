/* glottal.cpp: per-pulse glottal variation and editor curves (see glottal.h). */
#include "speech/glottal.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include "dsp/dspfft.h"
#include "dsp/fastmath.h"
#include "model/conf.h"
#include "speech/noise.h"

#define GLOT_PI_D 3.141592653589793

static float glot_ln(float x) { return fast_log2(x) * 0.6931472f; }
static float glot_exp(float x) { return fast_pow2(1.442695f * x); }

static float glot_clamp(float v, float lo, float hi)
{
    if (v > hi) v = hi;
    if (v < lo) v = lo;
    return v;
}

float glot_apply_key_values(LfParams* shape, GlottalKeyPoint kp)
{
    /* Draw order: return, skew, open, gain, offset. */
    float v_return = smod_gaussian_draw(SMOD_GAUSS_PULSE) * kp.return_random + kp.return_mean;
    float v_skew = smod_gaussian_draw(SMOD_GAUSS_PULSE) * kp.skew_random + kp.skew_mean;
    float v_open = smod_gaussian_draw(SMOD_GAUSS_PULSE) * kp.open_random + kp.open_mean;
    float v_gain = smod_gaussian_draw(SMOD_GAUSS_PULSE) * kp.amplitude_random + kp.amplitude_mean;
    float v_offset = smod_gaussian_draw(SMOD_GAUSS_PULSE) * kp.offset_random + kp.offset_mean;

    v_return = glot_clamp(v_return, -1.0f, 1.0f);
    v_skew = glot_clamp(v_skew, -1.0f, 1.0f);
    v_open = glot_clamp(v_open, -1.0f, 1.0f);
    v_offset = glot_clamp(v_offset, -1.0f, 1.0f);
    v_gain = glot_clamp(v_gain, -1.0f, 4.0f);

    /* Return phase: +1 five times longer, -1 twenty times shorter. */
    float rr = shape->return_rate;
    float L = glot_ln(rr);
    if (v_return > 0.0f)
        L = L + v_return * (glot_ln(rr / 5.0f) - L);
    else
        L = L + v_return * (L - glot_ln(20.0f * rr));
    shape->return_rate = glot_exp(L);

    /* Opening: +1 four times shorter, -1 sets tp to 0.5/0.6 of the period. */
    float orate = shape->open_rate;
    L = glot_ln(orate);
    if (v_open > 0.0f)
        L = L + v_open * (glot_ln(4.0f * orate) - L);
    else
        L = L + v_open * (L - glot_ln(0.6f));
    orate = glot_exp(L);
    shape->open_rate = orate;

    /* Skew as the closing time c = te - tp, kept in [0.01, ub]. */
    float tp = 0.5f / orate;
    float ub = (float)fmin(0.9 - (double)tp, 0.9 * (double)tp);
    const float ln_lo = glot_ln(0.01f);
    /* An opening of 0.9 of the period or more leaves no room for closing:
     * the closing time is then held at its lower bound rather than taking
     * the logarithm of a non-positive bound. */
    if (!(ub > 0.0f)) ub = 0.01f;
    float c = shape->skew * tp;
    float ln_ub = glot_ln(ub);
    L = fmaxf(fminf(glot_ln(c), ln_ub), ln_lo);
    if (v_skew > 0.0f)
        L = L + v_skew * (ln_ub - L);
    else
        L = L + v_skew * (L - ln_lo);
    shape->skew = glot_exp(L) / tp;

    shape->Ee = v_gain;
    return v_offset;
}

int glot_envelope_usable(const GlottalEnvelope* env)
{
    if (!env || env->point_count < 1 || !env->points) return 0;
    for (int i = 1; i < env->point_count; i++)
        if (!(env->points[i].pulse_index > env->points[i - 1].pulse_index)) return 0;
    return 1;
}

static float glot_blend(float a, float b, float w)
{
    return (float)((double)a + (double)(w * (b - a)) * 0.5);
}

void glot_pulse_callback(void* shape_arg, float* time_offset, void* state, SlotContainer* frame)
{
    LfParams* shape = (LfParams*)shape_arg;
    int* counter = (int*)state;
    const GlottalEnvelope* env = (const GlottalEnvelope*)slots_get(frame, FRM_GENV);
    if (!glot_envelope_usable(env)) return;

    const GlottalKeyPoint* pts = env->points;
    int n = env->point_count;
    int k = *counter;
    int b = -1;
    for (int i = 1; i < n; i++) {
        if (k < pts[i].pulse_index) {
            b = i - 1;
            break;
        }
    }
    if (b < 0) {
        if (env->cycle) {
            *counter = 0;
            k = 0;
            b = 0;
        } else {
            b = n - 1;
        }
    }
    int s = b + 1 < n - 1 ? b + 1 : n - 1;
    float f = 0.0f;
    if (s != b) {
        /* 64-bit differences: indices are user data and may lie far apart. */
        int64_t dk = (int64_t)k - pts[b].pulse_index;
        int64_t dn = (int64_t)pts[s].pulse_index - pts[b].pulse_index;
        f = (float)dk / (float)dn;
    }
    float a = (float)(GLOT_PI_D * (double)f);
    float w = 1.0f - fast_sin_plain(a + 1.5707964f);

    const GlottalKeyPoint* P = &pts[b];
    const GlottalKeyPoint* Q = &pts[s];
    GlottalKeyPoint m;
    m.pulse_index = 0;
    m.return_mean = glot_blend(P->return_mean, Q->return_mean, w);
    m.return_random = glot_blend(P->return_random, Q->return_random, w);
    m.open_mean = glot_blend(P->open_mean, Q->open_mean, w);
    m.open_random = glot_blend(P->open_random, Q->open_random, w);
    m.skew_mean = glot_blend(P->skew_mean, Q->skew_mean, w);
    m.skew_random = glot_blend(P->skew_random, Q->skew_random, w);
    m.amplitude_mean = glot_blend(P->amplitude_mean, Q->amplitude_mean, w);
    m.amplitude_random = glot_blend(P->amplitude_random, Q->amplitude_random, w);
    m.offset_mean = glot_blend(P->offset_mean, Q->offset_mean, w);
    m.offset_random = glot_blend(P->offset_random, Q->offset_random, w);

    float r = glot_apply_key_values(shape, m);
    *time_offset = shape->period * r;
    if (env->cycle) *counter = *counter + 1;
}

/* The pulse of an Rd at f0 after kp's means: the timing form, with T0. */
static LfParams glot_keyed_pulse(GlottalKeyPoint kp, float rd, float f0)
{
    float T0 = 1.0f / f0;
    kp.return_random = 0.0f;
    kp.skew_random = 0.0f;
    kp.open_random = 0.0f;
    kp.amplitude_random = 0.0f;
    kp.offset_random = 0.0f;
    LfParams shape = lfm_timing_to_shape(lfm_params_from_rd(rd, T0, 1.0f));
    glot_apply_key_values(&shape, kp);
    return lfm_shape_to_timing(shape);
}

void glot_pulse_shape(GlottalKeyPoint kp, float rd, float f0,
                      float* te_out, float* tp_out, float* ta_out)
{
    LfParams q = glot_keyed_pulse(kp, rd, f0);
    float T0 = 1.0f / f0;
    *te_out = q.te * T0;
    *tp_out = q.tp * T0;
    *ta_out = q.ta;
}

float* glot_flow_curves(GlottalKeyPoint kp, float rd, float f0, float rate, int n,
                        float* spectrum_db)
{
    /* The transform takes powers of two only. */
    if (n <= 0 || (n & (n - 1)) != 0) return (float*)calloc(1, sizeof(float));

    const float T0 = 1.0f / f0;
    const float m = kp.offset_mean;
    const LfParams q = glot_keyed_pulse(kp, rd, f0);
    const int h = n / 2;

    float* freq = (float*)calloc((size_t)n, sizeof(float));
    float* phase = (float*)calloc((size_t)n, sizeof(float));
    float* re = (float*)malloc((size_t)n * sizeof(float));
    float* im = (float*)malloc((size_t)n * sizeof(float));
    float* work = (float*)calloc((size_t)n * 2, sizeof(float));
    float* mag = NULL;
    if (!freq || !phase || !re || !im || !work) goto fail;

    for (int k = 0; k < n; k++) {
        int kk = k <= h ? k : k - n;
        freq[k] = (float)kk * rate / (float)n;
    }
    freq[0] = 1e-5f;  /* away from the spectrum's singularity at 0 Hz */

    mag = lfm_pulse_spectrum(q, freq, n, phase);
    if (!mag) goto fail;

    /* From derivative to flow (divide by j w up to a constant) and delay the
     * pulse by m periods. Bin 0 keeps its value at 1e-5 Hz. */
    {
        const float shift = 2.0f * rate * T0 * m;
        for (int k = 1; k <= h; k++) {
            mag[k] = (rate / (float)k) * mag[k];
            float lin = (float)k * shift;
            float d = (float)((double)phase[k] - (double)lin * GLOT_PI_D / (double)n);
            phase[k] = (float)((double)d - GLOT_PI_D / 2.0);
        }
    }
    /* Conjugate symmetry over the negative frequencies. */
    if (n % 2 == 0 && h >= 1) {
        mag[h] = mag[h - 1];
        phase[h] = phase[h - 1];
    }
    for (int k = h + 1; k < n; k++) {
        mag[k] = mag[n - k];
        phase[k] = -phase[n - k];
    }
    for (int k = 0; k < n; k++) {
        re[k] = mag[k] * dsp_fast_sin(phase[k] + 1.5707964f);
        im[k] = mag[k] * dsp_fast_sin(phase[k]);
    }
    re[0] = 0.0f;  /* zero-mean flow */
    im[0] = 0.0f;
    dsp_fft(re, im, re, im, n, work, 1.0f);

    if (spectrum_db)
        for (int k = 0; k <= h; k++) spectrum_db[k] = (float)(20.0 * log10((double)mag[k]));

    free(freq);
    free(phase);
    free(mag);
    free(im);
    free(work);
    return re;

fail:
    free(freq);
    free(phase);
    free(mag);
    free(re);
    free(im);
    free(work);
    return NULL;
}
