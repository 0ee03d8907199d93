/*
 * knotresample.h: the two array operations under smoothed knot time maps.
 *
 * tmap_smooth spreads per-cell weights to their neighbours with a geometric
 * decay (a decaying maximum). tmap_resample_linear walks a grid of cells
 * from knot to knot and gives every cell the value reached at its start:
 * each cell advances by the interval's base step plus a share of the
 * interval's excess inversely proportional to its weight, never by less
 * than a minimum step.
 */
#ifndef LIRENTA_FRAMEOPS_KNOTRESAMPLE_H
#define LIRENTA_FRAMEOPS_KNOTRESAMPLE_H

/* In place: forward then backward pass of values[i] = max(values[i],
 * decay * neighbour); a NaN loses to a number. count < 2 does nothing. */
void tmap_smooth(float* values, int count, float decay);

/*
 * knot_x: non-decreasing positions, none below knot_x[0]; knot_y: values;
 * weights: one per cell, all > 0. Cell 0 starts at knot_x[0], cells are
 * cell_size wide. Writes out_y[0] = knot_y[0] and, for every cell covered by
 * a knot interval, out_x (the position of the cell) and out_y of the next
 * cell (the value at its start); other entries are left as they are.
 *
 * Input outside that contract is refused and nothing is written: no knot,
 * no cell, a cell size that is not positive, a weight that is not positive,
 * or a knot position before the first (or not a number).
 */
void tmap_resample_linear(const float* knot_x, const float* knot_y, int knot_count, const float* weights,
                          int cell_count, float cell_size, float* out_x, float* out_y);

#endif
