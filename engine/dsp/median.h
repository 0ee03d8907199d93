/*
 * median.h: medians of exactly 3, 5, 7, 9 or 25 floats by fixed
 * compare-exchange networks.
 *
 * Each step (i, j) swaps p[i] and p[j] only when p[i] > p[j] (an ordered
 * comparison: equal values, and pairs with a NaN, stay put). The array is
 * reordered in place and left only partly sorted; the result is the value
 * that ends in the middle slot, the median for input without NaN.
 */
#ifndef LIRENTA_DSP_MEDIAN_H
#define LIRENTA_DSP_MEDIAN_H

float dsp_median3(float* p);
float dsp_median5(float* p);
float dsp_median7(float* p);
float dsp_median9(float* p);
float dsp_median25(float* p);

#endif
