#include <gtest/gtest.h>

#include <math.h>
#include <vector>

#include "offline/vxapply.h"
#include "offline/vxjson.h"

namespace test_vxapply_cpp
{

namespace {

/* A transform with the given one-value filters (one pair each), rd map and
 * formant scale. */
VoiceTransform *make(float vt, float noise, std::vector<float> rd, float fs)
{
    int nrd = (int)rd.size() / 2;
    VoiceTransform *v = vxf_new(nrd, 1, 1);
    for (int i = 0; i < nrd; i++) {
        v->rd_x[i] = rd[2 * i];
        v->rd_y[i] = rd[2 * i + 1];
    }
    v->vt_x[0] = 0.0f;
    v->vt_y[0] = vt;
    v->noise_x[0] = 0.0f;
    v->noise_y[0] = noise;
    v->formant_scale = fs;
    return v;
}

VoiceTransformTargets *two_targets(float f_lo, float f_hi, VoiceTransform *a, VoiceTransform *b)
{
    VoiceTransformTargets *t = vxf_targets_new(2);
    t->target_f0[0] = f_lo;
    t->target_f0[1] = f_hi;
    t->transforms[0] = a;
    t->transforms[1] = b;
    return t;
}

/* Entries at 100 Hz (filters 1 and 2) and 400 Hz (filters 10 and 20),
 * targets at 100 and 200 Hz, optionally a global transform (filter 100). */
VoiceTransformTable *table(bool global, bool swap = false)
{
    VoiceTransformTable *t = vxf_table_new(2);
    int a = swap ? 1 : 0, b = 1 - a;
    t->source_f0[a] = 100.0f;
    t->targets[a] = two_targets(100, 200, make(1, -1, {0, 1}, 1.0f), make(2, -2, {0, 2}, 1.1f));
    t->source_f0[b] = 400.0f;
    t->targets[b] = two_targets(100, 200, make(10, -10, {0, 10}, 1.0f), make(20, -20, {0, 20}, 1.0f));
    if (global) t->global = make(100, -100, {0, 0, 2, 4}, 2.0f);
    float grid[4] = {0, 1000, 2000, 3000};
    EXPECT_EQ(vxf_table_regrid(t, grid, 4, grid, 3), 1);
    return t;
}

TEST(VxApply, NearestEntryAndTargetWeights)
{
    struct Case {
        float src, tgt;
        bool global;
        float vt;  // value added to each of the first nspec elements
    } cases[] = {
        {100, 150, false, 1.5f},        // midway: 0.5 each
        {200, 150, false, 15.0f},       // 200 Hz is nearer 400 Hz after the log distances
        {90, 50, false, 1.0f},          // at or below the first target: exactly the first
        {100, 100, true, 101.0f},       // global at weight 1 first
        {100, 1000, false, 0.001f * 1 + 0.999f * 2},  // top clamp: never the top target alone
    };
    for (const Case &c : cases) {
        for (int swap = 0; swap < 2; swap++) {
            SCOPED_TRACE(testing::Message() << c.src << " -> " << c.tgt << " swap " << swap);
            VoiceTransformTable *t = table(c.global, swap);
            float v[6] = {0, 0, 0, 0, 7, 7};
            float nz[6] = {0, 0, 0, 7, 7, 7};
            vxf_apply_vt(t, c.src, c.tgt, v);
            vxf_apply_noise(t, c.src, c.tgt, nz);
            for (int i = 0; i < 4; i++) EXPECT_NEAR(v[i], c.vt, 1e-4f);
            for (int i = 0; i < 3; i++) EXPECT_NEAR(nz[i], -c.vt, 1e-4f);  // same entry, k and w
            EXPECT_EQ(v[4], 7.0f);  // beyond nspec untouched
            EXPECT_EQ(nz[3], 7.0f); // beyond npsd untouched
            vxf_table_free(t);
        }
    }
}

TEST(VxApply, PositionClampAndWeightsComposeToOne)
{
    VoiceTransformTargets *l = two_targets(100, 200, make(1, 1, {}, 1), make(1, 1, {}, 1));
    int32_t k;
    float w;
    ASSERT_TRUE(vxf_target_position(l, 500.0f, &k, &w));
    EXPECT_EQ(k, 0);
    EXPECT_EQ(w, 0.999f);
    ASSERT_TRUE(vxf_target_position(l, 150.0f, &k, &w));
    EXPECT_EQ(w, 0.5f);
    ASSERT_TRUE(vxf_target_position(l, 100.0f, &k, &w));
    EXPECT_EQ(w, 0.0f);
    vxf_targets_free(l);

    // Equal filters of 1 at both targets: the blend adds 1 for every target F0.
    VoiceTransformTable *t = vxf_table_new(1);
    t->source_f0[0] = 200;
    t->targets[0] = vxf_targets_new(3);
    for (int j = 0; j < 3; j++) {
        t->targets[0]->target_f0[j] = 100.0f * (float)(j + 1);
        t->targets[0]->transforms[j] = make(1, 1, {0, 1}, 1);
    }
    float grid[2] = {0, 1};
    vxf_table_regrid(t, grid, 2, grid, 2);
    for (float f = 50; f < 400; f += 7.3f) {
        float v[2] = {0, 0};
        vxf_apply_vt(t, 123.0f, f, v);
        EXPECT_NEAR(v[0], 1.0f, 1e-6f) << f;
        EXPECT_NEAR(vxf_formant_scale(t, 123.0f, f), 1.0f, 1e-6f);
    }
    vxf_table_free(t);
}

TEST(VxApply, RdMapAndFormantScaleCompose)
{
    VoiceTransformTable *t = table(true);
    // Global (0,0)-(2,4): 1 -> 2; targets map rd to 1 and 2 (entry 100 Hz).
    EXPECT_FLOAT_EQ(vxf_map_rd(t, 100, 150, 1.0f), 1.5f);
    EXPECT_FLOAT_EQ(vxf_formant_scale(t, 100, 150), 2.0f * 1.05f);
    for (int j = 0; j < 2; j++) {
        VoiceTransform *v = t->targets[0]->transforms[j];
        free(v->rd_x);
        free(v->rd_y);
        v->n_rd = 2;
        v->rd_x = (float *)malloc(2 * sizeof(float));
        v->rd_y = (float *)malloc(2 * sizeof(float));
        v->rd_x[0] = 0, v->rd_y[0] = 0, v->rd_x[1] = 4, v->rd_y[1] = 2;
    }
    EXPECT_FLOAT_EQ(vxf_map_rd(t, 100, 150, 1.0f), 1.0f);  // 1 -> 2 -> 1
    EXPECT_FLOAT_EQ(vxf_map_rd(t, 100, 150, 9.0f), 2.0f);  // beyond the maps: end values
    vxf_free(t->global);
    t->global = nullptr;
    EXPECT_FLOAT_EQ(vxf_formant_scale(t, 100, 150), 1.05f);
    vxf_table_free(t);
}

TEST(VxApply, TablesTheUsersCannotServeAreTolerated)
{
    float v[4] = {0, 0, 0, 0};
    // Empty table, source F0 0, entry without targets, never regridded.
    VoiceTransformTable *t = vxf_table_new(1);
    t->source_f0[0] = 100;
    EXPECT_EQ(vxf_map_rd(t, 100, 100, 1.7f), 1.7f);
    EXPECT_EQ(vxf_formant_scale(t, 0, 100), 1.0f);
    vxf_apply_vt(t, 100, 100, v);
    vxf_apply_noise(t, 100, 100, v);
    t->targets[0] = vxf_targets_new(1);
    t->targets[0]->target_f0[0] = 100;
    t->targets[0]->transforms[0] = make(3, 3, {}, 1.5f);  // no rd pairs: rd passes
    EXPECT_EQ(vxf_map_rd(t, 100, 300, 1.7f), 1.7f);
    EXPECT_EQ(vxf_formant_scale(t, 100, 300), 1.5f);  // a single target alone
    vxf_apply_vt(t, 100, 100, v);                      // not regridded: nothing added
    for (float x : v) EXPECT_EQ(x, 0.0f);
    float grid[4] = {0, 1, 2, 3};
    vxf_table_regrid(t, grid, 4, grid, 0);
    EXPECT_EQ(t->npsd, 0);
    vxf_apply_vt(t, 100, 100, v);
    vxf_apply_noise(t, 100, 100, v);
    for (float x : v) EXPECT_EQ(x, 3.0f);
    vxf_table_free(t);
    vxf_apply_vt(nullptr, 1, 1, v);
}

TEST(VxTargets, CopyFreeAndRegrid)
{
    VoiceTransformTargets *s = two_targets(100, 200, make(1, 2, {1, 2}, 1.2f), vxf_new(0, 0, 0));
    VoiceTransform *a = s->transforms[0];
    // Filter of two pairs: (100, 0) (200, 10).
    free(a->vt_x), free(a->vt_y);
    a->n_vt = 2;
    a->vt_x = (float *)malloc(8), a->vt_y = (float *)malloc(8);
    a->vt_x[0] = 100, a->vt_y[0] = 0, a->vt_x[1] = 200, a->vt_y[1] = 10;
    float g1[5] = {0, 100, 150, 200, 300};
    float g2[2] = {150, 1000};
    ASSERT_TRUE(vxf_targets_regrid(s, g1, 5, g1, 3));
    float want1[5] = {0, 0, 5, 10, 10};
    for (int i = 0; i < 5; i++) EXPECT_EQ(a->vt_on_grid[i], want1[i]);
    for (int i = 0; i < 3; i++) EXPECT_EQ(a->noise_on_grid[i], 2.0f);  // one pair: its y everywhere
    EXPECT_EQ(s->transforms[1]->vt_on_grid[0], 0.0f);                 // no pairs: zeros
    ASSERT_TRUE(vxf_targets_regrid(s, g2, 2, g2, 0));                // replaces the first arrays
    EXPECT_EQ(a->vt_on_grid[0], 5.0f);
    EXPECT_EQ(a->vt_on_grid[1], 10.0f);

    VoiceTransformTargets *c = vxf_targets_copy(s);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->n, 2);
    EXPECT_EQ(c->target_f0[1], 200.0f);
    EXPECT_EQ(c->transforms[0]->vt_on_grid, nullptr);
    EXPECT_EQ(c->transforms[0]->noise_on_grid, nullptr);
    EXPECT_EQ(c->transforms[0]->n_vt, 2);
    EXPECT_EQ(c->transforms[0]->vt_y[1], 10.0f);
    EXPECT_EQ(c->transforms[0]->rd_y[0], 2.0f);
    EXPECT_EQ(c->transforms[0]->formant_scale, 1.2f);
    EXPECT_EQ(c->transforms[1]->n_noise, 0);
    EXPECT_NE(c->transforms[1]->noise_x, nullptr);
    c->transforms[0]->vt_y[1] = -1;
    EXPECT_EQ(a->vt_y[1], 10.0f);
    vxf_free(c->transforms[0]);
    c->transforms[0] = nullptr;  // an absent transform is skipped by free
    vxf_targets_free(c);
    vxf_targets_free(nullptr);

    VoiceTransformTargets *e = vxf_targets_new(0);
    VoiceTransformTargets *ec = vxf_targets_copy(e);
    EXPECT_EQ(ec->n, 0);
    vxf_targets_free(e);
    vxf_targets_free(ec);
    vxf_targets_free(s);
}

/* Transforms read from JSON without pairs hold no arrays at all: copying
 * and regridding them must not read through those absent arrays. */
TEST(VxTargets, TransformsWithoutArraysCopyAndRegrid)
{
    VoiceTransformTargets *s = vxf_targets_new(2);
    s->target_f0[0] = 100, s->target_f0[1] = 200;
    s->transforms[0] = vxf_json_read_transform(nullptr);
    s->transforms[1] = vxf_json_read_transform(nullptr);
    ASSERT_EQ(s->transforms[0]->rd_x, nullptr);
    VoiceTransformTargets *c = vxf_targets_copy(s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->transforms[1]->n_vt, 0);
    EXPECT_EQ(c->transforms[1]->formant_scale, 1.0f);
    float grid[3] = {0, 1, 2};
    ASSERT_TRUE(vxf_targets_regrid(s, grid, 3, grid, 3));
    EXPECT_EQ(s->transforms[0]->vt_on_grid[2], 0.0f);  // no pairs: adds nothing
    vxf_targets_free(c);
    vxf_targets_free(s);
}

TEST(VxTargets, TableRegridSetsLengthsAndSkipsAbsentParts)
{
    VoiceTransformTable *t = vxf_table_new(2);
    EXPECT_EQ(t->npsd, 0);
    t->targets[1] = vxf_targets_new(0);
    t->global = make(4, 5, {}, 1);
    std::vector<float> grid(513);
    for (int i = 0; i < 513; i++) grid[i] = (float)i;
    ASSERT_TRUE(vxf_table_regrid(t, grid.data(), 513, grid.data(), 7));
    EXPECT_EQ(t->nspec, 513);
    EXPECT_EQ(t->npsd, 7);
    EXPECT_EQ(t->global->vt_on_grid[512], 4.0f);
    EXPECT_EQ(t->global->noise_on_grid[6], 5.0f);
    vxf_table_free(t);
}

}  // namespace

} // namespace test_vxapply_cpp
