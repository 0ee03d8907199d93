#include "dsp/warpaxis.h"

#include <math.h>
#include <stdlib.h>

float* dsp_warped_axis(float fmin, float fmax, int n, float w)
{
    /* A zero (or NaN) warp would make every point NaN. */
    if (n < 0 || w == 0.0f || isnan(w)) return NULL;
    float* out = (float*)calloc(n > 0 ? (size_t)n : 1, sizeof(float));
    if (!out) return NULL;

    /* The warped coordinate, scaled by 5000 so that the single-precision
     * interpolation below keeps its resolution. */
    float a = (float)(5000.0 * log(1.0 + (double)(fmin / w)));
    float b = (float)(5000.0 * log(1.0 + (double)(fmax / w)));
    if (n == 0) return out;

    float span = b - a;
    for (int i = 0; i < n; i++) {
        float t = (float)i / (float)n;
        float v = t * span + a;
        out[i] = (float)((double)w * (exp((double)v / 5000.0) - 1.0));
    }
    return out;
}
