#include "frameops/knotresample.h"

#include <math.h>
#include <stdlib.h>

void tmap_smooth(float* values, int count, float decay)
{
    if (!values || count < 2) return;
    /* The product is single precision; fmax in double keeps the number
     * when the other side is NaN. */
    for (int i = 1; i < count; i++)
        values[i] = (float)fmax((double)values[i], (double)(decay * values[i - 1]));
    for (int i = count - 2; i >= 0; i--)
        values[i] = (float)fmax((double)values[i], (double)(decay * values[i + 1]));
}

/* Cell index of a non-negative offset, truncated toward zero and limited
 * so that a far position cannot overflow the int conversion. */
static int cell_of(float offset, float cell_size)
{
    float q = offset / cell_size;
    if (!(q > 0.0f)) return 0;
    if (q >= 2.0e9f) return 2000000000;
    return (int)q;
}

void tmap_resample_linear(const float* knot_x, const float* knot_y, int knot_count, const float* weights,
                          int cell_count, float cell_size, float* out_x, float* out_y)
{
    if (knot_count < 1 || cell_count < 1 || !(cell_size > 0.0f)) return;
    for (int i = 1; i < knot_count; i++)
        if (!(knot_x[i] >= knot_x[0])) return;
    for (int j = 0; j < cell_count; j++)
        if (!(weights[j] > 0.0f)) return;

    out_y[0] = knot_y[0];
    for (int i = 0; i + 1 < knot_count; i++) {
        float dx = knot_x[i + 1] - knot_x[i];
        float dy = knot_y[i + 1] - knot_y[i];
        int a = cell_of(knot_x[i] - knot_x[0], cell_size);
        int b0 = cell_of(knot_x[i + 1] - knot_x[0], cell_size);
        int b = b0 < cell_count ? b0 : cell_count;
        int c = b - a;
        if (c <= 0) continue;

        /* The base step counts the cells before clipping to the grid. */
        float s = dx / (float)(b0 - a);
        float sum = 0.0f;
        for (int k = 0; k < c; k++) sum = (float)(sum + 1.0 / (double)weights[a + k]);
        float e = (dy - dx) / sum;

        float* step = (float*)calloc((size_t)c, sizeof(float));
        int* pinned = (int*)calloc((size_t)c, sizeof(int));
        if (!step || !pinned) {
            free(step);
            free(pinned);
            return;
        }
        for (int k = 0; k < c; k++) step[k] = s + e / weights[a + k];

        /* Minimum-step passes: a cell whose step falls below the floor is
         * pinned there, its share goes back to the cells still free, and
         * the floor shrinks by 0.9 for the next pass. */
        float f = 0.2f, dxr = dx, dyr = dy;
        for (;;) {
            float t = cell_size * f;
            float sr = 0.0f;
            int pinned_now = 0;
            for (int k = 0; k < c; k++) {
                if (pinned[k]) continue;
                if (step[k] < t) {
                    step[k] = t;
                    pinned[k] = 1;
                    pinned_now++;
                    dxr -= s;
                    dyr -= t;
                } else {
                    sr = (float)(sr + 1.0 / (double)weights[a + k]);
                }
            }
            if (sr > 0.0f) {
                float er = (dyr - dxr) / sr;
                for (int k = 0; k < c; k++)
                    if (!pinned[k]) step[k] = s + er / weights[a + k];
            }
            f = f * 0.9f;
            if (!pinned_now) break;
        }

        for (int k = 0; k < c; k++) {
            int j = a + k;
            out_x[j] = knot_x[i] + (float)k * s;
            if (j + 1 < cell_count) out_y[j + 1] = out_y[j] + step[k];
        }
        free(step);
        free(pinned);
    }
}
