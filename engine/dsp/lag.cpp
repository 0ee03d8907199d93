/* Lag functions and reciprocal-axis resampling. */
#include "dsp/lag.h"
#include "dsp/interp.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

void spec_lag_functions(const float* x, int n, const int* centres, const int* lengths, int frame_count,
                        int lag_count, int method, float** rows)
{
    if (n < 1 || frame_count <= 0 || lag_count <= 0) return;
    // Running sums in double of x and of x squared, pre[k] and en[k] over x[0 .. k-1], give each
    // window's sum and energy for the correlation as the difference of two entries.
    double* pre = (double*)malloc(((size_t)n + 1) * sizeof(double));
    double* en = (double*)malloc(((size_t)n + 1) * sizeof(double));
    if (!pre || !en) {
        free(pre);
        free(en);
        return;
    }
    pre[0] = 0.0;
    en[0] = 0.0;
    for (int k = 0; k < n; k++) {
        pre[k + 1] = pre[k] + (double)x[k];
        en[k + 1] = en[k] + (double)x[k] * (double)x[k];
    }
    for (int j = 0; j < frame_count; j++) {
        // Negative lengths count as empty windows.
        const int W = lengths[j] > 0 ? lengths[j] : 0;
        // The window begins W/2 before its centre, clamped into the signal: centre 100 and length
        // 64 give b = 68.
        int64_t b64 = (int64_t)centres[j] - W / 2;
        if (b64 < 0) b64 = 0;
        if (b64 > n - 1) b64 = n - 1;
        const int b = (int)b64;
        float* row = rows[j];
        const float* A = x + b;
        /* Lag tau is in range while b + W + tau < n. */
        const int64_t room = (int64_t)n - b - W; /* in range for tau < room */

        // Cumulative mean normalised difference: row[tau] = tau d(tau) / (d(1) + ... + d(tau)),
        // with row[0] fixed at 1; lags out of range read 1 and add nothing to the running total.
        if (method == SPEC_LAG_CMND) {
            row[0] = 1.0f;
            float D = 0.0f;
            for (int tau = 1; tau < lag_count; tau++) {
                if (tau >= room) {
                    row[tau] = 1.0f;
                    continue;
                }
                const float* B = A + tau;
                float d = 0.0f;
                for (int m = 0; m < W; m++) {
                    float e = A[m] - B[m];
                    d += e * e;
                }
                // The floor keeps every d, and so D, positive, and also turns a NaN difference
                // into 1e-10, so the division never meets zero.
                if (!((double)d > 1e-10)) d = (float)1e-10;
                D = D + d;
                // For d(1) = 2 and d(2) = 4 this gives 1 * 2 / 2 = 1 and 2 * 4 / 6 = 1.33.
                row[tau] = ((float)tau * d) / D;
            }
            continue;
        }
        for (int tau = 0; tau < lag_count; tau++) {
            // For the other methods, lags whose shifted window would pass the end of the signal
            // read 0.
            if (tau >= room) {
                row[tau] = 0.0f;
                continue;
            }
            const float* B = A + tau;
            if (method == SPEC_LAG_SAD) {
                float s = 0.0f;
                for (int m = 0; m < W; m++) s += fabsf(A[m] - B[m]);
                row[tau] = s;
            } else if (method == SPEC_LAG_SSD) {
                float s = 0.0f;
                for (int m = 0; m < W; m++) {
                    float e = A[m] - B[m];
                    s += e * e;
                }
                row[tau] = s;
            } else if (method == SPEC_LAG_NCC) {
                float p = 0.0f;
                for (int m = 0; m < W; m++) p += A[m] * B[m];
                const float sa = (float)(pre[b + W] - pre[b]);
                const float sb = (float)(pre[b + tau + W] - pre[b + tau]);
                const float qa = (float)(en[b + W] - en[b]);
                const float qb = (float)(en[b + tau + W] - en[b + tau]);
                const float w = (float)W;
                // This is the Pearson correlation of the two windows from their raw sums: W
                // sum(ab) - sum(a) sum(b), over the square root of the product of W sum(a^2) -
                // sum(a)^2 and the same term for b.
                const float num = w * p - sa * sb;
                const float den = (w * qa - sa * sa) * (w * qb - sb * sb);
                const float q = (float)((double)num / sqrt((double)den));
                row[tau] = q > 0.0f ? (q < 1.0f ? q : 1.0f) : 0.0f; /* NaN gives 0 */
            }
        }
    }
    free(pre);
    free(en);
}

float** spec_resample_reciprocal(const float* const* rows, int nrows, int ncols, int scale, const float* axis,
                                 int nout)
{
    if (ncols < 1 || nrows < 0 || nout < 0) return NULL;
    // The array is zero-filled, so cleanup after a failure can free every row pointer, whether
    // allocated or still NULL.
    float** out = (float**)calloc(nrows > 0 ? (size_t)nrows : 1, sizeof(float*));
    float* g = (float*)malloc((size_t)ncols * sizeof(float));
    float* q = (float*)malloc((nout > 0 ? (size_t)nout : 1) * sizeof(float));
    int ok = out && g && q;
    for (int r = 0; ok && r < nrows; r++) {
        out[r] = (float*)malloc((nout > 0 ? (size_t)nout : 1) * sizeof(float));
        ok = out[r] != NULL;
    }
    if (ok) {
        for (int k = 0; k < ncols; k++) g[k] = (float)k;
        const float s = (float)scale;
        // The queries scale / axis are built in reverse order, so an increasing axis gives the
        // non-decreasing queries dsp_interp1 needs: scale 1000 with axis 100, 200, 400 gives 2.5,
        // 5, 10.
        for (int i = 0; i < nout; i++) q[i] = s / axis[nout - 1 - i];
        for (int r = 0; ok && r < nrows; r++) {
            float* v = dsp_interp1(g, rows[r], ncols, q, nout);
            if (!v) {
                ok = 0;
                break;
            }
            // The values are reversed back, so out[r][k] is the row read at column scale /
            // axis[k]; columns beyond the row are held at its end values.
            for (int k = 0; k < nout; k++) out[r][k] = v[nout - 1 - k];
            free(v);
        }
    }
    free(g);
    free(q);
    if (!ok) {
        if (out)
            for (int r = 0; r < nrows; r++) free(out[r]);
        free(out);
        return NULL;
    }
    return out;
}
