/*
 * vxfilter.h: the voice-transform filters of a frame's spectral edit.
 *
 * The two selected targets' vocal-tract filters, blended by the selection
 * weight, are added to the linear-grid envelope; the global noise filter
 * and the two targets' blended noise filters to the frame's noise PSD.
 * Filter element k is added to element k (the vocal-tract filters stand on
 * the state's lin_grid, k * fnyq / 1024, and are added to the envelope
 * point at k * fnyq / nspec as they are).
 */
#ifndef LIRENTA_FRAMEOPS_VXFILTER_H
#define LIRENTA_FRAMEOPS_VXFILTER_H

#include "model/frame.h"
#include "model/vxform.h"

/*
 * Nothing without a table. env: state->nspec values, or NULL to leave it;
 * noise: the frame's record, or NULL to leave the noise. Only the points
 * that both the table's resampled filters and the destination hold are
 * touched; without a selection (see spmod_vx_select) only the global noise
 * filter is added.
 */
void spmod_vx_filters(const VoiceTransformState* state, float old_f0, float new_f0, float* env, NoiseRecord* noise);

#endif
