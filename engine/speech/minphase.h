/*
 * minphase.h: kernels between values at the harmonics of F0 and the dense
 * grid of an FFT.
 *
 * Harmonic arrays: element i belongs to harmonic i + 1 at (i + 1) F0.
 * f is F0 as a fraction of the sample rate; N an even FFT size whose bin k
 * lies at k fs / N.
 */
#ifndef LIRENTA_SPEECH_MINPHASE_H
#define LIRENTA_SPEECH_MINPHASE_H

/* Minimum phases at the harmonics of the magnitude response mag[0 .. n-1]
 * (linear magnitudes of harmonics 1 .. n; a zero counts as 1e-10), by the
 * real-cepstrum method on an FFT grid where harmonic k sits at bin
 * k N / (2 (n + 1)), N = max(64, 4 * the power of two not below n).
 * A new array of n + 1 floats (caller frees): elements 0 .. n-2 are the
 * phases of harmonics 1 .. n-1, element n-1 repeats element n-2, and
 * element n is not part of the result. n < 1 gives an empty allocation. */
float* smod_min_phase(const float* mag, int n);

/* Magnitude spectrum at bins 0 .. N/2 (a new array of N/2 + 1 floats,
 * caller frees) in which each harmonic is the main lobe of a Hann window
 * three pitch periods long scaled by its amplitude; where lobes overlap
 * the larger value is kept. Bins that no harmonic reaches are 0, and so is
 * every bin when n <= 0 or f lies outside (0, 3]. N <= 0 gives an empty
 * allocation. */
float* smod_harmonic_spectrum(const float* amplitude, int n, float f, int N);

#endif
