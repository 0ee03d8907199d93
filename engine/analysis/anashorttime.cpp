/*
 * Short-time helpers for the model analysis: per-frame means of a signal, STFT magnitudes scaled
 * so that a sinusoid's peak reads as its amplitude, and harmonic peak picking on a log spectrum.
 * The three functions are independent, and callers pass in frame centres and lengths worked out
 * elsewhere.
 */
#include "analysis/anashorttime.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/fastmath.h"
#include "dsp/peak.h"
#include "dsp/sinusoid.h"
#include "dsp/namedwindow.h"
#include "dsp/stft.h"

void ana_frame_means(const float* x, int n, const int* centres, const int* lengths, int nframes, float* means)
{
    for (int i = 0; i < nframes; i++) {
        int L = lengths[i];
        if (L < 1) {
            means[i] = 0.0f;
            continue;
        }
        // The frame starts L / 2 samples before the centre, so centre 100 with L 5 covers 98 ..
        // 102. Samples outside the signal add nothing but still count in the divisor.
        long long start = (long long)centres[i] - L / 2;
        float sum = 0.0f;
        for (int q = 0; q < L; q++) {
            long long idx = start + q;
            if (idx >= 0 && idx < n) sum += x[idx];
        }
        means[i] = sum / (float)L;
    }
}

void ana_stft_normalized(const float* wave, int nsamples, const int* centres, const int* lengths, int nframes,
                         int nfft, const char* window, float** magnitudes, float** phases)
{
    if (nframes < 1) return;
    /* The scale rests on the sum of the 1024-point window. It is summed
     * here rather than through a 1024-point transform, which an nfft
     * below 1024 would not hold. */
    float* w = spec_window(window, 1024, 2);
    if (!w) return;
    float S = 0.0f;
    for (int j = 0; j < 1024; j++) S += w[j];
    free(w);
    float half_sum = S / 2.0f;
    spec_stft(wave, nsamples, centres, lengths, nframes, nfft, window, 0, 2, NULL, NULL, magnitudes, phases);
    if (!magnitudes) return;
    for (int i = 0; i < nframes; i++) {
        // Dividing by each frame's own length cancels the growth of the window sum with window
        // length.
        float g = (1024.0f / half_sum) / (float)lengths[i];
        for (int j = 0; j <= nfft / 2; j++) magnitudes[i][j] *= g;
    }
}

void ana_harmonic_peaks(const float* logmag, const float* second, int nfft, float rate, int nhar, float f0,
                        float* amplitudes, float* values)
{
    const int top = nfft / 2 - 1; /* the last bin with two neighbours */
    if (top < 1) return;
    for (int h = 1; h <= nhar; h++) {
        // Search band in bins: for f0 200 Hz at 16000 Hz with nfft 1024, h = 1 gives 8.96 ..
        // 16.64, rounded to bins 9 .. 17.
        float fl = (((float)h - 0.3f) * f0) / rate * (float)nfft;
        float fh = (((float)h + 0.3f) * f0) / rate * (float)nfft;
        /* compared before conversion, so huge or NaN values stay in range */
        int lo = fl > 1.0f ? (fl < (float)top ? fm_round(fl) : top) : 1;
        int hi = fh < (float)top ? (fh > 0.0f ? fm_round(fh) : 0) : top;
        int k = dsp_peak_in_range(logmag, lo, hi, 1);
        float p = (float)k;
        float v = spec_parabolic_peak(logmag, k, &p);
        amplitudes[h - 1] = expf(v);
        int j = (int)floorf(p);
        // Capping j at top keeps j + 1 within the nfft/2 + 1 values of second.
        if (j > top) j = top;
        float t = p - (float)j;
        values[h - 1] = second[j] + (second[j + 1] - second[j]) * t;
    }
}
