/* rtsynth.cpp: the synthesiser object, its rings and the output ring. */
#include "rtsynth/rtsynth.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <new>
#include <thread>

#include "dsp/fastmath.h"
#include "dsp/warpaxis.h"
#include "model/conf.h"
#include "speech/noise.h"


/* ---- Rings ----------------------------------------------------------------- */

void ring_append(SampleRing *r, const float *x, int32_t m)
{
    r->write_pos = ring_index(r->write_pos, m, r->size);
    int32_t i = ring_index(r->write_pos, -m, r->size);
    for (int32_t k = 0; k < m; k++) {
        r->data[i] = x[k];
        if (++i == r->size) i = 0;
    }
}

void ring_claim(SampleRing *r, int32_t m)
{
    r->write_pos = ring_index(r->write_pos, m, r->size);
    int32_t i = ring_index(r->write_pos, -m, r->size);
    for (int32_t k = 0; k < m; k++) {
        r->data[i] = 0.0f;
        if (++i == r->size) i = 0;
    }
}

void ring_add(SampleRing *r, int32_t off, const float *x, int32_t m)
{
    int32_t i = ring_index(r->write_pos, off, r->size);
    for (int32_t k = 0; k < m; k++) {
        r->data[i] += x[k];
        if (++i == r->size) i = 0;
    }
}

void ring_write(SampleRing *r, int32_t off, const float *x, int32_t m)
{
    int32_t i = ring_index(r->write_pos, off, r->size);
    for (int32_t k = 0; k < m; k++) {
        r->data[i] = x[k];
        if (++i == r->size) i = 0;
    }
}

void ring_read(const SampleRing *r, int32_t off, float *out, int32_t m)
{
    int32_t i = ring_index(r->write_pos, off, r->size);
    for (int32_t k = 0; k < m; k++) {
        out[k] = r->data[i];
        if (++i == r->size) i = 0;
    }
}

void dual_ring_claim(DualSampleRing *r, int32_t m)
{
    for (int32_t k = 0; k < m; k++) {
        int32_t i = r->write_pos;
        r->prev[i] = r->data[i];
        r->data[i] = 0.0f;
        r->write_pos = (i + 1) % r->size;
    }
}

/* Walks the m samples from offset off in runs that stay inside one plane
 * and one stretch of the array: fn(plane, index, k, run length). */
template <class Fn>
static void dual_ring_walk(float *prev, float *data, int32_t size, int32_t write_pos, int32_t off, int32_t m, Fn fn)
{
    int32_t k = 0;
    while (k < m) {
        const int32_t o = off + k;
        float *plane = o < 0 ? prev : data;
        const int32_t i = ring_index(write_pos, o, size);
        int32_t run = m - k;
        if (o < 0 && -o < run) run = -o;   /* stop where the data plane begins */
        if (size - i < run) run = size - i; /* stop at the end of the array */
        fn(plane + i, k, run);
        k += run;
    }
}

void dual_ring_add(DualSampleRing *r, int32_t off, const float *x, int32_t m)
{
    dual_ring_walk(r->prev, r->data, r->size, r->write_pos, off, m, [x](float *dst, int32_t k, int32_t run) {
        for (int32_t j = 0; j < run; j++) dst[j] += x[k + j];
    });
}

void dual_ring_read(const DualSampleRing *r, int32_t off, float *out, int32_t m)
{
    dual_ring_walk(r->prev, r->data, r->size, r->write_pos, off, m, [out](float *src, int32_t k, int32_t run) {
        for (int32_t j = 0; j < run; j++) out[k + j] = src[j];
    });
}

static SampleRing *ring_new(int32_t size)
{
    SampleRing *r = (SampleRing *)malloc(sizeof(SampleRing));
    if (!r) return NULL;
    r->data = (float *)calloc((size_t)size, sizeof(float));
    if (!r->data) {
        free(r);
        return NULL;
    }
    r->size = size;
    r->write_pos = 0;
    return r;
}

static void ring_free(SampleRing *r)
{
    if (!r) return;
    free(r->data);
    free(r);
}

static DualSampleRing *dual_ring_new(int32_t size)
{
    DualSampleRing *r = (DualSampleRing *)malloc(sizeof(DualSampleRing));
    if (!r) return NULL;
    r->data = (float *)calloc((size_t)size, sizeof(float));
    r->prev = (float *)calloc((size_t)size, sizeof(float));
    if (!r->data || !r->prev) {
        free(r->data);
        free(r->prev);
        free(r);
        return NULL;
    }
    r->size = size;
    r->write_pos = 0;
    return r;
}

static void dual_ring_free(DualSampleRing *r)
{
    if (!r) return;
    free(r->data);
    free(r->prev);
    free(r);
}

/* ---- Options ---------------------------------------------------------------- */

RtSynthOptions *rtsyn_options_new(float rate)
{
    RtSynthOptions *o = (RtSynthOptions *)malloc(sizeof(RtSynthOptions));
    if (!o) return NULL;
    o->rate = rate;
    o->cost_switch = 1;
    o->glottal = 0;
    o->cost_slope = 0.275f;
    o->cost_offset = 2.26f;
    return o;
}

/* ---- Creation and destruction ------------------------------------------------ */

static void hop_step(RtSynth *rt, int initial);
static int32_t predict_hop(const RtSynth *rt);

/* Rings that the object rebuilds on reset. */
typedef struct RtRings {
    SlotContainer *waves;
    SampleRing *out_ring, *noise_ring, *shaped_ring, *periodic_ring;
    DualSampleRing *pulse_ring;
} RtRings;

static void rings_free(RtRings *g)
{
    slots_free(g->waves);
    ring_free(g->out_ring);
    ring_free(g->noise_ring);
    ring_free(g->shaped_ring);
    ring_free(g->periodic_ring);
    dual_ring_free(g->pulse_ring);
}

static int rings_new(RtRings *g, int32_t out_size, int32_t ring_len)
{
    g->waves = slots_new(1);
    g->out_ring = ring_new(out_size);
    g->noise_ring = ring_new(ring_len);
    g->shaped_ring = ring_new(ring_len);
    g->periodic_ring = ring_new(ring_len);
    g->pulse_ring = dual_ring_new(ring_len);
    if (g->waves && g->out_ring && g->noise_ring && g->shaped_ring && g->periodic_ring && g->pulse_ring)
        return 0;
    rings_free(g);
    return -1;
}

void rtsyn_free(RtSynth *rt)
{
    if (!rt) return;
    slots_free(rt->conf);
    RtRings g = {rt->waves, rt->out_ring, rt->noise_ring, rt->shaped_ring, rt->periodic_ring, rt->pulse_ring};
    rings_free(&g);
    if (rt->level_rings)
        for (int32_t c = 0; c < rt->nchannel; c++) ring_free(rt->level_rings[c]);
    free(rt->level_rings);
    noise_free(rt->prev_noise);
    wave_free(rt->prev_wave);
    free(rt->window);
    if (rt->noise_tables)
        for (int32_t c = 0; c < rt->nchannel; c++) free(rt->noise_tables[c]);
    free(rt->noise_tables);
    free(rt->spec_power);
    free(rt->fft_work);
    free(rt->hop_buf);
    free(rt->level_buf);
    free(rt->harm_phase);
    free(rt->harm_ampl);
    free(rt->psd_axis);
    delete rt;
}

/* Fills channel c's looped noise table for the band lo .. hi Hz; its first
 * 32 samples are crossfaded with its last 32 so that the loop joins without
 * a step, the divisor keeping the power of two uncorrelated signals. */
static int fill_noise_table(RtSynth *rt, int32_t c, float lo, float hi)
{
    const int32_t n = rt->table_len;
    float *t = smod_noise_table(n, lo / rt->rate, hi / rt->rate);
    if (!t) return -1;
    float *out = rt->noise_tables[c];
    for (int32_t j = 0; j < n; j++) {
        float v = t[j];
        if (j < 32) {
            float a = (float)j * 0.03125f;
            v = (t[j] * (1.0f - a) + t[n - 32 + j] * a) / sqrtf(2.0f * a * (a - 1.0f) + 1.0f);
        }
        out[j] = v;
    }
    free(t);
    return 0;
}

RtSynth *rtsyn_new(const RtSynthOptions *options, const SlotContainer *conf, int32_t out_ring_size)
{
    if (!options || !conf) return NULL;
    int32_t nchannel, npsd;
    float thop, noswarp, fnyq;
    const float *chanfreq = (const float *)slots_get(conf, CONF_CHANFREQ);
    if (!slots_get_int(conf, CONF_NCHANNEL, &nchannel) || !slots_get_float(conf, CONF_THOP, &thop) ||
        !chanfreq)
        return NULL;
    /* The three further slots are read unchecked by the stages: a
     * configuration without them is refused like one without the above. */
    if (!slots_get_int(conf, CONF_NPSD, &npsd) || !slots_get_float(conf, CONF_NOSWARP, &noswarp) ||
        !slots_get_float(conf, CONF_FNYQ, &fnyq))
        return NULL;

    /* Configurations a session never makes but a voice database could:
     * refuse what the rings cannot run. */
    const float rate = options->rate;
    if (!(rate >= 32.0f && rate <= 16777216.0f)) return NULL;
    if (nchannel < 1 || carr_length(chanfreq) < nchannel - 1 || npsd < 0) return NULL;
    const float p = thop * rate;
    if (!(p >= 2.0f && p < 16777216.0f)) return NULL;
    const int32_t hop0 = (int32_t)floorf(rate * thop);
    const int32_t ring_len = (int32_t)((double)rate * 0.2);
    const double x = 2.2 * (double)p + 32.0;
    const int32_t fft_size = (int32_t)pow(2.0, ceil(log2(x)));
    /* Hops vary by a sample or two around hop0; the delayed reads of the
     * frame driver reach back fft_size and 2 hop0 + fft_size / 2. */
    const int32_t hop_max = hop0 + 2;
    if (2 * hop_max >= ring_len || fft_size > ring_len || 2 * hop0 + fft_size / 2 + hop_max > ring_len)
        return NULL;
    if (out_ring_size < 2 * hop_max) return NULL;

    RtSynth *rt = new (std::nothrow) RtSynth();
    if (!rt) return NULL;
    rt->out_count.store(0);
    rt->nchannel = nchannel;
    rt->table_len = (int32_t)rate;
    rt->ring_len = ring_len;
    rt->out_delay = 0;
    rt->conf = slots_copy(conf);
    rt->opts = *options;
    rt->rate = rate;
    rt->thop = thop;
    rt->fft_size = fft_size;

    RtRings g;
    if (!rt->conf || rings_new(&g, out_ring_size, ring_len) != 0) {
        rtsyn_free(rt);
        return NULL;
    }
    rt->waves = g.waves;
    rt->out_ring = g.out_ring;
    rt->noise_ring = g.noise_ring;
    rt->shaped_ring = g.shaped_ring;
    rt->periodic_ring = g.periodic_ring;
    rt->pulse_ring = g.pulse_ring;

    rt->noise_tables = (float **)calloc((size_t)nchannel, sizeof(float *));
    rt->level_rings = (SampleRing **)calloc((size_t)nchannel, sizeof(SampleRing *));
    if (!rt->noise_tables || !rt->level_rings) {
        rtsyn_free(rt);
        return NULL;
    }
    for (int32_t c = 0; c < nchannel; c++) {
        rt->noise_tables[c] = (float *)calloc((size_t)rt->table_len, sizeof(float));
        rt->level_rings[c] = ring_new(ring_len);
        if (!rt->noise_tables[c] || !rt->level_rings[c]) {
            rtsyn_free(rt);
            return NULL;
        }
    }
    const int32_t half = fft_size / 2;
    rt->spec_power = (float *)calloc((size_t)half + 1, sizeof(float));
    rt->fft_work = (float *)calloc((size_t)fft_size * 4, sizeof(float));
    rt->hop_buf = (float *)calloc((size_t)ring_len, sizeof(float));
    rt->level_buf = (float *)calloc((size_t)ring_len, sizeof(float));
    rt->harm_phase = (float *)calloc((size_t)fft_size, sizeof(float));
    rt->harm_ampl = (float *)calloc((size_t)fft_size, sizeof(float));
    rt->psd_axis = dsp_warped_axis(0.0f, fnyq, npsd, noswarp);
    rt->window = (float *)calloc((size_t)ring_len, sizeof(float));
    if (!rt->window || !rt->spec_power || !rt->fft_work || !rt->hop_buf || !rt->level_buf || !rt->harm_phase ||
        !rt->harm_ampl || !rt->psd_axis) {
        rtsyn_free(rt);
        return NULL;
    }

    rt->use_lock.store(1);
    rt->hop = 1;
    hop_step(rt, 1);
    rt->t_frac = 0.0f;
    rt->next_hop = predict_hop(rt);
    rt->periodic_offset = -2 * rt->hop - fft_size / 2;

    for (int32_t c = 0; c < nchannel; c++) {
        float lo = c == 0 ? 0.0f : chanfreq[c - 1];
        float hi = c < nchannel - 1 ? chanfreq[c] : rate / 2.0f;
        if ((double)lo >= (double)rate / 2.0) break;
        if (fill_noise_table(rt, c, lo, hi) != 0) {
            rtsyn_free(rt);
            return NULL;
        }
    }

    /* Level floor: every level ring but its final write position holds
     * 1e-5, and its write position ends one sample behind the other claimed
     * rings (a long-standing offset that the output depends on). */
    for (int32_t k = 0; k < ring_len - 1; k++) {
        for (int32_t c = 0; c < nchannel; c++) {
            SampleRing *r = rt->level_rings[c];
            r->data[r->write_pos] = 1e-5f;
            r->write_pos = (r->write_pos + 1) % r->size;
        }
    }
    return rt;
}

/* ---- Hop step and channel noise ------------------------------------------------ */

/* The hop the next frame's hop step will take: the same operations as
 * that step, on the current state. */
static int32_t predict_hop(const RtSynth *rt)
{
    const float s = rt->t_frac + rt->thop;
    const float t = s - (float)rt->hop / rt->rate;
    return (int32_t)floorf(rt->rate * (t + rt->thop));
}

/* The hop step. The time accumulator moves by the hop that was in force
 * (old: the distance from the previous frame instant to this one), and the
 * new hop is the one that brings the next frame instant to within a
 * sample before the next frame's exact time, taken from the accumulator
 * as just updated. (Taking it from the accumulator before the update, one
 * frame late, lets the hops swing around rate x thop in a six-frame cycle
 * whose size drifts without bound for many frame periods.) The first step
 * after creation or reset (initial) takes floor(rate x (t_frac + thop)). */
static void hop_step(RtSynth *rt, int initial)
{
    const int32_t old = rt->hop;
    const float s = rt->t_frac + rt->thop;
    rt->t_frac = s - (float)old / rt->rate;
    rt->hop = (int32_t)floorf(rt->rate * (initial ? s : rt->t_frac + rt->thop));
    rt->pulse_pos = rt->pulse_pos - (float)old;
    if (rt->pulse_on && rt->pulse_off > rt->periodic_offset + rt->hop) rt->pulse_off -= old;

    /* The window buffer holds ring_len values, more than any two hops; the
     * values only change with the hop. */
    const int32_t n = 2 * rt->hop;
    if (rt->window_len != n) {
        const float den = (float)(n - 1);
        for (int32_t i = 0; i < n; i++)
            rt->window[i] = 0.5f * (1.0f - dsp_fast_cos(6.2831855f * (float)i / den));
        rt->window_len = n;
    }
    rt->next_hop = predict_hop(rt);

    for (int32_t c = 0; c < rt->nchannel; c++) ring_claim(rt->level_rings[c], rt->hop);
    ring_claim(rt->periodic_ring, rt->hop);
    ring_claim(rt->shaped_ring, rt->hop);
    dual_ring_claim(rt->pulse_ring, rt->hop);
}

void rtsyn_set_hop(RtSynth *rt)
{
    hop_step(rt, 0);
}

void rtsyn_noise_block(RtSynth *rt)
{
    const int32_t h = rt->hop;
    float *acc = rt->hop_buf;
    float *lev = rt->level_buf;
    memset(acc, 0, (size_t)h * sizeof(float));
    for (int32_t c = 0; c < rt->nchannel; c++) {
        ring_read(rt->level_rings[c], -2 * h, lev, h);
        const float *tab = rt->noise_tables[c];
        int32_t j = rt->noise_phase % rt->table_len;
        for (int32_t k = 0; k < h; k++) {
            acc[k] = (float)((double)acc[k] + sqrt((double)lev[k]) * (double)tab[j]);
            if (++j == rt->table_len) j = 0;
        }
    }
    ring_append(rt->noise_ring, acc, h);
    rt->noise_phase = (rt->noise_phase + h) % rt->table_len;
}

/* ---- Reset, latency, output ring ------------------------------------------------ */

void rtsyn_reset(RtSynth *rt)
{
    RtRings g;
    if (rings_new(&g, rt->out_ring->size, rt->ring_len) != 0) return;
    rt->out_count.store(0);
    RtRings old = {rt->waves, rt->out_ring, rt->noise_ring, rt->shaped_ring, rt->periodic_ring, rt->pulse_ring};
    rings_free(&old);
    rt->waves = g.waves;
    rt->out_ring = g.out_ring;
    rt->noise_ring = g.noise_ring;
    rt->shaped_ring = g.shaped_ring;
    rt->periodic_ring = g.periodic_ring;
    rt->pulse_ring = g.pulse_ring;
    rt->hop = 1;
    rt->pulse_off = 0;
    rt->pulse_on = 0;
    hop_step(rt, 1);
    rt->periodic_offset = -2 * rt->hop - rt->fft_size / 2;
    rt->t_frac = 0.0f;
    rt->next_hop = predict_hop(rt);
    rt->pulse_pos = 0.0f;
    rt->noise_phase = 0;
}

int32_t rtsyn_set_latency(RtSynth *rt, int32_t requested)
{
    const int32_t base = rt->periodic_offset + rt->hop;
    /* The delayed reads reach back max(fft_size, -periodic_offset) +
     * out_delay samples; keep that within the rings. */
    int32_t reach = -rt->periodic_offset > rt->fft_size ? -rt->periodic_offset : rt->fft_size;
    const int32_t max_delay = rt->ring_len - reach;
    int64_t d = (int64_t)requested + base;
    if (d > 0) {
        if (d > max_delay) {
            rt->out_delay = max_delay;
            return max_delay - base;
        }
        rt->out_delay = (int32_t)d;
        return requested;
    }
    rt->out_delay = 0;
    return -base;
}

int32_t rtsyn_available(RtSynth *rt)
{
    return rt->out_count.load();
}

int32_t rtsyn_pop_sample(RtSynth *rt, float *out)
{
    /* The flag is read once, so that the mutex is released exactly when it
     * was taken even if the flag changed in between. */
    const int32_t locked = rt->use_lock.load();
    if (locked) rt->mutex.lock();
    const int32_t count = rt->out_count.load();
    int32_t got = 0;
    if (count > 0) {
        SampleRing *r = rt->out_ring;
        *out = r->data[ring_index(r->write_pos, -count, r->size)];
        rt->out_count.fetch_sub(1);
        got = 1;
    }
    if (locked) rt->mutex.unlock();
    return got;
}

int32_t rtsyn_pop_samples(RtSynth *rt, float *out, int32_t n)
{
    if (n <= 0) return 0;
    const int32_t locked = rt->use_lock.load();
    if (locked) rt->mutex.lock();
    const int32_t count = rt->out_count.load();
    const int32_t m = count < n ? count : n;
    if (m > 0) {
        if (out) {
            const SampleRing *r = rt->out_ring;
            const int32_t i = ring_index(r->write_pos, -count, r->size);
            const int32_t first = r->size - i < m ? r->size - i : m;
            memcpy(out, r->data + i, (size_t)first * sizeof(float));
            memcpy(out + first, r->data, (size_t)(m - first) * sizeof(float));
        }
        rt->out_count.fetch_sub(m);
    }
    if (locked) rt->mutex.unlock();
    return m;
}

void rtsyn_set_use_lock(RtSynth *rt, int32_t flag)
{
    rt->use_lock.store(flag);
}
