/*
 * dspfft.h: the toolkit's FFT on split real and imaginary arrays.
 */
#ifndef LIRENTA_DSP_DSPFFT_H
#define LIRENTA_DSP_DSPFFT_H

/*
 * Transforms the n complex points (re_in[k], im_in[k]) through the
 * caller's work buffer of 2n floats (interleaved, must not overlap the
 * other arrays) and writes the result to re_out / im_out.
 *   sign < 0:  X[k] = sum_m x[m] e^(-2 pi i km/n), unscaled (analysis);
 *   sign >= 0: x[m] = (1/n) sum_k X[k] e^(+2 pi i km/n) (synthesis).
 * The sign is truncated toward zero for the choice of exponent but tested
 * as a float for the scaling, so a sign in (-1, 0) gives the positive
 * exponent unscaled. A NULL input reads as zeros; a NULL output is not
 * written. The inputs are read completely before any output is written,
 * so the outputs may be the inputs. n must be a power of two; n <= 0 does
 * nothing, and any other n is refused (nothing written; debug builds
 * assert). Allocates nothing.
 */
void dsp_fft(const float* re_in, const float* im_in, float* re_out, float* im_out, int n,
             float* work, float sign);

#endif
