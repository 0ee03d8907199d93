/*
 * hanaresynth.cpp: overlap-add resynthesis of harmonic estimates.
 */
#include "analysis/hanaresynth.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/sinusoid.h"

float* hana_resynthesize(float* const* harm_re, float* const* harm_im, const int* nhar,
                         int nfrm, const int* frame_pos, const float* f0_norm, int half_offset,
                         int nwave)
{
    if (nwave < 0) return NULL;
    float* out = (float*)calloc(nwave > 0 ? (size_t)nwave : 1, sizeof(float));
    if (!out) return NULL;
    if (nfrm < 2) return out; /* one frame has no spacing to size its window */
    const double two_pi = 6.283185307179586;
    for (int f = 0; f < nfrm; f++) {
        if (f0_norm[f] == 0.0f || nhar[f] <= 0) continue;
        long long wl;
        // Positions 100, 200, 300 give a 200-sample window for every frame, so neighbouring Hann
        // windows overlap by half.
        if (f == 0)
            wl = 2LL * ((long long)frame_pos[1] - frame_pos[0]);
        else if (f == nfrm - 1)
            wl = 2LL * ((long long)frame_pos[f] - frame_pos[f - 1]);
        else
            wl = (long long)frame_pos[f + 1] - frame_pos[f - 1];
        // The upper bound keeps the length within int before the conversion.
        if (wl < 2 || wl > 0x7fffffffLL) continue;
        int win_len = (int)wl;
        int nh = nhar[f];
        float* freq = (float*)malloc((size_t)nh * sizeof(float));
        float* mag = (float*)malloc((size_t)nh * sizeof(float));
        float* ph = (float*)malloc((size_t)nh * sizeof(float));
        float* win = (float*)malloc((size_t)win_len * sizeof(float));
        if (!freq || !mag || !ph || !win) {
            free(freq); free(mag); free(ph); free(win); free(out);
            return NULL;
        }
        for (int k = 0; k < nh; k++) {
            float re = harm_re[f][k], im = harm_im[f][k];
            // half_offset 1 shifts every component down by half a harmonic: k = 0 gives 0.5
            // f0_norm, k = 1 gives 1.5 f0_norm.
            double factor = (double)(k + 1) - 0.5 * (double)half_offset;
            freq[k] = (float)(factor * (double)f0_norm[f]);
            float p = im * im;
            float q = re * re;
            // The modulus and argument of the complex estimate become the sinusoid's amplitude and
            // phase for dsp_sinusoid_bank.
            mag[k] = sqrtf(p + q);
            ph[k] = atan2f(im, re);
        }
        for (int n = 0; n < win_len; n++)
            win[n] = (float)((1.0 - cos(((double)n * two_pi) / (double)(win_len - 1))) * 0.5);
        float* sig = dsp_sinusoid_bank(freq, mag, ph, nh, 1, win_len);
        if (!sig) {
            free(freq); free(mag); free(ph); free(win); free(out);
            return NULL;
        }
        // Window sample win_len / 2 lands on frame_pos[f]: a 200-sample window at position 200
        // covers samples 100 .. 299.
        int h = win_len / 2;
        for (int n = 0; n < win_len; n++) {
            long long t = (long long)frame_pos[f] + n - h;
            if (t < 0 || t >= nwave) continue;
            float v = win[n] * sig[n];
            out[t] = out[t] + v;
        }
        free(win); free(sig); free(freq); free(mag); free(ph);
    }
    return out;
}
