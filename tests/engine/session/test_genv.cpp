/*
 * These tests cover GlottalEnvelope: the defaults genv_new sets, the fixed 44-byte key point
 * layout and deep copying. They also check ownership once the envelope is attached to a slot
 * container, which takes genv_free and genv_copy as its free and copy callbacks. A slot copy gets
 * its own envelope, which outlives the original container.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "model/conf.h"
#include "model/slots.h"
#include "session/genv.h"

namespace test_genv_cpp
{

TEST(GlottalEnvelope, NewDefaults)
{
    GlottalEnvelope *e = genv_new(3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->cycle, 1);
    EXPECT_EQ(e->point_count, 3);
    EXPECT_EQ(e->filter_cutoff, 0.0f);
    EXPECT_EQ(e->filter_slope, 24.0f);
    EXPECT_EQ(e->low_freq_gain, 1.0f);
    for (int i = 0; i < 3; i++) {
        const GlottalKeyPoint &p = e->points[i];
        EXPECT_EQ(p.pulse_index, 0);
        EXPECT_EQ(p.amplitude_mean, 1.0f);
        const float others[] = {p.return_mean, p.return_random, p.open_mean, p.open_random,
                                p.skew_mean,   p.skew_random,   p.amplitude_random, p.offset_mean,
                                p.offset_random};
        for (float v : others) EXPECT_EQ(v, 0.0f);
    }
    genv_free(e);

    /* Eleven 32-bit words per key point, in the documented order. */
    EXPECT_EQ(sizeof(GlottalKeyPoint), 44u);
    EXPECT_EQ(offsetof(GlottalKeyPoint, return_mean), 4u);
    EXPECT_EQ(offsetof(GlottalKeyPoint, amplitude_mean), 28u);
    EXPECT_EQ(offsetof(GlottalKeyPoint, offset_random), 40u);

    // Zero points are allowed and copy cleanly. A negative count gives NULL, and freeing NULL does
    // nothing.
    GlottalEnvelope *z = genv_new(0);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->point_count, 0);
    GlottalEnvelope *zc = (GlottalEnvelope *)genv_copy(z);
    ASSERT_NE(zc, nullptr);
    EXPECT_EQ(zc->point_count, 0);
    genv_free(z);
    genv_free(zc);
    EXPECT_EQ(genv_new(-1), nullptr);
    genv_free(NULL);
}

TEST(GlottalEnvelope, CopyIsDeepAlsoInsideAFrame)
{
    GlottalEnvelope *e = genv_new(2);
    // Every envelope field is moved off its default so the copy cannot pass by matching the
    // defaults.
    e->cycle = 0;
    e->filter_cutoff = 250.0f;
    e->filter_slope = 12.0f;
    e->low_freq_gain = 0.5f;
    e->points[1].pulse_index = 8;
    e->points[1].skew_random = 0.125f;

    GlottalEnvelope *c = (GlottalEnvelope *)genv_copy(e);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->points, e->points);
    EXPECT_EQ(c->cycle, 0);
    EXPECT_EQ(c->filter_cutoff, 250.0f);
    EXPECT_EQ(c->filter_slope, 12.0f);
    EXPECT_EQ(c->low_freq_gain, 0.5f);
    EXPECT_EQ(c->points[1].pulse_index, 8);
    EXPECT_EQ(c->points[1].skew_random, 0.125f);
    genv_free(c);

    /* Held by a frame: a frame copy owns its own envelope. */
    SlotContainer *f = slots_new(3);
    // From here the container owns e; slots_free(f) frees it, and the test never frees e itself.
    slots_attach(f, FRM_GENV, e, genv_free, genv_copy);
    SlotContainer *fc = slots_copy(f);
    // The original changes after the copy, and the copy keeps 8.
    e->points[1].pulse_index = 99;
    const GlottalEnvelope *ce = (const GlottalEnvelope *)slots_get(fc, FRM_GENV);
    ASSERT_NE(ce, nullptr);
    EXPECT_NE(ce, e);
    EXPECT_EQ(ce->points[1].pulse_index, 8);
    slots_free(f);
    // The copy stays readable after the original envelope has been freed with f.
    EXPECT_EQ(ce->points[0].amplitude_mean, 1.0f);
    slots_free(fc);
}

} // namespace test_genv_cpp
