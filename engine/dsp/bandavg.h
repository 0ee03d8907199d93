/*
 * bandavg.h: carrying a spectrum between a uniform bin grid and an
 * ascending frequency axis (such as the warped noise axis).
 */
#ifndef LIRENTA_DSP_BANDAVG_H
#define LIRENTA_DSP_BANDAVG_H

/* One value per axis point: the triangle-weighted mean of the bins of
 * `spectrum` (bin_count values, bin k at frequency k * fmax / bin_count)
 * in the band from the point's lower neighbour (0 for the first point) to
 * its upper neighbour; the last point's upper edge is extrapolated as
 * 2 * points[last] - points[last - 1]. A single point uses 0 as its lower
 * neighbour for that extrapolation. Returns a new array of point_count
 * floats (an empty allocation when point_count < 1), or NULL when
 * bin_count < 3 (no room for a three-bin triangle) or allocation fails. */
float* dsp_interp_extrap(const float* spectrum, int bin_count, float fmax,
                         const float* points, int point_count);

/* Linear interpolation of axis_values (given at the ascending abscissae
 * axis, axis_count >= 1) at grid_length grid points i * xmax / grid_length,
 * holding the end values outside the axis. Returns a new array of
 * grid_length floats (an empty allocation when grid_length < 1), or NULL
 * when axis_count < 1 or allocation fails. */
float* dsp_interp_to_grid(const float* axis, const float* axis_values, int axis_count,
                          int grid_length, float xmax);

#endif
