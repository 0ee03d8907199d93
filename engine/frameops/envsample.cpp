/*
 * Reads linear-grid envelopes at arbitrary frequencies by linear interpolation. It also builds a
 * frame's two working envelopes from its per-harmonic levels: the linear grid first, then that
 * grid read at the PSD frequencies.
 */
#include "frameops/envsample.h"

#include <stdlib.h>

#include "frameops/harmgrid.h"
#include "model/conf.h"

float* spmod_envelope_at_psd(const float* env, int nspec, float fnyq, const float* freq, int npsd)
{
    if (nspec < 1) return NULL;
    float* out = (float*)calloc((size_t)(npsd > 0 ? npsd : 1), sizeof(float));
    if (!out) return NULL;
    const float top = (float)(nspec - 1);
    for (int j = 0; j < npsd; j++) {
        // With nspec 1024 and fnyq 24000, 1000 Hz gives x = 42.67: point 42 plus two thirds of the
        // step to point 43.
        float x = freq[j] * (float)nspec / fnyq;
        if (x > top) x = top;
        if (!(x > 0.0f)) x = 0.0f; /* no frequency lies below 0 Hz; NaN reads point 0 */
        int m = (int)x;
        float w = x - (float)m;
        // The capped case must not read env[m + 1], which would lie past the end.
        out[j] = m >= nspec - 1 ? env[nspec - 1] : env[m] + (env[m + 1] - env[m]) * w;
    }
    return out;
}

void spmod_envelope_from_harmonics(const SlotContainer* frame, const VoiceTransformState* state, float** lin,
                                   float** psd)
{
    *lin = NULL;
    *psd = NULL;
    float s;
    const float* v = (const float*)slots_get(frame, FRM_VTHARMAGN);
    if (!v || !slots_get_float(frame, FRM_FHAREXT, &s)) return;
    float* l = spmod_harmonics_to_grid(s, v, carr_length(v), state->fnyq, state->nspec);
    if (!l) return;
    float* p = spmod_envelope_at_psd(l, state->nspec, state->fnyq, state->psd_grid, state->npsd);
    if (!p) {
        free(l);
        return;
    }
    *lin = l;
    *psd = p;
}
