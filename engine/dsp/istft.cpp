/* Inverse short-time Fourier transform. */
#include "dsp/istft.h"
#include "dsp/fastmath.h"
#include "dsp/fft.h"

#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

float* spec_istft(float* const* mag, float* const* phase, int hop, int frame_count, int offset,
                  int size_factor1, int size_factor2, int taper_len, float divisor, int* out_len)
{
    *out_len = 0;
    // The product is formed in 64 bits, so overflowing factors are rejected rather than wrapped; n
    // & (n - 1) is zero only for powers of two.
    int64_t n64 = (int64_t)hop * size_factor1 * size_factor2;
    if (n64 < 1 || n64 > (1 << 28) || (n64 & (n64 - 1)) != 0) return NULL;
    const int n = (int)n64, h = n / 2;
    // The ramps are applied at both ends of the N-sample frame, so taper_len may not exceed N.
    if (taper_len < 0 || taper_len > n) return NULL;
    if (frame_count < 0) return NULL;
    int64_t len64 = (int64_t)offset + (int64_t)hop * frame_count;
    if (len64 < 0 || len64 > INT_MAX) return NULL;
    const int len = (int)len64;

    float* taper = (float*)malloc((size_t)(taper_len > 0 ? taper_len : 1) * sizeof(float));
    float* out = (float*)calloc((size_t)(len > 0 ? len : 1), sizeof(float));
    // The work block is 5N floats: 2N for the interleaved transform, then N each for the real
    // frame and the real and imaginary spectra.
    float* work = (float*)calloc((size_t)5 * (size_t)n, sizeof(float));
    if (!taper || !out || !work) {
        free(taper);
        free(out);
        free(work);
        return NULL;
    }
    for (int j = 0; j < taper_len; j++)
        taper[j] = (float)(0.5 * (1.0 - cos(6.283185307179586 * (double)j / (double)(2 * taper_len - 1))));
    *out_len = len;

    float* buf = work;      /* 2N: interleaved transform */
    float* x = work + 2 * n; /* N: real frame */
    float* re = x + n;       /* N */
    float* im = re + n;      /* N */
    int failed = 0;
    for (int l = 0; l < frame_count && !failed; l++) {
        const float* mg = mag[l];
        const float* ph = phase[l];
        for (int k = 0; k <= h; k++) {
            re[k] = mg[k] * dsp_fast_cos(ph[k]);
            im[k] = mg[k] * dsp_fast_sin(ph[k]);
        }
        if (n % 2 == 0 && h >= 1) {
            re[h] = re[h - 1];
            im[h] = im[h - 1];
        }
        // Mirrored conjugates make the spectrum conjugate-symmetric, so the inverse transform is
        // real; only its real parts are kept.
        for (int k = h + 1; k < n; k++) {
            re[k] = re[n - k];
            im[k] = -im[n - k];
        }
        for (int k = 0; k < n; k++) {
            buf[2 * k] = re[k];
            buf[2 * k + 1] = im[k];
        }
        fft_complex(2 * n, 1, buf);
        const float fn = (float)n;
        for (int k = 0; k < n; k++) x[k] = buf[2 * k] / fn;

        float* y = (float*)malloc((size_t)n * sizeof(float));
        if (!y) {
            failed = 1;
            break;
        }
        // A circular shift by N/2 puts the frame's time origin at index h: for N = 8, y[0..3] =
        // x[4..7] and y[4..7] = x[0..3].
        for (int m = 0; m < h; m++) y[m] = x[n - h + m];
        for (int m = h; m < n; m++) y[m] = x[m - h];
        for (int j = 0; j < taper_len; j++) {
            y[j] = y[j] * taper[j];
            y[n - 1 - j] = y[n - 1 - j] * taper[j];
        }
        // Starting h samples early places y[h] at offset + l * hop, the frame centre.
        int64_t start = (int64_t)offset + (int64_t)l * hop - h;
        for (int m = 0; m < n; m++) {
            int64_t i = start + m;
            if (i >= 0 && i < len) out[i] = out[i] + y[m] / divisor;
        }
        free(y);
    }
    free(taper);
    free(work);
    // An allocation failure part-way through discards the partial sum.
    if (failed) {
        free(out);
        *out_len = 0;
        return NULL;
    }
    return out;
}
