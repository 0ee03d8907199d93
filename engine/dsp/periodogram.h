/*
 * periodogram.h: one-sided power spectra.
 *
 * Both functions give the squared magnitude of the unscaled transform
 * divided by the energy of the window applied (the sum of its squared
 * values), so that white noise of variance s^2 shows s^2 in every bin on
 * average, whatever the window and transform size.
 */
#ifndef LIRENTA_DSP_PERIODOGRAM_H
#define LIRENTA_DSP_PERIODOGRAM_H

/* out[k] = (re[k]^2 + im[k]^2) / scale for k = 0 .. n/2 (n/2 truncated
 * toward zero); reads bins 0 .. n/2 of re and im. out may be re or im.
 * Writes nothing when n/2 < 0 (n <= -2) or when scale is 0 or NaN, which
 * would only give infinities and NaNs. */
void dsp_power_spectrum(const float* re, const float* im, int n, float scale, float* out);

/* Power spectrum of the len samples of x under a periodic Blackman window
 * (divisor len), zero-padded to nfft points and divided by the window's
 * energy: out[0] .. out[nfft/2] are written. Writes nothing when len < 1,
 * len > nfft or nfft is not a power of two, and when its work area cannot
 * be allocated. x is not changed. */
void dsp_blackman_spectrum(const float* x, int len, int nfft, float* out);

#endif
