/*
 * window.h: named windows, FIR design by frequency sampling, and direct
 * linear convolution. Results are new arrays that the caller frees; NULL
 * when an argument is outside the stated limits (debug builds assert) or
 * memory runs out.
 */
#ifndef LIRENTA_DSP_WINDOW_H
#define LIRENTA_DSP_WINDOW_H

/*
 * n points of the window called name (compared exactly): "hanning" and
 * "hamming" symmetric (divisor n - 1), "blackman" and "blackman_harris"
 * periodic (divisor n); any other name (or NULL) gives ones. Computed in
 * double precision, stored as floats. n <= 0 gives an array without
 * values. A one-point "hanning" or "hamming" window (divisor 0) is the
 * single value 1 (debug builds assert: no caller should ask for one).
 */
float* dsp_window(const char* name, int n);

/*
 * n taps of a linear-phase filter of type "lowpass" (edge f1), "highpass"
 * (edge f1), "bandpass" or "bandstop" (edges f1 <= f2), edges in cycles
 * per sample, designed by sampling the ideal response on the n-point DFT
 * grid, rotating the main tap to the middle and tapering with
 * dsp_window(window, n). An unknown type gives n zeros. NULL when n < 2
 * or an edge of a known type lies outside 0 .. 0.5 (or f2 < f1).
 */
float* dsp_fir_design(int n, float f1, float f2, const char* type, const char* window);

/* The nx + nh - 1 values of the full convolution of x and h. NULL when
 * nx < 1 or nh < 1. */
float* dsp_conv(const float* x, const float* h, int nx, int nh);

#endif
