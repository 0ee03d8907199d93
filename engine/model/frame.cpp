/*
 * frame.cpp: frame member records and the basic frame container.
 */
#include "model/frame.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "model/conf.h"

/* Zero-filled float array of n elements; one element is allocated for
 * n = 0 so that NULL always means out of memory. */
static float *float_array(int32_t n)
{
    // Every record array below comes from here, so a record with zero harmonics or channels still
    // holds non-NULL pointers that free and realloc handle normally.
    return (float *)calloc(n > 0 ? (size_t)n : 1, sizeof(float));
}

/* Resizes *arr to n floats; -1 (and *arr untouched) when that fails. */
static int float_resize(float **arr, int32_t n)
{
    // realloc keeps the old block on failure, so *arr is only replaced once p is known good; the
    // values up to the old length survive and the added elements are not zeroed.
    float *p = (float *)realloc(*arr, (n > 0 ? (size_t)n : 1) * sizeof(float));
    if (!p) return -1;
    *arr = p;
    return 0;
}

void frame_wrap_phases(float *phase, int32_t n, float x)
{
    const double two_pi = 2.0 * M_PI;
    for (int32_t k = 0; k < n; k++) {
        // Example: phase[0] = 3.0 and x = 0.5 give s = 3.5; 3.5 / 2pi is about 0.557, which rounds
        // to 1, so the stored phase is 3.5 - 6.283 = -2.783. Harmonic k = 1 with the same start
        // gets 3.0 + 1.0 = 4.0, which wraps to about -2.283.
        float s = (float)((double)phase[k] + (double)(k + 1) * (double)x);
        double r = round((double)s / two_pi);
        phase[k] = (float)((double)s - two_pi * r);
    }
}

/* ---- HarmonicRecord -------------------------------------------------- */

HarmonicRecord *harm_new(int32_t n)
{
    if (n < 0) return NULL;
    HarmonicRecord *h = (HarmonicRecord *)calloc(1, sizeof(HarmonicRecord));
    if (!h) return NULL;
    // Both arrays start zero-filled, so a new record has n harmonics of amplitude 0 and phase 0;
    // if either allocation fails, harm_free releases whichever array exists along with the record.
    h->ampl = float_array(n);
    h->phase = float_array(n);
    if (!h->ampl || !h->phase) {
        harm_free(h);
        return NULL;
    }
    h->nhar = n;
    return h;
}

void *harm_copy(const void *rec)
{
    const HarmonicRecord *s = (const HarmonicRecord *)rec;
    if (!s) return NULL;
    HarmonicRecord *h = harm_new(s->nhar);
    if (!h) return NULL;
    if (s->nhar > 0) {
        memcpy(h->ampl, s->ampl, (size_t)s->nhar * sizeof(float));
        memcpy(h->phase, s->phase, (size_t)s->nhar * sizeof(float));
    }
    return h;
}

int harm_copy_into(HarmonicRecord *dst, const HarmonicRecord *src)
{
    // Arrays only ever grow here. If phase fails to grow after ampl did, ampl keeps its new length
    // while nhar and every value stay as they were.
    if (src->nhar > dst->nhar) {
        if (float_resize(&dst->ampl, src->nhar) != 0) return -1;
        if (float_resize(&dst->phase, src->nhar) != 0) return -1;
    }
    if (src->nhar > 0) {
        // memmove keeps the copy well defined when dst and src share arrays, as when a record is
        // copied onto itself.
        memmove(dst->ampl, src->ampl, (size_t)src->nhar * sizeof(float));
        memmove(dst->phase, src->phase, (size_t)src->nhar * sizeof(float));
    }
    dst->nhar = src->nhar;
    return 0;
}

void harm_free(void *rec)
{
    HarmonicRecord *h = (HarmonicRecord *)rec;
    if (!h) return;
    free(h->ampl);
    free(h->phase);
    free(h);
}

void harm_shift_phase(HarmonicRecord *rec, float x)
{
    frame_wrap_phases(rec->phase, rec->nhar, x);
}

float *harm_power(const HarmonicRecord *rec, int in_db)
{
    float *p = float_array(rec->nhar);
    if (!p) return NULL;
    for (int32_t k = 0; k < rec->nhar; k++) {
        float a = rec->ampl[k];
        // Example: amplitude 2 gives power 0.5 * 2 * 2 = 2, or about 3.01 dB; amplitude 0 gives
        // power 0, which log10 turns into minus infinity.
        float pw = (0.5f * a) * a;
        p[k] = in_db ? (float)(10.0 * log10((double)pw)) : pw;
    }
    return p;
}

/* ---- NoiseRecord ----------------------------------------------------- */

NoiseRecord *noise_new(int32_t nchannel, int32_t nhar_e, int32_t npsd)
{
    if (nchannel < 0 || nhar_e < 0 || npsd < 0) return NULL;
    NoiseRecord *r = (NoiseRecord *)calloc(1, sizeof(NoiseRecord));
    if (!r) return NULL;
    r->chan_env = (HarmonicRecord **)calloc(nchannel > 0 ? (size_t)nchannel : 1,
                                            sizeof(HarmonicRecord *));
    r->chan_energy = float_array(nchannel);
    r->psd = float_array(npsd);
    // nchannel is stored before the allocation check so that noise_free walks the zero-filled
    // chan_env on failure; its NULL entries, and those after a failing harm_new below, pass
    // through harm_free.
    r->nchannel = nchannel;
    r->npsd = npsd;
    if (!r->chan_env || !r->chan_energy || !r->psd) {
        noise_free(r);
        return NULL;
    }
    for (int32_t c = 0; c < nchannel; c++) {
        r->chan_env[c] = harm_new(nhar_e);
        if (!r->chan_env[c]) {
            noise_free(r);
            return NULL;
        }
        // Each channel starts with energy 1e-5 and each PSD point at -120 dB, the floor the
        // readers in modelobj.cpp also clamp to.
        r->chan_energy[c] = 1e-5f;
    }
    for (int32_t i = 0; i < npsd; i++) r->psd[i] = -120.0f;
    return r;
}

int noise_copy_into(NoiseRecord *dst, const NoiseRecord *src)
{
    // The PSD is copied first; if a later step fails, dst already carries src's PSD while its
    // channels are still the old ones.
    if (src->npsd > dst->npsd && float_resize(&dst->psd, src->npsd) != 0) return -1;
    if (src->npsd > 0) memmove(dst->psd, src->psd, (size_t)src->npsd * sizeof(float));
    dst->npsd = src->npsd;

    // Growing: both channel arrays are enlarged, then empty envelopes with energy 0 are appended
    // one by one. Example: dst has 2 channels and src 4, so channels 2 and 3 are created here and
    // all four are filled below.
    if (dst->nchannel < src->nchannel) {
        size_t n = (size_t)src->nchannel;
        if (float_resize(&dst->chan_energy, src->nchannel) != 0) return -1;
        HarmonicRecord **env = (HarmonicRecord **)realloc(dst->chan_env, n * sizeof(HarmonicRecord *));
        if (!env) return -1;
        dst->chan_env = env;
        /* Grow one channel at a time so that nchannel always counts
         * envelopes that exist. */
        while (dst->nchannel < src->nchannel) {
            HarmonicRecord *h = harm_new(0);
            if (!h) return -1;
            dst->chan_env[dst->nchannel] = h;
            dst->chan_energy[dst->nchannel] = 0.0f;
            dst->nchannel++;
        }
    } else {
        // Shrinking or equal counts: surplus envelopes are freed and their pointers cleared, while
        // both channel arrays keep their length.
        for (int32_t c = src->nchannel; c < dst->nchannel; c++) {
            harm_free(dst->chan_env[c]);
            dst->chan_env[c] = NULL;
        }
        dst->nchannel = src->nchannel;
    }

    for (int32_t c = 0; c < src->nchannel; c++) {
        dst->chan_energy[c] = src->chan_energy[c];
        // harm_copy_into grows each envelope as needed, so the zero-harmonic envelopes created
        // above take src's sizes.
        if (harm_copy_into(dst->chan_env[c], src->chan_env[c]) != 0) return -1;
    }
    return 0;
}

void *noise_copy(const void *rec)
{
    const NoiseRecord *s = (const NoiseRecord *)rec;
    if (!s) return NULL;
    NoiseRecord *r = noise_new(s->nchannel, 0, s->npsd);
    if (!r) return NULL;
    if (noise_copy_into(r, s) != 0) {
        noise_free(r);
        return NULL;
    }
    return r;
}

void noise_free(void *rec)
{
    NoiseRecord *r = (NoiseRecord *)rec;
    if (!r) return;
    if (r->chan_env) {
        for (int32_t c = 0; c < r->nchannel; c++) harm_free(r->chan_env[c]);
    }
    free(r->chan_env);
    free(r->chan_energy);
    free(r->psd);
    free(r);
}

/* ---- WaveRecord ------------------------------------------------------ */

WaveRecord *wave_new(const float *samples, int32_t n, float rate)
{
    if (n < 0) return NULL;
    WaveRecord *w = (WaveRecord *)calloc(1, sizeof(WaveRecord));
    if (!w) return NULL;
    w->samples = float_array(n);
    if (!w->samples) {
        free(w);
        return NULL;
    }
    if (samples && n > 0) memcpy(w->samples, samples, (size_t)n * sizeof(float));
    w->n = n;
    w->rate = rate;
    // Example: n = 400 samples at rate 16000 give t_offset = -200 / 16000 = -0.0125 s.
    w->t_offset = -(0.5f * (float)n) / rate;
    w->gain = 1.0f;
    w->lead = 0;
    return w;
}

void *wave_copy(const void *rec)
{
    const WaveRecord *s = (const WaveRecord *)rec;
    if (!s) return NULL;
    WaveRecord *w = wave_new(s->samples, s->n, s->rate);
    if (!w) return NULL;
    // wave_new recomputes t_offset from n and rate, so the source's offset, gain and lead are
    // written back over those defaults.
    w->t_offset = s->t_offset;
    w->gain = s->gain;
    w->lead = s->lead;
    return w;
}

void wave_free(void *rec)
{
    WaveRecord *w = (WaveRecord *)rec;
    if (!w) return;
    free(w->samples);
    free(w);
}

/* ---- GlottalGenRecord ------------------------------------------------ */

GlottalGenRecord *ggen_new(GlottalGenFn gen, void *state)
{
    GlottalGenRecord *g = (GlottalGenRecord *)malloc(sizeof(GlottalGenRecord));
    if (!g) return NULL;
    g->gen = gen;
    g->filter_cutoff = 0.0f;
    g->filter_slope = 24.0f;
    g->low_freq_gain = 1.0f;
    g->state = state;
    return g;
}

void *ggen_copy(const void *rec)
{
    if (!rec) return NULL;
    GlottalGenRecord *g = (GlottalGenRecord *)malloc(sizeof(GlottalGenRecord));
    // A plain struct copy: both records point to the same gen and state, and ggen_free releases
    // neither.
    if (g) *g = *(const GlottalGenRecord *)rec;
    return g;
}

void ggen_free(void *rec)
{
    free(rec);
}

/* ---- Frame container ------------------------------------------------- */

SlotContainer *frame_new(int32_t nhar, int32_t nchannel, int32_t nhar_e, int32_t npsd)
{
    SlotContainer *f = slots_new(3);
    if (!f) return NULL;
    HarmonicRecord *hm = harm_new(nhar);
    // On a failed attach the record is freed here together with the frame; hm may be NULL, which
    // harm_free accepts. The noise record below follows the same pattern.
    if (!hm || slots_attach(f, FRM_HM, hm, harm_free, harm_copy) != 0) {
        harm_free(hm);
        slots_free(f);
        return NULL;
    }
    NoiseRecord *nm = noise_new(nchannel, nhar_e, npsd);
    if (!nm || slots_attach(f, FRM_NM, nm, noise_free, noise_copy) != 0) {
        noise_free(nm);
        slots_free(f);
        return NULL;
    }
    // An F0 of exactly 0.0 is the value frame_has_hnm accepts without FRM_HM.
    if (slots_set_float(f, FRM_F0, 0.0f) != 0) {
        slots_free(f);
        return NULL;
    }
    return f;
}
