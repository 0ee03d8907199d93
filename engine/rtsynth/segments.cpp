/* segments.cpp: recorded waveform segments mixed into shaped_ring. */
#include "rtsynth/segments.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/resample.h"
#include "model/frame.h"

/* Fade factor of play position p in a segment of n samples. */
static float seg_fade(int32_t p, int32_t n)
{
    // The end test comes first, so in a segment shorter than 128 samples the fade-out wins where
    // both ramps apply. Example: n = 1000, p = 970 gives 30/64 ≈ 0.47; p = 10 gives 10/64 ≈ 0.16.
    if (p > n - 64) return (float)(n - p) / 64.0f;
    if (p < 64) return (float)p / 64.0f;
    return 1.0f;
}

static float blend(float x, float seg, float w)
{
    return x * (1.0f - w) + seg * w;
}

/* Farthest a segment start is placed from the block, in samples. */
static const float kMaxStart = 1073741824.0f;

static void insert_segment(RtSynth *rt, const WaveRecord *src)
{
    const float fs = rt->rate;
    const int32_t N = rt->fft_size;
    int32_t m = 0;
    // The resampling ratio is output rate over segment rate, and m receives the resampled length.
    float *r = dsp_resample(src->samples, src->n, fs / src->rate, &m);
    if (!r) return;
    // This computes the start in output samples as ceil(fft_size/2 + fs·t_offset). Example: fs =
    // 16000, N = 1024, t_offset = 0.01 gives ceil(512 + 160) = 672.
    const float sf = ceilf(fs * ((float)(N / 2) / fs + src->t_offset));
    // The negated range test also rejects NaN, and it keeps the int32 cast below in range.
    if (!(sf > -kMaxStart && sf < kMaxStart)) {
        free(r);
        return;
    }
    const int32_t s = (int32_t)sf;
    WaveRecord *rec = wave_new(r, m, fs);
    if (!rec) {
        free(r);
        return;
    }
    rec->gain = src->gain;
    // The stored offset is rounded to the whole-sample start.
    rec->t_offset = (float)s / fs;
    // A negative lead makes the segment wait −lead samples of later blocks. A positive lead means
    // its first L samples fall before the block start.
    const int32_t L = -s;
    rec->lead = L;

    // The first empty slot is reused; otherwise the segment is appended at count.
    int32_t slot = rt->waves->count;
    for (int32_t i = 0; i < rt->waves->count; i++)
        if (!slots_get(rt->waves, i)) {
            slot = i;
            break;
        }
    if (slots_attach(rt->waves, slot, rec, wave_free, wave_copy) != 0) {
        wave_free(rec);
        free(r);
        return;
    }

    if (L > 0) {
        /* Lead-in before the block start B = W - N, no farther back than
         * the ring's history before B. */
        const int32_t lim = L < m ? L : m;
        const int32_t history = rt->ring_len - N;
        SampleRing *ring = rt->shaped_ring;
        for (int32_t i = 0; i < lim; i++) {
            // Lead-in samples older than the ring's history before the block start are skipped.
            if (L - i > history) continue;
            const int32_t idx = ring_index(ring->write_pos, -N - L + i, ring->size);
            ring->data[idx] = blend(ring->data[idx], r[i], rec->gain * seg_fade(i, m));
        }
    }
    free(r);
}

void rtsyn_mix_segments(RtSynth *rt)
{
    if (rt->prev_wave) insert_segment(rt, rt->prev_wave);

    const int32_t b = rt->next_hop;
    const int32_t N = rt->fft_size;
    SampleRing *ring = rt->shaped_ring;
    // At least one float is allocated, even when next_hop is 0.
    float *blk = (float *)malloc((size_t)(b > 0 ? b : 1) * sizeof(float));
    if (!blk) return;
    ring_read(ring, -N, blk, b);
    for (int32_t sl = 0; sl < rt->waves->count; sl++) {
        WaveRecord *w = (WaveRecord *)slots_get(rt->waves, sl);
        if (!w) continue;
        const int32_t p0 = w->lead;
        for (int32_t i = 0; i < b; i++) {
            const int32_t p = p0 + i;
            // Only play positions inside the segment contribute. Segments blend in slot order,
            // each over the previous result.
            if (p >= 0 && p < w->n) blk[i] = blend(blk[i], w->samples[p], w->gain * seg_fade(p, w->n));
        }
        // Example: lead −300 with b = 160 becomes −140, then 20 after the next block.
        w->lead = p0 + b;
        // A segment is dropped once its play position reaches its end.
        if (w->lead >= w->n) slots_remove(rt->waves, sl);
    }
    ring_write(ring, -N, blk, b);
    free(blk);
}
