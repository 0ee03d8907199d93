/*
 * Finds the harmonic amplitudes and phases of each voiced frame of a signal. A frame counts as
 * voiced when its F0 is positive and finite and its window of nperiod periods fits in 2^24
 * samples. The frame index, window length and centre of each voiced frame are collected, and then
 * one of two methods runs. One measures each frame with its own chirp-z transform; the other
 * computes normalised Blackman spectra with an FFT size shared by all frames and picks the
 * harmonic peaks. Each frame gets its outputs through give_outputs, and unvoiced frames are left
 * without any.
 */
#include "analysis/anaharm.h"

#include <math.h>
#include <stdlib.h>

#include "analysis/anachirp.h"
#include "analysis/anashorttime.h"
#include "dsp/fastmath.h"

namespace {

const double kMaxWindow = 16777216.0; /* 2^24 samples */

/* 2 round((fs / f) (nperiod 0.5)), the products in single precision;
 * negative when the window would not fit. */
long long window_length(float fs, float f, float nperiod)
{
    // For example fs = 44100, f = 200 and nperiod = 4 give x = 441 and a length of 882. Doubling
    // the rounded half always gives an even length.
    float x = (fs / f) * (nperiod * 0.5f);
    double r = round((double)x);
    if (!(r >= 0.0) || 2.0 * r > kMaxWindow) return -1;
    return 2 * (long long)r;
}

int harmonic_count(float fs, float f, int maxnhar)
{
    if (maxnhar < 1) return 0;
    // This counts the harmonics below Nyquist, capped at maxnhar: 44100 / 200 / 2 = 110.25 gives
    // 110.
    float x = floorf((fs / f) * 0.5f);
    if (!(x < (float)maxnhar)) return maxnhar;
    return (int)x;
}

bool voiced(float fs, float f, float nperiod)
{
    return f > 0.0f && isfinite(f) && window_length(fs, f, nperiod) >= 0;
}

/* Gives frame i its zero-filled outputs; false when memory runs out. */
bool give_outputs(int i, int k, int* nhar, float** ampl, float** phase)
{
    // At least one element is allocated, so a frame with no harmonics still gets valid buffers.
    size_t m = k > 0 ? (size_t)k : 1;
    float* a = (float*)calloc(m, sizeof(float));
    float* p = (float*)calloc(m, sizeof(float));
    if (!a || !p) {
        free(a);
        free(p);
        return false;
    }
    nhar[i] = k;
    ampl[i] = a;
    phase[i] = p;
    return true;
}

void czt_method(const float* signal, int nsample, float fs, const float* f0, int maxnhar, const int* vi,
                const int* vl, const int* vc, int nv, int* nhar, float** ampl, float** phase)
{
    for (int k = 0; k < nv; k++) {
        int i = vi[k], L = vl[k], c = vc[k];
        float f = f0[i];
        float* s = (float*)calloc(L > 0 ? (size_t)L : 1, sizeof(float));
        // When memory runs out the remaining frames are skipped; frames already measured keep
        // their outputs.
        if (!s) return;
        for (int m = 0; m < L; m++) {
            long long idx = (long long)c - L / 2 + m;
            if (idx >= 0 && idx < nsample) s[m] = signal[idx];
        }
        int K = harmonic_count(fs, f, maxnhar);
        if (!give_outputs(i, K, nhar, ampl, phase)) {
            free(s);
            return;
        }
        ana_czt_harmonics(s, L, f, fs, K, ampl[i], phase[i]);
        free(s);
    }
}

void peak_method(const float* signal, int nsample, float fs, const float* f0, int maxnhar, const int* vi, const int* vl,
                 const int* vc, int nv, int N, int* nhar, float** ampl, float** phase)
{
    const int half = N / 2, nbin = half + 1;
    if (nv < 1) return;
    float** mag = (float**)calloc((size_t)nv, sizeof(float*));
    float** ph = (float**)calloc((size_t)nv, sizeof(float*));
    bool ok = mag && ph;
    for (int k = 0; ok && k < nv; k++) {
        mag[k] = (float*)calloc((size_t)nbin, sizeof(float));
        ph[k] = (float*)calloc((size_t)nbin, sizeof(float));
        ok = mag[k] && ph[k];
    }
    if (ok) {
        ana_stft_normalized(signal, nsample, vc, vl, nv, N, "blackman", mag, ph);
        for (int k = 0; k < nv; k++) {
            int i = vi[k];
            float* M = mag[k];
            // Magnitudes become natural logarithms before peak picking; 1e-8 keeps log finite for
            // empty bins.
            for (int j = 0; j <= half; j++) M[j] = (float)log((double)M[j] + 1e-8);
            int K = harmonic_count(fs, f0[i], maxnhar);
            if (!give_outputs(i, K, nhar, ampl, phase)) break;
            ana_harmonic_peaks(M, ph[k], N, fs, K, f0[i], ampl[i], phase[i]);
        }
    }
    for (int k = 0; k < nv; k++) {
        if (mag) free(mag[k]);
        if (ph) free(ph[k]);
    }
    free(mag);
    free(ph);
}

} // namespace

void ana_stft_peaks_harmonics(const float* signal, int nsample, float fs, const float* f0, int nfrm, float thop,
                              float nperiod, int maxnhar, int use_czt, int* nhar, float** ampl, float** phase)
{
    if (nfrm < 1 || !f0) return;
    if (nsample < 0) nsample = 0;
    // The shared FFT size comes from the lowest voiced F0, but from no F0 above 1000 Hz, because
    // the search starts there.
    float f0min = 1000.0f;
    int nv = 0;
    for (int i = 0; i < nfrm; i++) {
        if (!voiced(fs, f0[i], nperiod)) continue;
        nv++;
        if (f0[i] < f0min) f0min = f0[i];
    }
    if (nv == 0) return;
    long long lmax = window_length(fs, f0min, nperiod);
    if (lmax < 0) return;
    // The next power of two at or above the longest window: 882 gives N = 1024.
    int N = (int)pow(2.0, ceil(log2((double)(lmax > 0 ? lmax : 1))));
    int* vi = (int*)calloc((size_t)nv, sizeof(int));
    int* vl = (int*)calloc((size_t)nv, sizeof(int));
    int* vc = (int*)calloc((size_t)nv, sizeof(int));
    if (vi && vl && vc) {
        float hop = thop * fs;
        int k = 0;
        for (int i = 0; i < nfrm; i++) {
            if (!voiced(fs, f0[i], nperiod)) continue;
            float t = (float)i * hop;
            /* centres far outside the waveform only read zeros */
            if (!(t < 1e9f)) t = 1e9f;
            if (!(t > -1e9f)) t = -1e9f;
            vi[k] = i;
            vl[k] = (int)window_length(fs, f0[i], nperiod);
            vc[k] = (int)fm_round(t);
            k++;
        }
        // Both methods get the same frame lists; N is used only by the peak method.
        if (use_czt)
            czt_method(signal, nsample, fs, f0, maxnhar, vi, vl, vc, nv, nhar, ampl, phase);
        else
            peak_method(signal, nsample, fs, f0, maxnhar, vi, vl, vc, nv, N, nhar, ampl, phase);
    }
    free(vi);
    free(vl);
    free(vc);
}
