#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "frameops/synthframe.h"
#include "session_fixture.h"

namespace test_render_cpp
{

static const float P = 0.0036281180f;

/* A loaded session (built-in configuration, 220 Hz everywhere) whose
 * segment list the test fills directly. */
struct RenderFixture : ::testing::Test {
    TempFolder dir;
    EngineSession *s = nullptr;
    void SetUp() override
    {
        write_unit_file(dir.path, 200, 200.0f);
        s = loaded_session(dir.path);
        ASSERT_NE(s->synth, nullptr);
        eng_set_use_lock(s, 0);
    }
    void TearDown() override { eng_destroy(s); }
    void pitch(float f0, float t_end = 20.0f)
    {
        for (float t = 0.0f; t <= t_end; t += 0.5f) eng_add_pitch_point(s, t, f0);
    }
};

TEST_F(RenderFixture, CompressionOnceEvenWhenTheSegmentWaits)
{
    pitch(220.0f);
    /* Marks 0.2, 0.3, 0.4 s sung in 0.1 s: ratio 0.5. The segment lies
     * beyond the frame ring, so it waits on every call. */
    SegmentRecord *r = make_segment("0", 0.2f, 0.3f, 0.4f, 0.05f, 0.05f, 12.0f);
    r->f0_detail_gain = 0.8f;
    seglist_append(s->segments, r);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(eng_render_segment(s), 1);
        ASSERT_EQ(s->segments->count, 1);
        EXPECT_EQ(r->f0_detail_gain, 0.4f);
        EXPECT_EQ(s->final_frames_time, (double)12.0f);
    }

    /* Stretched: unchanged. */
    seglist_drop_first(s->segments);
    r = make_segment("0", 0.2f, 0.3f, 0.4f, 0.2f, 0.2f, 12.0f);
    seglist_append(s->segments, r);
    eng_render_segment(s);
    EXPECT_EQ(r->f0_detail_gain, 1.0f);
}

TEST_F(RenderFixture, LongFirstPartMovesTheStartLongSecondPartStays)
{
    pitch(220.0f);
    SegmentRecord *r = make_segment("0", 0.0f, 0.1f, 0.2f, 6.0f, 5.0f, 1.0f);
    seglist_append(s->segments, r);
    /* g = 4.5 s: the first part is cut at its front, the second part is
     * kept and sung in pieces (the first one now). */
    EXPECT_EQ(eng_render_segment(s), 1);
    EXPECT_EQ(r->out_lengths[0], 4.5f);
    EXPECT_EQ(r->out_lengths[1], 5.0f);
    EXPECT_EQ(r->start, 2.5f);
    ASSERT_EQ(s->segments->count, 1);
    EXPECT_GT(r->done_frames, 0);
    eng_render_segment(s);
    EXPECT_EQ(r->start, 2.5f); /* a second look changes nothing */
}

namespace {

/* Renders one segment (unit at 200 Hz, sung at 220 Hz) through render
 * steps with a ring of the given length; returns the output. */
std::vector<float> sing_segment(RenderFixture &f, float ring_seconds, float l0, float l1, float start)
{
    EngineSession *s = f.s;
    EXPECT_NEAR(eng_set_buffer_seconds(s, ring_seconds), ring_seconds, 0.004f);
    f.pitch(220.0f, start + l0 + l1 + 1.0f);
    seglist_append(s->segments, make_segment("0", 0.0f, 0.1f, 0.2f, l0, l1, start));
    std::vector<float> out, block(4096);
    int r, steps = 0;
    while ((r = eng_render_step(s)) == 1 && steps++ < 1000000) {
        int got;
        while ((got = eng_read_samples(s, block.data(), 4096)) > 0) out.insert(out.end(), block.begin(), block.begin() + got);
    }
    EXPECT_EQ(r, 2);
    int got;
    while ((got = eng_read_samples(s, block.data(), 4096)) > 0) out.insert(out.end(), block.begin(), block.begin() + got);
    return out;
}

} // namespace

/* A second part longer than half the ring is sung whole, in pieces, and
 * sounds as it does from a ring that holds it at once. */
TEST_F(RenderFixture, LongSecondPartInASmallRingIsSungWhole)
{
    /* a 2 s ring takes second parts of 0.5 s whole, an 8 s ring 3.5 s */
    const float l0 = 0.05f, l1 = 3.0f, start = 0.5f;
    std::vector<float> small = sing_segment(*this, 2.0f, l0, l1, start);
    eng_reset(s);
    std::vector<float> large = sing_segment(*this, 8.0f, l0, l1, start);
    /* The output starts at session time 0 less the 40 ms pre-roll. */
    const double t0 = 0.04;
    const int w = 44100 / 20;
    double peak = 0.0;
    for (float v : large) peak = std::max(peak, (double)std::fabs(v));
    ASSERT_GT(peak, 1e-3);
    for (double t = start + 0.05; t + 0.05 < start + l0 + l1 - 0.05; t += 0.05) {
        size_t a = (size_t)((t - t0) * 44100);
        ASSERT_LE(a + w, small.size());
        double e = 0.0;
        for (size_t i = a; i < a + w; i++) e += (double)small[i] * small[i];
        EXPECT_GT(std::sqrt(e / w), 0.05 * peak) << "silent window at " << t << " s";
    }
    ASSERT_EQ(small.size(), large.size());
    double diff = 0.0;
    for (size_t i = 0; i < small.size(); i++) diff = std::max(diff, (double)std::fabs(small[i] - large[i]));
    EXPECT_LT(diff, 1e-3 * peak);
}

TEST_F(RenderFixture, SkippedAndUnloadableSegmentsSingNothing)
{
    pitch(220.0f);
    struct Case {
        const char *entry;
        int skip0, skip1;
    } cases[] = {
        {"0", 1, 1},  /* both skip flags */
        {"7", 0, 0},  /* entry outside the file */
        {"-3", 0, 0}, /* likewise */
    };
    float t = 0.2f;
    for (const Case &c : cases) {
        SegmentRecord *r = make_segment(c.entry, 0.0f, 0.1f, 0.2f, 0.1f, 0.1f, t);
        r->skip_flags[0] = c.skip0;
        r->skip_flags[1] = c.skip1;
        seglist_append(s->segments, r);
        t += 0.3f;
    }
    NoteRecord *n = note_new(nullptr, 1.0, 60, NOTE_REST);
    eng_enqueue_note(s, n); /* keeps the final-frames time at segment starts */
    note_free(n);
    float want_final[3] = {0.2f, 0.5f, 0.8f};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(eng_render_segment(s), 1);
        EXPECT_EQ(s->final_frames_time, (double)want_final[i]);
    }
    EXPECT_EQ(s->segments->count, 0);
    for (int i = 0; i < fseq_nframes(s->frame_ring); i++) {
        float f0 = -1;
        slots_get_float(s->frame_ring->frames[i], FRM_F0, &f0);
        ASSERT_EQ(f0, 0.0f) << i;
    }
}

TEST_F(RenderFixture, NoPitchedControlPointSkipsTheUnit)
{
    ControlPoint cp;
    eng_control_point_init(&cp, 0.0f);
    eng_add_control_point(s, 0.0f, &cp);
    seglist_append(s->segments, make_segment("0", 0.0f, 0.1f, 0.2f, 0.1f, 0.1f, 0.1f));
    EXPECT_EQ(eng_render_segment(s), 1);
    EXPECT_EQ(s->segments->count, 0);
    /* The last segment with nothing queued: final frames up to its end. */
    EXPECT_EQ(s->final_frames_time, (double)((0.1f + 0.1f) + 0.1f));
}

TEST_F(RenderFixture, EmptyControlListIs150AndKeepsTheSegment)
{
    seglist_append(s->segments, make_segment("0", 0.0f, 0.1f, 0.2f, 0.1f, 0.1f, 0.1f));
    EXPECT_EQ(eng_render_step(s), 0);
    EXPECT_EQ(s->status, ENG_ERR_NO_CONTROLS);
    EXPECT_EQ(s->segments->count, 1);
    pitch(220.0f);
    EXPECT_EQ(eng_render_step(s), 1);
    EXPECT_EQ(s->segments->count, 0);
}

TEST_F(RenderFixture, RenderedUnitTakesTheControlsAndEnvelopes)
{
    GlottalEnvelope *e = genv_new(2);
    e->points[1].pulse_index = 4;
    e->filter_cutoff = 300.0f;
    ControlPoint cp;
    eng_control_point_init(&cp, 150.0f);
    cp.glottal = e;
    eng_add_control_point(s, 0.0f, &cp);
    genv_free(e);
    SegmentRecord *r = make_segment("0", 0.0f, 0.1f, 0.2f, 0.1f, 0.1f, 0.5f);
    seglist_append(s->segments, r);
    EXPECT_EQ(eng_render_segment(s), 1);
    /* Frames from the start's ring position on are the unit's: voiced at
     * the control point's F0 (the unit's F0 detail is 0), each with its
     * own envelope and a generator on the session's pulse counter. */
    int first = (int)(0.5f / P);
    int last = first + (int)(0.2f / P) - 1;
    for (int i = first + 1; i < last; i++) {
        SlotContainer *f = s->frame_ring->frames[i];
        float f0 = 0;
        ASSERT_TRUE(slots_get_float(f, FRM_F0, &f0));
        EXPECT_NEAR(f0, 150.0f, 1e-3f) << i;
        const GlottalEnvelope *ge = (const GlottalEnvelope *)slots_get(f, FRM_GENV);
        ASSERT_NE(ge, nullptr) << i;
        EXPECT_EQ(ge->points[1].pulse_index, 4);
        const GlottalGenRecord *g = (const GlottalGenRecord *)slots_get(f, FRM_GGEN);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->state, (void *)&s->pulse_counter);
        EXPECT_EQ(g->filter_cutoff, 300.0f);
        EXPECT_EQ(box_int(slots_get(f, FRM_GGEN_FLAG)), 1);
    }
    float f0 = -1;
    slots_get_float(s->frame_ring->frames[first - 3], FRM_F0, &f0);
    EXPECT_EQ(f0, 0.0f);
}

TEST_F(RenderFixture, StepSynthesisesFinalFramesAndAdvancesThePhase)
{
    /* 27 voiced ring frames at 200 Hz, final up to 0.1 s. */
    SlotContainer *conf = s->frame_ring->conf;
    for (int i = 0; i < 27; i++) {
        slots_free(s->frame_ring->frames[i]);
        s->frame_ring->frames[i] = voiced_frame(conf, 200.0f, 20, 0.0f);
    }
    s->final_frames_time = 0.1;
    s->pulse_counter = 5;
    float phase = 0.0f;
    int frames = 0;
    while (s->frame_clock + s->frame_period < s->final_frames_time) {
        ASSERT_EQ(eng_render_step(s), 1);
        float x = (float)((double)phase + 200.0 * 6.283185307179586 * s->frame_period);
        phase = (double)x > 3.141592653589793 ? (float)((double)x - 6.283185307179586) : x;
        EXPECT_EQ(s->phase, phase);
        EXPECT_GT(s->phase, -3.1416f);
        EXPECT_LE(s->phase, 3.1416f);
        frames++;
    }
    EXPECT_EQ(frames, 27);
    EXPECT_EQ(s->pulse_counter, 0); /* frames without generator */
    EXPECT_NEAR(rtsyn_available(s->synth), 27 * 160, 2);
    EXPECT_EQ(fseq_nframes(s->frame_ring), 2756);
    /* Nothing pending and nothing queued: 2 from now on. */
    EXPECT_EQ(eng_render_step(s), 2);
    EXPECT_EQ(eng_render_step(s), 2);

    /* An unvoiced frame leaves the phase alone. */
    float before = s->phase;
    s->final_frames_time = s->frame_clock + 2.5 * s->frame_period;
    EXPECT_EQ(eng_render_step(s), 1);
    EXPECT_EQ(s->phase, before);
}

TEST_F(RenderFixture, ARoomEqualToTheThresholdRendersInstead)
{
    s->final_frames_time = 1.0;
    int threshold = (int)(2.0 * s->frame_period * 44100.0);
    EXPECT_EQ(threshold, 320);
    push_samples(s->synth, s->output_ring_size - threshold, 0.0f);
    double clock = s->frame_clock;
    EXPECT_EQ(eng_render_step(s), 2); /* no frame: segment work, empty queue */
    EXPECT_EQ(s->frame_clock, clock);
    float x;
    rtsyn_pop_sample(s->synth, &x);
    EXPECT_EQ(eng_render_step(s), 1);
    EXPECT_EQ(s->frame_clock, clock + s->frame_period);
}

TEST_F(RenderFixture, ThreadedReaderDrainsWhileTheDriverRenders)
{
    /* Playback: use-lock on, one thread renders, another reads. */
    eng_set_use_lock(s, 1);
    SlotContainer *conf = s->frame_ring->conf;
    const int voiced = 600;
    for (int i = 0; i < voiced; i++) {
        slots_free(s->frame_ring->frames[i]);
        s->frame_ring->frames[i] = voiced_frame(conf, 180.0f, 20, 0.0f);
    }
    s->final_frames_time = voiced * s->frame_period;
    std::atomic<bool> done(false);
    std::atomic<long> delivered(0);
    std::thread reader([&]() {
        std::vector<float> block(256);
        for (;;) {
            bool last = done.load();
            int n = eng_samples_available(s);
            if (n >= 256 || (last && n > 0))
                delivered += eng_read_samples(s, block.data(), n < 256 ? n : 256);
            else if (last)
                break;
            else
                std::this_thread::yield();
        }
    });
    /* The step answers 2 while the output ring is full and nothing is
     * queued; the driver keeps stepping until every final frame is out. */
    int steps = 0;
    while (s->frame_clock + s->frame_period < s->final_frames_time && steps++ < 1000000) {
        int r = eng_render_step(s);
        EXPECT_NE(r, 0);
        if (r == 0) break;
        if (r == 2) std::this_thread::yield();
    }
    done = true;
    reader.join();
    long total = (long)(voiced - 1) * 160 - 1764;
    EXPECT_NEAR((double)delivered.load(), (double)total, 256.0 + 2.0);
}

/* Over a long render the control list keeps no point far behind the
 * ring: they are released as segments are rendered. */
TEST_F(RenderFixture, ControlPointsBehindTheRingAreReleased)
{
    ASSERT_NEAR(eng_set_buffer_seconds(s, 2.0f), 2.0f, 0.004f);
    const float song = 8.0f;
    ControlPoint cp;
    int points = 0;
    for (float t = 0.0f; t <= song + 1.0f; t += 0.005f, points++)
        ASSERT_EQ(eng_add_control_point(s, t, eng_control_point_init(&cp, 220.0f)), ENG_OK);
    for (float t = 0.1f; t < song; t += 0.5f)
        seglist_append(s->segments, make_segment("0", 0.0f, 0.1f, 0.2f, 0.05f, 0.45f, t));
    std::vector<float> block(4096);
    int r;
    double lag = 0.0;
    while ((r = eng_render_step(s)) == 1) {
        while (eng_read_samples(s, block.data(), 4096) > 0) {}
        if (s->segments->count > 0) lag = std::max(lag, s->frame_clock - (double)s->control_list->head->time);
        ASSERT_EQ(s->control_list->count + s->control_list->released, points);
    }
    EXPECT_EQ(r, 2);
    /* while segments are rendered: a segment's length (0.5 s) at most
     * between two releases */
    EXPECT_LT(lag, 0.6);
    EXPECT_GT(s->control_list->released, points / 2);
}

} // namespace test_render_cpp
