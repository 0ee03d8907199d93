/* rdtable.cpp: Rd spectrum table, Rd fit and track smoothing (see rdtable.h). */
#include "speech/rdtable.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "dsp/fastmath.h"
#include "dsp/peak.h"
#include "dsp/sinusoid.h"
#include "speech/lfmodel.h"

RdSpectrumTable* rdtab_new(const float* rd, int nrd, int nhar)
{
    if (nrd < 0 || nhar < 0) return NULL;
    RdSpectrumTable* t = (RdSpectrumTable*)calloc(1, sizeof(RdSpectrumTable));
    if (!t) return NULL;
    // Each array gets one more element than counted, so counts of 0 still allocate. power is
    // zeroed, so rows never built stay NULL.
    t->power = (float**)calloc((size_t)nrd + 1, sizeof(float*));
    t->rd = (float*)malloc(((size_t)nrd + 1) * sizeof(float));
    float* freq = (float*)malloc(((size_t)nhar + 1) * sizeof(float));
    if (!t->power || !t->rd || !freq) goto fail;
    t->nrd = nrd;
    t->nhar = nhar;

    for (int k = 0; k < nhar; k++) freq[k] = (float)((double)(k + 1) * 200.0);
    for (int b = 0; b < nrd; b++) {
        t->rd[b] = rd[b];
        LfParams p = lfm_params_from_rd(rd[b], 0.005f, 1.0f);
        float* row = lfm_pulse_spectrum(p, freq, nhar, NULL);
        // On failure the rows built so far are already in t->power. rdtab_free releases them
        // together with the NULL rows.
        if (!row) goto fail;
        t->power[b] = row;
        for (int k = 0; k < nhar; k++) {
            // Dividing the derivative's amplitude by k + 1 turns it into the flow's amplitude
            // before squaring. Harmonic 3, for example, is divided by 3 and then squared.
            row[k] = (float)((double)row[k] / (double)(k + 1));
            row[k] = row[k] * row[k];
        }
    }
    free(freq);
    return t;

fail:
    free(freq);
    rdtab_free(t);
    return NULL;
}

void rdtab_free(RdSpectrumTable* table)
{
    if (!table) return;
    if (table->power)
        for (int b = 0; b < table->nrd; b++) free(table->power[b]);
    free(table->power);
    free(table->rd);
    free(table);
}

float rdtab_fit(const float* amp, int n, const RdSpectrumTable* table)
{
    const int nrd = table->nrd;
    const int m = n < table->nhar ? n : table->nhar;
    if (m < 1 || nrd < 1) return 0.0f;
    float* P = (float*)malloc((size_t)m * sizeof(float));
    float* err = (float*)malloc((size_t)nrd * sizeof(float));
    if (!P || !err) {
        free(P);
        free(err);
        return 0.0f;
    }
    for (int k = 0; k < m; k++) P[k] = amp[k] * amp[k];

    for (int b = 0; b < nrd; b++) {
        const float* row = table->power[b];
        // Scaling each row to the frame's fundamental makes the k = 0 term r = 1, which adds 0.
        // The fit therefore compares only spectral shape.
        const float g = P[0] / row[0];  /* match the fundamentals */
        float sum = 0.0f;
        for (int k = 0; k < m; k++) {
            const float W = row[k] * g;
            // Each term is r - 1 - ln r. It is 0 when r = 1, and r = 2 adds 1 - ln 2 ≈ 0.307, so
            // both excess and shortfall raise the error.
            const float r = P[k] / W;
            /* Itakura-Saito divergence of the two powers. */
            sum += (r - 1.0f) - 0.6931472f * fast_log2(r);
        }
        const float d = sum / (float)m;
        // The mean is passed through fast_log2 and expf. This returns d up to fast_log2's
        // precision.
        err[b] = expf(0.6931472f * fast_log2(d));
    }

    // i is the index of the best candidate among all rows. A candidate at either end has no
    // neighbour on one side for the parabola.
    const int i = dsp_argext(err, 0, nrd - 1, -1);
    float est;
    if (i == 0 || i == nrd - 1) {
        est = table->rd[i];
    } else {
        float pos;
        spec_parabolic_peak(err, i, &pos);
        const int j = (int)pos;
        // The fractional vertex position interpolates linearly between candidates. pos = 10.25
        // gives rd[10] + 0.25 (rd[11] - rd[10]).
        const float t = pos - (float)j;
        est = table->rd[j] + (table->rd[j + 1] - table->rd[j]) * t;
    }
    free(P);
    free(err);
    return est;
}

float* smod_smooth_track(const float* x, int n, int w)
{
    // At least one element is allocated, so n <= 0 still returns a freeable array.
    float* y = (float*)calloc(n > 0 ? (size_t)n : 1, sizeof(float));
    if (!y || n <= 0) return y;
    /* A window of one sample leaves every value as it is; shorter windows
     * (a hop so long that the window rounds to nothing) do the same. */
    if (n < w || w < 2) {
        memcpy(y, x, (size_t)n * sizeof(float));
        return y;
    }
    const int h = w / 2;
    const float fw = (float)w;
    float s0 = 0.0f, s1 = 0.0f;
    // The sums cover the first w and the last w values, which give the head and tail fill values.
    for (int i = 0; i < w; i++) {
        s0 += x[i];
        s1 += x[n - w + i];
    }
    const float m0 = s0 / fw, m1 = s1 / fw;
    for (int i = 0; i < h; i++) {
        y[i] = m0;
        y[n - h + i] = m1;
    }
    if (h < n - h) {
        // Window s covers x[s .. s + w - 1] and writes its centre h + s, so outputs h through n -
        // h - 1 are filled.
        for (int s = 0; s <= n - 2 * h - 1; s++) {
            const float* win = x + s;
            float sum = 0.0f;
            for (int i = 0; i < w; i++) sum += win[i];
            const float mu = sum / fw;
            int count = 0;
            float pos = 0.0f;
            for (int i = 0; i < w; i++) {
                if (win[i] >= mu) count++;
                // A value equal to the mean counts both ways and nets 0. For the window {1, 2, 6},
                // mu = 3, count = -1 and pos = 3, so y = 3 - 3/9 ≈ 2.67, moved toward the median
                // 2.
                if (win[i] <= mu) count--;
                const float dev = win[i] - mu;
                if (dev > 0.0f) pos += dev;
            }
            /* Toward the side that holds more values: the median. */
            y[h + s] = mu + (float)count * pos / fw / fw;
        }
    }
    return y;
}
