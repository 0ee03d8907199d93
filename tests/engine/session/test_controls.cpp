#include <gtest/gtest.h>

#include <cmath>

#include "session_fixture.h"

namespace test_controls_cpp
{

static void add(EngineSession *s, float t, float f0, float tension = 0.0f, GlottalEnvelope *e = nullptr)
{
    ControlPoint cp;
    eng_control_point_init(&cp, f0);
    cp.tension = tension;
    cp.glottal = e;
    ASSERT_EQ(eng_add_control_point(s, t, &cp), ENG_OK);
}

TEST(SessionControls, InterpolationOfPitchAndValues)
{
    EngineSession *s = eng_session_new_bare();
    EXPECT_EQ(eng_sample_controls(s->control_list, 4, 0.0f, 0.01f), nullptr);

    add(s, 0.0f, 100.0f);
    add(s, 0.5f, 0.0f, 1.0f); /* no pitch: bridged over */
    add(s, 1.0f, 200.0f);
    /* One frame per call. At 0.25 s the range ends at the point of 0.5 s,
     * so the only pitched point in reach is the first one. */
    struct Case {
        float t, f0, tension;
    } cases[] = {{-0.5f, 100.0f, 0.0f}, {0.25f, 100.0f, 0.5f}, {0.5f, 150.0f, 1.0f}, {2.0f, 200.0f, 0.0f}};
    for (const Case &c : cases) {
        ControlTracks *t = eng_sample_controls(s->control_list, 1, c.t, 0.01f);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->frames, 1);
        EXPECT_FLOAT_EQ(t->rows[0][0], c.f0) << c.t;
        EXPECT_FLOAT_EQ(t->rows[0][1], c.tension) << c.t;
        EXPECT_EQ(t->rows[0][2], 1.0f);
        EXPECT_EQ(t->rows[0][3], 1.0f);
        EXPECT_EQ(t->rows[0][4], 1.0f);
        eng_tracks_free(t);
    }
    ControlTracks *none = eng_sample_controls(s->control_list, 0, 0.0f, 0.01f);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->frames, 0);
    eng_tracks_free(none);

    /* Many frames at once: the line through the pitched points. */
    ControlTracks *t = eng_sample_controls(s->control_list, 50, -0.1f, 0.03f);
    for (int i = 0; i < 50; i++) {
        float q = (float)i * 0.03f + -0.1f;
        float want = q <= 0.0f ? 100.0f : (q >= 1.0f ? 200.0f : 100.0f + 100.0f * q);
        EXPECT_NEAR(t->rows[i][0], want, 1e-3f) << i;
    }
    eng_tracks_free(t);
    eng_destroy(s);
}

TEST(SessionControls, NearestPointsEnvelopeCopied)
{
    EngineSession *s = eng_session_new_bare();
    GlottalEnvelope *e1 = genv_new(1);
    GlottalEnvelope *e2 = genv_new(2);
    add(s, 0.0f, 100.0f, 0.0f, e1);
    add(s, 1.0f, 100.0f, 0.0f, e2);
    add(s, 2.0f, 100.0f); /* nearest to frames from 1.5 s on: no envelope */
    struct Case {
        float t;
        int points; /* 0: none */
    } cases[] = {{-1.0f, 1}, {0.49f, 1}, {0.5f, 2}, {0.51f, 2}, {1.49f, 2}, {1.5f, 0}, {3.0f, 0}};
    for (const Case &c : cases) {
        ControlTracks *t = eng_sample_controls(s->control_list, 1, c.t, 0.001f);
        ASSERT_NE(t, nullptr);
        if (c.points == 0) {
            EXPECT_EQ(t->glottal[0], nullptr) << c.t;
        } else {
            ASSERT_NE(t->glottal[0], nullptr) << c.t;
            EXPECT_EQ(t->glottal[0]->point_count, c.points) << c.t;
            EXPECT_NE(t->glottal[0], s->control_list->head->glottal);
        }
        eng_tracks_free(t);
    }
    /* Every frame has its own copy; the list keeps its own. */
    ControlTracks *t = eng_sample_controls(s->control_list, 3, 0.0f, 0.1f);
    ASSERT_NE(t->glottal[0], nullptr);
    EXPECT_NE(t->glottal[0], t->glottal[1]);
    genv_free(t->glottal[0]);
    t->glottal[0] = nullptr;
    EXPECT_EQ(t->glottal[1]->point_count, 1);
    eng_tracks_free(t);
    EXPECT_EQ(s->control_list->head->glottal->point_count, 1);
    genv_free(e1);
    genv_free(e2);
    eng_destroy(s);
}

TEST(SessionControls, RangeEndsAtTheFirstPointPastIt)
{
    EngineSession *s = eng_session_new_bare();
    /* t_end = 2 * 0.5 + 0 = 1.0: the point at 1.0 and the next one (at
     * 2.0, F0 300) are in the set, the one at 3.0 is not: frame times
     * never reach past 0.5, so only the set's first points matter; the
     * F0 at 0.5 s comes from 0.0 (100) and 1.0 (200). */
    add(s, 0.0f, 100.0f);
    add(s, 1.0f, 200.0f);
    add(s, 2.0f, 300.0f);
    add(s, 3.0f, 1000.0f);
    ControlTracks *t = eng_sample_controls(s->control_list, 2, 0.0f, 0.5f);
    EXPECT_FLOAT_EQ(t->rows[1][0], 150.0f);
    eng_tracks_free(t);
    /* Beyond every point the last one holds. */
    t = eng_sample_controls(s->control_list, 2, 5.0f, 0.5f);
    EXPECT_FLOAT_EQ(t->rows[0][0], 1000.0f);
    eng_tracks_free(t);
    eng_destroy(s);

    /* No point of positive pitch: rows carry F0 0. */
    s = eng_session_new_bare();
    add(s, 0.0f, 0.0f, 0.5f);
    t = eng_sample_controls(s->control_list, 3, 0.0f, 0.1f);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(t->rows[i][0], 0.0f);
        EXPECT_EQ(t->rows[i][1], 0.5f);
    }
    eng_tracks_free(t);
    eng_destroy(s);
}

/* The render step releases the points behind the ring: rows sampled at or
 * after the release time, whole or from a later frame on, must be those
 * of the whole list, bit for bit, the envelope choice included. Seeded
 * lists with equal times, long unpitched stretches and envelopes. */
TEST(SessionControls, ReleasedPointsChangeNoRowAfterTheReleaseTime)
{
    for (unsigned seed = 1; seed <= 3; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        EngineSession *whole = eng_session_new_bare();
        EngineSession *kept = eng_session_new_bare();
        srand(seed);
        auto uniform = [](float a, float b) { return a + (b - a) * (float)rand() / (float)RAND_MAX; };
        float t = 0.0f;
        for (int i = 0; i < 3000; i++) {
            /* mostly 5 ms apart, now and then at the same time, now and
             * then a gap; a stretch of unpitched points every so often */
            int r = rand() % 20;
            t += r == 0 ? 0.0f : (r == 1 ? uniform(0.2f, 1.0f) : 0.005f);
            bool unpitched = (i / 150) % 4 == 3 || rand() % 10 == 0;
            GlottalEnvelope *e = nullptr;
            if (rand() % 3 == 0) {
                e = genv_new(1);
                e->points[0].pulse_index = i; /* tells the envelopes apart */
            }
            const float f0 = unpitched ? 0.0f : uniform(80.0f, 900.0f), tension = uniform(-1.0f, 1.0f);
            for (EngineSession *s : {whole, kept}) add(s, t, f0, tension, e);
            genv_free(e);
        }
        const float P = 0.0036281180f;
        int checked = 0;
        for (float clock = 0.0f; clock < t; clock += uniform(0.05f, 2.0f)) {
            eng_release_controls(kept->control_list, clock - 2.0f * P);
            ASSERT_NE(kept->control_list->head, nullptr);
            EXPECT_EQ(kept->control_list->count + kept->control_list->released, whole->control_list->count);
            /* a segment starting up to a period before the release time,
             * sampled whole and from a later frame on */
            float start = clock - P + uniform(0.0f, 1.0f);
            int n = 1 + rand() % 400, i0 = rand() % 50;
            for (int from : {0, i0}) {
                ControlTracks *a = eng_sample_controls_from(whole->control_list, from, n, start, P);
                ControlTracks *b = eng_sample_controls_from(kept->control_list, from, n, start, P);
                ASSERT_NE(a, nullptr);
                ASSERT_NE(b, nullptr);
                for (int i = 0; i < n; i++) {
                    for (int v = 0; v < 5; v++) ASSERT_EQ(a->rows[i][v], b->rows[i][v]) << i << " " << v;
                    ASSERT_EQ(a->glottal[i] == nullptr, b->glottal[i] == nullptr) << i;
                    if (a->glottal[i]) ASSERT_EQ(a->glottal[i]->points[0].pulse_index, b->glottal[i]->points[0].pulse_index);
                }
                eng_tracks_free(a);
                eng_tracks_free(b);
                checked++;
            }
            /* the same rows sampled from frame i0 on as in the whole segment */
            ControlTracks *w = eng_sample_controls(whole->control_list, i0 + n, start, P);
            ControlTracks *p = eng_sample_controls_from(kept->control_list, i0, n, start, P);
            for (int i = 0; i < n; i++)
                for (int v = 0; v < 5; v++) ASSERT_EQ(w->rows[i0 + i][v], p->rows[i][v]);
            eng_tracks_free(w);
            eng_tracks_free(p);
        }
        EXPECT_GT(checked, 20);
        /* released down to what the end still needs */
        EXPECT_LT(kept->control_list->count, 200);
        eng_destroy(whole);
        eng_destroy(kept);
    }
}

} // namespace test_controls_cpp
