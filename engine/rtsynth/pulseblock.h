/*
 * pulseblock.h: harmonic sums and blocks of shaped glottal pulses.
 *
 * rtsyn_sum_sinusoids renders a sum of harmonics of one fundamental, by an
 * oscillator bank or a chirp-z transform (same samples), whichever a cost
 * rule on the harmonic count and the block length finds cheaper.
 *
 * rtsyn_frame_harmonics renders a train of LF glottal pulses in one block:
 * the pulses are summed as half spectra on the block's bin grid (each with
 * its own LF parameters and fractional position), shaped there by the
 * frame's vocal-tract magnitude (with its minimum phase at the harmonics),
 * lip radiation and the optional low-frequency filter of FRM_GGEN, and
 * turned into samples by one inverse transform.
 */
#ifndef LIRENTA_RTSYNTH_PULSEBLOCK_H
#define LIRENTA_RTSYNTH_PULSEBLOCK_H

#include <stdint.h>

#include "model/slots.h"
#include "rtsynth/rtsynth.h"
#include "speech/lfmodel.h"

/*
 * nsamples values s[j] = sum_k ampl[k] cos(2 pi (k+1) f0 (j - nsamples/2)
 * + phase[k]) (f0 in cycles per sample, nsamples/2 truncated), a new array
 * the caller frees (NULL when nsamples < 2 or memory runs out). Without
 * options, or with cost_switch 0, always the oscillator bank; otherwise
 * the chirp-z transform when
 *   ln(nhar) - cost_offset > ln(nsamples) * cost_slope
 * with the coarse logarithm fast_ln_coarse. The chirp-z transform keeps
 * only harmonics 1 .. nsamples - 1.
 */
float *rtsyn_sum_sinusoids(const RtSynthOptions *opts, const float *ampl, const float *phase, int32_t nhar,
                           float f0, int32_t nsamples);

/*
 * A new block of block_len samples (block_len a power of two; the caller
 * frees it) holding npulse pulses, pulse i with its time origin at block
 * sample lead_in + pulse_times[i]. frame holds FRM_F0 (> 0), FRM_VTMAGN
 * (V >= 2 levels in dB from 0 to fmax Hz), FRM_VSPHSE (its count is the
 * number of harmonics) and optionally FRM_GGEN. The block fades in over
 * min(lead_in, 256) samples and out over its last min(block_len, 256).
 * Two long-standing details are kept: lip radiation is applied one bin
 * spacing above each bin's own frequency, and the Nyquist bin takes the
 * value of the bin below it. When the frame or the arguments do not meet
 * these conditions the block is all zeros; NULL only when block_len < 1
 * or memory runs out.
 */
float *rtsyn_frame_harmonics(const SlotContainer *frame, const LfParams *pulses, const float *pulse_times,
                             int32_t npulse, int32_t lead_in, int32_t block_len, float fmax, float lip_radius,
                             float rate);

#endif
