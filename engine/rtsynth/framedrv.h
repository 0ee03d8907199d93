/*
 * framedrv.h: the frame driver, the one entry through which audio is made.
 */
#ifndef LIRENTA_RTSYNTH_FRAMEDRV_H
#define LIRENTA_RTSYNTH_FRAMEDRV_H

#include "model/slots.h"
#include "rtsynth/rtsynth.h"

/*
 * Turns one frame into next_hop samples appended to the output ring: hop
 * step, periodic part, channel noise, spectral stage, waveform segments;
 * then the shaped ring read fft_size + out_delay samples and the periodic
 * ring 2 hop0 + fft_size/2 + out_delay samples behind their write
 * positions are summed into the block. With use_lock 1 the append waits
 * (1 ms polls, the mutex released meanwhile) until the ring has room;
 * with use_lock 0 it appends at once. Copies of the frame's FRM_NM and
 * FRM_TRS are kept for the next frame, whose spectral and waveform stages
 * use them. The frame stays the caller's (FRM_HM may be attached to it).
 */
void rtsyn_process_frame(RtSynth *rt, SlotContainer *frame);

#endif
