/*
 * harmenv.h: a smooth spectral envelope through the amplitudes of a
 * frame's harmonics.
 *
 * Harmonic arrays: element i belongs to harmonic i + 1 at (i + 1) F0.
 * f is F0 as a fraction of the sample rate; N the FFT size whose bin k
 * lies at k fs / N.
 */
#ifndef LIRENTA_SPEECH_HARMENV_H
#define LIRENTA_SPEECH_HARMENV_H

/*
 * The envelope in dB (20 log10 of a linear magnitude) at bins 0 .. N/2,
 * through n positive linear harmonic amplitudes. The amplitudes are
 * normalised to the strongest one and, more than 10 nepers below it,
 * compressed to half their log distance; each is then drawn as a Hann lobe
 * three pitch periods long (smod_harmonic_spectrum) and the spectrum goes
 * through the spectral-envelope estimator (spec_envelope); the
 * compression is undone and the level of the strongest harmonic restored.
 *
 * A new array of N floats (caller frees); elements N/2 + 1 .. N - 1 are
 * the upper half of the estimator's natural-log output, not converted.
 * A zero amplitude contributes nothing. NULL when the largest amplitude
 * is not positive and finite, when the estimator refuses the input (N not
 * a power of two, fewer than three harmonics, F0 beyond N/2 bins, ...; see
 * spec_envelope), or when memory runs out.
 */
float* smod_envelope_from_harmonics(const float* amplitude, int n, float f, int N);

#endif
