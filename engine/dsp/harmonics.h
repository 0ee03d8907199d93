/*
 * harmonics.h: one block of a harmonic series.
 *
 * Both synthesis functions render
 *     y[t] = sum_k A[k] * cos((k + 1) * w * (t - c) + phi[k]),  t = 0 .. count-1,
 * with w = 2 pi * fundamental (fundamental in cycles per sample) and the
 * phases referred to the centre sample c = count / 2 (integer division).
 * They share one argument list so that a caller can take the cheaper one
 * per block: the oscillator bank costs about harmonic_count * sample_count,
 * the chirp-z path about sample_count * log(sample_count) but keeps only
 * harmonics 1 .. sample_count - 1. Neither removes harmonics above half the
 * sample rate.
 */
#ifndef LIRENTA_DSP_HARMONICS_H
#define LIRENTA_DSP_HARMONICS_H

/* Oscillator-bank synthesis of every harmonic. Returns a new array of
 * sample_count floats (all zeros for harmonic_count <= 0), or NULL when
 * sample_count < 2 or allocation fails. */
float* dsp_harmonics_osc(const float* harmonic_amplitudes, const float* harmonic_phases,
                         int harmonic_count, float fundamental, int sample_count);

/* Chirp-z synthesis of harmonics 1 .. sample_count - 1 (higher ones are
 * ignored), with phases turned by the fast sine and cosine. Returns a new
 * array of sample_count floats, or NULL when sample_count < 1 or
 * allocation fails. */
float* dsp_harmonics_czt(const float* harmonic_amplitudes, const float* harmonic_phases,
                         int harmonic_count, float fundamental, int sample_count);

/* Transform size for analysis windows of `periods` periods of the lowest
 * positive F0 of the track (values in Hz; 1000 Hz when none is lower):
 * the smallest power of two at or above 2 * round((0.5 * periods) *
 * (rate / lowest F0)). Returns 0 when that length is 0, and also when rate
 * or periods is negative or NaN, or the size would not fit an int. */
int dsp_f0_fft_size(const float* f0_track, int track_length, float rate, float periods);

#endif
