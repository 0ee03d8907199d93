/* grain.cpp: harmonic grains of the periodic part. */
#include "rtsynth/grain.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/fastmath.h"
#include "model/conf.h"
#include "model/frame.h"
#include "rtsynth/pulseblock.h"

// Builds the frame's grain by summing its harmonics over two hops, multiplying by the two-hop
// window and adding the result into periodic_ring; the tilt flag only chooses whether FRM_GGEN
// reshapes the amplitudes.
static void add_grain(RtSynth *rt, const SlotContainer *frame, int tilt)
{
    float f0;
    const HarmonicRecord *hm = (const HarmonicRecord *)slots_get(frame, FRM_HM);
    if (!hm || !slots_get_float(frame, FRM_F0, &f0) || !(f0 > 0.0f)) return;
    // The cap keeps k within harm_phase and harm_ampl, which hold fft_size values.
    int32_t n = hm->nhar < rt->fft_size ? hm->nhar : rt->fft_size;
    if (n < 0) n = 0;

    /* Phases referred to the frame's exact time, t_frac after the grain's
     * middle sample. */
    const float d = (float)((double)(2.0f * rt->t_frac) * 3.141592653589793 * (double)f0);
    // Harmonic k+1 is shifted back by (k+1)·d; for example, f0 = 100 Hz and t_frac = 0.001 give d
    // ≈ 0.628 rad, so harmonic 2 loses ≈ 1.257 rad.
    for (int32_t k = 0; k < n; k++)
        rt->harm_phase[k] = (float)((double)hm->phase[k] - (double)(k + 1) * (double)d);

    const float *ampl = hm->ampl;
    const GlottalGenRecord *gg = tilt ? (const GlottalGenRecord *)slots_get(frame, FRM_GGEN) : NULL;
    if (gg) {
        const float fc = gg->filter_cutoff;
        for (int32_t k = 0; k < n; k++) {
            const float f = (float)(k + 1) * f0;
            float g = 1.0f;
            // At or above the cut-off g stays 1, so 1 - g removes that harmonic from the grain
            // entirely.
            if (!(f > fc)) {
                const float q0 = fast_log2(f / fc) * 0.6931472f * gg->filter_slope;
                g = fast_exp((float)((double)q0 * 0.1661));
            }
            rt->harm_ampl[k] = (float)((double)gg->low_freq_gain * (double)hm->ampl[k] * (1.0 - (double)g));
        }
        ampl = rt->harm_ampl;
    }

    const int32_t len = 2 * rt->hop;
    // f0 / rate gives the fundamental in cycles per sample, as rtsyn_sum_sinusoids expects.
    float *s = rtsyn_sum_sinusoids(&rt->opts, ampl, rt->harm_phase, n, f0 / rt->rate, len);
    if (!s) return;
    for (int32_t j = 0; j < len; j++) s[j] = s[j] * rt->window[j];
    ring_add(rt->periodic_ring, -len, s, len);
    free(s);
}

void rtsyn_overlap_add(RtSynth *rt, const SlotContainer *frame)
{
    add_grain(rt, frame, 0);
}

void rtsyn_overlap_add_tilt(RtSynth *rt, const SlotContainer *frame)
{
    add_grain(rt, frame, 1);
}
