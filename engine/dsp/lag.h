/*
 * lag.h: lag-domain measures for periodicity analysis, and resampling of
 * lag rows onto a frequency axis.
 */
#ifndef LIRENTA_DSP_LAG_H
#define LIRENTA_DSP_LAG_H

/* Method codes of spec_lag_functions. */
enum {
    SPEC_LAG_NCC = 0,  /* Pearson correlation of segment and lagged segment, clamped to [0, 1] */
    SPEC_LAG_SAD = 1,  /* sum of absolute differences */
    SPEC_LAG_SSD = 2,  /* sum of squared differences */
    SPEC_LAG_CMND = 3, /* cumulative-mean-normalised difference */
};

/*
 * For each of frame_count frames (centre centres[j], segment length
 * lengths[j]), writes lag_count values into rows[j]: the measure between
 * the segment x[b .. b+W-1], b = clamp(c - W/2, 0, n-1), and the segment
 * lag samples later. A lag is in range when b + W + lag < n; out-of-range
 * lags get 0 (1 for method 3). Method 3's lag 0 is always 1. A method code
 * outside 0..3 writes only the out-of-range entries. Nothing is done for
 * n < 1, frame_count <= 0 or lag_count <= 0; a negative segment length
 * counts as 0.
 */
void spec_lag_functions(const float* signal, int n, const int* centres, const int* lengths, int frame_count,
                        int lag_count, int method, float** rows);

/*
 * Samples each of nrows rows (column k = value at position k, ncols >= 1)
 * at the positions scale / axis[k] (linear interpolation, held at the
 * row's first and last values); the axis is expected positive and
 * ascending. Returns a new array of nrows rows of nout floats (free each
 * row, then the array); NULL for ncols < 1, negative counts or when memory
 * runs out.
 */
float** spec_resample_reciprocal(const float* const* rows, int nrows, int ncols, int scale, const float* axis,
                                 int nout);

#endif
