/*
 * controls.h: applying one row of control values to one synthesis frame.
 *
 * A control row is five floats: F0 in Hz, tension (-1 ... 1), harmonic
 * gain, noise gain (linear factors) and formant scale; {F0, 0, 1, 1, 1} is
 * neutral.
 */
#ifndef LIRENTA_FRAMEOPS_CONTROLS_H
#define LIRENTA_FRAMEOPS_CONTROLS_H

#include "model/slots.h"
#include "model/vxform.h"

/* Harmonic count of a frame: 0 when FRM_F0 is absent or exactly 0 (NaN
 * counts as voiced); otherwise the length of FRM_VSPHSE, else the count of
 * the harmonic model in FRM_HM, else 0. */
int spmod_frame_harmonic_count(const SlotContainer* frame);

/*
 * 1. A frame with F0 not 0 and harmonics: row[0] = max(30, row[0]) is
 *    written back into the row and the frame's envelope is edited
 *    (spmod_envelope_edit), which leaves alone a frame that lacks the
 *    phases or levels to edit.
 * 2. A noise gain g = row[3] other than exactly 1: 20 log10(g) (fast
 *    logarithm) is added to the noise PSD, in full from 3000 Hz up and in
 *    proportion to the frequency below; the waveform samples of FRM_TRS are
 *    multiplied by g. A frame without FRM_NM gets only the waveform part.
 * The state is the sequence's voice-transform state (its PSD grid and
 * table); without one nothing is done.
 */
void spmod_apply_controls(SlotContainer* frame, float* row, const VoiceTransformState* state);

#endif
