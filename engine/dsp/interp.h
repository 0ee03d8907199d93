/*
 * interp.h: interpolation and smoothing of sample arrays. Every function
 * returns a new array that the caller frees, or NULL when an argument is
 * outside its contract (debug builds assert) or memory runs out.
 */
#ifndef LIRENTA_DSP_INTERP_H
#define LIRENTA_DSP_INTERP_H

/*
 * Piecewise-linear interpolation of (x[i], y[i]), i < n (n >= 1, x
 * non-decreasing) at the nq queries xq (non-decreasing), held at y[0] at
 * and below x[0] and at y[n-1] above x[n-1]. One forward sweep: the
 * segment index never moves back, so a query below its predecessor is
 * read off the segment already reached. nq <= 0 gives an array without
 * values. NULL for n < 1.
 */
float* dsp_interp1(const float* x, const float* y, int n, const float* xq, int nq);

/*
 * Linear interpolation of n samples on the uniform grid x0 + i (x1 - x0)/n
 * (x1 is one step past the last sample), held at the end values; a query
 * from 1.01 steps below the grid end onwards takes y[n-1]. Queries
 * non-decreasing. NULL for n < 1.
 */
float* dsp_interp1_uniform(float x0, float x1, const float* y, int n, const float* xq, int nq);

/*
 * Lanczos (a = 4, eight taps) interpolation on the same grid; queries in
 * any order; taps outside the grid are dropped without renormalising.
 * NULL for n < 1.
 */
float* dsp_interp_lanczos(float x0, float x1, const float* y, int n, const float* xq, int nq);

/*
 * Moving mean over (i - h, i + h] of the signal extended at both ends by
 * trunc(h) copies of its end values, read from linearly interpolated
 * running sums. n >= 1, h > 0 (h = 0 gives not-a-number values); NULL for
 * n < 1 or a negative, not-a-number or huge h.
 */
float* dsp_moving_average(const float* x, int n, float h);

/*
 * Fills the gaps of a per-frame track: frames whose value is not 0 (+0
 * and -0 are gaps) keep it; a gap frame between two kept ones gets the
 * straight line between them (in frame indices); frames before the first
 * and after the last kept frame take its value; with no kept frame every
 * value is 0. New float[n] the caller frees; NULL when n < 0 or memory
 * runs out.
 */
float* dsp_fill_gaps(const float* x, int n);

#endif
