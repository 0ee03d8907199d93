/*
 * anadriver.h: speech-model analysis of a waveform with a known F0 track.
 */
#ifndef LIRENTA_ANALYSIS_ANADRIVER_H
#define LIRENTA_ANALYSIS_ANADRIVER_H

#include "model/conf.h"

/*
 * Turns wave (nsamples at `rate` Hz) and its F0 track (nfrm values, Hz, 0 =
 * unvoiced; frame i at i * thop seconds) into a new FrameSequence with F0,
 * harmonic model, noise PSD, noise-channel energies and envelopes and
 * transient segments, configured from params (its analysis options
 * included). With opt_refine_f0 the track is refined in place first.
 * harmonic_out (may be NULL) receives the harmonic resynthesis; through
 * residual_io (may be NULL) the caller either supplies a residual
 * (*residual_io set: used as it is, not changed, cleaning off) or receives
 * the computed one (*residual_io NULL). The caller frees what it receives.
 *
 * Guards (policy): F0 values that are negative, NaN or infinite are
 * analysed as unvoiced (and left as they are in the caller's array);
 * negative nsamples count as 0. NULL (nothing written) when params or f0
 * (with nfrm > 0) is NULL, wave is NULL with nsamples > 0, nfrm < 0, the
 * rate is not positive and finite, or memory runs out.
 */
FrameSequence* ana_analyze(const ModelParams* params, const float* wave, int nsamples, float rate, float* f0, int nfrm,
                           float** harmonic_out, float** residual_io);

#endif
