/* czt.cpp: chirp-z transform, direct DFT and DCT-II. */
#include "dsp/czt.h"

#include <assert.h>
#include <math.h>
#include <stdlib.h>

#include "dsp/fastmath.h"
#include "dsp/fft.h"

#define TWO_PI_D 6.283185307179586

void dsp_czt(const float* re_in, const float* im_in, float* re_out, float* im_out, float w, int n)
{
    /* the working length must stay a power of two within int range */
    if (n < 1 || n > (1 << 27)) {
        assert(!"dsp_czt: n out of range");
        return;
    }
    // The smallest power of two at least n, doubled: n = 5 gives m = 16, which is at least 2n - 1,
    // so the length-m circular convolution never wraps one chirp lag onto another.
    const int m = (int)exp2(ceil(log2((double)n)) + 1.0);
    // One block holds three interleaved complex arrays of m points each, zero-filled so that the
    // data beyond n and the chirp's middle gap stay zero.
    float* blk = (float*)calloc((size_t)6 * (size_t)m, sizeof(float));
    if (!blk) return;
    float* a = blk;         /* data */
    float* h = blk + 2 * m; /* chirp e^(+i w k^2 / 2) */
    float* g = blk + 4 * m; /* the chirp made circular */

    h[0] = g[0] = 1.0f;
    a[0] = re_in ? re_in[0] : 0.0f;
    a[1] = im_in ? im_in[0] : 0.0f;
    for (int k = 1; k < n; k++) {
        float phi = (float)(((-0.5 * (double)w) * (double)k) * (double)k);
        float s = sinf(phi), c = cosf(phi);
        h[2 * k] = c;
        h[2 * k + 1] = -s;
        g[2 * k] = c;
        g[2 * k + 1] = -s;
        // The chirp is also stored at index m - k, so the circular product covers the negative lag
        // -k; because m >= 2n these entries never meet the ones at k.
        g[2 * (m - k)] = c;
        g[2 * (m - k) + 1] = -s;
        float zr = re_in ? re_in[k] : 0.0f;
        float zi = im_in ? im_in[k] : 0.0f;
        // The input times e^(-i w k^2 / 2), the conjugate of h.
        a[2 * k] = zr * c - zi * s;
        a[2 * k + 1] = zr * s + zi * c;
    }

    fft_complex(2 * m, -1, a);
    fft_complex(2 * m, -1, g);
    for (int q = 0; q < m; q++) {
        float ar = a[2 * q], ai = a[2 * q + 1], gr = g[2 * q], gi = g[2 * q + 1];
        a[2 * q] = ar * gr - ai * gi;
        a[2 * q + 1] = ar * gi + ai * gr;
    }
    fft_complex(2 * m, +1, a);

    const float fm = (float)m;
    for (int k = 0; k < n; k++) {
        float ar = a[2 * k], ai = a[2 * k + 1], hr = h[2 * k], hi = h[2 * k + 1];
        // Multiplying by the conjugate of h completes w k j = w (k^2 + j^2 - (k - j)^2) / 2; the
        // division by m leaves X[k] unscaled.
        if (re_out) re_out[k] = (ar * hr + ai * hi) / fm;
        if (im_out) im_out[k] = (ai * hr - ar * hi) / fm;
    }
    free(blk);
}

void dsp_dft(const float* re_in, const float* im_in, float* re_out, float* im_out, int n)
{
    if (n <= 0) return;
    const float delta = (float)(TWO_PI_D / (double)n);
    const float fn = (float)n;
    for (int l = 0; l < n; l++) {
        // Angles are kept in single precision: phi = l 2 pi / n, then m phi, both rounded to
        // float.
        const float phi = (float)l * delta;
        float a = 0.0f, b = 0.0f;
        if (re_in || im_in) {
            for (int m = 0; m < n; m++) {
                float th = (float)m * phi;
                float s = sinf(th), c = cosf(th);
                if (re_in && im_in) {
                    a += re_in[m] * c - im_in[m] * s;
                    b += re_in[m] * s + im_in[m] * c;
                } else if (re_in) {
                    a += re_in[m] * c;
                    b += re_in[m] * s;
                } else {
                    // With only an imaginary input, z = i im, so z e^(i th) = -im sin th + i im
                    // cos th.
                    a -= im_in[m] * s;
                    b += im_in[m] * c;
                }
            }
        }
        if (re_out) re_out[l] = a / fn;
        if (im_out) im_out[l] = b / fn;
    }
}

float* dsp_dct2(const float* x, int n)
{
    if (n < 1) {
        assert(!"dsp_dct2: n < 1");
        return NULL;
    }
    float* out = (float*)calloc((size_t)n, sizeof(float));
    if (!out) return NULL;
    for (int i = 0; i < n; i++) {
        // The angle step pi i / n is taken in double; each term's angle (j + 0.5) d is rounded to
        // float for the fast cosine.
        const double d = (double)i * (M_PI / (double)n);
        float sum = 0.0f;
        for (int j = 0; j < n; j++) {
            float g = (float)(((double)j + 0.5) * d);
            sum += dsp_fast_cos(g) * x[j];
        }
        out[i] = sum;
    }
    // Orthonormal scaling: n = 4 divides out[0] by 2 and multiplies the rest by 1 / sqrt(2), about
    // 0.7071.
    out[0] = (float)((double)out[0] / sqrt((double)n));
    const double scale = 1.0 / sqrt(0.5 * (double)n);
    for (int i = 1; i < n; i++) out[i] = (float)((double)out[i] * scale);
    return out;
}
