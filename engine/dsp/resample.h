/*
 * resample.h: block resampling by a rate ratio.
 */
#ifndef LIRENTA_DSP_RESAMPLE_H
#define LIRENTA_DSP_RESAMPLE_H

/* Converts the n samples of input to a rate ratio times the input rate
 * (ratio = output rate / input rate). *out_length receives the output
 * length L = round(n * ratio) (halves away from zero; L = n for ratio 1)
 * before the result is built. A ratio of exactly 1 copies; otherwise each
 * output sample is interpolated with an 8-tap Lanczos kernel (a = 4) built
 * on the fast sine, after a 32-tap Hamming-windowed FIR lowpass at the new
 * Nyquist frequency when the ratio is below 1. Returns a new array of L
 * floats that the caller frees (an empty allocation when L is 0), or NULL,
 * with *out_length 0, when n < 0, the ratio is not positive and finite,
 * L does not fit an int, or allocation fails. */
float* dsp_resample(const float* input, int n, float ratio, int* out_length);

#endif
