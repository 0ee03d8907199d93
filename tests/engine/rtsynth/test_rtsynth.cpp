/*
 * Exercises the real-time synthesiser built by the fixture's rt_make: construction and refusal of
 * configurations, the initial state of its rings, window and noise tables, the ring primitives,
 * and the sample stream. Each stream test builds frames with tone_frame and feeds them to
 * rtsyn_process_frame, which adds one hop of samples to the output. It then drains them with
 * rtsyn_pop_sample or rtsyn_pop_samples. The checks compare one stream against another rendered
 * with different ring sizes, read sizes or threads, and require them to match bit for bit. Band
 * content of the noise tables is measured in Python through pyref_run.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dsp/rng.h"
#include "rtfixture.h"
#include "support/pyref.h"

namespace test_rtsynth_cpp
{

// A frame period of exactly 160 samples at 44100 Hz, so the hop has no fractional part.
static const float kHop160 = 160.0f / 44100.0f;


TEST(RtSynthObject, FieldsAndLatencyAt44100WithHop160)
{
    RtSynth* rt = rt_make(44100.0f, kHop160, 1);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->hop, 160);
    EXPECT_EQ(rt->fft_size, 512);
    EXPECT_EQ(rt->ring_len, 8820);
    EXPECT_EQ(rt->table_len, 44100);
    // The periodic offset is -(2·160 + 512/2) = -576, the same formula the reset test checks as
    // -2·hop - fft_size/2.
    EXPECT_EQ(rt->periodic_offset, -576);
    EXPECT_EQ(rt->pulse_pos, -1.0f);
    EXPECT_EQ(rt->t_frac, 0.0f);
    EXPECT_EQ(rtsyn_available(rt), 0);
    /* The minimum latency is 2 hop0 + fft_size/2 - hop = 416. */
    EXPECT_EQ(rtsyn_set_latency(rt, 100), 416);
    EXPECT_EQ(rt->out_delay, 0);
    EXPECT_EQ(rtsyn_set_latency(rt, 416), 416);
    EXPECT_EQ(rt->out_delay, 0);
    EXPECT_EQ(rtsyn_set_latency(rt, 1764), 1764);
    // The extra delay is the request minus the minimum: 1764 - 416 = 1348.
    EXPECT_EQ(rt->out_delay, 1348);
    /* A request the rings cannot delay is clamped to what they hold: the
     * periodic read (576 + out_delay back) stays within ring_len. */
    int32_t got = rtsyn_set_latency(rt, 1000000);
    // Here the delay is capped so that 576 + out_delay equals ring_len: 8820 - 576 = 8244, and the
    // function returns 8244 + 416 = 8660.
    EXPECT_EQ(rt->out_delay, 8820 - 576);
    EXPECT_EQ(got, rt->out_delay + 416);
    rtsyn_free(rt);

    // At 5 ms the period is 220.5 samples; the hop is floored to 220 and the transform size grows
    // to 1024.
    rt = rt_make(44100.0f, 0.005f, 1);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->hop, 220);
    EXPECT_EQ(rt->fft_size, 1024);
    rtsyn_free(rt);
    // The test expects freeing a null handle to return without effect.
    rtsyn_free(NULL);
}

TEST(RtSynthObject, RefusesConfigurationsItCannotRun)
{
    // Each row either removes one configuration slot or changes the rate, the frame period, the
    // output ring size or the number of channel bounds, and construction must then return null.
    struct Case {
        const char* what;
        float rate, thop;
        int drop_slot; /* -1: none */
        int out_size;
        int chanfreq_len; /* -1: default */
    } cases[] = {
        {"no channel count", 44100, 0.005f, CONF_NCHANNEL, 88200, -1},
        {"no frame period", 44100, 0.005f, CONF_THOP, 88200, -1},
        {"no channel bounds", 44100, 0.005f, CONF_CHANFREQ, 88200, -1},
        {"no PSD count", 44100, 0.005f, CONF_NPSD, 88200, -1},
        {"no PSD warp", 44100, 0.005f, CONF_NOSWARP, 88200, -1},
        {"no Nyquist", 44100, 0.005f, CONF_FNYQ, 88200, -1},
        {"rate below 32 Hz", 31.0f, 0.2f, -1, 88200, -1},
        {"rate NaN", NAN, 0.005f, -1, 88200, -1},
        {"hop of 0", 44100, 1e-6f, -1, 88200, -1},
        {"negative frame period", 44100, -0.005f, -1, 88200, -1},
        {"hop of half the ring", 44100, 0.1f, -1, 88200, -1},
        {"transform too long for the ring", 44100, 0.07f, -1, 88200, -1},
        {"output ring below a hop", 44100, 0.005f, -1, 200, -1},
        {"too few channel bounds", 44100, 0.005f, -1, 88200, 2},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh configuration and frees it, and its options, before the
        // next case, so no case sees another's changes.
        SlotContainer* conf = rt_conf(c.thop);
        if (c.drop_slot >= 0) slots_remove(conf, c.drop_slot);
        if (c.chanfreq_len >= 0) {
            float* cf = carr_new(c.chanfreq_len);
            // Bounds are 1000, 2000 and so on; two of them are too few for the default channel
            // count.
            for (int i = 0; i < c.chanfreq_len; i++) cf[i] = 1000.0f * (i + 1);
            slots_attach(conf, CONF_CHANFREQ, cf, carr_free, carr_copy);
        }
        RtSynthOptions* o = rtsyn_options_new(c.rate);
        RtSynth* rt = rtsyn_new(o, conf, c.out_size);
        EXPECT_EQ(rt, nullptr) << c.what;
        // Freeing the null result also exercises rtsyn_free on null.
        rtsyn_free(rt);
        ggen_free(o);
        slots_free(conf);
    }
    /* Boundary: a frame period long enough to be close to the limits but
     * still runnable. */
    RtSynth* rt = rt_make(44100.0f, 0.04f, 0);
    EXPECT_NE(rt, nullptr);
    rtsyn_free(rt);
}

TEST(RtSynthObject, OptionDefaults)
{
    RtSynthOptions* o = rtsyn_options_new(22050.0f);
    EXPECT_EQ(o->rate, 22050.0f);
    EXPECT_EQ(o->cost_switch, 1);
    EXPECT_EQ(o->glottal, 0);
    EXPECT_EQ(o->cost_slope, 0.275f);
    EXPECT_EQ(o->cost_offset, 2.26f);
    ggen_free(o);
}

TEST(RtSynthObject, LevelRingsStartAtTheFloorOneSampleBehind)
{
    RtSynth* rt = rt_make(44100.0f, kHop160, 0);
    ASSERT_NE(rt, nullptr);
    for (int c = 0; c < rt->nchannel; c++) {
        SampleRing* r = rt->level_rings[c];
        // Each level ring's write position trails the periodic ring's by one sample.
        EXPECT_EQ(r->write_pos, rt->periodic_ring->write_pos - 1);
        int zeros = 0, floors = 0;
        for (int i = 0; i < r->size; i++) {
            if (r->data[i] == 0.0f) zeros++;
            // Every slot but one holds the floor value 1e-5; the one zero sits at the level ring's
            // write position.
            if (r->data[i] == 1e-5f) floors++;
        }
        EXPECT_EQ(zeros, 1);
        EXPECT_EQ(floors, r->size - 1);
        EXPECT_EQ(r->data[r->write_pos], 0.0f);
    }
    rtsyn_free(rt);
}

TEST(RtSynthObject, HannWindowOfTwoHops)
{
    RtSynth* rt = rt_make(44100.0f, kHop160, 0);
    ASSERT_NE(rt, nullptr);
    const int n = 2 * rt->hop;
    for (int i = 0; i < n; i++)
        EXPECT_NEAR(rt->window[i], 0.5 * (1.0 - cos(2.0 * M_PI * i / (n - 1))), 2e-5) << i;
    rtsyn_free(rt);
}

/* Noise tables: band-limited to their channel, looped without a step, and
 * all zero from the channel whose lower edge reaches rate / 2. */
TEST(RtSynthObject, NoiseTablesFollowTheChannelBands)
{
    // Seeding makes the random noise tables the same on every run.
    rng_srand(1);
    RtSynth* rt = rt_make(8000.0f, 0.005f, 0);
    ASSERT_NE(rt, nullptr);
    // At 8000 Hz the built-in bounds give four channels; channels 2 and 3 start at or above the
    // Nyquist frequency of 4000 Hz.
    ASSERT_EQ(rt->nchannel, 4);
    const int n = rt->table_len;
    /* Bounds 2000, 4000, 8000: channels 2 (from 4000 = rate/2) and 3 are silent. */
    for (int c = 2; c < 4; c++)
        for (int j = 0; j < n; j++) ASSERT_EQ(rt->noise_tables[c][j], 0.0f);
    /* Share of each table's power inside its band, by scipy's Welch estimate. */
    std::vector<PyArray> in = {pyref_from_floats(rt->noise_tables[0], n),
                               pyref_from_floats(rt->noise_tables[1], n)};
    // Welch's estimate over 1024-sample segments; each band is widened by 100 Hz on both sides
    // before the share of total power is taken.
    auto out = pyref_run(
        "import numpy as np\n"
        "from scipy.signal import welch\n"
        "res=[]\n"
        "for x,(lo,hi) in zip(inputs,[(0,2000),(2000,4000)]):\n"
        "    f,p=welch(x,fs=8000,nperseg=1024)\n"
        "    band=(f>=lo-100)&(f<=hi+100)\n"
        "    res.append(p[band].sum()/p.sum())\n"
        "outputs=[res]\n",
        in);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_GT(out[0][0], 0.95);
    EXPECT_GT(out[0][1], 0.95);
    /* The loop joins: the first 32 samples are the crossfade of the
     * table's start with its end, so sample 0 differs little from what
     * follows the last sample (no larger than an ordinary step). */
    for (int c = 0; c < 2; c++) {
        const float* t = rt->noise_tables[c];
        double rms = 0.0;
        for (int j = 0; j < n; j++) rms += (double)t[j] * t[j];
        rms = sqrt(rms / n);
        EXPECT_GT(rms, 0.0);
        // A wrap jump smaller than four times the RMS shows the crossfade removed any step where
        // the table loops.
        EXPECT_LT(fabs(t[0] - t[n - 1]), 4.0 * rms);
    }
    rtsyn_free(rt);
}

TEST(RtSynthObject, OneChannelSpansTheWholeBand)
{
    SlotContainer* conf = rt_conf(0.005f);
    slots_set_int(conf, CONF_NCHANNEL, 1);
    // With one channel and an empty bounds array, the single table must cover the whole band.
    slots_attach(conf, CONF_CHANFREQ, carr_new(0), carr_free, carr_copy);
    RtSynthOptions* o = rtsyn_options_new(16000.0f);
    RtSynth* rt = rtsyn_new(o, conf, 88200);
    ASSERT_NE(rt, nullptr);
    auto out = pyref_run(
        "import numpy as np\n"
        "from scipy.signal import welch\n"
        "f,p=welch(inputs[0],fs=16000,nperseg=1024)\n"
        "outputs=[[p[(f>500)&(f<3500)].mean()/p[(f>4500)&(f<7500)].mean()]]\n",
        {pyref_from_floats(rt->noise_tables[0], rt->table_len)});
    ASSERT_EQ(out.size(), 1u);
    // Mean power at 500–3500 Hz over that at 4500–7500 Hz must be near 1, that is, flat noise up
    // to 8000 Hz.
    EXPECT_NEAR(out[0][0], 1.0, 0.3);
    rtsyn_free(rt);
    ggen_free(o);
    slots_free(conf);
}

TEST(RtSynthRing, AppendClaimAndOffsetsAcrossTheWrap)
{
    float buf[8] = {};
    // Ring of 8 slots with write position 6, so a 4-sample append wraps to slots 6, 7, 0, 1 and
    // leaves the write position at 2.
    SampleRing r = {buf, 8, 6};
    const float x[4] = {1, 2, 3, 4};
    ring_append(&r, x, 4);
    EXPECT_EQ(r.write_pos, 2);
    EXPECT_EQ(buf[6], 1.0f);
    EXPECT_EQ(buf[7], 2.0f);
    EXPECT_EQ(buf[0], 3.0f);
    EXPECT_EQ(buf[1], 4.0f);
    float y[3];
    // Offsets count back from the write position: -3 from 2 reads slots 7, 0, 1, giving 2, 3, 4.
    ring_read(&r, -3, y, 3);
    EXPECT_EQ(y[0], 2.0f);
    EXPECT_EQ(y[2], 4.0f);
    // This adds 1..4 onto slots 6, 7, 0, 1: slot 6 becomes 1 + 1 = 2 and slot 1 becomes 4 + 4 = 8.
    ring_add(&r, -4, x, 4);
    EXPECT_EQ(buf[6], 2.0f);
    EXPECT_EQ(buf[1], 8.0f);
    // Claiming advances the write position by 3 (2 → 5) and zeroes the claimed slots 2..4.
    ring_claim(&r, 3);
    EXPECT_EQ(r.write_pos, 5);
    EXPECT_EQ(buf[2], 0.0f);
    EXPECT_EQ(buf[4], 0.0f);
    // Indices wrap in both directions by more than a full ring: 5 - 13 = -8 and 5 + 11 = 16 both
    // land on 0 modulo 8.
    EXPECT_EQ(ring_index(5, -13, 8), 0);
    EXPECT_EQ(ring_index(5, 11, 8), 0);

    float d[4] = {1, 2, 3, 4}, p[4] = {};
    DualSampleRing q = {d, p, 4, 3};
    // Claiming slots 3 and 0 first copies their data into the prev array (4 and 1), then zeroes
    // the data, and moves the write position to 1.
    dual_ring_claim(&q, 2);
    EXPECT_EQ(q.write_pos, 1);
    EXPECT_EQ(p[3], 4.0f);
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(d[3], 0.0f);
    EXPECT_EQ(d[0], 0.0f);
    float z[4];
    // Negative offsets read prev (slots 3 and 0 → 4, 1); offsets from 0 on read data (slots 1 and
    // 2 → 2, 3).
    dual_ring_read(&q, -2, z, 4); /* prev at -2, -1; data at 0, 1 */
    EXPECT_EQ(z[0], 4.0f);
    EXPECT_EQ(z[1], 1.0f);
    EXPECT_EQ(z[2], 2.0f);
    EXPECT_EQ(z[3], 3.0f);
}

/* A steady harmonic frame for the stream tests. */
static SlotContainer* tone_frame(int i)
{
    // F0 cycles through 150..156 Hz over seven frames. The first function gives harmonic k the
    // value 0.3/(k+1); the second gives 0.01·i·(k+1), so it changes from frame to frame.
    return harm_frame(150.0f + (i % 7), 12, [](int k) { return 0.3f / (k + 1); },
                      [i](int k) { return 0.01f * (float)(i * (k + 1)); });
}

/* Block reads take what single reads take, in order, across the ring's
 * wrap, with short and dropped takes. */
TEST(RtSynthRing, BlockPopsTakeWhatSinglePopsTake)
{
    /* reads of 247 samples on average against hops of 220: the ring of
     * 4096 wraps twice and never fills */
    RtSynth* one = rt_make(44100.0f, 0.005f, 0, 4096);
    RtSynth* block = rt_make(44100.0f, 0.005f, 0, 4096);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(block, nullptr);
    float sentinel[4] = {7, 7, 7, 7};
    // Popping from an empty stream returns 0 and writes nothing into the buffer.
    EXPECT_EQ(rtsyn_pop_samples(block, sentinel, 4), 0);
    EXPECT_EQ(sentinel[0], 7.0f);
    // Sizes include 0 and -2 to check that a non-positive count takes nothing; the mean is 1981/8
    // ≈ 247 per frame.
    const int sizes[] = {1, 37, 0, 900, 3, 400, -2, 640};
    for (int i = 0; i < 40; i++) {
        SlotContainer* f = tone_frame(i);
        rtsyn_process_frame(one, f);
        rtsyn_process_frame(block, f);
        slots_free(f);
        const int n = sizes[i % 8];
        // One spare slot preset to 9 detects a block read that writes past n.
        std::vector<float> a, b(n > 0 ? n + 1 : 1, 9.0f);
        float x;
        // Single pops stop early when the stream runs dry, so a.size() is what a block read should
        // report.
        for (int k = 0; k < n && rtsyn_pop_sample(one, &x); k++) a.push_back(x);
        /* every third read drops what it takes */
        const bool drop = i % 3 == 2;
        // A null destination must still consume and count the samples, so both objects stay level.
        const int got = rtsyn_pop_samples(block, drop ? nullptr : b.data(), n);
        ASSERT_EQ(got, (int)a.size()) << i;
        if (!drop)
            for (int k = 0; k < got; k++) ASSERT_EQ(b[k], a[k]) << i << " " << k;
        if (n > 0) EXPECT_EQ(b[n], 9.0f);
        ASSERT_EQ(rtsyn_available(block), rtsyn_available(one));
    }
    rtsyn_free(one);
    rtsyn_free(block);
}

TEST(RtSynthRing, StreamIsTheSameThroughASmallRingAcrossItsWrap)
{
    RtSynth* big = rt_make(44100.0f, 0.005f, 0);
    // A 500-sample ring holds little more than two hops, so it wraps many times over 60 frames.
    RtSynth* small = rt_make(44100.0f, 0.005f, 0, 500);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    float x = 7.0f;
    // An empty stream leaves the output variable untouched.
    EXPECT_EQ(rtsyn_pop_sample(small, &x), 0);
    EXPECT_EQ(x, 7.0f);
    Vec a = rt_render(big, 60, tone_frame);
    Vec b = rt_render(small, 60, tone_frame);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_GT(a.size(), 60u * 220u);
    for (size_t i = 0; i < a.size(); i++) ASSERT_EQ(a[i], b[i]) << i;
    double e = 0.0;
    for (float v : a) e += (double)v * v;
    EXPECT_GT(e, 1.0);
    rtsyn_free(big);
    rtsyn_free(small);
}

TEST(RtSynthRing, EachFrameAppendsTheNextHop)
{
    RtSynth* rt = rt_make(44100.0f, 0.005f, 0);
    ASSERT_NE(rt, nullptr);
    // Single-threaded here, so the test turns locking off.
    rtsyn_set_use_lock(rt, 0);
    long total = 0;
    int32_t prev_next = -1;
    for (int i = 0; i < 400; i++) {
        const int32_t before = rtsyn_available(rt);
        SlotContainer* f = tone_frame(i);
        rtsyn_process_frame(rt, f);
        slots_free(f);
        const int32_t added = rtsyn_available(rt) - before;
        EXPECT_EQ(added, rt->next_hop);
        // 220.5 samples per frame means each frame adds either 220 or 221.
        EXPECT_TRUE(added == 220 || added == 221) << added;
        /* The hop this frame claimed is the one the frame before appended. */
        if (prev_next >= 0) EXPECT_EQ(rt->hop, prev_next);
        prev_next = rt->next_hop;
        total += added;
        // Draining after each frame keeps the output ring from filling over 400 frames.
        rt_drain(rt);
    }
    // Over 400 frames the hops sum to about 400 · 220.5 = 88200.
    EXPECT_NEAR((double)total, 400 * 220.5, 2.0);
    rtsyn_free(rt);
}

TEST(RtSynthRing, ResetEmptiesTheStreamAndRestoresTheHopState)
{
    RtSynth* rt = rt_make(44100.0f, 0.005f, 1);
    ASSERT_NE(rt, nullptr);
    rtsyn_set_latency(rt, 1764);
    const int32_t delay = rt->out_delay;
    for (int i = 0; i < 10; i++) {
        SlotContainer* f = tone_frame(i);
        // A noise record is attached so that prev_noise is set before the reset.
        NoiseRecord* nr = flat_noise(4, 64, 1e-3f, -30.0f);
        slots_attach(f, FRM_NM, nr, noise_free, noise_copy);
        rtsyn_process_frame(rt, f);
        slots_free(f);
    }
    EXPECT_GT(rtsyn_available(rt), 0);
    rtsyn_reset(rt);
    EXPECT_EQ(rtsyn_available(rt), 0);
    float x;
    EXPECT_EQ(rtsyn_pop_sample(rt, &x), 0);
    EXPECT_EQ(rt->pulse_pos, 0.0f);
    EXPECT_EQ(rt->pulse_on, 0);
    EXPECT_EQ(rt->pulse_off, 0);
    EXPECT_EQ(rt->t_frac, 0.0f);
    EXPECT_EQ(rt->noise_phase, 0);
    // After reset the offset is back at -(2·220 + 1024/2) = -952.
    EXPECT_EQ(rt->periodic_offset, -2 * rt->hop - rt->fft_size / 2);
    EXPECT_EQ(rt->out_delay, delay); /* carried over */
    EXPECT_NE(rt->prev_noise, nullptr); /* carried over */
    for (int i = 0; i < rt->ring_len; i++) {
        ASSERT_EQ(rt->shaped_ring->data[i], 0.0f);
        ASSERT_EQ(rt->periodic_ring->data[i], 0.0f);
        ASSERT_EQ(rt->noise_ring->data[i], 0.0f);
    }
    // The kept delay still passes through unchanged after the reset.
    EXPECT_EQ(rtsyn_set_latency(rt, 1764), 1764);
    rtsyn_free(rt);
}

/* Producer and consumer on two threads through a ring that holds only a
 * few frames: the consumer receives exactly the stream a single thread
 * renders, in order, without loss or repetition. */
TEST(RtSynthThread, StressProducerConsumerMatchesSingleThreadStream)
{
    const int frames = 300;
    // Both objects get the same seed so their noise tables, and hence their streams, are
    // identical.
    rng_srand(1);
    RtSynth* ref = rt_make(44100.0f, 0.005f, 0);
    rng_srand(1);
    // 700 samples is only about three hops of 220.
    RtSynth* rt = rt_make(44100.0f, 0.005f, 0, 700);
    ASSERT_NE(ref, nullptr);
    ASSERT_NE(rt, nullptr);
    Vec expect = rt_render(ref, frames, tone_frame);

    std::atomic<int> done{0};
    Vec got;
    got.reserve(expect.size());
    std::thread consumer([&] {
        float x;
        for (;;) {
            if (rtsyn_pop_sample(rt, &x)) {
                got.push_back(x);
            } else if (done.load() && rtsyn_available(rt) == 0) {
                break;
            } else {
                std::this_thread::yield();
            }
        }
    });
    for (int i = 0; i < frames; i++) {
        SlotContainer* f = tone_frame(i);
        rtsyn_process_frame(rt, f);
        slots_free(f);
        // The producer must never see more samples waiting than the ring holds.
        EXPECT_LE(rtsyn_available(rt), 700);
    }
    done.store(1);
    consumer.join();
    ASSERT_EQ(got.size(), expect.size());
    for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], expect[i]) << i;
    rtsyn_free(ref);
    rtsyn_free(rt);
}

/* Hops follow the frame period: floor(rate x thop) or one more, the frame
 * instant never more than a sample before the frame's exact time (also
 * for periods at which a one-frame-late accumulator would let the hops
 * swing ever wider), and on average the frame period. */
TEST(RtSynthObject, HopsStayNearTheFramePeriod)
{
    // Periods include fractional sample counts such as 2.5 and 189.8329 samples per frame,
    // alongside whole ones.
    for (float thop : {0.005f, 0.0051234f, 2.5f / 44100.0f, 0.0107f, 160.0f / 44100.0f, 189.8329f / 44100.0f,
                       0.008f}) {
        RtSynth* rt = rt_make(44100.0f, thop, 0);
        ASSERT_NE(rt, nullptr) << thop;
        const int hop0 = (int)floorf(44100.0f * thop);
        long total = 0;
        const int steps = 3000;
        for (int i = 0; i < steps; i++) {
            rtsyn_set_hop(rt);
            ASSERT_GE(rt->hop, hop0) << thop;
            ASSERT_LE(rt->hop, hop0 + 1) << thop;
            // t_frac must stay within [0, 1/rate), that is, less than one sample of drift from the
            // exact frame time.
            ASSERT_GE(rt->t_frac, -1e-6f) << thop;
            ASSERT_LT(rt->t_frac, 1.0f / 44100.0f + 1e-6f) << thop;
            total += rt->hop;
        }
        // The mean hop must match rate × thop to within 1%, plus 0.01 for very short periods.
        EXPECT_NEAR((double)total / steps, 44100.0 * thop, 0.01 * 44100.0 * thop + 0.01) << thop;
        rtsyn_free(rt);
    }
}

} // namespace test_rtsynth_cpp
