/*
 * frameharm.h: a frame's harmonic model from its source-filter description.
 *
 * Harmonic k (at (k + 1) F0) gets the amplitude glottal term x vocal-tract
 * magnitude and the phase minimum phase of the vocal tract + voice-source
 * phase, with lip radiation applied last. The glottal term is the LF
 * pulse's magnitude at the harmonic over (k + 1) times its magnitude at the
 * fundamental (the flow's spectrum relative to the fundamental). The
 * vocal-tract spectrum FRM_VTMAGN is read on the grid i * fnyq / (nspec - 1).
 */
#ifndef LIRENTA_SPEECH_FRAMEHARM_H
#define LIRENTA_SPEECH_FRAMEHARM_H

#include "model/conf.h"
#include "model/slots.h"

/*
 * Replaces FRM_HM of a voiced source-filter frame with its harmonic model
 * (harmonic count: the length of FRM_VSPHSE, bounded by CONF_MAXNHAR).
 * conf must hold CONF_FNYQ, CONF_NSPEC and CONF_LIPRADIUS. The frame is
 * left as it was when a check fails: no source-filter frame, F0 not above
 * 0 (unvoiced, negative or NaN), no harmonic, or a vocal-tract spectrum
 * shorter than nspec.
 */
void smod_frame_harmonics(SlotContainer* frame, const SlotContainer* conf);

/* smod_frame_harmonics on every present frame with the sequence's conf. */
void smod_seq_harmonics(FrameSequence* seq);

#endif
