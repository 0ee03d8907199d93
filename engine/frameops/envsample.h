/*
 * envsample.h: the two working envelopes of a frame's spectral edit,
 * sampled from its compact per-harmonic vocal-tract levels.
 *
 *   linear-grid envelope  nspec dB values, point k at k * fnyq / nspec Hz
 *                         (not the k * fnyq / 1024 of the state's lin_grid);
 *   PSD-grid envelope     npsd dB values, point k at psd_grid[k] Hz.
 */
#ifndef LIRENTA_FRAMEOPS_ENVSAMPLE_H
#define LIRENTA_FRAMEOPS_ENVSAMPLE_H

#include "model/slots.h"
#include "model/vxform.h"

/*
 * Reads FRM_FHAREXT (spacing s) and FRM_VTHARMAGN (levels at (j + 1) s) of
 * the frame, which is only read. *lin receives spmod_harmonics_to_grid(s,
 * levels, count, fnyq, nspec) and *psd that envelope read at the state's
 * PSD frequencies (spmod_envelope_at_psd). Both are new arrays that the
 * caller frees; both are NULL when the frame lacks either slot or memory
 * runs out.
 */
void spmod_envelope_from_harmonics(const SlotContainer* frame, const VoiceTransformState* state, float** lin,
                                   float** psd);

/*
 * A linear-grid envelope of nspec points read at npsd frequencies: the
 * position f * nspec / fnyq (product first), capped at nspec - 1 (and
 * raised to 0), interpolated linearly between its two neighbours; the cap
 * takes the last point. A new array of npsd values (caller frees), or NULL
 * when nspec < 1 or memory runs out.
 */
float* spmod_envelope_at_psd(const float* env, int nspec, float fnyq, const float* freq, int npsd);

#endif
