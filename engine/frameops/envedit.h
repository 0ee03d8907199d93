/*
 * envedit.h: the spectral-envelope edit of one voiced frame.
 *
 * Moves the frame to the control row's F0 with the same vocal tract and
 * applies tension, harmonic gain, formant scale and the voice transforms on
 * the way, in this order:
 *   A  harmonic count floor(fnyq / new F0), the two working envelopes from
 *      the frame's levels, one source phase per new harmonic (kept phases
 *      copied, added ones from the LF pulse spectrum of the entry Rd at the
 *      harmonics of the old F0);
 *   B  the F0-change warp of the linear-grid envelope;
 *   C  the voice transforms (Rd, formant factor, vocal-tract and noise
 *      filters), or without a table the Rd rule for a lowered F0;
 *   D  tension, formant warp, the new F0 and F0 / 3 into the frame;
 *   E  the level term on both envelopes;
 *   F  new levels and the noise PSD correction from the edited envelope.
 */
#ifndef LIRENTA_FRAMEOPS_ENVEDIT_H
#define LIRENTA_FRAMEOPS_ENVEDIT_H

#include "model/slots.h"
#include "model/vxform.h"

/*
 * row: F0 (at least 30 Hz), tension, harmonic gain, noise gain (not read),
 * formant scale; only read. The frame's old F0 must be above 0 and the
 * frame must hold FRM_RD, FRM_VSPHSE, FRM_FHAREXT and FRM_VTHARMAGN with at
 * least three levels and a positive spacing: a frame that does not is left
 * unchanged, since there is no envelope or phase set to edit. Without
 * FRM_NM the noise parts are skipped. Every member replaced is freed by its
 * slot; FRM_RD keeps its box.
 */
void spmod_envelope_edit(SlotContainer* frame, const float* row, const VoiceTransformState* state);

#endif
