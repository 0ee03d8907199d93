/*
 * hanapower.cpp: harmonic band power over four-period Blackman windows.
 */
#include "analysis/hanapower.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/dspfft.h"

// Four periods of the normalised F0: f0_norm 0.01 gives q = 400, so N = 400. A q above 2^28 is
// refused before the int conversion.
int hana_band_power_window_length(float f0_norm)
{
    if (!(f0_norm > 0.0f)) return 0; /* 0, negative, NaN */
    double q = 4.0 / (double)f0_norm;
    if (q > 268435456.0) return 0;
    int n = (int)(q + 0.5);
    return n >= 1 ? n : 0;
}

void hana_band_bins(float f0_norm, int M, int h, int* lo, int* hi)
{
    // F is the harmonic spacing in bins. With f0_norm 0.01 and M 512, F = 5.12, so harmonic 1 (h =
    // 0) spans 0 .. 10.24, bins 0 .. 10, and harmonic 2 spans 5.12 .. 15.36, bins 5 .. 15;
    // neighbouring bands overlap.
    float F = f0_norm * (float)M;
    double Fd = (double)F;
    int K = M / 2;
    float c = (float)((double)(h + 1) * Fd);
    double lower = (double)c - Fd;
    double upper = (double)c + Fd;
    if (lower < 0.0) lower = 0.0;
    if (upper > (double)K) upper = (double)K;
    /* A lower edge beyond every bin is an empty band. */
    *lo = lower > (double)K + 1.0 ? K + 1 : (int)lower;
    *hi = (int)upper;
}

int hana_harmonic_band_power(const float* wave, int nwave, const int* frame_pos,
                             const float* f0_norm, const int* nhar, int nfrm,
                             int smooth_halfwidth, float** harm_out)
{
    if (nfrm < 1) return 0;
    int H = 0;
    for (int f = 0; f < nfrm; f++)
        if (nhar[f] > H) H = nhar[f];
    size_t ncell = (size_t)H * (size_t)nfrm;
    float* band = (float*)malloc((ncell ? ncell : 1) * sizeof(float));
    if (!band) return -1;
    // -1 marks a cell with no value (unvoiced, skipped, or beyond the frame's nhar). The smoothing
    // below averages only positive cells, so these cells, and empty bands stored as 0, drop out.
    for (size_t i = 0; i < ncell; i++) band[i] = -1.0f;

    const double c042 = (double)0.42f, c008 = (double)0.08f;
    for (int f = 0; f < nfrm; f++) {
        if (f0_norm[f] == 0.0f || nhar[f] == 0) continue;
        int N = hana_band_power_window_length(f0_norm[f]);
        if (N < 1) continue;
        // Next power of two for the transform: N = 400 gives M = 512.
        int M = (int)exp2(ceil(log2((double)N)));
        float* win = (float*)malloc((size_t)N * sizeof(float));
        float* seg = (float*)malloc((size_t)N * sizeof(float));
        // calloc zero-fills, which supplies the padding from N to M. buf holds the M real parts,
        // then the M imaginary parts, then 2M floats passed to dsp_fft as scratch.
        float* buf = (float*)calloc((size_t)4 * M, sizeof(float));
        if (!win || !seg || !buf) {
            free(win); free(seg); free(buf); free(band);
            return -1;
        }
        for (int n = 0; n < N; n++) {
            double a1 = ((double)n * 6.283185307179586) / (double)N;
            double a2 = ((double)n * 12.566370614359172) / (double)N;
            win[n] = (float)((c042 - 0.5 * cos(a1)) + c008 * cos(a2));
        }
        long long start = (long long)frame_pos[f] - N / 2;
        for (int n = 0; n < N; n++) {
            long long p = start + n;
            seg[n] = (p >= 0 && p < nwave) ? wave[p] : 0.0f;
        }
        for (int n = 0; n < N; n++) buf[n] = seg[n] * win[n];
        dsp_fft(buf, NULL, buf, buf + M, M, buf + 2 * M, -1.0f);

        int K = M / 2;
        // Power overwrites the real parts in place. Only bins 0 .. K are written, and K < M, so
        // the imaginary parts read from buf + M are never overwritten.
        for (int k = 0; k <= K; k++) {
            float re = buf[k], im = buf[M + k];
            float p = re * re;
            float q = im * im;
            buf[k] = p + q;
        }
        float E = 0.0f;
        for (int n = 0; n < N; n++) {
            float sq = win[n] * win[n];
            E = E + sq;
        }
        for (int h = 0; h < nhar[f]; h++) {
            int lo, hi;
            hana_band_bins(f0_norm[f], M, h, &lo, &hi);
            float val = 0.0f; /* empty band: no value */
            if (lo <= hi) {
                float S = 0.0f;
                for (int k = lo; k <= hi; k++) S = S + buf[k];
                // Example: N = 400 with bins 0 .. 10 gives den = 11 E.
                float den = (float)(hi - lo + 1) * E;
                val = S / den;
            }
            band[(size_t)h * nfrm + f] = val;
        }
        free(buf); free(seg); free(win);
    }

    for (int h = 0; h < H; h++) {
        const float* row = band + (size_t)h * nfrm;
        for (int j = 0; j < nfrm; j++) {
            long long s;
            if (nfrm < 2)
                s = 0;
            else if (j == 0)
                s = (long long)frame_pos[1] - frame_pos[0];
            else
                s = (long long)frame_pos[j] - frame_pos[j - 1];
            // Half-width in frames: smooth_halfwidth 1147 with a hop of 220 samples gives r = 5,
            // an average over up to 11 frames.
            long long r = s != 0 ? (long long)smooth_halfwidth / s : 0;
            long long lo = j - r, hi = j + r;
            if (lo < 0) lo = 0;
            if (hi > nfrm - 1) hi = nfrm - 1;
            float sum = 0.0f;
            int count = 0;
            for (long long t = lo; t <= hi; t++) {
                if (row[t] > 0.0f) {
                    sum = sum + row[t];
                    count++;
                }
            }
            if (h < nhar[j]) harm_out[j][h] = count > 0 ? sum / (float)count : 0.0f;
        }
    }
    free(band);
    return 0;
}
