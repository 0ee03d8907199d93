/*
 * peak.h: parabolic interpolation of an extremum between samples.
 */
#ifndef LIRENTA_DSP_PEAK_H
#define LIRENTA_DSP_PEAK_H

/*
 * Fits the parabola through x[k-1], x[k], x[k+1] (1 <= k <= length - 2,
 * not checked) and writes its vertex position k + d to *position, with
 * d = 0 when the fit has no vertex strictly within one sample (flat or
 * straight triples, a vertex on or beyond a neighbour, NaN or infinite
 * samples). Returns the parabola's value at the vertex, capped at
 * x[k] + 0.2; x[k] itself when d = 0.
 */
float spec_parabolic_peak(const float* x, int k, float* position);

#endif
