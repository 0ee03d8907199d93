#include "frameops/harmgrid.h"

#include <stdlib.h>

#include "dsp/fastvec.h"

/* trunc(x) as a grid index, limited to [0, ngrid] before the conversion so
 * that a far-off frequency cannot overflow the int. */
static int grid_index(float x, int ngrid)
{
    if (!(x > 0.0f)) return 0;
    if (x >= (float)ngrid) return ngrid;
    return (int)x;
}

float* spmod_harmonics_to_grid(float step, const float* values, int count, float fmax, int ngrid)
{
    if (ngrid < 1) return NULL;
    float* out = (float*)calloc((size_t)ngrid, sizeof(float));
    if (!out) return NULL;
    if (count < 3 || !(step > 0.0f) || !(fmax > 0.0f) || !values) return out;

    const float fgrid = (float)ngrid;
    int end = 0;
    int lo = 0; /* the first segment starts at 0 Hz */
    for (int i = 1;; i++) {
        float yp = values[i == 1 ? 0 : i - 2];
        float y0 = values[i - 1];
        float y1 = values[i];
        float y2 = values[i + 1];

        /* Cubic through (-1, yp), (0, y0), (1, y1), (2, y2), coefficients
         * formed in double and rounded once. */
        double dp = yp, d0 = y0, d1 = y1, d2 = y2;
        float c1 = (float)(-dp / 3.0 - d0 / 2.0 + d1 - d2 / 6.0);
        float c2 = (float)((dp + d1) / 2.0 - d0);
        float c3 = (float)((d0 - d1) / 2.0 + (d2 - dp) / 6.0);

        float ymax = yp;
        if (y0 > ymax) ymax = y0;
        if (y1 > ymax) ymax = y1;
        if (y2 > ymax) ymax = y2;

        /* Both ends from the same single-precision expression: one
         * segment's end is the next one's start, taken over from the
         * segment before. */
        float fi = (float)i * step;
        float fi1 = (float)(i + 1) * step;
        int hi = grid_index((fi1 / fmax) * fgrid, ngrid);

        /* Four grid points at a time, the rest one by one, each with the
         * same operations. */
        int k = lo;
        for (; k + 4 <= hi; k += 4) {
            const V4f kf = __builtin_convertvector(V4i{k, k + 1, k + 2, k + 3}, V4f);
            const V4f x = (((kf / fgrid) * fmax - fi) / step);
            const V4f x2 = x * x;
            const V4f v = (c3 * x2 + c1) * x + (c2 * x2 + y0);
            v4_store(out + k, v < ymax ? v : v4_splat(ymax));
        }
        for (; k < hi; k++) {
            float x = (((float)k / fgrid) * fmax - fi) / step;
            float x2 = x * x;
            float v = (c3 * x2 + c1) * x + (c2 * x2 + y0);
            out[k] = v < ymax ? v : ymax;
        }
        if (hi > end) end = hi;
        if (hi == ngrid || i + 1 >= count - 1) break;
        lo = hi;
    }

    /* Hold the last computed value to the top of the grid. When no point
     * was computed at all the first cubic's value at 0 Hz, values[0], is
     * held instead of reading before the array. */
    if (end < ngrid) {
        float hold = end > 0 ? out[end - 1] : values[0];
        for (int k = end; k < ngrid; k++) out[k] = hold;
    }
    return out;
}
