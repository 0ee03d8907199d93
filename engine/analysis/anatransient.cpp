/*
 * Detects transients in a noise residual from the group delay of short windows. Each frame's
 * Blackman-windowed, slightly dithered residual gives a power-weighted smoothed group delay per
 * bin, and the positive part raised to the fourth power fills a bin-by-frame map. ana_noise
 * smooths that map over time, shifts it, counts the bins showing late energy, and flags frames
 * whose bandwidth is wide. Each run of flagged frames becomes a WaveRecord of residual samples
 * attached to its middle frame. group_delay_block does the transforms shared by both group-delay
 * functions.
 */
#include "analysis/anatransient.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/dspfft.h"
#include "dsp/fastmath.h"
#include "dsp/interp.h"
#include "dsp/rng.h"
#include "model/frame.h"
#include "model/slots.h"

namespace {

bool power_of_two(int n) { return n >= 2 && (n & (n - 1)) == 0; }

/* The group delay G[0..n/2] and the spectrum (C, E) of the centred window,
 * in a block of 6n floats: A, B, C, E and the FFT work area. */
float* group_delay_block(const float* x, int n, float* G)
{
    float* blk = (float*)calloc((size_t)6 * n, sizeof(float));
    if (!blk) return NULL;
    float *A = blk, *B = blk + n, *C = blk + 2 * n, *E = blk + 3 * n, *work = blk + 4 * n;
    const int M = n / 2;
    // A is the window rotated so that x[n/2] sits at index 0 and the first half wraps to the end.
    for (int q = 0; q < M; q++) {
        A[q] = x[M + q];
        A[M + q] = x[q];
    }
    // B is still all zero from calloc, so this transform sees only the window in A.
    dsp_fft(A, B, C, E, n, work, -1.0f);
    for (int q = 0; q < M; q++) {
        // B becomes the window times minus its time offset from the centre: x[M + q], which lies q
        // samples after the centre, weighs -q, and x[q], which lies M - q samples before it,
        // weighs M - q.
        B[q] = (float)(M - (M + q)) * x[M + q];
        B[M + q] = (float)(M - q) * x[q];
    }
    // A is cleared so that the second transform sees only the ramp-weighted window in B; its
    // output overwrites A and B.
    for (int q = 0; q < n; q++) A[q] = 0.0f;
    dsp_fft(A, B, A, B, n, work, -1.0f);
    // The two spectra are combined and divided by the bin power C^2 + E^2.
    for (int k = 0; k <= M; k++) G[k] = (A[k] * E[k] - B[k] * C[k]) / (C[k] * C[k] + E[k] * E[k]);
    return blk;
}

// Keeps a frame time within +-1e9 before rounding; NaN fails the first test and becomes 1e9.
float clamp_centre(float t)
{
    if (!(t < 1e9f)) return 1e9f;
    if (!(t > -1e9f)) return -1e9f;
    return t;
}

} // namespace

void ana_frame_group_delay(const float* x, int n, float* delay, float* re, float* im)
{
    if (!power_of_two(n)) return;
    float* G = (float*)malloc(((size_t)n / 2 + 1) * sizeof(float));
    if (!G) return;
    float* blk = group_delay_block(x, n, G);
    if (blk) {
        for (int k = 0; k <= n / 2; k++) {
            delay[k] = G[k];
            // re and im are read from C and E, at offsets 2n and 3n in the block.
            if (re) re[k] = blk[2 * n + k];
            if (im) im[k] = blk[3 * n + k];
        }
        free(blk);
    }
    free(G);
}

float* ana_smoothed_group_delay(const float* x, int n, int b)
{
    if (!power_of_two(n) || b < 0) return NULL;
    const int M = n / 2;
    float* G = (float*)malloc(((size_t)M + 1) * sizeof(float));
    float* P = (float*)malloc(((size_t)M + 1) * sizeof(float));
    float* out = (float*)malloc(((size_t)M + 1) * sizeof(float));
    float* blk = (G && P && out) ? group_delay_block(x, n, G) : NULL;
    if (!blk) {
        free(G);
        free(P);
        free(out);
        return NULL;
    }
    const float *C = blk + 2 * n, *E = blk + 3 * n;
    // P, the power of each bin, weights the averaging, so bins with little energy hardly move the
    // result.
    for (int k = 0; k <= M; k++) P[k] = C[k] * C[k] + E[k] * E[k];
    for (int R = 0; R <= M; R++) {
        // The bin range is clipped at 0 and n/2: with b = 2, R = 0 averages bins 0 .. 2.
        int lo = R - b > 0 ? R - b : 0;
        int hi = R + b < M ? R + b : M;
        float num = 0.0f, den = 0.0f;
        for (int k = lo; k <= hi; k++) {
            num += G[k] * P[k];
            den += P[k];
        }
        // Dividing by n gives the delay as a fraction of the window length.
        out[R] = num / den / (float)n;
    }
    free(blk);
    free(G);
    free(P);
    return out;
}

float** ana_noise_frame(const ModelParams* params, const float* residual, int nsamples, float rate, int nframes,
                        int n, int b)
{
    if (!params || nframes < 0 || !power_of_two(n) || b < 0) return NULL;
    const int M = n / 2;
    float** map = (float**)calloc((size_t)M + 1, sizeof(float*));
    float* w = (float*)malloc((size_t)n * sizeof(float));
    float* x = (float*)malloc((size_t)n * sizeof(float));
    bool ok = map && w && x;
    // Each of the n/2 + 1 rows has one entry per frame; a failed allocation stops the loop, and
    // the map is freed below.
    for (int k = 0; ok && k <= M; k++) ok = (map[k] = (float*)calloc((size_t)(nframes > 0 ? nframes : 1), sizeof(float))) != NULL;
    if (ok) {
        // These are Blackman coefficients; the middle term, 0.5, is written into the formula.
        const double a0 = (double)0.42f, a2 = (double)0.08f;
        for (int j = 0; j < n; j++)
            w[j] = (float)(a0 - 0.5 * cos(2.0 * M_PI * j / n) + a2 * cos(4.0 * M_PI * j / n));
        for (int i = 0; ok && i < nframes; i++) {
            // The window is n samples starting n/2 before the frame's sample, and samples outside
            // the residual read as 0.
            long long c = fm_round(clamp_centre(params->thop * rate * (float)i));
            for (int j = 0; j < n; j++) {
                long long idx = c - M + j;
                x[j] = (residual && idx >= 0 && idx < nsamples) ? residual[idx] : 0.0f;
            }
            for (int j = 0; j < n; j++) {
                // Gaussian dither in the Box-Muller form sqrt(-2 ln u) cos(phi), scaled by 1e-5
                // and added before windowing; it takes two rng_rand draws per sample.
                float u = (float)rng_rand() / 32767.0f;
                float phi = 6.2831855f * (float)rng_rand() / 32767.0f;
                float g = (float)sqrt(-2.0 * (double)fast_ln(u)) * dsp_fast_cos(phi);
                x[j] = (x[j] + 0.00001f * g) * w[j];
            }
            float* d = ana_smoothed_group_delay(x, n, b);
            if (!d) {
                ok = false;
                break;
            }
            for (int k = 0; k <= M; k++) {
                // Negative delays count as 0, and the fourth power stresses large delays;
                // ana_noise takes the fourth root after smoothing.
                float v = d[k] > 0.0f ? d[k] : 0.0f;
                map[k][i] = v * v * v * v;
            }
            free(d);
        }
    }
    free(w);
    free(x);
    if (!ok && map) {
        for (int k = 0; k <= M; k++) free(map[k]);
        free(map);
        return NULL;
    }
    return map;
}

void ana_noise(const ModelParams* params, const float* residual, int nsamples, float rate, const float* f0,
               int nframes, FrameSequence* fseq)
{
    if (!params || !residual || !f0 || !fseq || nsamples < 0) return;
    const float thop = params->thop;
    if (!(thop > 0.0f) || !isfinite(thop) || !(rate > 0.0f) || !(rate <= 1e6f)) return;
    if (nframes > fseq_nframes(fseq)) nframes = fseq_nframes(fseq);
    if (nframes < 2) return;
    // N is the power of two at or above 20 ms, e.g. 512 for 320 samples at 16000 Hz, and then b =
    // ceil(0.01 N) = 6 bins of smoothing.
    const int N = (int)pow(2.0, ceil(log2(0.02 * (double)rate)));
    if (N < 2) return;
    const int b = (int)ceil(0.01 * (double)N);
    const int M = N / 2;
    float** map = ana_noise_frame(params, residual, nsamples, rate, nframes, N, b);
    if (!map) return;
    // The smoothing span is 5 ms in frames, i.e. 1 frame for a 5 ms hop.
    const float h = 0.005f / thop;
    // s is half a window in frames, capped at nframes: round(512 / (2 * 0.005 * 16000)) =
    // round(3.2) = 3.
    double sd = round((double)N / (2.0 * (double)thop * (double)rate));
    const int s = sd < (double)nframes ? (int)sd : nframes;
    int* flag = (int*)calloc((size_t)nframes, sizeof(int));
    bool ok = flag != NULL;
    for (int k = 0; ok && k <= M; k++) {
        float* m = dsp_moving_average(map[k], nframes, h);
        if (!m) {
            ok = false;
            break;
        }
        // Each frame takes the smoothed value from s frames earlier, so a window's delay is
        // credited to the frame at its end; the double square root undoes the fourth power.
        for (int j = nframes - 1; j >= s; j--) map[k][j] = sqrtf(sqrtf(m[j - s]));
        /* the first s frames have no window ending near them: no delay */
        for (int j = 0; j < s; j++) map[k][j] = 0.0f;
        free(m);
    }
    if (ok) {
        for (int i = 0; i < nframes; i++) {
            bool voiced = f0[i] > 0.0f;
            float t = voiced ? 0.1f : 0.05f;
            int count = 0;
            for (int k = 0; k <= M; k++)
                if (map[k][i] > t) count++;
            // Bandwidth in Hz of the bins above the threshold: 130 bins at 16000 Hz with N 512
            // span 4062.5 Hz, which is above the 4000 Hz voiced limit.
            float bw = (float)count * rate / (float)N;
            flag[i] = bw > (voiced ? 4000.0f : 2000.0f) ? 1 : 0;
        }
    }
    // The map is freed before the run search, which needs only flag.
    for (int k = 0; k <= M; k++) free(map[k]);
    free(map);
    if (!ok) {
        free(flag);
        return;
    }
    for (int i = 1; i < nframes;) {
        // A run starts where an unflagged frame is followed by a flagged one, so a run that begins
        // at frame 0 is never kept.
        if (!(flag[i - 1] == 0 && flag[i] == 1)) {
            i++;
            continue;
        }
        int j = i;
        while (j < nframes && flag[j] == 1) j++;
        // L is the run's duration in samples and K its middle frame: frames 4 .. 7 give K = 5 and
        // a segment centred on frame 5's sample.
        int L = fm_round((float)(j - i) * rate * thop);
        int K = (i + j - 1) / 2;
        long long c = fm_round(clamp_centre((float)K * rate * thop));
        float* seg = (float*)calloc((size_t)(L > 0 ? L : 1), sizeof(float));
        if (seg) {
            for (int q = 0; q < L; q++) {
                long long idx = c - L / 2 + q;
                if (idx >= 0 && idx < nsamples) seg[q] = residual[idx];
            }
            WaveRecord* wr = wave_new(seg, L, rate);
            SlotContainer* fr = fseq->frames[K];
            // If the frame is missing or slots_attach refuses the record, the record is freed
            // here.
            if (wr && (!fr || slots_attach(fr, FRM_TRS, wr, wave_free, wave_copy) != 0)) wave_free(wr);
            free(seg);
        }
        // Frame j is unflagged or past the end, so no run can start at j and the search resumes at
        // j + 1.
        i = j + 1;
    }
    free(flag);
}
