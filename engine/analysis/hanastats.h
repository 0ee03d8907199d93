/*
 * hanastats.h: windowed mean and unbiased variance across frames of a
 * frame-by-harmonic matrix (rows are frames, columns harmonics).
 */
#ifndef LIRENTA_ANALYSIS_HANASTATS_H
#define LIRENTA_ANALYSIS_HANASTATS_H

/*
 * For every column c < maxnhar and frame f < nfrm: the window is frames
 * max(0, f - half_widths[f]) .. min(nfrm - 1, f + half_widths[f]) (clipped
 * at the ends, never shifted). Count, sum and sum of squares (each square
 * rounded to float first) are accumulated in single precision in ascending
 * frame order; means[f][c] = sum / count and
 * variances[f][c] = ((sumsq / count - mean * mean) * count) / (count - 1),
 * all in single precision, with the stored mean, not clamped (cancellation
 * can make it slightly negative). A window of one frame gives a NaN
 * variance (0 / 0) and an empty window (negative half-width) NaN for both:
 * callers that cannot use such values keep every half-width >= 1 and
 * nfrm >= 2. Nothing is written when maxnhar < 1 or nfrm < 1. The output
 * matrices must be distinct from values. Allocates nothing.
 */
void hana_mean_var(float* const* values, int maxnhar, int nfrm, const int* half_widths,
                   float** means, float** variances);

#endif
