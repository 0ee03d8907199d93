/*
 * segments.h: recorded waveform segments mixed into shaped_ring.
 *
 * The kept segment of the previous frame (prev_wave) is resampled to the
 * output rate once, placed so that its first sample lands its own offset
 * after the frame's reference time (fft_size/2 samples before the write
 * position, rounded up to a whole sample), and kept in the list of active
 * segments (waves; a segment's `lead` is its play position: the index of
 * the segment sample that goes to the first sample of the next block).
 * Every call blends each active segment over the next_hop samples that
 * start fft_size before the write position, with 64-sample linear fades at
 * both ends and the segment's gain as the weight (x (1 - w) + seg w).
 */
#ifndef LIRENTA_RTSYNTH_SEGMENTS_H
#define LIRENTA_RTSYNTH_SEGMENTS_H

#include "rtsynth/rtsynth.h"

/* Inserts prev_wave (when set) and mixes the active segments. A lead-in
 * (segment samples before the block) is mixed only as far back as the
 * ring's history reaches (ring_len - fft_size samples). */
void rtsyn_mix_segments(RtSynth *rt);

#endif
