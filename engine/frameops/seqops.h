/*
 * seqops.h: whole-sequence operations on the way of a unit into the frame
 * ring: resampling along a time map, control application, phase repair and
 * splicing.
 *
 * The render driver, per segment: fseq_resample (one frame per map point),
 * fseq_apply_controls (one control row per frame), fseq_fix_phase_jumps
 * (tolerance 0.15) and fseq_splice (the segment cross-faded into the ring).
 * Sequences handed to the operations that change frames in place must have
 * every frame present; absent entries are passed over.
 */
#ifndef LIRENTA_FRAMEOPS_SEQOPS_H
#define LIRENTA_FRAMEOPS_SEQOPS_H

#include "frameops/timemap.h"
#include "model/conf.h"
#include "model/vxform.h"

/*
 * New sequence of map->length frames (the caller frees it with fseq_free):
 * output frame j is source frame k = trunc(x) blended toward frame k + 1
 * with weight x - k (spmod_interp_frames), x = pos[j] held to
 * [0, nsrc - 1.01] (a NaN position counts as 0). Its waveform segment is
 * the first one held by a source frame that the map passed since the
 * previous output frame (the frame at the first position's integer part is
 * never passed); other waveforms of the blended frames are dropped. An
 * output frame whose two source frames are not both present stays an
 * empty synthesis frame. The source is only read.
 *
 * NULL for a source of fewer than two frames (there is no pair to blend),
 * a missing map or a negative length, and when memory runs out.
 */
FrameSequence* fseq_resample(const FrameSequence* src, const TimeMap* map);

/*
 * spmod_apply_controls on every frame with row i (the last row for frames
 * beyond nrows), with a voice-transform state made from the sequence's
 * configuration. A row's F0 below 30 Hz may be raised to 30 Hz in place.
 * Refused (nothing changes) without rows, and when no state can be made.
 */
void fseq_apply_controls(FrameSequence* seq, float** rows, int nrows);

/* The same loop with a state the caller made (and frees). */
void fseq_apply_controls_state(FrameSequence* seq, float** rows, int nrows, const VoiceTransformState* state);

/*
 * spmod_apply_f0 with max(v, 30) on every frame with harmonics, v being
 * value i (the last value beyond n). Refused without values or state.
 */
void fseq_apply_f0(FrameSequence* seq, const float* values, int n);

/*
 * Mixes segment frame j into ring frame offset + j (spmod_mix_frames with
 * harmonic weight wa[j] and noise weight wb[j], both 1 from ngain on),
 * skipping ring positions before 0 and stopping at the ring's end; carries
 * the segment frame's glottal generator, its flag and its glottal envelope
 * into the ring frame and removes the ring frame's waveform. Then each
 * segment waveform is stored, with gain wb[j] (1 from ngain on), in ring
 * frame offset + j held to the ring (so one before the ring lands in frame
 * 0 and one after it in the last frame); a later one replaces an earlier
 * one in the same frame. Nothing is done for a ring without frames.
 */
void fseq_splice(FrameSequence* ring, const FrameSequence* seg, int offset, int ngain, const float* wa,
                 const float* wb);

/* fseq_splice for frames in harmonic-model form (spmod_mix_frames_hm). */
void fseq_splice_hm(FrameSequence* ring, const FrameSequence* seg, int offset, int ngain, const float* wa,
                    const float* wb);

/*
 * Repairs phase jumps of FRM_VSPHSE in interior frames, in order: for the
 * first min(25, smallest harmonic count of the three frames) harmonics,
 * a phase whose wrapped steps to both neighbours exceed pi * tol is
 * replaced by the circular mean of the neighbours. A frame with F0 0 (or
 * without phases) counts 0 harmonics. The first and last frames are never
 * changed; fewer than three frames change nothing.
 */
void fseq_fix_phase_jumps(FrameSequence* seq, float tol);

/* The same on the phases of FRM_HM, without a voicing test; a frame is
 * examined only when it and both neighbours hold a harmonic model. */
void fseq_fix_hm_phase_jumps(FrameSequence* seq, float tol);

#endif
