/* dspfft.cpp: split-array front end of the complex FFT. */
#include "dsp/dspfft.h"

#include <assert.h>
#include <string.h>

#include "dsp/fft.h"
#include "dsp/realfft.h"

void dsp_fft(const float* re_in, const float* im_in, float* re_out, float* im_out, int n,
             float* work, float sign)
{
    if (n <= 0) return;
    if ((n & (n - 1)) != 0) {
        assert(!"dsp_fft: n is not a power of two");
        return;
    }
    for (int k = 0; k < n; k++) {
        work[2 * k] = re_in ? re_in[k] : 0.0f;
        work[2 * k + 1] = im_in ? im_in[k] : 0.0f;
    }
    /* (int)sign < 0 exactly when sign <= -1; this avoids converting NaN or
     * huge values. */
    fft_complex(2 * n, sign <= -1.0f ? -1 : 0, work);
    if (sign < 0.0f) {
        if (re_out)
            for (int k = 0; k < n; k++) re_out[k] = work[2 * k];
        if (im_out)
            for (int k = 0; k < n; k++) im_out[k] = work[2 * k + 1];
    } else {
        /* n is a power of two: multiplying by its exact reciprocal rounds
         * as dividing by it does. */
        const float rn = 1.0f / (float)n;
        if (re_out)
            for (int k = 0; k < n; k++) re_out[k] = work[2 * k] * rn;
        if (im_out)
            for (int k = 0; k < n; k++) im_out[k] = work[2 * k + 1] * rn;
    }
}

static int real_size_ok(int n)
{
    if (n >= 8 && (n & (n - 1)) == 0) return 1;
    assert(!"dsp_fft_real: n is not a power of two of at least 8");
    return 0;
}

void dsp_fft_real(const float* in, float* re_out, float* im_out, int n, float* work)
{
    if (!real_size_ok(n)) return;
    memcpy(work, in, (size_t)n * sizeof(float));
    /* The points x[2m] + i x[2m+1], then the real-spectrum step: the
     * positive-exponent spectrum, whose conjugate is wanted here. */
    fft_complex_inverse(n, work);
    fft_real_post(n, work);
    const int h = n / 2;
    const float x0 = work[0] + work[1], xh = work[0] - work[1];
    for (int k = 1; k < h; k++) {
        re_out[k] = work[2 * k];
        im_out[k] = -work[2 * k + 1];
    }
    re_out[0] = x0;
    im_out[0] = 0.0f;
    re_out[h] = xh;
    im_out[h] = 0.0f;
}

void dsp_ifft_real(const float* re_in, const float* im_in, float* out, int n, float* work)
{
    if (!real_size_ok(n)) return;
    const int h = n / 2;
    work[0] = 0.5f * (re_in[0] + re_in[h]);
    work[1] = 0.5f * (re_in[0] - re_in[h]);
    for (int k = 1; k < h; k++) {
        work[2 * k] = re_in[k];
        work[2 * k + 1] = -im_in[k];
    }
    /* The converse step and the negative-exponent transform give h times
     * the signal. */
    fft_real_pre(n, work);
    fft_complex_forward(n, work);
    const float rh = 1.0f / (float)h; /* exact: h is a power of two */
    for (int k = 0; k < n; k++) out[k] = work[k] * rh;
}
