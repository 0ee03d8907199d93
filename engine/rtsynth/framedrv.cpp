/* framedrv.cpp: the frame driver. */
#include "rtsynth/framedrv.h"

#include <chrono>
#include <thread>

#include "model/conf.h"
#include "model/frame.h"
#include "rtsynth/periodic.h"
#include "rtsynth/segments.h"
#include "rtsynth/hopstage.h"

void rtsyn_process_frame(RtSynth *rt, SlotContainer *frame)
{
    rtsyn_set_hop(rt);
    rtsyn_periodic(rt, frame);
    rtsyn_noise_block(rt);
    rtsyn_spectral_hop(rt);
    rtsyn_mix_segments(rt);

    /* The mix reuses the two hop scratch buffers (ring_len > next_hop). */
    const int32_t b = rt->next_hop;
    float *m = rt->hop_buf;
    float *p = rt->level_buf;
    ring_read(rt->shaped_ring, -rt->fft_size - rt->out_delay, m, b);
    ring_read(rt->periodic_ring, rt->periodic_offset - rt->out_delay, p, b);
    for (int32_t k = 0; k < b; k++) m[k] = m[k] + p[k];

    const int32_t locked = rt->use_lock.load();
    if (locked) {
        rt->mutex.lock();
        while (rt->out_ring->size - b < rt->out_count.load()) {
            rt->mutex.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            rt->mutex.lock();
        }
    }
    ring_append(rt->out_ring, m, b);
    if (locked) {
        rt->out_count.fetch_add(b);
        rt->mutex.unlock();
    } else {
        /* Unlocked, nobody checked for room: a ring that overflows keeps
         * its newest samples and never counts more than it holds. */
        const int32_t c = rt->out_count.load() + b;
        rt->out_count.store(c < rt->out_ring->size ? c : rt->out_ring->size);
    }

    noise_free(rt->prev_noise);
    wave_free(rt->prev_wave);
    const NoiseRecord *nm = (const NoiseRecord *)slots_get(frame, FRM_NM);
    const WaveRecord *wv = (const WaveRecord *)slots_get(frame, FRM_TRS);
    rt->prev_noise = nm ? (NoiseRecord *)noise_copy(nm) : NULL;
    rt->prev_wave = wv ? (WaveRecord *)wave_copy(wv) : NULL;
}
