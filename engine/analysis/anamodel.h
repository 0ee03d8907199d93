/*
 * anamodel.h: the harmonic model and the noise-channel energies and
 * envelopes of every analysis frame.
 */
#ifndef LIRENTA_ANALYSIS_ANAMODEL_H
#define LIRENTA_ANALYSIS_ANAMODEL_H

#include "model/conf.h"

/*
 * Measures the harmonics of wave at every frame with F0 != 0 (frame i at
 * sample round(i * (rate * thop))) and stores them as the frame's FRM_HM
 * record: with opt_harm_method 2 through hana_analyze_frames
 * (floor(rate / (2 F0)) harmonics, at most maxnhar), otherwise through
 * ana_stft_peaks_harmonics (method 0 = spectral peaks, other = chirp-z;
 * window opt_peak_param periods). Unvoiced frames keep their record.
 *
 * Guards (policy): F0 values that are negative, NaN or infinite count as
 * unvoiced; frames beyond the sequence's frame count, or missing, are
 * skipped; a voiced F0 above rate / 2 gets a record of 0 harmonics.
 */
void ana_harmonics(const ModelParams* params, const float* wave, int nsamples, float rate, const float* f0, int nfrm,
                   FrameSequence* fseq);

/*
 * For every noise channel (bands 0 | chanfreq[0] | ... | rate / 2; a band
 * whose lower edge is above 6000 Hz is taken from wave, the others from
 * residual): chan_energy[ch] of every frame's FRM_NM record = the mean
 * band power over two periods (voiced) or two hops (unvoiced) around the
 * frame; for voiced frames chan_env[ch] = the harmonics (at most maxnhare)
 * of the band power, measured by ana_stft_peaks_harmonics with
 * opt_harm_method passed on as it is (so 2 means chirp-z here).
 * Guards as for ana_harmonics; energy windows are capped at 2^24 samples.
 */
void ana_channel_envelopes(const ModelParams* params, const float* wave, const float* residual, int nsamples,
                           float rate, const float* f0, int nfrm, FrameSequence* fseq);

#endif
