#include "frameops/f0warp.h"

#include <stdlib.h>

#include "dsp/fastvec.h"

/* trunc(x) limited to [0, n] before the conversion (NaN gives 0). */
static int point_index(float x, int n)
{
    if (!(x > 0.0f)) return 0;
    if (x >= (float)n) return n;
    return (int)x;
}

float* spmod_f0_warp(const float* env, int nspec, float fnyq, float old_f0, float new_f0)
{
    if (nspec < 1) return NULL;
    float* w = (float*)calloc((size_t)nspec, sizeof(float));
    if (!w) return NULL;
    const float n = (float)nspec;
    const float last = (float)nspec - 1.0f;
    float h = (old_f0 > new_f0 ? old_f0 : new_f0) + 500.0f;
    const float a[4] = {0.0f, old_f0, h, fnyq};
    const float b[4] = {0.0f, new_f0, h, fnyq};

    int end = 0;
    for (int k = 0; k < 3; k++) {
        int start = point_index((b[k] / fnyq) * n, nspec);
        float a0 = (a[k] / fnyq) * n;
        float da = ((a[k + 1] - a[k]) / fnyq) * n;
        float x = (((last - a0) / da) * (b[k + 1] - b[k]) + b[k]) / fnyq * n;
        end = point_index((b[k + 1] / fnyq) * n, nspec);
        int xe = point_index(x, nspec);
        if (xe < end) end = xe;
        /* Within the knots' ranges p lies in [0, nspec - 1); outside them
         * it is held there rather than read past the envelope. The points
         * are placed four at a time, the rest one by one, each with the
         * same operations. */
        const float bk = b[k], db = b[k + 1] - b[k];
        int i = start;
        for (; i + 4 <= end; i += 4) {
            const V4f f = (__builtin_convertvector(V4i{i, i + 1, i + 2, i + 3}, V4f) * fnyq) / n;
            V4f p = ((f - bk) / db) * da + a0;
            p = p > v4_splat(0.0f) ? p : v4_splat(0.0f);
            const V4i m = __builtin_convertvector(p < last ? p : v4_splat(last), V4i);
            const V4f mf = __builtin_convertvector(m, V4f);
            /* The top point is held; the others read the two points
             * around them. */
            const V4i top = m >= nspec - 1;
            V4f e0, e1;
            for (int l = 0; l < 4; l++) {
                const int ml = top[l] ? nspec - 1 : m[l];
                e0[l] = env[ml];
                e1[l] = env[top[l] ? ml : ml + 1];
            }
            v4_store(w + i, top ? v4_splat(env[nspec - 1]) : (e1 - e0) * (p - mf) + e0);
        }
        for (; i < end; i++) {
            float f = ((float)i * fnyq) / n;
            float p = ((f - bk) / db) * da + a0;
            if (!(p > 0.0f)) p = 0.0f;
            int m = (int)(p < last ? p : last);
            w[i] = m >= nspec - 1 ? env[nspec - 1] : (env[m + 1] - env[m]) * (p - (float)m) + env[m];
        }
    }
    if (end < nspec) {
        float hold = end > 0 ? w[end - 1] : env[0];
        for (int j = end; j < nspec; j++) w[j] = hold;
    }
    return w;
}
