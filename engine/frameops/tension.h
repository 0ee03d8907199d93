/*
 * tension.h: tension, formant warp and level of a frame's spectral edit.
 *
 * The tension moves Rd toward 0.1 (positive) or 3.0 (negative); the
 * formant factor warps the linear-grid envelope so that the value found at
 * 4000 Hz comes to stand at 4000 * factor (held to 100 ... 7000 Hz) while
 * the stretch below the new F0 and the one above 8000 Hz stay; one level
 * term, 20 log10(harmonic gain) + 20 log10(old F0 / new F0) through the
 * fast logarithm, raises both working envelopes.
 */
#ifndef LIRENTA_FRAMEOPS_TENSION_H
#define LIRENTA_FRAMEOPS_TENSION_H

#include "model/slots.h"
#include "model/vxform.h"

/* Rd moved the fraction |t| of the way to 0.1 (t > 0) or 3.0 (t < 0), in
 * double; t = 0 (or not a number) leaves it. */
float spmod_tension_rd(float rd, float t);

/*
 * Warps env (state->nspec points, point i taken at lin_grid[i]) in place
 * along the broken line through (0, 0), (new F0, new F0), (c, 4000),
 * (8000, 8000) and (L, L), L = lin_grid[nspec - 1], c = 4000 * factor held
 * to 100 ... 7000 Hz. The abscissae are kept ascending: a knot that does
 * not lie above the one before it (the formant knot when the new F0 reaches
 * c, the upper ones for an F0 beyond them) is left out, so the envelope
 * never jumps at the new F0. Nothing is done for a factor of exactly 1, for
 * nspec below 2 or above the 2048 points of lin_grid, or when memory runs
 * out.
 */
void spmod_formant_warp(float* env, const VoiceTransformState* state, float new_f0, float factor);

/* The level term in dB: 20 log10(gain) + 20 log10(old_f0 / new_f0), each
 * with the fast logarithm, summed in double. */
float spmod_level_db(float harmonic_gain, float old_f0, float new_f0);

/*
 * The whole stretch on a frame being edited: Rd (the FRM_RD box, written in
 * place when the tension is not 0), the formant factor times row[4] and
 * the warp, FRM_F0 = new F0 and FRM_FHAREXT = new F0 / 3 as new boxes, and
 * the level added to lin (nspec values) and psd (npsd values).
 */
void spmod_tension_formant_level(SlotContainer* frame, const float* row, const VoiceTransformState* state,
                                 float old_f0, float new_f0, float factor, float* lin, float* psd);

#endif
