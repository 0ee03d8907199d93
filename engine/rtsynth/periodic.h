/*
 * periodic.h: the periodic part of a frame and the noise-channel levels.
 *
 * Run once per frame right after the hop step. It writes each noise
 * channel's level grain (its periodic modulation plus its energy, floored
 * at 1e-8, windowed) into the level rings, and the frame's voiced signal
 * into periodic_ring: as harmonic grains (opts.glottal 0, or frames
 * without the glottal flag), or as a pitch-synchronous train of LF pulses
 * phase-locked to the frame's first-harmonic source phase, gathered in
 * pulse_ring and moved into periodic_ring a windowed two-hop span per
 * frame. Changes between the two ways are crossfaded over one hop.
 */
#ifndef LIRENTA_RTSYNTH_PERIODIC_H
#define LIRENTA_RTSYNTH_PERIODIC_H

#include "model/slots.h"
#include "rtsynth/rtsynth.h"

/* The frame is read; FRM_HM may be attached to it when a grain needs it.
 * A voiced frame whose FRM_VSPHSE is empty is treated like one without
 * FRM_VSPHSE. */
void rtsyn_periodic(RtSynth *rt, SlotContainer *frame);

#endif
