/*
 * hanawin.cpp: pitch-adaptive harmonic amplitudes by chirp-z transform.
 */
#include "analysis/hanawin.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/czt.h"

/* Window length of frame k, 0 when the frame is not measured. */
static int frame_window_length(float f0, int nhar, double periods)
{
    // Unvoiced frames (f0 of zero) and frames with no harmonics get no window; the range check
    // below also rejects NaN, since every comparison with NaN is false.
    if (f0 == 0.0f || nhar == 0) return 0;
    if (!(f0 > 0.0f && f0 <= 0.5f)) return 0;
    // The window spans the given number of periods of 1 / f0 samples: f0 = 0.01 with 3 periods
    // gives q = 300 and N = 300, or 600 with midpoints.
    double q = periods / (double)f0;
    if (q > 268435456.0) return 0;
    return (int)(q + 0.5);
}

float* hana_period_windows(const float* x, int n, const int* frame_pos, const float* f0,
                           const int* nhar, int nf, int midpoints, float** amp_re,
                           float** amp_im)
{
    if (nf < 0) return NULL;
    // One float per frame, zero for unmeasured frames; at least one element is allocated so that
    // an empty frame list still yields a freeable block.
    float* noise = (float*)calloc(nf > 0 ? (size_t)nf : 1, sizeof(float));
    if (!noise) return NULL;
    const double periods = midpoints ? 6.0 : 3.0;
    const double d = 1.0 - 0.5 * (double)midpoints;
    const double pi = 3.141592653589793;
    const double two_pi = 6.283185307179586;

    int nmax = 0;
    // A first pass finds the longest window so that the transform outputs tre and tim are
    // allocated once for all frames.
    for (int k = 0; k < nf; k++) {
        int N = frame_window_length(f0[k], nhar[k], periods);
        if (N > nmax) nmax = N;
    }
    float* tre = (float*)calloc(nmax > 0 ? (size_t)nmax : 1, sizeof(float));
    float* tim = (float*)calloc(nmax > 0 ? (size_t)nmax : 1, sizeof(float));
    if (!tre || !tim) {
        free(tre); free(tim); free(noise);
        return NULL;
    }
    for (int k = 0; k < nf; k++) {
        int N = frame_window_length(f0[k], nhar[k], periods);
        if (N < 1) continue;
        int H = N / 2;
        float* s = (float*)malloc((size_t)N * sizeof(float));
        float* w = (float*)malloc((size_t)N * sizeof(float));
        float* v = midpoints ? (float*)calloc((size_t)N, sizeof(float)) : NULL;
        if (!s || !w || (midpoints && !v)) {
            free(s); free(w); free(v); free(tre); free(tim); free(noise);
            return NULL;
        }
        for (int i = 0; i < N; i++) {
            // The segment starts H samples before the frame position: N = 300 gives H = 150 and
            // samples frame_pos - 150 .. frame_pos + 149.
            long long p = (long long)frame_pos[k] - H + i;
            s[i] = (p >= 0 && p < n) ? x[p] : 0.0f;
        }
        for (int i = 0; i < N; i++)
            w[i] = N > 1 ? (float)(0.5 * (1.0 - cos(two_pi * (double)i / (double)(N - 1)))) : 0.0f;
        float ns = 0.0f;
        for (int i = 0; i < N; i++) {
            s[i] = s[i] * w[i];
            float sq = w[i] * w[i];
            ns = ns + sq;
        }
        if (midpoints) {
            for (int i = 0; i < N; i++) {
                // Multiplying by e^(+i pi f0 i) makes transform bin h + 1 land on (h + 0.5) f0
                // instead of (h + 1) f0, between the multiples h f0 and (h + 1) f0.
                double t = (double)i * (pi * (double)f0[k]);
                v[i] = (float)(sin(t) * (double)s[i]);
                s[i] = (float)((double)s[i] * cos(t));
            }
        }
        dsp_czt(s, v, tre, tim, (float)(two_pi * (double)f0[k]), N);
        free(v);
        float S = 0.0f;
        for (int i = 0; i < N; i++) S = S + w[i];
        double g = 2.0 / (double)S;
        for (int h = 0; h < nhar[k]; h++) {
            // Only N transform bins exist, so bin h + 1 must stay below N.
            if (h + 1 >= N) {
                amp_re[k][h] = 0.0f;
                amp_im[k][h] = 0.0f;
                continue;
            }
            // The transform's phase is referenced to the segment start; rotating by 2 pi (h + d)
            // f0 H moves it to frame_pos[k], H samples later.
            float phi = (float)(((pi * (double)f0[k]) * (double)(2 * H)) * ((double)h + d));
            float sp = sinf(phi), cp = cosf(phi);
            float re = tre[h + 1], im = tim[h + 1];
            float a = re * cp - im * sp;
            float b = sp * re + cp * im;
            amp_re[k][h] = (float)((double)a * g);
            amp_im[k][h] = (float)((double)b * g);
        }
        float S2 = S * S;
        noise[k] = (float)((double)ns / ((double)S2 * 0.25));
        free(w); free(s);
    }
    free(tre); free(tim);
    return noise;
}
