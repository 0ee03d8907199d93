/* Sorting, selection and median filtering of float arrays. */
#include "dsp/sort.h"
#include "dsp/median.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

// The value comes first so that dsp_sort_compare, which reads a float at the start of each
// element, can order these pairs.
typedef struct {
    float value;
    int index;
} SortPair;

int dsp_sort_compare(const void* a, const void* b)
{
    float x = *(const float*)a, y = *(const float*)b;
    int xn = isnan(x), yn = isnan(y);
    // xn - yn is 1 when only x is NaN, so x sorts later; it is -1 when only y is NaN, and 0 when
    // both are.
    if (xn || yn) return xn - yn; /* NaN after every number; NaN == NaN */
    if (x > y) return 1;
    if (x < y) return -1;
    return 0;
}

float* dsp_sort(const float* values, int count, int* order)
{
    if (count < 0) return NULL;
    size_t n = (size_t)count;
    // Allocating at least one element keeps count 0 from returning NULL.
    SortPair* pairs = (SortPair*)malloc((n ? n : 1) * sizeof(SortPair));
    float* out = (float*)malloc((n ? n : 1) * sizeof(float));
    if (!pairs || !out) {
        free(pairs);
        free(out);
        return NULL;
    }
    for (size_t i = 0; i < n; i++) {
        pairs[i].value = values[i];
        pairs[i].index = (int)i;
    }
    // qsort is not stable, which is why the order of equal values is unspecified.
    if (n > 1) qsort(pairs, n, sizeof(SortPair), dsp_sort_compare);
    for (size_t i = 0; i < n; i++) out[i] = pairs[i].value;
    if (order)
        for (size_t i = 0; i < n; i++) order[i] = pairs[i].index;
    free(pairs);
    return out;
}

float dsp_select(float* a, int n, int k)
{
    for (;;) {
        if (n <= 1) return a[0];
        float pivot = a[n - 1];
        int p = 0;
        // This is a Lomuto partition: values not greater than the pivot are gathered at the front,
        // and p counts them.
        for (int j = 0; j < n - 1; j++) {
            if (!(a[j] > pivot)) {
                float t = a[j];
                a[j] = a[p];
                a[p] = t;
                p++;
            }
        }
        // The pivot lands at index p, which is its final rank. For {3, 1, 2} with k = 1, the array
        // ends as {1, 2, 3} and 2 is returned.
        a[n - 1] = a[p];
        a[p] = pivot;
        if (p == k) return pivot;
        // The search narrows to the side that holds rank k. The loop continues instead of
        // recursing, and k is rebased when the left part is dropped.
        if (p > k) {
            n = p;
        } else {
            a += p;
            n -= p;
            k -= p;
        }
    }
}

/* The median rule on a scratch array that may be reordered. */
static float median_rule(float* s, int m)
{
    // For an even m the two middle ranks are selected in turn on the same scratch array; the first
    // call's reordering does not change the rank the second call finds.
    if (m & 1) return dsp_select(s, m, m / 2);
    float lo = dsp_select(s, m, m / 2 - 1);
    float hi = dsp_select(s, m, m / 2);
    return (lo + hi) * 0.5f;
}

float dsp_median(const float* values, int count)
{
    if (count < 1) return NAN;
    float* s = (float*)malloc((size_t)count * sizeof(float));
    if (!s) return NAN;
    memcpy(s, values, (size_t)count * sizeof(float));
    float r = median_rule(s, count);
    free(s);
    return r;
}

float* dsp_medfilt(const float* values, int count, int window)
{
    if (window < 1 || window > count) return NULL;
    int n = count, w = window, h = w / 2;
    // Fixed-size networks cover only full windows; the shrinking edge windows always use
    // selection.
    float (*net)(float*) = NULL;
    switch (w) {
    case 3: net = dsp_median3; break;
    case 5: net = dsp_median5; break;
    case 7: net = dsp_median7; break;
    case 9: net = dsp_median9; break;
    case 25: net = dsp_median25; break;
    default: break;
    }
    float* y = (float*)malloc((size_t)n * sizeof(float));
    float* buf = (float*)malloc((size_t)w * sizeof(float));
    if (!y || !buf) {
        free(y);
        free(buf);
        return NULL;
    }
    /* The window buffer doubles as the scratch copy: every edge window
     * holds at most h <= w values, and it is refilled for every output. */
    for (int i = 0; i < h; i++) {
        memcpy(buf, values, (size_t)(i + 1) * sizeof(float));
        y[i] = median_rule(buf, i + 1);
    }
    // Each full window starts h before i, so an even window reaches one further back than forward.
    for (int i = h; i <= n - h - 1; i++) {
        memcpy(buf, values + (i - h), (size_t)w * sizeof(float));
        y[i] = net ? net(buf) : median_rule(buf, w);
    }
    for (int i = n - h; i < n; i++) {
        memcpy(buf, values + i, (size_t)(n - i) * sizeof(float));
        y[i] = median_rule(buf, n - i);
    }
    free(buf);
    return y;
}
