/*
 * sort.h: sorting, selection, medians and the running median filter.
 *
 * Ordering: x "compares greater" than y when the ordered comparison x > y
 * holds. Returned arrays come from malloc and are released by the caller.
 */
#ifndef LIRENTA_DSP_SORT_H
#define LIRENTA_DSP_SORT_H

/* Sorted copy (ascending) of count values; when order is not NULL,
 * order[j] receives the input index of the j-th sorted value. NaN values
 * sort after all numbers. The order of equal values is unspecified.
 * count 0 gives an empty (non-NULL) array; NULL on allocation failure or a
 * negative count. */
float* dsp_sort(const float* values, int count, int* order);

/* qsort comparator on two floats (a and b point to floats, such as the
 * value field at the start of a (value, index) pair): -1, 0 or +1, a
 * consistent total order with every NaN after every number. */
int dsp_sort_compare(const void* a, const void* b);

/* Value of rank k (0-based) of values[0 .. count-1], found in place by
 * partitioning around the last element; the array ends reordered so that
 * values[k] holds the result. Needs count >= 1 and 0 <= k < count. */
float dsp_select(float* values, int count, int k);

/* Median of count >= 1 values (even count: the two middle values added in
 * single precision, then halved). The input is not changed. NaN for
 * count < 1 or when the scratch copy cannot be allocated. */
float dsp_median(const float* values, int count);

/* Running median of window w over count values; networks for w = 3, 5, 7,
 * 9 and 25, selection otherwise. Near the ends the window is one-sided and
 * shrinks: output i < w/2 takes values[0 .. i], output i >= count - w/2
 * takes values[i .. count-1]. Needs 1 <= window <= count, else NULL. */
float* dsp_medfilt(const float* values, int count, int window);

#endif
