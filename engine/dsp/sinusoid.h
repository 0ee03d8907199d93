/*
 * sinusoid.h: a bank of recursive cosine oscillators, and peak picking.
 */
#ifndef LIRENTA_DSP_SINUSOID_H
#define LIRENTA_DSP_SINUSOID_H

/*
 * n samples of sum_i amp[i] cos(w_i (t - n/2) + phase[i]), w_i =
 * 2 pi freq[i] / rate, each phase taken at the centre sample n/2 (integer
 * division). Samples 0 and 1 come from the cosine, the rest from the
 * two-term recurrence. A new array the caller frees: n zeros when
 * count <= 0; NULL when count > 0 and n < 2 (debug builds assert) or when
 * memory runs out.
 */
float* dsp_sinusoid_bank(const float* freq, const float* amp, const float* phase, int count,
                         int rate, int n);

/*
 * Index of the strongest strict local maximum of sign * x[k] for k in
 * lo .. hi that also rises above sign * x[lo]; lo when there is none. The
 * neighbours x[k - 1] and x[k + 1] are read, so the caller keeps hi + 1
 * inside the array; lo must be a valid index. Indices below 1 are not
 * scanned (there is no left neighbour); lo < 0 returns lo without reading
 * (debug builds assert on lo < 1).
 */
int dsp_peak_in_range(const float* x, int lo, int hi, int sign);

/*
 * Lowest index of the largest sign * x[k] for k in lo .. hi; lo when
 * lo > hi. lo < 0 returns lo without reading (debug builds assert).
 */
int dsp_argext(const float* x, int lo, int hi, int sign);

#endif
