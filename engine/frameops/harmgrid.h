/*
 * harmgrid.h: values at multiples of a frequency step resampled onto a
 * uniform frequency grid.
 *
 * The frame-spectrum step turns a frame's compact vocal-tract levels (three
 * per harmonic, at multiples of F0/3) into its full spectrum with this.
 */
#ifndef LIRENTA_FRAMEOPS_HARMGRID_H
#define LIRENTA_FRAMEOPS_HARMGRID_H

/*
 * Value j of `values` stands at (j + 1) * step; the result has ngrid points,
 * point k at k * fmax / ngrid (the last one a grid step below fmax).
 *
 * Piecewise four-point Lagrange cubics, each piece capped at the largest of
 * its four values; the piece between the last two values is never computed
 * and the grid beyond the last piece holds the last computed value.
 *
 * Needs step > 0, fmax > 0, count >= 3. With fewer values or a step or top
 * that is not positive the result is all zeros; ngrid < 1 gives NULL.
 * Returns a calloc'd array of ngrid floats that the caller frees.
 */
float* spmod_harmonics_to_grid(float step, const float* values, int count, float fmax, int ngrid);

#endif
