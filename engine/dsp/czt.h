/*
 * czt.h: transforms of any length: the chirp-z transform (over the
 * power-of-two FFT), the direct DFT and the orthonormal DCT-II.
 */
#ifndef LIRENTA_DSP_CZT_H
#define LIRENTA_DSP_CZT_H

/*
 * X[k] = sum_{m<n} z[m] e^(-i w k m) for k < n, unscaled, by Bluestein's
 * chirp method. A NULL input reads as zeros; a NULL output is not
 * written. Inputs are read completely first, so the outputs may be the
 * inputs. n < 1 is refused (nothing written; debug builds assert); when
 * the work block cannot be allocated nothing is written either.
 */
void dsp_czt(const float* re_in, const float* im_in, float* re_out, float* im_out, float w, int n);

/*
 * X[l] = (1/n) sum_m z[m] e^(+2 pi i l m/n), term by term, any n >= 1
 * (n <= 0 does nothing). Each output is written as soon as it is known, so
 * the outputs must not overlap the inputs.
 */
void dsp_dft(const float* re_in, const float* im_in, float* re_out, float* im_out, int n);

/*
 * Orthonormal DCT-II of x[0..n-1] with the engine's fast cosine, as a new
 * array the caller frees. NULL when n < 1 (debug builds assert) or when
 * the allocation fails.
 */
float* dsp_dct2(const float* x, int n);

#endif
