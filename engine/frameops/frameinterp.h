/*
 * frameinterp.h: blending one synthesis frame toward another, in place.
 *
 * The first frame (the target) is changed, the second (the source) only
 * read. A weight of 0 leaves the target as it is, a weight of 1 turns it
 * into a copy of the source:
 *   - both weights below 0.01 (compared in double) change nothing;
 *   - both above 0.99 make the target a copy of the source (slots_assign);
 *   - anything else runs the full blend, even when one weight alone passes
 *     its threshold.
 *
 * Harmonic part by voicing (F0 > 0), fixed from both frames' F0 on entry:
 *   both voiced      F0, Rd, F0 detail and level spacing blended; phases
 *                    and levels blended up to the smaller harmonic count
 *                    and copied from the frame with more harmonics above it;
 *   target only      the target's levels faded out by 20 log10(1 - wh);
 *   source only      F0, Rd, F0 detail, spacing, phases and levels taken
 *                    from the source, the levels faded in by 20 log10(wh);
 *   neither          F0 0, Rd 1, the target's levels faded out.
 * The noise records are blended last (spmod_log_mix).
 *
 * The frames are synthesis frames: FRM_F0, FRM_NM, FRM_RD, FRM_F0DELTA and
 * FRM_FHAREXT, and for a voiced frame FRM_VSPHSE (its length is the
 * harmonic count n) with 3n levels in FRM_VTHARMAGN. Parts that a frame
 * lacks are skipped rather than read: a missing scalar is not blended, a
 * missing noise record leaves the noise alone, and when a voiced frame
 * holds fewer than 3n levels the level blend of that call is skipped (only
 * the levels that exist are faded). Every member written is a new member
 * owned by the target; the one it replaces is freed by its slot.
 */
#ifndef LIRENTA_FRAMEOPS_FRAMEINTERP_H
#define LIRENTA_FRAMEOPS_FRAMEINTERP_H

#include "model/frame.h"
#include "model/slots.h"

/* One weight for everything; phases blended along the shorter arc by
 * unwrapping; noise envelopes are never gated. Resampling's blend. */
void spmod_interp_frames(SlotContainer* target, const SlotContainer* source, float w);

/* Crossfade with a harmonic weight wh and a noise weight wn; phases
 * blended as phasors; noise envelopes gated at energy jumps. Splicing's
 * blend. */
void spmod_mix_frames(SlotContainer* target, const SlotContainer* source, float wh, float wn);

/* The same crossfade for frames whose harmonic part is the harmonic model
 * FRM_HM (linear amplitudes) rather than phases and levels. */
void spmod_mix_frames_hm(SlotContainer* target, const SlotContainer* source, float wh, float wn);

/*
 * Blends noise record t toward s with weight w and returns t: the PSD in
 * the power domain (through the fast exp2 and log2), channel energies and
 * envelope amplitudes linearly, envelope phases by unwrapping. A source
 * envelope longer than the target's is copied beyond the common part.
 * With gate == 1 an envelope whose (blended) energy jumps more than
 * twofold at an unvoiced frame gets its common amplitudes zeroed. Only the
 * PSD points and channels both records hold are touched.
 */
NoiseRecord* spmod_log_mix(NoiseRecord* t, const NoiseRecord* s, int gate, float w, int t_voiced, int s_voiced);

/* Phase blend by unwrapping: the lower phase is moved up by the multiple
 * of 2 pi nearest their distance, then pt + (ps - pt) w. Not wrapped back
 * into [-pi, pi]. */
float spmod_phase_blend_unwrap(float pt, float ps, float w);

/* Phase blend by phasors: atan2f of the blended fast sines and cosines;
 * opposite phases at weight 0.5 get no special case. */
float spmod_phase_blend_phasor(float pt, float ps, float w);

#endif
