#include "frameops/envedit.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "frameops/envsample.h"
#include "frameops/f0warp.h"
#include "frameops/envapply.h"
#include "frameops/tension.h"
#include "frameops/vxfilter.h"
#include "frameops/vxselect.h"
#include "model/conf.h"
#include "model/frame.h"
#include "speech/lfmodel.h"

/* Phase A's new phase array of nnew harmonics: the first old ones copied,
 * those the frame lacks from the LF pulse spectrum for Rd at the harmonics
 * of the old F0 (the period of the pulse). NULL when memory runs out. */
static float* new_phases(const float* old, int nold, int nnew, float rd, float old_f0)
{
    float* ph = carr_new(nnew);
    if (!ph) return NULL;
    if (nnew > nold) {
        int nadd = nnew - nold;
        float* freq = (float*)malloc((size_t)nadd * sizeof(float));
        if (!freq) {
            carr_free(ph);
            return NULL;
        }
        for (int k = nold; k < nnew; k++) freq[k - nold] = (float)((double)(k + 1) * (double)old_f0);
        LfParams lf = lfm_params_from_rd(rd, 1.0f / old_f0, 1.0f);
        float* mag = lfm_pulse_spectrum(lf, freq, nadd, ph + nold);
        free(freq);
        if (!mag) {
            carr_free(ph);
            return NULL;
        }
        free(mag);
    }
    int keep = nold < nnew ? nold : nnew;
    if (keep > 0) memcpy(ph, old, (size_t)keep * sizeof(float));
    return ph;
}

void spmod_envelope_edit(SlotContainer* frame, const float* row, const VoiceTransformState* state)
{
    if (!frame || !row || !state) return;
    float old_f0, spacing;
    float* rd = (float*)slots_get(frame, FRM_RD);
    const float* old_ph = (const float*)slots_get(frame, FRM_VSPHSE);
    const float* levels = (const float*)slots_get(frame, FRM_VTHARMAGN);
    if (!slots_get_float(frame, FRM_F0, &old_f0) || !(old_f0 > 0.0f)) return;
    if (!rd || !old_ph || !levels || carr_length(levels) < 3) return;
    if (!slots_get_float(frame, FRM_FHAREXT, &spacing) || !(spacing > 0.0f)) return;
    float new_f0 = row[0];
    if (!(new_f0 > 0.0f)) return;

    /* A: harmonic count, envelopes (before any slot changes), phases. */
    int nold = carr_length(old_ph);
    float q = state->fnyq / new_f0;
    int nnew = q < 1e6f ? (int)floorf(q) : 1000000;
    float *lin, *psd;
    spmod_envelope_from_harmonics(frame, state, &lin, &psd);
    if (!lin) return;
    float* ph = new_phases(old_ph, nold, nnew, *rd, old_f0);
    if (!ph || slots_attach(frame, FRM_VSPHSE, ph, carr_free, carr_copy) != 0) {
        carr_free(ph);
        free(lin);
        free(psd);
        return;
    }

    /* B: F0-change warp. */
    float* warped = spmod_f0_warp(lin, state->nspec, state->fnyq, old_f0, new_f0);
    if (warped) {
        free(lin);
        lin = warped;
    }

    /* C: voice transforms (or the Rd rule without a table). */
    NoiseRecord* nm = (NoiseRecord*)slots_get(frame, FRM_NM);
    float factor = spmod_vx_rd_formant(state, old_f0, new_f0, rd, lin);
    spmod_vx_filters(state, old_f0, new_f0, lin, nm);

    /* D, E: tension, formant warp, the new F0, level. */
    spmod_tension_formant_level(frame, row, state, old_f0, new_f0, factor, lin, psd);

    /* F: levels and noise from the edited envelope. */
    spmod_apply_envelope(frame, state, lin, psd);
    free(lin);
    free(psd);
}
