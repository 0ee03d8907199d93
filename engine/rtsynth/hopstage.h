/*
 * hopstage.h: the spectral stage of a hop.
 *
 * Gives the channel noise the spectral envelope of the kept noise record
 * (prev_noise): the newest two hops of noise_ring are windowed, centred in
 * a block of fft_size samples, their power measured on the warped PSD
 * axis and divided out, the record's PSD imposed instead (referred to a
 * 44100 Hz rate), and the filtered block, tapered over 16 samples at each
 * end, is added to the fft_size samples of shaped_ring that end at its
 * write position. The end taper rises towards the last sample, which
 * keeps its value, and the Nyquist bin takes the value of the bin below
 * it; both are long-standing details that the output depends on.
 */
#ifndef LIRENTA_RTSYNTH_HOPSTAGE_H
#define LIRENTA_RTSYNTH_HOPSTAGE_H

#include "rtsynth/rtsynth.h"

/* Adds nothing without prev_noise, when every PSD value of the record lies
 * below -100 dB, or when the record holds fewer PSD values than CONF_NPSD
 * asks for. Moves no ring position. */
void rtsyn_spectral_hop(RtSynth *rt);

#endif
