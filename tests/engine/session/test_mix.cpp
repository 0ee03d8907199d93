#include <gtest/gtest.h>

#include <cmath>

#include "frameops/synthframe.h"
#include "session_fixture.h"

namespace test_mix_cpp
{

TEST(SessionMix, JoinWeightsOfEachKind)
{
    const float p = 0.01f;
    struct Case {
        int kind;
        float J;
        float wh[5], wn[5];
    } cases[] = {
        {SEG_JOIN_NONE, 2.5f * p, {0, 0.25f, 0.5f, 0.75f, 1}, {0, 0.25f, 0.5f, 0.75f, 1}},
        {SEG_JOIN_LEFT, 2.5f * p, {0, 0.4f, 0.8f, 1, 1}, {0, 0.4f, 0.8f, 1, 1}},
        {SEG_JOIN_RIGHT, 2.5f * p, {0, 0, 0, 0.2f, 0.6f}, {0, 0, 0, 0.2f, 0.6f}},
        {SEG_JOIN_SEMI_LEFT, 2.5f * p, {0, 0.25f, 0.5f, 0.75f, 1}, {0, 0.16f, 0.64f, 1, 1}},
        {SEG_JOIN_MID, 1.5f * p, {0, 0, 0.25f, 0.75f, 1}, {0, 0, 0.25f, 0.75f, 1}},
        {9, 2.5f * p, {0, 0.25f, 0.5f, 0.75f, 1}, {0, 0.25f, 0.5f, 0.75f, 1}},
        /* Join length 0: a hard cut, no division by zero. */
        {SEG_JOIN_LEFT, 0.0f, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}},
        {SEG_JOIN_RIGHT, 0.0f, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
        {SEG_JOIN_SEMI_LEFT, 0.0f, {0, 0.25f, 0.5f, 0.75f, 1}, {1, 1, 1, 1, 1}},
        /* Longer than the first part: the ramp starts above 0. */
        {SEG_JOIN_RIGHT, 10.0f * p, {0.5f, 0.6f, 0.7f, 0.8f, 0.9f}, {0.5f, 0.6f, 0.7f, 0.8f, 0.9f}},
        /* Mid with J at least half the part: a step at x = J. */
        {SEG_JOIN_MID, 2.5f * p, {0, 0, 0, 1, 1}, {0, 0, 0, 1, 1}},
    };
    for (const Case &c : cases) {
        float wh[5], wn[5];
        eng_join_weights(c.kind, c.J, 5, p, wh, wn);
        for (int i = 0; i < 5; i++) {
            EXPECT_NEAR(wh[i], c.wh[i], 1e-6f) << c.kind << " " << c.J << " " << i;
            EXPECT_NEAR(wn[i], c.wn[i], 1e-6f) << c.kind << " " << c.J << " " << i;
        }
    }
    float wh[2], wn[2];
    eng_join_weights(SEG_JOIN_NONE, 0.0f, 2, p, wh, wn);
    EXPECT_EQ(wh[0], 0.0f);
    EXPECT_EQ(wh[1], 1.0f);
}

static float ring_f0(const FrameSequence *ring, int i)
{
    float f0 = -1;
    slots_get_float(ring->frames[i], FRM_F0, &f0);
    return f0;
}

TEST(SessionMix, SegmentLandsAtItsStartOrNotAtAll)
{
    SlotContainer *conf = eng_builtin_conf();
    const float p = 0.0036281180f;
    auto make_ring = [&]() {
        SlotContainer *c = slots_copy(conf);
        slots_set_int(c, CONF_NFRM, 40);
        FrameSequence *r = fseq_new_empty(c, 1);
        slots_free(c);
        return r;
    };
    SlotContainer *c = slots_copy(conf);
    slots_set_int(c, CONF_NFRM, 10);
    FrameSequence *unit = fseq_new(c, 0);
    slots_free(c);
    for (int i = 0; i < 10; i++) unit->frames[i] = voiced_frame(conf, 300.0f, 5, 0.0f);

    /* First part of 4 frames, no join kind: ring frames 5.. from the
     * segment, the ramp 0 .. 1 over frames 5 to 8. */
    SegmentRecord *seg = make_segment("0", 0, 0, 0, 4.5f * p, 6.0f * p, 1.0f + 5.2f * p);
    FrameSequence *ring = make_ring();
    eng_mix_segment_frames(ring, unit, seg, 1.0f, p);
    EXPECT_EQ(ring_f0(ring, 4), 0.0f);
    EXPECT_EQ(ring_f0(ring, 5), 0.0f); /* weight 0: the ring frame */
    for (int i = 8; i < 15; i++) EXPECT_EQ(ring_f0(ring, i), 300.0f) << i;
    EXPECT_EQ(ring_f0(ring, 15), 0.0f);
    fseq_free(ring);

    /* A first part shorter than two frames leaves the ring untouched. */
    seg->out_lengths[0] = 1.9f * p;
    ring = make_ring();
    eng_mix_segment_frames(ring, unit, seg, 1.0f, p);
    for (int i = 0; i < 40; i++) EXPECT_EQ(ring_f0(ring, i), 0.0f);
    fseq_free(ring);

    /* Starting before the ring: the frames before it are skipped. */
    seg->out_lengths[0] = 2.0f * p;
    seg->join_kind = SEG_JOIN_LEFT;
    seg->join_length = 0.0f;
    seg->start = 1.0f - 3.5f * p;
    ring = make_ring();
    eng_mix_segment_frames(ring, unit, seg, 1.0f, p);
    for (int i = 0; i < 7; i++) EXPECT_EQ(ring_f0(ring, i), 300.0f) << i;
    EXPECT_EQ(ring_f0(ring, 7), 0.0f);
    fseq_free(ring);

    segment_free(seg);
    fseq_free(unit);
    slots_free(conf);
}

} // namespace test_mix_cpp
