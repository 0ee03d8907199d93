/*
 * synthframe.h: synthesis frames, sequences of them, and the two forms of a
 * frame's vocal-tract magnitudes.
 *
 * A synthesis frame holds F0, the noise model, Rd, the voice-source phases
 * (FRM_VSPHSE, one per harmonic), the F0 detail, and the compact vocal-tract
 * levels: FRM_VTHARMAGN level j at (j + 1) * FRM_FHAREXT Hz, three per
 * harmonic. The full spectrum FRM_VTMAGN (nspec levels, level i at
 * i * fnyq / nspec Hz) is derived from the compact form before synthesis.
 */
#ifndef LIRENTA_FRAMEOPS_SYNTHFRAME_H
#define LIRENTA_FRAMEOPS_SYNTHFRAME_H

#include "model/conf.h"
#include "model/slots.h"

/*
 * New frame for n harmonics: F0 0, no harmonic model, the configuration's
 * initial noise record, Rd 1, n zero phases, F0 detail 0, spacing 0 and 3n
 * zero levels. NULL when conf lacks CONF_NCHANNEL, CONF_MAXNHARE or
 * CONF_NPSD, when n < 0, or when memory runs out. Freed with slots_free.
 */
SlotContainer* fseq_frame_new(const SlotContainer* conf, int n);

/*
 * New sequence with its own copy of conf and CONF_NFRM frame entries: all
 * absent (fill 0) or all new empty synthesis frames (fill != 0). NULL when
 * the sequence or, with fill, a frame cannot be made (then nothing is left
 * allocated). A conf without CONF_NFRM gives a sequence without frames.
 */
FrameSequence* fseq_new_empty(const SlotContainer* conf, int fill);

/*
 * Rebuilds FRM_VTMAGN of a voiced frame with harmonics from its compact
 * levels (conf's CONF_FNYQ and CONF_NSPEC give the grid). Unvoiced frames,
 * frames without harmonics, and frames whose compact form cannot make a
 * curve (no spacing above 0, fewer than three levels) are left unchanged.
 */
void fseq_frame_spectrum(SlotContainer* frame, const SlotContainer* conf);

/*
 * The reverse of fseq_frame_spectrum: samples the full spectrum (its length
 * spanning fmax Hz) at every third of F0 for each harmonic of the harmonic
 * model. FRM_F0DELTA becomes 0 and FRM_FHAREXT F0/3 on every frame; a
 * voiced frame with a non-empty spectrum gets 3 * nhar levels in
 * FRM_VTHARMAGN (none without a harmonic model).
 */
void fseq_frame_sample_spectrum(SlotContainer* frame, float fmax);

/* fseq_frame_sample_spectrum on every present frame, with fmax from
 * CONF_FNYQ (22050 Hz when absent). */
void fseq_sample_spectrum(FrameSequence* seq);

/* Removes the harmonic model and the full spectrum of every frame. */
void fseq_drop_derived(FrameSequence* seq);

#endif
