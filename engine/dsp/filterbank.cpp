/* Filterbank record, its application, and the Bark and mel constructors. */
#include "dsp/filterbank.h"
#include "dsp/fastmath.h"

#include <math.h>
#include <stdlib.h>

Filterbank* spec_fbank_new(int nbin, float freq_span, int nband)
{
    if (nbin < 0 || nband < 0) return NULL;
    Filterbank* fb = (Filterbank*)malloc(sizeof(Filterbank));
    if (!fb) return NULL;
    fb->nband = nband;
    fb->nbin = nbin;
    fb->freq_span = freq_span;
    // A bank with no bands still asks for one element, so a zero-size calloc is never mistaken for
    // failure.
    size_t nb = nband > 0 ? (size_t)nband : 1;
    fb->weights = (float**)calloc(nb, sizeof(float*));
    fb->start = (int*)calloc(nb, sizeof(int));
    fb->end = (int*)calloc(nb, sizeof(int));
    if (!fb->weights || !fb->start || !fb->end) {
        // No per-band arrays exist yet, so the free loop is skipped.
        fb->nband = 0;
        spec_fbank_free(fb);
        return NULL;
    }
    for (int j = 0; j < nband; j++) {
        fb->weights[j] = (float*)calloc(nbin > 0 ? (size_t)nbin : 1, sizeof(float));
        if (!fb->weights[j]) {
            // Bands j and later are still NULL from calloc, so spec_fbank_free frees only the ones
            // already made.
            spec_fbank_free(fb);
            return NULL;
        }
        // start is 0 from calloc and end is nbin, so a new band covers every bin with zero weight
        // until a constructor fills it.
        fb->end[j] = nbin;
    }
    return fb;
}

void spec_fbank_free(Filterbank* fb)
{
    if (!fb) return;
    if (fb->weights)
        for (int j = 0; j < fb->nband; j++) free(fb->weights[j]);
    free(fb->start);
    free(fb->end);
    free(fb->weights);
    free(fb);
}

static float band_raw(const Filterbank* fb, int j, const float* x)
{
    float s = 0.0f;
    const float* w = fb->weights[j];
    for (int k = fb->start[j]; k < fb->end[j]; k++) s += w[k] * x[k];
    return s;
}

static float band_scale(float s, int compress)
{
    // With compress set, the band energy is raised to the power 0.33. Otherwise its natural log is
    // taken as log2 times ln 2, with 1e-15 added so that zero energy gives a finite value.
    if (compress) return (float)pow((double)s, 0.33);
    float x = (float)((double)s + 1e-15);
    return fast_log2(x) * 0.6931472f;
}

float** spec_fbank_apply(const Filterbank* fb, float* const* spectra, int nframe, int reserved_a,
                         int reserved_b, int compress)
{
    if (nframe < 0) return NULL;
    // Each frame gets its own row of nband values; if a row cannot be allocated, the rows made so
    // far are freed.
    float** out = (float**)calloc(nframe > 0 ? (size_t)nframe : 1, sizeof(float*));
    if (!out) return NULL;
    for (int i = 0; i < nframe; i++) {
        out[i] = (float*)calloc(fb->nband > 0 ? (size_t)fb->nband : 1, sizeof(float));
        if (!out[i]) {
            for (int r = 0; r < i; r++) free(out[r]);
            free(out);
            return NULL;
        }
    }
    for (int i = 0; i < nframe; i++)
        for (int j = 0; j < fb->nband; j++) out[i][j] = band_scale(band_raw(fb, j, spectra[i]), compress);
    return out;
}

float* spec_fbank_apply_frame(const Filterbank* fb, const float* spectrum, int reserved_a, int reserved_b,
                              int compress)
{
    float* out = (float*)calloc(fb->nband > 0 ? (size_t)fb->nband : 1, sizeof(float));
    if (!out) return NULL;
    for (int j = 0; j < fb->nband; j++) out[j] = band_raw(fb, j, spectrum);
    for (int j = 0; j < fb->nband; j++) out[j] = band_scale(out[j], compress);
    return out;
}

Filterbank* spec_fbank_bark_new(int nbin, float freq_span, int nband)
{
    Filterbank* fb = spec_fbank_new(nbin, freq_span, nband);
    if (!fb) return NULL;
    // lg10 is log2(10), so fast_pow2(y * lg10) gives 10^y.
    const float lg10 = fast_log2(10.0f);
    for (int j = 0; j < nband; j++) {
        const float c = (float)j;
        // Band j is centred at Bark value j; f converts that centre to Hz by inverting the zk
        // mapping below.
        const float f = (float)(600.0 * sinh((double)c / 6.0));
        const double s = (double)(f * f);
        // e is a per-band gain that depends only on the centre frequency, through s = f^2.
        const float e = (float)((s * s / (s + 1.6e5)) / (s + 1.6e5) * (s + 1.44e6) / (s + 9.61e6));
        float* w = fb->weights[j];
        for (int k = 0; k < nbin; k++) {
            const float fk = ((float)k / (float)nbin) * freq_span;
            const float zk = (float)(6.0 * asinh((double)fk / 600.0));
            const float d = c - zk;
            float psi;
            // d = c - zk. Bins more than 1.3 Bark above the centre or 2.5 below it get no weight,
            // and the band is flat within 0.5 Bark of it.
            if (d < -1.3f || d > 2.5f) {
                psi = 0.0f;
            } else if (d < -0.5f) {
                // Above the centre the weight is 10^(2.5(d + 0.5)); for example, d = -1 gives
                // about 0.056.
                const float y = (float)(2.5 * ((double)d + 0.5));
                psi = fast_pow2(y * lg10);
            } else if (d <= 0.5f) {
                psi = 1.0f;
            } else {
                // y equals 0.5 - d, so below the centre the weight is 10^(0.5 - d); for example, d
                // = 1.5 gives 0.1.
                const float y = zk + (0.5f - c);
                psi = fast_pow2(y * lg10);
            }
            w[k] = psi * e;
        }
    }
    return fb;
}

/* Integer conversions of bin positions, clamped to lo .. hi first so that
 * positions beyond int (or NaN, taken as hi) stay defined. */
static int clamp_int(double v, int lo, int hi)
{
    if (!(v < (double)hi)) return hi;
    if (v < (double)lo) return lo;
    return (int)v;
}

Filterbank* spec_fbank_mel_new(int nbin, float freq_span, int nband, float freq_lo, float freq_hi,
                               float bin_scale, float min_halfwidth)
{
    Filterbank* fb = spec_fbank_new(nbin, freq_span, nband);
    if (!fb || nband == 0) return fb;
    float* pts = (float*)malloc(((size_t)nband + 1) * sizeof(float));
    if (!pts) {
        spec_fbank_free(fb);
        return NULL;
    }
    // 779.7906 times log2 equals 1125 times ln, so m_lo and m_hi are mel values.
    const float m_lo = 779.7906f * fast_log2((float)((double)freq_lo / 700.0 + 1.0));
    const float m_hi = 779.7906f * fast_log2((float)((double)freq_hi / 700.0 + 1.0));
    const float span = m_hi - m_lo;
    for (int i = 0; i <= nband; i++) {
        const float mi = ((float)i / (float)nband) * span + m_lo;
        // p is mi / 1125 times log2(e), so fast_pow2(p) is e^(mi/1125). pts therefore holds nband
        // + 1 points in Hz, evenly spaced in mel.
        const float p = (mi / 1125.0f) * 1.442695f;
        pts[i] = (float)(((double)fast_pow2(p) - 1.0) * 700.0);
    }
    const float fnbin = (float)nbin;
#define MEL_POS(f) ((((f) * fnbin) / freq_span) * bin_scale)
    for (int j = 0; j < nband; j++) {
        const float centre = pts[j], next = pts[j + 1];
        float lower = 0.0f;
        if (j >= 1) {
            const float prev = pts[j - 1];
            // The rising side starts no closer than min_halfwidth below the centre, and never
            // below 0 Hz.
            if (prev > centre - min_halfwidth) {
                lower = centre - min_halfwidth;
                if (lower < 0.0f) lower = 0.0f;
            } else {
                lower = prev;
            }
        }
        // The falling side likewise reaches at least min_halfwidth above the centre.
        const float upper = centre + min_halfwidth > next ? centre + min_halfwidth : next;

        int end = clamp_int(ceil((double)MEL_POS(upper)), -1, nbin);
        /* Round half away from zero; c > end - 1 is cut back to end - 1. */
        int c = clamp_int(round((double)MEL_POS(centre)), -1, end - 1);
        // The first band always starts at bin 0. Otherwise start is capped at c - 1, so the rising
        // side keeps at least one bin.
        int start = j == 0 ? 0 : clamp_int(floor((double)MEL_POS(lower)), -1, c - 1);
        if (start > c - 1) start = c - 1;
        /* A centre below bin 1 (freq_lo near 0, or fewer than two bins)
         * would put the band's start before bin 0: the band then starts
         * at bin 0 and has no rising side. */
        if (c < 0) c = 0;
        if (start < 0) start = 0;
        if (end < 0) end = 0;
        fb->start[j] = start;
        fb->end[j] = end;
        float* w = fb->weights[j];
        // Tracing start = 2, c = 5, end = 8: bins 2 to 4 get 1/3, 2/3 and 1, and bins 5 to 7 get
        // 1, 2/3 and 1/3. Each loop runs only when its divisor is positive.
        for (int k = start; k < c; k++) w[k] = (float)(k - start + 1) / (float)(c - start);
        for (int k = c; k < end; k++) w[k] = 1.0f - (float)(k - c) / (float)(end - c);
    }
#undef MEL_POS
    free(pts);
    return fb;
}
