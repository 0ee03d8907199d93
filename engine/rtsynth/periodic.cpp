/* periodic.cpp: the periodic part of a frame and the noise-channel levels. */
#include "rtsynth/periodic.h"

#include <math.h>
#include <stdlib.h>

#include "model/conf.h"
#include "model/frame.h"
#include "rtsynth/grain.h"
#include "rtsynth/pulseblock.h"
#include "speech/frameharm.h"
#include "speech/lfmodel.h"

static const double kPi = 3.141592653589793;
static const double kTwoPi = 6.283185307179586;

/* Every channel's level grain over the frame's two hops. */
static void channel_levels(RtSynth *rt, const SlotContainer *frame, float f0)
{
    const NoiseRecord *nm = (const NoiseRecord *)slots_get(frame, FRM_NM);
    if (!nm) return;
    HarmonicRecord *empty = harm_new(0);
    if (!empty) return;
    const int32_t len = 2 * rt->hop;
    for (int32_t c = 0; c < rt->nchannel; c++) {
        /* A record with fewer channels than the configuration leaves the
         * missing channels' levels untouched. */
        if (c >= nm->nchannel) break;
        const HarmonicRecord *env = (f0 > 0.0f && nm->chan_env[c]) ? nm->chan_env[c] : empty;
        float *g = rtsyn_sum_sinusoids(&rt->opts, env->ampl, env->phase, env->nhar, f0 / rt->rate, len);
        if (!g) continue;
        const float e = nm->chan_energy[c];
        for (int32_t j = 0; j < len; j++) {
            double v = (double)(g[j] + e);
            if (!(v >= 1e-8)) v = 1e-8;
            g[j] = (float)(v * (double)rt->window[j]);
        }
        ring_add(rt->level_rings[c], -len, g, len);
        free(g);
    }
    harm_free(empty);
}

static void ensure_harmonics(RtSynth *rt, SlotContainer *frame)
{
    if (!slots_get(frame, FRM_HM)) smod_frame_harmonics(frame, rt->conf);
}

/* Moves m samples of pulse_ring from offset off into periodic_ring, the
 * first min(hop, m) under the rising half of the window and the last
 * min(hop, m) under the falling half (both where they overlap). */
static void transfer(RtSynth *rt, int32_t off, int32_t m, int closing)
{
    if (m <= 0) return;
    float *x = (float *)malloc((size_t)m * sizeof(float));
    if (!x) return;
    dual_ring_read(rt->pulse_ring, off, x, m);
    const int32_t h = rt->hop;
    if (!closing) {
        for (int32_t j = 0; j < m; j++) x[j] *= rt->window[j];
    } else {
        for (int32_t j = 0; j < h && j < m; j++) x[j] *= rt->window[j];
        for (int32_t j = 0; j < h; j++) {
            const int32_t i = m - h + j;
            if (i >= 0) x[i] *= rt->window[h + j];
        }
    }
    ring_add(rt->periodic_ring, off, x, m);
    free(x);
}

void rtsyn_periodic(RtSynth *rt, SlotContainer *frame)
{
    float f0 = 0.0f;
    slots_get_float(frame, FRM_F0, &f0);
    channel_levels(rt, frame, f0);

    if (rt->opts.glottal == 0) {
        rtsyn_overlap_add(rt, frame);
        return;
    }

    /* Voicing gate. */
    const float *vs = (const float *)slots_get(frame, FRM_VSPHSE);
    float rd;
    int32_t flag = 0;
    if (!vs || carr_length(vs) < 1 || !slots_get_float(frame, FRM_RD, &rd) || !(f0 > 0.0f)) return;
    const int glottal = slots_get_int(frame, FRM_GGEN_FLAG, &flag) && flag == 1;
    const GlottalGenRecord *gg = (const GlottalGenRecord *)slots_get(frame, FRM_GGEN);
    int32_t nspec = 0;
    slots_get_int(rt->conf, CONF_NSPEC, &nspec);
    const float rate = rt->rate;
    const float T0s = rate / f0;
    const int32_t hop = rt->hop;

    /* Pulse target: the instant after the frame instant at which a pulse of
     * this frame's shape shows the frame's first-harmonic source phase. */
    const LfParams lf = lfm_params_from_rd(rd, 1.0f / f0, 1.0f);
    float ph = 0.0f;
    free(lfm_pulse_spectrum(lf, &f0, 1, &ph));
    float phi = (float)((double)ph - kPi / 2.0);
    const float v = vs[0];
    const float w = (float)((double)v - kTwoPi * round((double)v / kTwoPi));
    if (w > phi) phi = (float)((double)phi + kTwoPi * trunc(1.0 + ((double)w - (double)phi) / kTwoPi));
    float e = (float)(fmod((double)phi - (double)w + kPi, kTwoPi) - kPi);
    if (e < 0.0f) e = (float)((double)e + kTwoPi);
    const float target = T0s * ((e * 0.5f) / 3.14159265f);

    /* Pulse count, period and block length. */
    const float limit = truncf(2.0f * (T0s > (float)hop ? T0s : (float)hop));
    if (target - rt->pulse_pos > limit) rt->pulse_pos = target - limit;
    int32_t U = (int32_t)roundf((target - rt->pulse_pos) / T0s);
    const float T0p = U > 0 ? (target - rt->pulse_pos) / (float)U : T0s;
    const double span = 2.0 * (double)T0p > (double)nspec ? 2.0 * (double)T0p : (double)nspec;
    /* A block longer than 2^26 samples (an F0 far below any voice, or a
     * huge CONF_NSPEC) is not made: the call then places no pulses. */
    const int32_t N = span <= 67108864.0 ? (int32_t)pow(2.0, ceil(log2(span))) : 0;
    const int32_t L = (int32_t)(T0p < (float)(2 * hop) ? T0p : (float)(2 * hop));

    /* Way transitions. */
    int32_t s = 0;
    int starting = 0, pulses = 1;
    if (!rt->pulse_on && glottal) {
        starting = 1;
        rt->pulse_on = 1;
        rt->pulse_off = -hop;
        ensure_harmonics(rt, frame);
        rtsyn_overlap_add(rt, frame);
        s = -2;
        U += 2;
    } else if (rt->pulse_on && !glottal) {
        const float q = (float)(-rt->pulse_off) / T0p;
        U = (int32_t)((double)U + ceil((double)q));
        rt->pulse_on = 0;
    } else if (!rt->pulse_on) {
        pulses = 0;
    }
    const int ending = !rt->pulse_on && pulses;

    /* Pulse parameters, times and the block. */
    if (pulses && U > 0 && N > 0) {
        LfParams *par = (LfParams *)malloc((size_t)U * sizeof(LfParams));
        float *times = (float *)malloc((size_t)U * sizeof(float));
        if (par && times) {
            for (int32_t i = 0; i < U; i++) {
                float offset = 0.0f;
                if (gg && gg->gen) {
                    LfParams shape = lfm_timing_to_shape(lf);
                    gg->gen(&shape, &offset, gg->state, frame);
                    par[i] = lfm_shape_to_timing(shape);
                } else {
                    par[i] = lf;
                }
                times[i] = ((float)(s + i) * T0p + offset * rate) + rt->pulse_pos;
            }
            const int32_t first = (int32_t)times[0];
            for (int32_t i = 0; i < U; i++) times[i] -= (float)first;
            float fnyq = 0.0f, lip = 0.0f;
            slots_get_float(rt->conf, CONF_FNYQ, &fnyq);
            slots_get_float(rt->conf, CONF_LIPRADIUS, &lip);
            float *block = rtsyn_frame_harmonics(frame, par, times, U, L, N, fnyq, lip, rate);
            if (block) dual_ring_add(rt->pulse_ring, first - L - hop, block, N);
            free(block);
        }
        free(par);
        free(times);
    }

    /* Harmonic grain beside (or instead of) the pulses. */
    int t = rt->pulse_on == 0;
    if (gg) t = (t || gg->filter_cutoff > 0.0f) && gg->low_freq_gain != 0.0f;
    if (t && !starting) {
        ensure_harmonics(rt, frame);
        rtsyn_overlap_add_tilt(rt, frame);
    }

    rt->pulse_pos = target;

    if (rt->pulse_on && rt->periodic_offset + hop >= rt->pulse_off) transfer(rt, rt->pulse_off, 2 * hop, 0);
    if (ending) transfer(rt, rt->pulse_off, -hop - rt->pulse_off, 1);
}
