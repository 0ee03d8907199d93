/* interp.cpp: linear, uniform-grid and Lanczos interpolation; moving mean. */
#include "dsp/interp.h"

#include <assert.h>
#include <math.h>
#include <stdlib.h>

#include "dsp/fastmath.h"
#include "dsp/fastvec.h"

/* An array of nq floats; nq <= 0 still gives a valid (empty) allocation. */
static float* alloc_floats(int nq)
{
    return (float*)malloc((size_t)(nq > 0 ? nq : 1) * sizeof(float));
}

float* dsp_interp1(const float* x, const float* y, int n, const float* xq, int nq)
{
    if (n < 1) {
        assert(!"dsp_interp1: n < 1");
        return NULL;
    }
    float* out = alloc_floats(nq);
    if (!out) return NULL;
    /* Per query: i advances while q > x[i + 1] (and i + 1 < n - 1 holds),
     * never back; the value is y[lo], or the line through (x[lo], y[lo])
     * and (x[hi], y[hi]) at q unless q <= x[0] or q is NaN. Queries are
     * taken in runs that stay in one interval, four at a time, each with
     * the operations of a single query. */
    const float x0 = x[0];
    int i = 0, j = 0;
    while (j < nq) {
        const float q = xq[j];
        while (i + 1 < n && q > x[i + 1]) i++;
        const int lo = i, hi = (i == n - 1) ? i : i + 1;
        int e = j + 1;
        if (i + 1 < n) {
            const float next = x[i + 1];
            while (e < nq && !(xq[e] > next)) e++;
        } else {
            e = nq;
        }
        const float ylo = y[lo];
        if (lo == hi) {
            for (int k = j; k < e; k++) out[k] = ylo;
        } else {
            const float xlo = x[lo], dy = y[hi] - y[lo], dx = x[hi] - x[lo];
            int k = j;
            for (; k + 4 <= e; k += 4) {
                const V4f qk = v4_load(xq + k);
                const V4f v = ylo + ((qk - xlo) * dy) / dx;
                v4_store(out + k, (qk > v4_splat(x0)) ? v : v4_splat(ylo));
            }
            for (; k < e; k++) {
                const float qk = xq[k];
                out[k] = (qk <= x0 || isnan(qk)) ? ylo : ylo + ((qk - xlo) * dy) / dx;
            }
        }
        j = e;
    }
    return out;
}

float* dsp_interp1_uniform(float x0, float x1, const float* y, int n, const float* xq, int nq)
{
    if (n < 1) {
        assert(!"dsp_interp1_uniform: n < 1");
        return NULL;
    }
    float* out = alloc_floats(nq);
    if (!out) return NULL;
    const float fn = (float)n;
    const float span = x1 - x0;
    int k = 0;
    while (k < nq && xq[k] < x0) out[k++] = y[0];
    int e = nq - 1;
    while (e >= k) {
        float u = ((xq[e] - x0) / span) * fn;
        if (!((double)n <= (double)u + 1.01) && !isnan(u)) break;
        out[e--] = y[n - 1];
    }
    for (int j = k; j <= e; j++) {
        float u = ((xq[j] - x0) / span) * fn;
        /* Only a query out of order can leave the grid here; it is held at
         * the nearer end (a NaN at the last, as in the trailing run) rather
         * than read outside the samples. */
        if (u < 0.0f) {
            out[j] = y[0];
        } else if (!(u < (float)(n - 1))) {
            out[j] = y[n - 1];
        } else {
            int i = (int)u;
            float f = u - (float)i;
            out[j] = y[i] + (y[i + 1] - y[i]) * f;
        }
    }
    return out;
}

/* sinc(d) sinc(d / 4) with the engine's fast sine. */
static float lanczos_weight(float d)
{
    if (d == 0.0f) return 1.0f;
    if (d > 4.0f || d < -4.0f) return 0.0f;
    const double pi = 3.141592653589793;
    const double dd = (double)d;
    float a = (float)(pi * dd);
    float b = (float)(pi * dd * 0.25);
    float p = (4.0f * dsp_fast_sin(a)) * dsp_fast_sin(b);
    return (float)(((((double)p / pi) / pi) / dd) / dd);
}

float* dsp_interp_lanczos(float x0, float x1, const float* y, int n, const float* xq, int nq)
{
    if (n < 1) {
        assert(!"dsp_interp_lanczos: n < 1");
        return NULL;
    }
    float* out = alloc_floats(nq);
    if (!out) return NULL;
    const float fn = (float)n;
    for (int j = 0; j < nq; j++) {
        out[j] = 0.0f;
        float u = ((xq[j] - x0) / (x1 - x0)) * fn;
        /* far outside the grid (or not a number) no tap reaches a sample */
        if (!(u > -8.0f && u < fn + 8.0f)) continue;
        float fk = floorf(u);
        int k = (int)fk;
        float f = u - fk;
        for (int m = -3; m <= 4; m++) {
            int idx = k + m;
            if (idx < 0 || idx > n - 1) continue;
            float d = f - (float)m;
            out[j] = lanczos_weight(d) * y[idx] + out[j];
        }
    }
    return out;
}

float* dsp_moving_average(const float* x, int n, float h)
{
    /* trunc(h) copies at each end must keep the sum count within int range */
    if (n < 1 || !(h >= 0.0f) || h > 268435456.0f || (double)n + 2.0 * (double)h > 1e9) {
        assert(!"dsp_moving_average: n or h out of range");
        return NULL;
    }
    const int hh = (int)h;
    const int len = n + 2 * hh;
    float* c = (float*)malloc((size_t)len * sizeof(float));
    float* t = (float*)malloc((size_t)n * sizeof(float));
    float* hi = NULL;
    float* lo = NULL;
    if (!c || !t) goto fail;

    c[0] = x[0];
    for (int j = 1; j <= hh; j++) c[j] = c[j - 1] + x[0];
    for (int j = 1; j < n; j++) c[hh + j] = c[hh + j - 1] + x[j];
    for (int j = 0; j < hh; j++) c[n + hh + j] = c[n + hh + j - 1] + x[n - 1];

    for (int i = 0; i < n; i++) t[i] = (float)i + h;
    hi = dsp_interp1_uniform((float)(-hh), (float)(n + hh), c, len, t, n);
    if (!hi) goto fail;
    for (int i = 0; i < n; i++) t[i] = (float)i - h;
    lo = dsp_interp1_uniform((float)(-hh), (float)(n + hh), c, len, t, n);
    if (!lo) goto fail;
    for (int i = 0; i < n; i++) hi[i] = ((hi[i] - lo[i]) / h) * 0.5f;
    free(c);
    free(t);
    free(lo);
    return hi;

fail:
    free(c);
    free(t);
    free(hi);
    free(lo);
    return NULL;
}

float* dsp_fill_gaps(const float* x, int n)
{
    if (n < 0) return NULL;
    float* knot_y = (float*)calloc((size_t)n + 2, sizeof(float));
    float* knot_x = (float*)calloc((size_t)n + 2, sizeof(float));
    float* grid = (float*)malloc((size_t)(n > 0 ? n : 1) * sizeof(float));
    float* out = NULL;
    if (knot_y && knot_x && grid) {
        int c = 1;
        for (int i = 0; i < n; i++) {
            if (x[i] != 0.0f) {
                knot_x[c] = (float)i;
                knot_y[c] = x[i];
                c++;
            }
        }
        knot_y[0] = knot_y[1];
        knot_y[c] = knot_y[c - 1];
        knot_x[0] = 0.0f;
        knot_x[c] = (float)n;
        for (int i = 0; i < n; i++) grid[i] = (float)i;
        out = dsp_interp1(knot_x, knot_y, c + 1, grid, n);
    }
    free(grid); free(knot_x); free(knot_y);
    return out;
}
