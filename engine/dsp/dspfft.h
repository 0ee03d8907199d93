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

/*
 * The transforms of real signals through the engine's real path (a complex
 * transform of n/2 points and the real-spectrum step), about half the work
 * of dsp_fft on the same data; the values agree with dsp_fft's to rounding.
 * n must be a power of two of at least 8 (nothing is done otherwise; debug
 * builds assert); work holds n floats and must not overlap the others.
 *
 * dsp_fft_real: X[k] = sum_m x[m] e^(-2 pi i km/n), unscaled, for
 * k = 0 .. n/2 into re_out and im_out (n/2 + 1 values each, im_out 0 at 0
 * and n/2). in is read completely first, so re_out may be in.
 *
 * dsp_ifft_real: x[m] = (1/n) sum_k X[k] e^(+2 pi i km/n), the bins above
 * n/2 being the conjugates of those below: the real part of dsp_fft's
 * synthesis of any spectrum whose bins 1 .. n/2 - 1 mirror into the upper
 * half that way. Reads bins 0 .. n/2 (their imaginary parts at 0 and n/2
 * do not reach a real result and are not read) and writes n values to out,
 * which may be re_in.
 */
void dsp_fft_real(const float* in, float* re_out, float* im_out, int n, float* work);
void dsp_ifft_real(const float* re_in, const float* im_in, float* out, int n, float* work);

#endif
