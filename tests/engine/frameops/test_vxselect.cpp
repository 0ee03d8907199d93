#include <gtest/gtest.h>
#include <math.h>

#include "frameops/vxfilter.h"
#include "frameops/vxselect.h"
#include "spmod_fixture.h"

namespace test_vxselect_cpp
{

/* A state made from the default configuration carrying the table. */
class VxSelect : public ::testing::Test {
protected:
    void SetUp() override { conf = spf_conf(0); }
    void TearDown() override
    {
        vxf_state_free(st);
        slots_free(conf);
    }
    const VoiceTransformState* make(const std::vector<SpfEntry>& entries, VoiceTransform* global)
    {
        spf_set_table(conf, entries, global);
        vxf_state_free(st);
        st = vxf_state_new(conf);
        EXPECT_NE(st, nullptr);
        return st;
    }
    SlotContainer* conf = nullptr;
    VoiceTransformState* st = nullptr;
};

/* The targets of one source entry, told apart by formant scale. */
static SpfEntry entry(float src, std::vector<float> tf, float tag = 1.0f)
{
    SpfEntry e{src, {}};
    for (size_t j = 0; j < tf.size(); j++) e.targets.push_back({tf[j], spf_transform(tag + 0.01f * j, 0, 0)});
    return e;
}

TEST_F(VxSelect, SourceByLogDistanceAndTargetsByPosition)
{
    struct Case {
        std::vector<float> sources;
        float old_f0;
        float chosen_tag;
    } src_cases[] = {
        {{100.0f, 300.0f}, 180.0f, 2.0f}, /* log distances 0.511 and 0.588: 300 Hz wins */
        {{100.0f, 100.0f}, 150.0f, 1.0f}, /* equal distances: the first */
        {{440.0f}, 20.0f, 1.0f},          /* one entry: always */
        {{0.0f, -5.0f, 250.0f}, 80.0f, 3.0f}, /* sources without a logarithm are never chosen */
    };
    for (const Case& c : src_cases) {
        std::vector<SpfEntry> es;
        for (size_t e = 0; e < c.sources.size(); e++) es.push_back(entry(c.sources[e], {200, 400}, 1.0f + e));
        make(es, nullptr);
        VxSelection sel;
        ASSERT_EQ(spmod_vx_select(st->table, c.old_f0, 300.0f, &sel), 1);
        EXPECT_EQ(sel.targets->transforms[0]->formant_scale, c.chosen_tag) << c.old_f0;
    }

    struct TCase {
        std::vector<float> targets;
        float new_f0;
        int lower;
        float w;
    } t_cases[] = {
        {{200, 400}, 300.0f, 0, 0.5f},        {{200, 400}, 150.0f, 0, 0.0f},
        {{200, 400}, 500.0f, 0, 0.99900001f}, {{200, 300, 400}, 500.0f, 1, 0.99899995f},
        {{200, 300, 400}, 300.0f, 1, 0.0f},   {{400, 200, 300}, 250.0f, 1, 0.0f},
        {{200, 400}, 400.0f, 0, 0.99900001f},
    };
    for (const TCase& c : t_cases) {
        make({entry(200.0f, c.targets)}, nullptr);
        VxSelection sel;
        ASSERT_EQ(spmod_vx_select(st->table, 200.0f, c.new_f0, &sel), 1);
        EXPECT_EQ(sel.lower, c.lower) << c.new_f0;
        EXPECT_EQ(sel.upper, c.lower + 1);
        EXPECT_EQ(sel.w, c.w) << c.new_f0;
    }
}

/* Tables that break the limits never read past a list: a single target is
 * used alone, an entry without targets or no usable source selects
 * nothing. */
TEST_F(VxSelect, ShortListsSelectSafely)
{
    VxSelection sel;
    make({entry(200.0f, {300.0f})}, nullptr);
    ASSERT_EQ(spmod_vx_select(st->table, 200.0f, 500.0f, &sel), 1);
    EXPECT_EQ(sel.lower, 0);
    EXPECT_EQ(sel.upper, 0);
    EXPECT_EQ(sel.w, 0.0f);
    make({entry(200.0f, {})}, nullptr);
    EXPECT_EQ(spmod_vx_select(st->table, 200.0f, 500.0f, &sel), 0);
    make({entry(0.0f, {200, 400})}, nullptr);
    EXPECT_EQ(spmod_vx_select(st->table, 200.0f, 500.0f, &sel), 0);
    make({}, nullptr);
    EXPECT_EQ(spmod_vx_select(st->table, 200.0f, 500.0f, &sel), 0);
    EXPECT_EQ(spmod_vx_select(nullptr, 200.0f, 500.0f, &sel), 0);
}

TEST_F(VxSelect, RdAndFormantFactor)
{
    std::vector<float> env(1025, -10.0f);
    /* global Rd map of one pair: Rd_g = 1.6 whatever Rd; targets map Rd
     * linearly (x -> x + 0.2 and x -> 2x); new F0 300 between 200 and 400 */
    VoiceTransform* g = spf_transform(1.1f, 2.0f, 0.0f, {{0.5f, 1.6f}});
    VoiceTransform* a = spf_transform(0.9f, 0.0f, 0.0f, {{0.0f, 0.2f}, {3.0f, 3.2f}});
    VoiceTransform* b = spf_transform(1.3f, 0.0f, 0.0f, {{0.0f, 0.0f}, {3.0f, 6.0f}});
    make({SpfEntry{200.0f, {{200.0f, a}, {400.0f, b}}}}, g);
    float rd = 0.7f;
    float factor = spmod_vx_rd_formant(st, 200.0f, 300.0f, &rd, env.data());
    EXPECT_FLOAT_EQ(rd, 0.5f * 1.8f + 0.5f * 3.2f);
    EXPECT_FLOAT_EQ(factor, 1.1f * (0.5f * 0.9f + 0.5f * 1.3f));
    for (int k = 0; k < 1025; k++) ASSERT_EQ(env[k], -8.0f) << k;

    /* no global transform: Rd_g = Rd, base 1, envelope untouched; a target
     * whose Rd map has no pairs passes Rd through */
    VoiceTransform* c = spf_transform(1.0f, 0.0f, 0.0f);
    VoiceTransform* d = spf_transform(2.0f, 0.0f, 0.0f, {{0.0f, 0.0f}, {3.0f, 6.0f}});
    make({SpfEntry{200.0f, {{200.0f, c}, {400.0f, d}}}}, nullptr);
    std::fill(env.begin(), env.end(), -10.0f);
    rd = 1.0f;
    factor = spmod_vx_rd_formant(st, 200.0f, 250.0f, &rd, env.data());
    EXPECT_FLOAT_EQ(rd, 0.75f * 1.0f + 0.25f * 2.0f);
    EXPECT_FLOAT_EQ(factor, 0.75f * 1.0f + 0.25f * 2.0f);
    EXPECT_EQ(env[100], -10.0f);

    /* nothing selectable: only the global transform acts */
    make({entry(200.0f, {})}, spf_transform(1.5f, 1.0f, 0.0f, {{0.0f, 2.5f}}));
    rd = 1.0f;
    factor = spmod_vx_rd_formant(st, 200.0f, 250.0f, &rd, env.data());
    EXPECT_EQ(rd, 2.5f);
    EXPECT_EQ(factor, 1.5f);
    EXPECT_EQ(env[100], -9.0f);
}

/* Without a table: a lowered F0 moves Rd toward 3.0 by (1 - r) / 2. */
TEST(VxNoTable, RdRuleForLoweredPitch)
{
    VoiceTransformState* st = spf_state({0.0f});
    std::vector<float> env(1025, -3.0f);
    struct Case {
        float rd, f_old, f_new, expect;
    } cases[] = {{1.0f, 200.0f, 100.0f, 1.5f}, {1.0f, 200.0f, 200.0f, 1.0f}, {1.0f, 200.0f, 300.0f, 1.0f},
                 {2.0f, 400.0f, 100.0f, 2.375f}};
    for (const Case& c : cases) {
        float rd = c.rd;
        EXPECT_EQ(spmod_vx_rd_formant(st, c.f_old, c.f_new, &rd, env.data()), 1.0f);
        EXPECT_FLOAT_EQ(rd, c.expect);
    }
    EXPECT_EQ(env[7], -3.0f);
    vxf_state_free(st);
}

TEST_F(VxSelect, FiltersOnEnvelopeAndNoise)
{
    struct Case {
        float new_f0;
        float vt_add, noise_add;
    } cases[] = {
        {300.0f, 0.5f * 2.0f + 0.5f * 6.0f, 0.25f + 0.5f * 1.0f + 0.5f * 3.0f},
        {150.0f, 2.0f, 0.25f + 1.0f},
        {500.0f, (1.0f - 0.99900001f) * 2.0f + 0.99900001f * 6.0f, 0.25f + (1.0f - 0.99900001f) + 0.99900001f * 3.0f},
    };
    for (const Case& c : cases) {
        make({SpfEntry{200.0f, {{200.0f, spf_transform(1, 2.0f, 1.0f)}, {400.0f, spf_transform(1, 6.0f, 3.0f)}}}},
             spf_transform(1, 100.0f, 0.25f));
        std::vector<float> env(1025, -10.0f);
        NoiseRecord* n = noise_new(1, 1, st->npsd);
        spmod_vx_filters(st, 200.0f, c.new_f0, env.data(), n);
        for (int k = 0; k < 1025; k++) ASSERT_NEAR(env[k], -10.0f + c.vt_add, 1e-5f) << k;
        for (int k = 0; k < st->npsd; k++) ASSERT_NEAR(n->psd[k], -120.0f + c.noise_add, 1e-4f) << k;
        noise_free(n);
    }

    /* one target: it alone, at full weight; no targets: the global noise
     * filter only; a record shorter than the table's PSD count is only
     * filled as far as it goes */
    make({SpfEntry{200.0f, {{300.0f, spf_transform(1, 2.0f, 1.0f)}}}}, nullptr);
    std::vector<float> env(1025, 0.0f);
    NoiseRecord* n = noise_new(1, 1, 3);
    spmod_vx_filters(st, 200.0f, 500.0f, env.data(), n);
    EXPECT_EQ(env[0], 2.0f);
    EXPECT_EQ(n->psd[2], -119.0f);
    noise_free(n);
    make({entry(200.0f, {})}, spf_transform(1, 9.0f, 0.5f));
    std::fill(env.begin(), env.end(), 0.0f);
    n = noise_new(1, 1, st->npsd);
    spmod_vx_filters(st, 200.0f, 500.0f, env.data(), n);
    EXPECT_EQ(env[0], 0.0f);
    EXPECT_EQ(n->psd[5], -119.5f);
    noise_free(n);
}

} // namespace test_vxselect_cpp
