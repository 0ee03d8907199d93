/*
 * Applies the tension, formant and level parts of a frame's edit. spmod_tension_formant_level
 * reads tension, harmonic gain and a formant multiplier from row. It moves the frame's Rd with
 * spmod_tension_rd, then warps lin with spmod_formant_warp. It then writes the new F0 boxes and
 * adds the spmod_level_db term to both lin and psd.
 */
#include "frameops/tension.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "dsp/fastmath.h"
#include "dsp/interp.h"
#include "model/conf.h"

#define LIN_GRID_POINTS 2048

float spmod_tension_rd(float rd, float t)
{
    // For example, rd = 1.0 and t = 0.5 give 1.0 + 0.5 * (0.1 - 1.0) = 0.55, and t = 1 lands
    // exactly on 0.1.
    if (t > 0.0f) return (float)((double)rd + (double)t * (0.1 - (double)rd));
    if (t < 0.0f) return (float)((double)rd + (double)(-t) * (3.0 - (double)rd));
    return rd;
}

void spmod_formant_warp(float* env, const VoiceTransformState* state, float new_f0, float factor)
{
    if (factor == 1.0f) return;
    int nspec = state->nspec;
    if (nspec < 2 || nspec > LIN_GRID_POINTS) return;
    const float* g = state->lin_grid;
    float c = 4000.0f * factor;
    // For example, factor 2 gives 8000, clamped to 7000, and factor 0.01 gives 40, raised to 100.
    c = (float)fmax(100.0, fmin((double)c, 7000.0));
    float L = g[nspec - 1];

    /* Knots in priority order; each must lie above the last one kept. */
    const float cand_x[4] = {new_f0, c, 8000.0f, L};
    const float cand_y[4] = {new_f0, 4000.0f, 8000.0f, L};
    float kx[5] = {0.0f}, ky[5] = {0.0f};
    // Knot 0 is (0, 0). A candidate is kept only when it lies strictly above the last kept
    // abscissa, so new_f0 = 5000 with c = 4400 keeps 5000, drops 4400, then keeps 8000 and L.
    int nk = 1;
    for (int i = 0; i < 4; i++) {
        if (cand_x[i] > kx[nk - 1]) {
            kx[nk] = cand_x[i];
            ky[nk] = cand_y[i];
            nk++;
        }
    }

    float* s = dsp_interp1(kx, ky, nk, g, nspec);
    if (!s) return;
    float* r = dsp_interp1_uniform(g[0], 2.0f * L - g[nspec - 2], env, nspec, s, nspec);
    free(s);
    if (!r) return;
    memcpy(env, r, (size_t)nspec * sizeof(float));
    free(r);
}

float spmod_level_db(float harmonic_gain, float old_f0, float new_f0)
{
    float gdb = fast_amp_to_db(harmonic_gain);
    float q = old_f0 / new_f0;
    float lq = fast_log2(q) * 0.6931472f;
    // 8.6859 is 20 / ln 10, turning the natural log into dB; old 200 Hz and new 100 Hz add about
    // 6.02 dB.
    return (float)((double)gdb + 8.685889611636938 * (double)lq);
}

void spmod_tension_formant_level(SlotContainer* frame, const float* row, const VoiceTransformState* state,
                                 float old_f0, float new_f0, float factor, float* lin, float* psd)
{
    float t = row[1];
    float* rd = (float*)slots_get(frame, FRM_RD);
    if (rd && t != 0.0f) *rd = spmod_tension_rd(*rd, t);

    factor = factor * row[4];
    spmod_formant_warp(lin, state, new_f0, factor);

    slots_set_float(frame, FRM_F0, new_f0);
    slots_set_float(frame, FRM_FHAREXT, new_f0 / 3.0f);

    float level = spmod_level_db(row[2], old_f0, new_f0);
    for (int i = 0; i < state->nspec; i++) lin[i] = lin[i] + level;
    for (int i = 0; i < state->npsd; i++) psd[i] = psd[i] + level;
}
