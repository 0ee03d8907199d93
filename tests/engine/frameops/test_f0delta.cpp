#include <gtest/gtest.h>
#include <math.h>
#include <vector>

#include "frameops/f0delta.h"
#include "frameops/synthframe.h"
#include "model/conf.h"
#include "model/slots.h"
#include "support/pyref.h"

namespace test_f0delta_cpp
{

typedef std::vector<float> Vec;

/* A sequence of synthesis frames with the given F0 values (NAN: the frame
 * has no FRM_F0 slot) and frame hop; every F0 detail starts at 7. */
static FrameSequence* f0_sequence(const Vec& f0, float thop)
{
    ModelParams* p = mparams_new_default();
    p->thop = thop;
    SlotContainer* conf = conf_new_from_params(p, 22050.0f);
    mparams_free(p);
    slots_set_int(conf, CONF_NFRM, (int)f0.size());
    FrameSequence* s = fseq_new_empty(conf, 1);
    slots_free(conf);
    for (size_t i = 0; i < f0.size(); i++) {
        if (isnan(f0[i]))
            slots_remove(s->frames[i], FRM_F0);
        else
            slots_set_float(s->frames[i], FRM_F0, f0[i]);
        slots_set_float(s->frames[i], FRM_F0DELTA, 7.0f);
    }
    return s;
}

static Vec deltas(const FrameSequence* s)
{
    Vec d;
    for (int i = 0; i < fseq_nframes(s); i++) {
        float v = NAN;
        EXPECT_TRUE(slots_get_float(s->frames[i], FRM_F0DELTA, &v));
        d.push_back(v);
    }
    return d;
}

static Vec run(const Vec& f0, float thop)
{
    FrameSequence* s = f0_sequence(f0, thop);
    fseq_f0_delta(s);
    Vec d = deltas(s);
    fseq_free(s);
    return d;
}

TEST(F0Delta, SmallCases)
{
    struct Case {
        const char* name;
        Vec f0;
        float thop;
        Vec want;
    } cases[] = {
        /* h = 1: track 100 100 150 200 200, average 100 125 175 200 200. */
        {"gaps filled, ends held", {0, 100, 0, 200, 0}, 0.04f, {0, -25, -25, 0, 0}},
        {"all unvoiced", {0, 0, 0, 0}, 0.005f, {0, 0, 0, 0}},
        {"constant", Vec(40, 220.0f), 160.0f / 44100.0f, Vec(40, 0.0f)},
        {"single voiced frame", {180}, 0.005f, {0}},
        {"single unvoiced frame", {0}, 0.005f, {0}},
        /* A frame without FRM_F0 counts as unvoiced and still gets a delta. */
        {"missing F0 slot", {NAN, 100, NAN, 200, 0}, 0.04f, {0, -25, -25, 0, 0}},
        /* A hop of 0.05 s or more would leave no window: one frame each side. */
        {"hop 0.05", {0, 100, 0, 200, 0}, 0.05f, {0, -25, -25, 0, 0}},
        {"hop 0.2", {0, 100, 0, 200, 0}, 0.2f, {0, -25, -25, 0, 0}},
        {"hop zero", {0, 100, 0, 200, 0}, 0.0f, {0, -25, -25, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec d = run(c.f0, c.thop);
        ASSERT_EQ(d.size(), c.want.size());
        for (size_t i = 0; i < d.size(); i++) EXPECT_NEAR(d[i], c.want[i], 1e-4f) << i;
    }
}

/* The hop of 160 samples at 44.1 kHz: h = 13, each average spans 12 frames
 * before to 13 after. Reference: numpy's interpolation and a direct mean
 * with clamped indices. */
TEST(F0Delta, MatchesDirectMovingAverage)
{
    Vec f0(120, 0.0f);
    for (int i = 0; i < 120; i++) {
        bool voiced = (i >= 7 && i < 50) || (i >= 58 && i < 111);
        if (voiced) f0[i] = 200.0f + 30.0f * sinf(0.21f * i) + 0.5f * i;
    }
    Vec d = run(f0, 160.0f / 44100.0f);
    std::vector<PyArray> ref = pyref_run(R"(
import numpy as np
f0 = inputs[0]; n = len(f0); h = 13
v = np.nonzero(f0 != 0)[0]
x = np.concatenate(([0], v, [n])); y = np.concatenate(([f0[v[0]]], f0[v], [f0[v[-1]]]))
track = np.interp(np.arange(n), x, y)
avg = np.array([track[np.clip(np.arange(k - h + 1, k + h + 1), 0, n - 1)].mean() for k in range(n)])
outputs = [track - avg]
)",
                                         {pyref_from_floats(f0.data(), 120)});
    ASSERT_EQ(ref.size(), 1u);
    for (int i = 0; i < 120; i++) EXPECT_NEAR(d[i], ref[0][i], 2e-3) << i;
}

TEST(F0Delta, LeavesSequenceAloneWithoutHopOrFrames)
{
    FrameSequence* s = f0_sequence({0, 100, 0, 200, 0}, 0.04f);
    slots_remove(s->conf, CONF_THOP);
    fseq_f0_delta(s);
    EXPECT_EQ(deltas(s), Vec(5, 7.0f));
    fseq_free(s);

    s = f0_sequence({}, 0.005f);
    fseq_f0_delta(s);
    EXPECT_EQ(fseq_nframes(s), 0);
    fseq_free(s);

    /* An absent frame entry is skipped; the others get their deltas. */
    s = f0_sequence({0, 100, 0, 200, 0}, 0.04f);
    slots_free(s->frames[2]);
    s->frames[2] = NULL;
    fseq_f0_delta(s);
    float v = NAN;
    ASSERT_TRUE(slots_get_float(s->frames[1], FRM_F0DELTA, &v));
    EXPECT_NEAR(v, -25.0f, 1e-4f);
    fseq_free(s);
}

} // namespace test_f0delta_cpp
