/*
 * grain.h: harmonic grains of the periodic part.
 *
 * A frame's harmonic model (FRM_HM at FRM_F0) becomes a grain of two hops,
 * phase-aligned to the frame's exact time (t_frac after the grain's middle
 * sample), shaped by the synthesiser's two-hop window and added into
 * periodic_ring at offsets -2 hop .. -1. Successive grains overlap by one
 * hop. At most fft_size harmonics are rendered.
 */
#ifndef LIRENTA_RTSYNTH_GRAIN_H
#define LIRENTA_RTSYNTH_GRAIN_H

#include "model/slots.h"
#include "rtsynth/rtsynth.h"

/* The grain of the whole harmonic model. Nothing is added when FRM_F0 or
 * FRM_HM is missing or F0 is not above 0. */
void rtsyn_overlap_add(RtSynth *rt, const SlotContainer *frame);

/* With FRM_GGEN, the grain keeps of each harmonic at f the share below the
 * record's cut-off: low_freq_gain * (1 - g(f)), g the roll-off of
 * filter_slope dB per octave below filter_cutoff (1 at and above it), the
 * same gain the glottal pulses get there. Without FRM_GGEN, the whole
 * grain as rtsyn_overlap_add. */
void rtsyn_overlap_add_tilt(RtSynth *rt, const SlotContainer *frame);

#endif
