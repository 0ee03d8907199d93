/*
 * levelharm.h: a synthesis frame's harmonic model straight from its
 * compact per-harmonic vocal-tract levels.
 *
 * The counterpart of smod_frame_harmonics (speech/frameharm.h), which
 * samples the full spectrum FRM_VTMAGN: here the vocal-tract level of
 * harmonic k + 1 is level 3k + 2 of FRM_VTHARMAGN (the levels lie at
 * thirds of F0), the harmonic count is not bounded by CONF_MAXNHAR, and
 * the amplitudes above half the Nyquist frequency are capped relative to
 * the first harmonic: at most a0 from harmonic index trunc(0.5 fnyq/F0)
 * on, falling linearly to 0.3 a0 at trunc(0.6 fnyq/F0) and staying there.
 * The glottal term, the minimum phase and the lip radiation are those of
 * smod_frame_harmonics.
 */
#ifndef LIRENTA_SPEECH_LEVELHARM_H
#define LIRENTA_SPEECH_LEVELHARM_H

#include "model/conf.h"
#include "model/slots.h"

/*
 * The n linear harmonic amplitudes of a voiced frame (n = length of
 * FRM_VSPHSE, else the count of FRM_HM, else 0) as a new array (caller
 * frees; an empty allocation for n = 0). When phases is not NULL it
 * receives the n phases: minimum phase of the vocal-tract magnitudes plus
 * the voice-source phases (none added when the frame has no FRM_VSPHSE)
 * plus the radiation phase, unwrapped. NULL when F0 is absent or not
 * above 0, FRM_RD or conf's CONF_FNYQ or CONF_LIPRADIUS is absent,
 * FRM_VTHARMAGN holds fewer than 3n levels, or memory runs out.
 */
float* fseq_harmonic_amplitudes(const SlotContainer* frame, const SlotContainer* conf, float* phases);

/* Replaces FRM_HM of a voiced frame with harmonics with its harmonic model
 * from fseq_harmonic_amplitudes; other frames, and frames for which that
 * gives NULL, are left unchanged. */
void fseq_frame_harmonics(SlotContainer* frame, const SlotContainer* conf);

/* fseq_frame_harmonics on every present frame with the sequence's conf. */
void fseq_harmonics(FrameSequence* seq);

#endif
