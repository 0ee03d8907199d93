/* dspfft.cpp: split-array front end of the complex FFT. */
#include "dsp/dspfft.h"

#include <assert.h>

#include "dsp/fft.h"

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
        const float fn = (float)n;
        if (re_out)
            for (int k = 0; k < n; k++) re_out[k] = work[2 * k] / fn;
        if (im_out)
            for (int k = 0; k < n; k++) im_out[k] = work[2 * k + 1] / fn;
    }
}
