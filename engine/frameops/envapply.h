/*
 * envapply.h: storing an edited vocal-tract envelope into a frame, and
 * moving a frame to a new F0 with every other control neutral.
 */
#ifndef LIRENTA_FRAMEOPS_ENVAPPLY_H
#define LIRENTA_FRAMEOPS_ENVAPPLY_H

#include "model/slots.h"
#include "model/vxform.h"

/*
 * env: the edited linear-grid envelope (state->nspec dB values, point k at
 * k * fnyq / nspec); ref: the levels at the PSD frequencies against which
 * its change is measured (state->npsd values). Both only read.
 *
 * Each noise PSD value i of FRM_NM grows by min(3, e[i] - ref[i]), e being
 * env read at PSD frequency i: a fall passes in full, a rise is cut at
 * 3 dB. FRM_VTHARMAGN is replaced by 3n new levels, env read at
 * (k + 1) * FRM_FHAREXT, n being the length of FRM_VSPHSE.
 *
 * A part whose slots are missing is skipped: without FRM_NM the noise is
 * left (only the PSD points both the state and the record hold are
 * touched), without FRM_VSPHSE or FRM_FHAREXT the levels are.
 */
void spmod_apply_envelope(SlotContainer* frame, const VoiceTransformState* state, const float* env, const float* ref);

/* The control row {f0, 0, 1, 1, 1} applied as spmod_apply_controls does:
 * a voiced frame with harmonics is moved to max(f0, 30) Hz; any other frame
 * is left unchanged. */
void spmod_apply_f0(SlotContainer* frame, float f0, const VoiceTransformState* state);

#endif
