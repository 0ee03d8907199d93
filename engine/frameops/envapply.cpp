/*
 * Writes an edited linear-grid envelope back into a frame. The noise PSD moves by the envelope's
 * change at the PSD frequencies, and the harmonic levels are resampled from the envelope at
 * multiples of the frame's harmonic spacing. spmod_apply_f0 sends a plain F0 change through the
 * control path.
 */
#include "frameops/envapply.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "dsp/interp.h"
#include "frameops/controls.h"
#include "frameops/envsample.h"
#include "model/conf.h"
#include "model/frame.h"

void spmod_apply_envelope(SlotContainer* frame, const VoiceTransformState* state, const float* env, const float* ref)
{
    if (!frame || !state || !env || state->nspec < 1) return;

    NoiseRecord* nm = (NoiseRecord*)slots_get(frame, FRM_NM);
    if (nm && ref) {
        int npsd = state->npsd < nm->npsd ? state->npsd : nm->npsd;
        float* e = spmod_envelope_at_psd(env, state->nspec, state->fnyq, state->psd_grid, npsd);
        if (e) {
            for (int i = 0; i < npsd; i++) {
                float d = e[i] - ref[i];
                // fmin caps only rises: d = 5 adds 3 dB, d = -4 adds -4 dB.
                nm->psd[i] = (float)((double)nm->psd[i] + fmin(3.0, (double)d));
            }
            free(e);
        }
    }

    float step;
    const float* ph = (const float*)slots_get(frame, FRM_VSPHSE);
    if (!ph || !slots_get_float(frame, FRM_FHAREXT, &step)) return;
    // Three levels per phase: 10 phases with a 100 Hz step ask for levels at 100, 200, ..., 3000
    // Hz.
    int m = 3 * carr_length(ph);
    // At least one element, so a frame with no phases still gets an array to pass on.
    float* q = (float*)calloc((size_t)(m > 0 ? m : 1), sizeof(float));
    if (!q) return;
    for (int i = 0; i < m; i++) q[i] = (float)((double)(i + 1) * (double)step);
    float* v = dsp_interp1_uniform(state->lin_grid[0], state->fnyq, env, state->nspec, q, m);
    float* levels = v ? carr_new(m) : NULL;
    if (levels) {
        if (m > 0) memcpy(levels, v, (size_t)m * sizeof(float));
        if (slots_attach(frame, FRM_VTHARMAGN, levels, carr_free, carr_copy) != 0) carr_free(levels);
    }
    free(v);
    free(q);
}

void spmod_apply_f0(SlotContainer* frame, float f0, const VoiceTransformState* state)
{
    float row[5] = {f0, 0.0f, 1.0f, 1.0f, 1.0f};
    spmod_apply_controls(frame, row, state);
}
