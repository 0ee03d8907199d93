/*
 * frameutil.h: phase operations, validity tests and the F0 track of frames
 * and frame sequences.
 *
 * Harmonic k (counting from 0) lies at (k + 1) * F0, so shifting a frame
 * in time by a fundamental phase x moves harmonic k by (k + 1) * x. Every
 * phase written here is wrapped with frame_wrap_phases (model/frame.h).
 * Absent slots are skipped; sequence operations skip absent frame entries.
 */
#ifndef LIRENTA_MODEL_FRAMEUTIL_H
#define LIRENTA_MODEL_FRAMEUTIL_H

#include <stdint.h>

#include "model/conf.h"
#include "model/slots.h"

/* Adds (k + 1) * x to phase k of FRM_HM, of each channel envelope of
 * FRM_NM (numbered from 0 per channel) and of FRM_VSPHSE, wrapping each.
 * Allocates nothing: it runs once per rendered frame. */
void frame_shift_phase(SlotContainer *frame, float x);
/* Shifts the frame so that its reference phase becomes 0: element 0 of
 * FRM_VSPHSE when use_vsphse is non-zero and it has one, else phase 0 of
 * FRM_HM when it has a harmonic, else no reference (shift 0). */
void frame_normalize_phase(SlotContainer *frame, int use_vsphse);
/* 1 when the frame can drive the harmonic-plus-noise model: FRM_F0 and
 * FRM_NM present, and FRM_HM too unless F0 is exactly 0 (NaN is voiced). */
int frame_has_hnm(const SlotContainer *frame);
/* 1 when the frame can drive the source-filter model: FRM_F0, FRM_RD and
 * FRM_NM present, and FRM_VTMAGN and FRM_VSPHSE too when F0 > 0. */
int frame_has_sfm(const SlotContainer *frame);

/* Harmonic-to-noise measure of a frame at each point of its noise PSD
 * axis (dsp_warped_axis(0, fnyq, npsd, CONF_NOSWARP)): the harmonic power
 * 0.5 a^2 of the envelope through the harmonic amplitudes
 * (smod_envelope_from_harmonics on max(64, 4 * the power of two not below
 * nhar) points), carried onto the axis with dsp_interp_extrap, against the
 * noise PSD of FRM_NM. mode 0: harmonic-to-noise ratio in dB (a zero
 * harmonic power gives minus infinity); any other mode: the noise share of
 * the total power, 1 / (1 + harmonic / noise). A new array of npsd floats
 * (caller frees), or NULL when FRM_F0, FRM_HM, FRM_NM, CONF_FNYQ or
 * CONF_NOSWARP is absent, when the frame has no envelope (F0 not above 0,
 * fewer than three harmonics, F0 above fnyq), or when memory runs out. */
float *frame_noise_ratio(const SlotContainer *frame, const SlotContainer *conf, int mode);

/* New array of the nfrm frame F0 values (0 for a frame without FRM_F0)
 * with nfrm stored in *count; NULL without CONF_NFRM or when memory runs
 * out (*count then untouched). The caller frees it. */
float *fseq_f0_array(const FrameSequence *s, int32_t *count);
/* frame_normalize_phase on every frame. */
void fseq_normalize_phase(FrameSequence *s, int use_vsphse);
/* Shifts frame i by 2 * pi * thop * direction * (F0[0] + ... + F0[i]):
 * direction 1 makes frame-relative phases follow the integrated
 * fundamental, -1 removes that again. Nothing happens without CONF_NFRM
 * or CONF_THOP. */
void fseq_propagate_phase(FrameSequence *s, int direction);

#endif
