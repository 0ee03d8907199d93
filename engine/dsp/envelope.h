/*
 * envelope.h: spectral envelope of one frame from its linear spectrum and
 * fundamental frequency.
 */
#ifndef LIRENTA_DSP_ENVELOPE_H
#define LIRENTA_DSP_ENVELOPE_H

/*
 * The natural-log envelope over all n bins of an n-point spectrum, from
 * the n/2 + 1 non-negative linear values of bins 0 .. n/2.
 *
 * Stage 1: the bins below half of F0 take the bins mirrored about it; a
 * moving average of half-width F0/3 bins smooths the spectrum; from bin
 * z = floor(f0 n (b - 2)) up it is held flat; natural logarithms (fast,
 * floored at 1e-15). Stage 2: the log spectrum's real cepstrum is weighted
 * by sinc(f0 tau) (1.18 - 0.18 cos(2 pi f0 tau)) and transformed back.
 *
 * f0 is F0 divided by the sample rate; b is the number of harmonics (the
 * envelope is held flat from harmonic b - 2). When cepstrum is not NULL it
 * receives the n/2 + 1 liftered cepstral coefficients.
 *
 * Returns a new array of n floats, or NULL outside the domain: n not a
 * power of two of at least 2, f0 not positive, ceil(f0 n) above n/2, or a
 * flattening bin z below 1 and within the half spectrum (b < 3, or F0
 * times b - 2 under one bin) or beyond int; NULL also when memory runs
 * out.
 */
float* spec_envelope(const float* spectrum, int n, float f0, int b, float* cepstrum);

/*
 * The second stage of spec_envelope on its own. work is a heap block of
 * 4n floats (n a power of two, at least 2) whose floats 0 .. n/2 hold the
 * log spectrum; the rest is scratch. The log spectrum is mirrored to n
 * bins, its real cepstrum c is weighted for tau = 1 .. n/2 by
 * lambda(tau) = sinc(f0 tau) (1.18 - 0.18 cos(2 pi f0 tau)) (fast sine and
 * cosine), c[n/2] takes c[n/2 - 1], and the mirrored cepstrum is
 * transformed back. smoothed (any heap block, or NULL) is released; when
 * cepstrum is not NULL it receives c[0 .. n/2]. Takes ownership of work
 * and returns it shrunk to its first n floats, the envelope (if the
 * shrink fails, the unshrunk block, whose first n floats are the same).
 * For any other n both blocks are released and NULL is returned.
 */
float* spec_envelope_lifter(float* work, int n, float f0, float* smoothed, float* cepstrum);

#endif
