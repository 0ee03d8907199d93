/*
 * f0delta.h: the fine F0 movement of a voice-data sequence.
 *
 * FRM_F0DELTA of each frame is the difference between the sequence's F0
 * contour (unvoiced frames filled by straight lines between voiced ones and
 * held at the ends) and a moving average of that contour over about a tenth
 * of a second. The render driver adds it, scaled, to the sung pitch.
 */
#ifndef LIRENTA_FRAMEOPS_F0DELTA_H
#define LIRENTA_FRAMEOPS_F0DELTA_H

#include "model/conf.h"

/*
 * Stores the delta in Hz as a new box in FRM_F0DELTA of every present
 * frame. The average's half-width is trunc(0.05 / thop) frames, at least
 * one (a hop of 0.05 s or more would otherwise leave no window). A conf
 * without CONF_THOP or CONF_NFRM, or with no frames, leaves the sequence
 * unchanged.
 */
void fseq_f0_delta(FrameSequence* seq);

#endif
