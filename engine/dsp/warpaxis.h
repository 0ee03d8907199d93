/*
 * warpaxis.h: the warped frequency axis of the noise spectra.
 *
 * A frame's noise power spectral density is held at frequencies evenly
 * spaced in ln(1 + f/w): dense at low frequencies, sparse at high ones.
 * The analysis that measures those densities and the synthesis that
 * reproduces them must build the axis by exactly the same steps, so this
 * is the only place that builds it.
 */
#ifndef LIRENTA_DSP_WARPAXIS_H
#define LIRENTA_DSP_WARPAXIS_H

/* Returns a new array of n frequencies in Hz from fmin towards fmax (the
 * last point lies one step short of fmax), evenly spaced in ln(1 + f/w);
 * the caller frees it. out[0] is fmin (exactly 0 for fmin 0). n = 0 gives
 * an empty allocation that the caller still frees. Returns NULL for a
 * negative n, a warp w that is 0 or NaN, or when allocation fails. */
float* dsp_warped_axis(float fmin, float fmax, int n, float w);

#endif
