/*
 * Refines a given F0 track in normalised frequency (Hz divided by rate). For each voiced frame it
 * runs an instantaneous-frequency detector on a segment around the frame centre at k times F0 for
 * k = 1, 2, 3. It then averages the quotients that stay close to the frame's entry F0.
 */
#include "analysis/anaf0.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/fastmath.h"
#include "dsp/ifdetect.h"

void ana_refine_f0(const float* wave, int nsamples, float rate, float* f0, int nframes, float thop)
{
    const float hop = thop * rate;
    for (int i = 0; i < nframes; i++) {
        float f = f0[i];
        if (!(f > 0.0f) || !isfinite(f)) continue;
        float fn = f / rate;
        // 4 / fn is four periods in samples: 100 Hz at 44100 Hz gives 1764.
        if (!(fn > 0.0f) || !(4.0f / fn <= 16777216.0f)) continue;
        float t = (float)i * hop;
        if (!(t < 1e9f)) t = 1e9f;
        if (!(t > -1e9f)) t = -1e9f;
        const long long c = fm_round(t);
        // The tolerance is 10 % of the entry F0 in normalised units: 200 Hz at 44100 Hz gives
        // about 0.000454.
        const double tol = (double)f * 0.1 / (double)rate;
        float sum = 0.0f;
        int count = 0;
        for (int k = 1; k <= 3; k++) {
            IfDetector* det = dsp_ifdetector_new((float)k * fn, fn);
            if (!det) continue;
            int L = det->kernel_length;
            float* seg = (float*)calloc(L > 0 ? (size_t)L : 1, sizeof(float));
            if (seg) {
                for (int q = 0; q < L; q++) {
                    // Centred on the frame; samples outside the wave stay 0 from calloc.
                    long long idx = c - L / 2 + q;
                    if (idx >= 0 && idx < nsamples) seg[q] = wave[idx];
                }
                float nu = dsp_ifdetector_estimate(det, seg, L);
                float cand = nu / (float)k;
                /* NaN (silence) fails the comparison and is not taken */
                if (fabs((double)(cand - fn)) < tol) {
                    sum += cand;
                    count++;
                }
                free(seg);
            }
            dsp_ifdetector_free(det);
        }
        // Scaled back from normalised frequency to Hz.
        if (count > 0) f0[i] = rate * (sum / (float)count);
    }
}
