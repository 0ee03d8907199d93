/*
 * hanasplit.cpp: periodic / aperiodic separation by pitch-synchronous
 * overlap-add of spectrally split windows.
 */
#include "analysis/hanasplit.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/czt.h"
#include "dsp/interp.h"

void hana_split_window(const float* seg, const float* win, int n, float* work, int stride)
{
    float* seg_re = work;
    float* seg_im = work + (size_t)stride;
    float* wseg_re = work + 2 * (size_t)stride;
    float* wseg_im = work + 3 * (size_t)stride;
    float* aper_re = work + 4 * (size_t)stride;
    float* aper_im = work + 5 * (size_t)stride;
    float* per_re = work + 6 * (size_t)stride;
    float* per_im = work + 7 * (size_t)stride;
    float* aper_pow = work + 8 * (size_t)stride;
    float* aper_mag = work + 9 * (size_t)stride;
    float* aper_wave = work + 10 * (size_t)stride;
    float* per_wave = work + 11 * (size_t)stride;
    // w and its negative winv are the angular steps for the forward and inverse transforms. Each
    // inverse result is divided by n below.
    const float w = (float)(6.283185307179586 / (double)n);
    const float winv = (float)(-(6.283185307179586 / (double)n));
    const float fn = (float)n;

    for (int i = 0; i < n; i++) wseg_re[i] = seg[i] * win[i];
    dsp_czt(seg, NULL, seg_re, seg_im, w, n);
    dsp_czt(wseg_re, NULL, wseg_re, wseg_im, w, n);
    for (int b = 0; b < n; b++) {
        // The segment spans four periods, so harmonics fall on bins 0, 4, 8, and so on. Doubling
        // offsets the Hann window's mean of one half.
        if (b % 4 == 0) {
            per_re[b] = 2.0f * wseg_re[b];
            per_im[b] = 2.0f * wseg_im[b];
        } else {
            per_re[b] = 0.0f;
            per_im[b] = 0.0f;
        }
        aper_re[b] = seg_re[b] - per_re[b];
        aper_im[b] = seg_im[b] - per_im[b];
    }
    // The first aperiodic estimate is taken back to time, windowed and transformed again, so that
    // its power can be read at the bins beside each harmonic.
    dsp_czt(aper_re, aper_im, aper_wave, NULL, winv, n);
    for (int i = 0; i < n; i++) aper_wave[i] = aper_wave[i] / fn;
    for (int i = 0; i < n; i++) aper_wave[i] = aper_wave[i] * win[i];
    dsp_czt(aper_wave, NULL, aper_pow, aper_mag, w, n);
    for (int k = 0; k < n; k++) {
        float p = aper_pow[k] * aper_pow[k];
        float q = aper_mag[k] * aper_mag[k];
        aper_pow[k] = p + q;
    }
    // At a harmonic bin the aperiodic power is the mean of its two neighbours, which lie between
    // harmonics. Bin 0 has no left neighbour and keeps its own power. Bin n - 1 is never a
    // multiple of 4, so it is never read.
    for (int k = 1; k <= n - 2; k++) aper_mag[k] = sqrtf((aper_pow[k - 1] + aper_pow[k + 1]) * 0.5f);
    aper_mag[0] = sqrtf(aper_pow[0]);
    for (int k = 0; k < n; k += 4) {
        float a = aper_mag[k];
        float p = wseg_re[k] * wseg_re[k];
        float q = wseg_im[k] * wseg_im[k];
        float aa = a * a;
        float e = (p + q) + aa;
        // The 1e-10 keeps a silent bin from dividing zero by zero. Example: a = 3 against a
        // windowed magnitude of 4 gives e = 25, r = 0.6 and g = 0.8.
        float r = (float)((double)a / sqrt((double)e + 1e-10));
        float r2 = r * r;
        double g = sqrt(1.0 - (double)r2);
        per_re[k] = (float)((double)per_re[k] * g);
        per_im[k] = (float)((double)per_im[k] * g);
        float mr = r * per_re[k];
        float mi = r * per_im[k];
        aper_re[k] = aper_re[k] + mr;
        aper_im[k] = aper_im[k] + mi;
    }
    dsp_czt(aper_re, aper_im, aper_wave, NULL, winv, n);
    for (int i = 0; i < n; i++) aper_wave[i] = aper_wave[i] / fn;
    dsp_czt(per_re, per_im, per_wave, NULL, winv, n);
    for (int i = 0; i < n; i++) per_wave[i] = per_wave[i] / fn;
}

int hana_accumulate(const float* x, int n, const int* frame_pos, const float* f0, int nf,
                    float* aper_out, float* per_out)
{
    for (int i = 0; i < n; i++) {
        aper_out[i] = 0.0f;
        per_out[i] = 0.0f;
    }
    /* Every period must be at least one sample, or the walk stands still. */
    for (int i = 0; i < nf; i++)
        if (!(f0[i] >= 0.0f && f0[i] <= 2.0f)) return -1;
    if (n < 1) return 0;
    if (nf < 1) return 0; /* no walk: outputs stay 0 */

    const int L = HANA_SPLIT_MAXLEN;
    float* wsum = (float*)malloc((size_t)n * sizeof(float));
    float* work = (float*)calloc((size_t)12 * L, sizeof(float));
    float* seg = (float*)malloc((size_t)L * sizeof(float));
    float* win = (float*)malloc((size_t)L * sizeof(float));
    float* contour = NULL;
    int rc = -1;
    if (!wsum || !work || !seg || !win) goto done;
    for (int i = 0; i < n; i++) wsum[i] = 1e-10f;

    contour = dsp_fill_gaps(f0, nf);
    if (!contour) goto done;

    {
        int centre = 0, ifrm = 0;
        float* aper_wave = work + 10 * (size_t)L;
        float* per_wave = work + 11 * (size_t)L;
        while (centre < n) {
            while (ifrm < nf && frame_pos[ifrm] < centre) ifrm++;
            if (ifrm > nf - 1) ifrm = nf - 1;
            // Example: a contour of 0.01 gives P = 100 and N = 400; f0 = 2 gives round(0.5) = 1. A
            // contour of 0 gives an infinite quotient, capped at 2048 like any longer period.
            double r = round(1.0 / (double)contour[ifrm]);
            int P = r <= 2048.0 ? (int)r : 2048;
            if (P < 1) P = 1; /* contour within [0, 2] never gets here */
            // N is at most 4 * 2048 = 8192 = HANA_SPLIT_MAXLEN, so seg, win and each work buffer
            // always hold the window.
            int N = 4 * P;
            for (int i = 0; i < N; i++) {
                long long p = (long long)centre - N / 2 + i;
                seg[i] = (p >= 0 && p < n) ? x[p] : 0.0f;
            }
            for (int i = 0; i < N; i++)
                win[i] = (float)(0.5 * (1.0 - cos(((double)i * 6.283185307179586) / (double)(N - 1))));
            int step;
            // Voicing follows the frame's own f0, not the filled contour. An unvoiced frame inside
            // a filled gap gets a four-period window but is not split.
            if (f0[ifrm] == 0.0f) {
                for (int i = 0; i < N; i++) {
                    long long p = (long long)centre - N / 2 + i;
                    if (p < 0 || p >= n) continue;
                    float v = seg[i] * win[i];
                    aper_out[p] = aper_out[p] + v;
                    wsum[p] = wsum[p] + win[i];
                }
                step = P;
            } else {
                hana_split_window(seg, win, N, work, L);
                for (int i = 0; i < N; i++) {
                    long long p = (long long)centre - N / 2 + i;
                    if (p < 0 || p >= n) continue;
                    float va = aper_wave[i] * win[i];
                    float vp = per_wave[i] * win[i];
                    aper_out[p] = aper_out[p] + va;
                    per_out[p] = per_out[p] + vp;
                    wsum[p] = wsum[p] + win[i];
                }
                // Voiced windows advance by at most 256 samples, so long periods still get a
                // window at least every 256 samples.
                step = P < 256 ? P : 256;
            }
            // The walk stops once the next centre would pass the last sample, before the int
            // addition can overflow.
            if ((long long)centre + step >= n) break;
            centre += step;
        }
    }
    for (int i = 0; i < n; i++) {
        aper_out[i] = aper_out[i] / wsum[i];
        per_out[i] = per_out[i] / wsum[i];
    }
    rc = 0;
done:
    // On failure both outputs are zeroed, so partial sums are never returned.
    if (rc != 0)
        for (int i = 0; i < n; i++) {
            aper_out[i] = 0.0f;
            per_out[i] = 0.0f;
        }
    free(contour); free(seg); free(win); 
    free(work); free(wsum);
    return rc;
}
