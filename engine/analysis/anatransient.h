/*
 * anatransient.h: transients of the noise residual, found by the group
 * delay of short windows and kept as waveform segments in the frames.
 */
#ifndef LIRENTA_ANALYSIS_ANATRANSIENT_H
#define LIRENTA_ANALYSIS_ANATRANSIENT_H

#include "model/conf.h"

/*
 * Group delay of the window x[0..n-1] (n a power of two, at least 2)
 * centred on x[n/2], in samples after the middle, for bins 0 .. n/2 into
 * delay; re and im (each may be NULL) receive the centred window's
 * spectrum. A bin where the spectrum is exactly zero reads NaN. Nothing is
 * written when n is not a power of two or memory runs out.
 */
void ana_frame_group_delay(const float* x, int n, float* delay, float* re, float* im);

/*
 * Power-weighted mean of the group delay over bins R - b .. R + b, as a
 * fraction of n, for every bin R = 0 .. n/2: a new float[n/2 + 1] the
 * caller frees. NULL when n is not a power of two of at least 2, b < 0 or
 * memory runs out.
 */
float* ana_smoothed_group_delay(const float* x, int n, int b);

/*
 * The delay map: n/2 + 1 rows of nframes floats (row k = bin k), entry
 * max(0, d)^4 with d the smoothed group delay of frame i's dithered
 * Blackman window of n samples around sample round(i * thop * rate). The
 * dither draws through rng_rand (2n draws per frame). The caller frees
 * every row and the row array. NULL when the arguments are out of range or
 * memory runs out.
 */
float** ana_noise_frame(const ModelParams* params, const float* residual, int nsamples, float rate, int nframes,
                        int n, int b);

/*
 * Finds runs of frames whose residual shows late-arriving energy over
 * more than 4000 Hz (voiced, f0 > 0, threshold 0.1) or 2000 Hz (unvoiced,
 * 0.05) and attaches, to the middle frame of each run, the run's residual
 * segment as a WaveRecord in FRM_TRS. Nothing is done for fewer than two
 * frames, a hop or rate that is not positive and finite, or a missing
 * residual; frames beyond the sequence's count are not flagged.
 */
void ana_noise(const ModelParams* params, const float* residual, int nsamples, float rate, const float* f0,
               int nframes, FrameSequence* fseq);

#endif
