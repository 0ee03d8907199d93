/*
 * modelconv.h: converting a frame sequence from harmonic-plus-noise form
 * (F0 and measured harmonics per voiced frame) into source-filter form
 * (Rd of the LF pulse, a vocal-tract spectrum and voice-source phases),
 * the slots that smod_frame_harmonics (speech/frameharm.h) turns back into
 * harmonics.
 *
 * Per voiced frame: the glottal term (LF pulse magnitude relative to the
 * fundamental, divided by the harmonic number) and the lip radiation are
 * divided out of the harmonics; the remaining magnitudes give the
 * vocal-tract envelope FRM_VTMAGN (nfft/2 + 1 levels in dB, level i at
 * i * fnyq / (nspec - 1)) and, with their minimum phase subtracted from
 * the harmonic phases, the voice-source phases FRM_VSPHSE.
 */
#ifndef LIRENTA_SPEECH_MODELCONV_H
#define LIRENTA_SPEECH_MODELCONV_H

#include "model/conf.h"
#include "model/slots.h"

/*
 * Converts seq in place. Needs CONF_NFRM, CONF_THOP, CONF_FNYQ and
 * CONF_LIPRADIUS, every present frame passing frame_has_hnm, and nfft a
 * power of two (the envelope's transform length); otherwise seq is left
 * unchanged. Then CONF_NSPEC = nfft/2 + 1, every present frame gets its
 * smoothed Rd (smod_rd_track) and every frame with F0 above 0 its
 * vocal-tract spectrum and voice-source phases (smod_frame_vocal_tract).
 * Absent frame entries are skipped; a frame with a negative or NaN F0 is
 * treated as unvoiced (it gets its Rd only).
 */
void smod_hnm_to_sfm(FrameSequence* seq, int nfft);

/*
 * One Rd per frame entry (a new array of nfrm floats, caller frees; NULL
 * without CONF_NFRM, CONF_THOP or CONF_LIPRADIUS, or when memory runs
 * out). Each frame with F0 above 0 and harmonics is fitted on its first
 * round(8000 / F0) harmonics (at most 80) with the lip radiation removed,
 * against 64 candidates from 0.02 to 3.0; the other frames take the
 * straight line between the neighbouring estimates (the nearest one
 * toward the ends, 0 without any), and the track is smoothed over
 * round(0.02 / thop) frames (no smoothing when that is below 2).
 */
float* smod_rd_track(const FrameSequence* seq);

/*
 * Writes FRM_VTMAGN (nfft/2 + 1 levels in dB) and FRM_VSPHSE (one phase
 * per harmonic, unwrapped) of a voiced frame from its FRM_HM, FRM_F0 and
 * FRM_RD. The frame is left unchanged when one of those is missing, F0 is
 * not above 0, it has no harmonic, or the envelope cannot be estimated
 * (fewer than three harmonics, nfft not a power of two or too short for
 * F0); the harmonics themselves are never changed.
 */
void smod_frame_vocal_tract(SlotContainer* frame, int nfft, float lipradius, float fnyq);

#endif
