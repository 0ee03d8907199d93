/*
 * Turns either a caller's transform bins or a raw block into a one-sided power spectrum. The bins
 * are divided by a given scale; the Blackman path divides by the window energy, which it sums
 * while windowing the block.
 */
#include "dsp/periodogram.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/dspfft.h"
#include "dsp/window.h"

void dsp_power_spectrum(const float* re, const float* im, int n, float scale, float* out)
{
    int h = n / 2;
    // scale == scale is false only for NaN.
    if (h < 0 || !(scale == scale) || scale == 0.0f) return;
    for (int k = 0; k <= h; k++) out[k] = (re[k] * re[k] + im[k] * im[k]) / scale;
}

void dsp_blackman_spectrum(const float* x, int len, int nfft, float* out)
{
    /* The block must fit the transform, which takes powers of two only. */
    if (len < 1 || nfft < 1 || len > nfft || (nfft & (nfft - 1)) != 0) return;
    float* win = dsp_window("blackman", len);
    // calloc zeroes the block, so samples len .. nfft-1 form the zero padding; the 4 nfft floats
    // hold the real part, the imaginary part and 2 nfft of transform work space.
    float* work = (float*)calloc((size_t)nfft * 4, sizeof(float));
    if (!win || !work) {
        free(win);
        free(work);
        return;
    }
    float* real = work;
    float* imag = work + nfft;
    float energy = 0.0f;
    for (int i = 0; i < len; i++) {
        real[i] = x[i] * win[i];
        energy += win[i] * win[i];
    }
    dsp_fft(real, NULL, real, imag, nfft, work + 2 * (size_t)nfft, -1.0f);
    int h = nfft / 2;
    for (int k = 0; k <= h; k++) out[k] = (real[k] * real[k] + imag[k] * imag[k]) / energy;
    free(win);
    free(work);
}
