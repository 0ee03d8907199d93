#include "dsp/bandavg.h"

#include <stdlib.h>

#include "dsp/interp.h"

/* Truncates an edge position toward zero and clamps it to 0 .. top. The
 * clamp is taken on the float first so that huge or NaN positions never
 * reach an undefined conversion; for every other value it is the same as
 * truncating and then clamping. */
static int bandavg_edge(float pos, int top)
{
    if (!(pos > 0.0f)) return 0;
    if (pos > (float)top) return top;
    int v = (int)pos;
    return v > top ? top : v;
}

float* dsp_interp_extrap(const float* spectrum, int bin_count, float fmax,
                         const float* points, int point_count)
{
    if (bin_count < 3) return NULL;
    float* out = (float*)calloc(point_count > 0 ? (size_t)point_count : 1, sizeof(float));
    if (!out || point_count < 1) return out;

    const float bins = (float)bin_count;
    const int top = bin_count - 1;
    for (int i = 0; i < point_count; i++) {
        float lower = (i == 0) ? 0.0f : points[i - 1];
        float upper;
        if (i + 1 < point_count) {
            upper = points[i + 1];
        } else {
            float before = (i == 0) ? 0.0f : points[i - 1];
            upper = 2.0f * points[i] - before;
        }
        int lo = bandavg_edge(lower / fmax * bins, top);
        int hi = bandavg_edge(upper / fmax * bins + 1.0f, top);
        if (i > 0 && hi == lo) {
            out[i] = out[i - 1];
            continue;
        }
        /* The triangle sits on the midpoint of the two edges. */
        int c = (int)((double)(lo + hi) * 0.5);
        if (c <= 0) c = 1;
        if (c >= bin_count - 2) c = bin_count - 2;
        int h = c - lo;
        if (h <= 0) h = 1;
        float wsum = (float)((long long)h * (h + 2) + 1);

        float centre = (float)(h + 1) * spectrum[c] / wsum;
        float below = 0.0f, above = 0.0f;
        for (int k = 0; k < h; k++) {
            float weight = (float)(h - k) / wsum;
            above += spectrum[c + 1 + k] * weight;
            below += spectrum[c - 1 - k] * weight;
        }
        out[i] = above + (below + centre);
    }
    return out;
}

float* dsp_interp_to_grid(const float* axis, const float* axis_values, int axis_count,
                          int grid_length, float xmax)
{
    if (axis_count < 1) return NULL;
    int len = grid_length > 0 ? grid_length : 0;
    float* grid = (float*)calloc(len > 0 ? (size_t)len : 1, sizeof(float));
    if (!grid) return NULL;
    for (int i = 0; i < len; i++) grid[i] = (float)i * xmax / (float)grid_length;
    float* out = dsp_interp1(axis, axis_values, axis_count, grid, len);
    free(grid);
    return out;
}
