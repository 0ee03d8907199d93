#include <gtest/gtest.h>
#include <math.h>

#include "frameops/tension.h"
#include "spmod_fixture.h"

namespace test_tension_cpp
{

TEST(Tension, MovesRdTowardItsBounds)
{
    struct Case {
        float rd, t, expect;
    } cases[] = {{1.0f, 0.0f, 1.0f},  {1.0f, -0.0f, 1.0f}, {1.7f, 1.0f, 0.1f}, {0.4f, -1.0f, 3.0f},
                 {1.0f, 0.5f, 0.55f}, {1.0f, -0.5f, 2.0f}, {1.0f, NAN, 1.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(spmod_tension_rd(c.rd, c.t), c.expect) << c.rd << " " << c.t;
}

TEST(Tension, LevelTerm)
{
    struct Case {
        float gain, f_old, f_new, db, tol;
    } cases[] = {
        {0.0f, 200.0f, 200.0f, -764.62f, 0.01f},  {1.0f, 200.0f, 200.0f, -0.0000287f, 2e-6f},
        {2.0f, 200.0f, 200.0f, 6.0206f, 1e-3f},   {1.0f, 200.0f, 400.0f, -6.0206f, 1e-3f},
        {0.5f, 200.0f, 400.0f, -12.041f, 1e-3f},
    };
    for (const Case& c : cases) EXPECT_NEAR(spmod_level_db(c.gain, c.f_old, c.f_new), c.db, c.tol) << c.gain;
    EXPECT_NE(spmod_level_db(1.0f, 200.0f, 200.0f), 0.0f);
}

/* On an envelope linear in frequency (value = the frequency of its point on
 * lin_grid) the warped value is the source frequency of the broken line. */
class FormantWarp : public ::testing::Test {
protected:
    void SetUp() override
    {
        st = spf_state({0.0f});
        env.resize(1025);
        for (int k = 0; k < 1025; k++) env[k] = st->lin_grid[k];
    }
    void TearDown() override { vxf_state_free(st); }
    VoiceTransformState* st = nullptr;
    std::vector<float> env;
};

TEST_F(FormantWarp, ThirdKnotAndBrokenLine)
{
    struct Case {
        float factor, f0, c;
    } cases[] = {{1.25f, 200.0f, 5000.0f}, {0.8f, 200.0f, 3200.0f}, {2.0f, 150.0f, 7000.0f},
                 {0.02f, 90.0f, 100.0f},  {0.0f, 50.0f, 100.0f},   {-1.0f, 50.0f, 100.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        std::vector<float> w = env;
        spmod_formant_warp(w.data(), st, c.f0, c.factor);
        for (int k = 0; k < 1024; k++) {
            double f = st->lin_grid[k], src;
            if (f <= c.f0 || f >= 8000.0)
                src = f;
            else if (f <= c.c)
                src = c.f0 + (f - c.f0) * (4000.0 - c.f0) / (c.c - c.f0);
            else
                src = 4000.0 + (f - c.c) * 4000.0 / (8000.0 - c.c);
            ASSERT_NEAR(w[k], src, 0.02) << k;
        }
        EXPECT_EQ(w[1024], env[1024]);
    }
    /* new F0 200 Hz, factor 1.25: the point at 5017.2 Hz reads 4023.0 Hz */
    std::vector<float> w = env;
    spmod_formant_warp(w.data(), st, 200.0f, 1.25f);
    EXPECT_NEAR(w[233], 4023.0f, 0.1f);
}

/* A factor of exactly 1 leaves the envelope bit for bit. Where the new F0
 * reaches the formant knot the knots would stop ascending and the envelope
 * would jump at F0 to values from above 4000 Hz; the formant knot is left
 * out there instead, so the envelope stays in place. */
TEST_F(FormantWarp, UnitFactorAndF0AtTheFormantKnot)
{
    std::vector<float> w = env;
    spmod_formant_warp(w.data(), st, 200.0f, 1.0f);
    EXPECT_EQ(w, env);
    const float pairs[][2] = {{300.0f, 0.05f}, {400.0f, 0.1f}, {9000.0f, 1.5f}};
    for (const auto& p : pairs) {
        w = env;
        spmod_formant_warp(w.data(), st, p[0], p[1]);
        for (int k = 0; k < 1025; k++) ASSERT_NEAR(w[k], env[k], 0.01f) << p[0] << " " << k;
    }
    /* just below that point the warp still acts */
    w = env;
    spmod_formant_warp(w.data(), st, 300.0f, 0.08f);
    EXPECT_GT(w[20], 3000.0f);
}

/* The whole stretch on a frame: Rd in its own box, the F0 slots replaced,
 * the level on both envelopes. */
TEST(TensionStretch, FrameSlotsAndLevel)
{
    SlotContainer* conf = spf_conf(0);
    VoiceTransformState* st = spf_state({0.0f, 4000.0f});
    SlotContainer* f = spf_frame(conf, 3, 200.0f, 1.0f);
    void* rd_box = slots_get(f, FRM_RD);
    std::vector<float> lin(1025, -5.0f), psd(2, -7.0f);
    float row[5] = {400.0f, -0.5f, 2.0f, 1.0f, 1.0f};
    spmod_tension_formant_level(f, row, st, 200.0f, 400.0f, 1.0f, lin.data(), psd.data());
    EXPECT_EQ(slots_get(f, FRM_RD), rd_box);
    EXPECT_FLOAT_EQ(spf_get(f, FRM_RD), 2.0f);
    EXPECT_EQ(spf_get(f, FRM_F0), 400.0f);
    EXPECT_EQ(spf_get(f, FRM_FHAREXT), 400.0f / 3.0f);
    float level = spmod_level_db(2.0f, 200.0f, 400.0f);
    EXPECT_NEAR(level, 0.0f, 1e-3f);
    for (float v : lin) EXPECT_EQ(v, -5.0f + level);
    for (float v : psd) EXPECT_EQ(v, -7.0f + level);
    EXPECT_EQ(row[0], 400.0f);
    slots_free(f);
    vxf_state_free(st);
    slots_free(conf);
}

} // namespace test_tension_cpp
