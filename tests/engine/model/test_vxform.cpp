/*
 * Tests the voice transform reader and its table of source and target F0s. vxf_read takes three
 * little-endian counts, then the x/y pairs of each part and a formant scale; vxf_table_read reads
 * a whole table and refuses any cut stream. Tables are round-tripped through the l7d writer, which
 * drops unusable entries and doubles a lone target. vxf_table_copy copies deeply but leaves out
 * resampled arrays. vxf_state_new builds a linear grid and a PSD grid from a configuration and
 * resamples a copy of its table onto them, and vxf_add_vt and vxf_add_noise then add those arrays
 * with a weight.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "l7dwriter.h"
#include "model/conf.h"
#include "model/vxform.h"
#include "support/pyref.h"

namespace test_vxform_cpp
{

typedef std::vector<unsigned char> Bytes;

static FILE *mem_stream(const Bytes &b)
{
    static unsigned char dummy;
    // An empty vector can give a null data pointer, so a static byte is passed as the buffer; with
    // size 0 the stream still reads nothing.
    return fmemopen(b.empty() ? (void *)&dummy : (void *)b.data(), b.size(), "rb");
}

static void put_u32(Bytes &b, uint32_t v)
{
    // Writes the low byte first, so 1 becomes 01 00 00 00.
    for (int i = 0; i < 4; i++) b.push_back((unsigned char)(v >> (8 * i)));
}

static void put_f32(Bytes &b, float f)
{
    uint32_t u;
    // memcpy carries the float's bit pattern into the integer without a value conversion.
    memcpy(&u, &f, 4);
    put_u32(b, u);
}

/* A transform with n pairs in each part: x = 100 * (k + 1), y = offset - k. */
static VoiceTransform *make_vt(int n_rd, int n_noise, int n_vt, float offset)
{
    // The rd points have x = 0.5 * (k + 1) and the vt points have x = 200 * (k + 1). The formant
    // scale is 1 + 0.01 * offset, e.g. 1.12 for offset 12.
    VoiceTransform *v = vxf_new(n_rd, n_noise, n_vt);
    for (int k = 0; k < n_rd; k++) {
        v->rd_x[k] = 0.5f * (float)(k + 1);
        v->rd_y[k] = offset + 0.1f * (float)k;
    }
    for (int k = 0; k < n_noise; k++) {
        v->noise_x[k] = 100.0f * (float)(k + 1);
        v->noise_y[k] = offset - (float)k;
    }
    for (int k = 0; k < n_vt; k++) {
        v->vt_x[k] = 200.0f * (float)(k + 1);
        v->vt_y[k] = offset - 2.0f * (float)k;
    }
    v->formant_scale = 1.0f + 0.01f * offset;
    return v;
}

static VoiceTransformTable *read_table(const Bytes &b, long *consumed = nullptr)
{
    FILE *fp = mem_stream(b);
    VoiceTransformTable *t = vxf_table_read(fp);
    // ftell after the read tells how many bytes the reader consumed.
    if (consumed) *consumed = ftell(fp);
    fclose(fp);
    return t;
}

TEST(VoiceTransform, ReadsCountsAndSplitsPairs)
{
    Bytes b;
    // The counts come in the order n_rd, n_noise, n_vt. Then come one noise pair (50, 1), two vt
    // pairs (100, -3) and (200, -6), and the scale: 12 + 24 + 4 = 40 bytes.
    put_u32(b, 0);
    put_u32(b, 1);
    put_u32(b, 2);
    for (float f : {50.0f, 1.0f, 100.0f, -3.0f, 200.0f, -6.0f}) put_f32(b, f);
    put_f32(b, 1.25f);
    ASSERT_EQ(b.size(), 40u);
    FILE *fp = mem_stream(b);
    VoiceTransform *v = vxf_read(fp);
    EXPECT_EQ(ftell(fp), 40);
    fclose(fp);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->n_rd, 0);
    EXPECT_EQ(v->n_noise, 1);
    EXPECT_EQ(v->n_vt, 2);
    EXPECT_EQ(v->noise_x[0], 50.0f);
    EXPECT_EQ(v->vt_x[0], 100.0f);
    EXPECT_EQ(v->vt_x[1], 200.0f);
    EXPECT_EQ(v->vt_y[0], -3.0f);
    EXPECT_EQ(v->vt_y[1], -6.0f);
    EXPECT_EQ(v->formant_scale, 1.25f);
    EXPECT_EQ(v->noise_on_grid, nullptr);
    vxf_free(v);

    /* Cut anywhere, or with counts beyond the stream: NULL. */
    for (size_t len = 0; len < b.size(); len++) {
        Bytes cut(b.begin(), b.begin() + (long)len);
        FILE *f = mem_stream(cut);
        EXPECT_EQ(vxf_read(f), nullptr) << len;
        fclose(f);
    }
    Bytes huge;
    // 0x7FFFFFFF and 0xFFFFFFFF, which is negative as a signed count, with no pair data behind
    // them: the reader returns NULL.
    put_u32(huge, 0x7FFFFFFF);
    put_u32(huge, 0xFFFFFFFF);
    put_u32(huge, 0);
    FILE *f = mem_stream(huge);
    EXPECT_EQ(vxf_read(f), nullptr);
    fclose(f);
}

TEST(VoiceTransform, EmptyTableOfFiveBytes)
{
    // Five zero bytes read as an empty table, all five consumed, with no global transform and
    // nspec 1025.
    Bytes b = {0, 0, 0, 0, 0};
    long used = 0;
    VoiceTransformTable *t = read_table(b, &used);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(used, 5);
    EXPECT_EQ(t->n, 0);
    EXPECT_EQ(t->global, nullptr);
    EXPECT_EQ(t->nspec, 1025);
    // vxf_table_copy returns an untyped pointer, hence the cast.
    VoiceTransformTable *c = (VoiceTransformTable *)vxf_table_copy(t);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->n, 0);
    vxf_table_free(c);
    vxf_table_free(t);
}

/* Encodes a table with the writer and reads it back. */
static VoiceTransformTable *round_trip(const VoiceTransformTable *t)
{
    L7dBytes b;
    EXPECT_TRUE(l7d_encode_vxf_table(t, b, nullptr));
    return read_table(Bytes(b.begin(), b.end()));
}

TEST(VoiceTransform, CompleteTableReadsBackAndCopiesDeeply)
{
    // Sources at 100 and 200 Hz, each with targets at 150, 200 and 250 Hz; the offset 10 * i + j
    // makes each transform distinct.
    VoiceTransformTable *t = vxf_table_new(2);
    t->global = make_vt(1, 2, 3, 0.0f);
    for (int i = 0; i < 2; i++) {
        t->source_f0[i] = 100.0f * (float)(i + 1);
        t->targets[i] = vxf_targets_new(3);
        for (int j = 0; j < 3; j++) {
            t->targets[i]->target_f0[j] = 150.0f + 50.0f * (float)j;
            t->targets[i]->transforms[j] = make_vt(2, 3, 4, (float)(10 * i + j));
        }
    }
    VoiceTransformTable *r = round_trip(t);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->n, 2);
    ASSERT_NE(r->global, nullptr);
    EXPECT_EQ(r->global->n_vt, 3);
    EXPECT_EQ(r->source_f0[1], 200.0f);
    ASSERT_EQ(r->targets[1]->n, 3);
    EXPECT_EQ(r->targets[1]->target_f0[2], 250.0f);
    const VoiceTransform *v = r->targets[1]->transforms[2];
    // For target 2 of source 1 the offset is 12, so noise_y[2] = 12 - 2.
    EXPECT_EQ(v->noise_y[2], 12.0f - 2.0f);
    EXPECT_EQ(v->formant_scale, 1.12f);

    /* The copy owns its arrays and has no resampled ones. */
    r->targets[0]->transforms[0]->vt_on_grid = (float *)calloc(4, sizeof(float));
    VoiceTransformTable *c = (VoiceTransformTable *)vxf_table_copy(r);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->targets[0]->transforms[0]->vt_x, r->targets[0]->transforms[0]->vt_x);
    EXPECT_EQ(c->targets[0]->transforms[0]->vt_on_grid, nullptr);
    EXPECT_EQ(c->targets[1]->transforms[2]->vt_y[3], v->vt_y[3]);
    vxf_table_free(c);
    vxf_table_free(r);

    /* Cut inside the last transform: NULL, nothing leaked. */
    L7dBytes full;
    ASSERT_TRUE(l7d_encode_vxf_table(t, full, nullptr));
    // Every prefix of the encoding is refused; vxf_table_free is then called on NULL.
    for (size_t len = 0; len < full.size(); len++) {
        VoiceTransformTable *cut = read_table(Bytes(full.begin(), full.begin() + (long)len));
        EXPECT_EQ(cut, nullptr) << len;
        vxf_table_free(cut);
    }
    vxf_table_free(t);
}

TEST(VoiceTransform, UnusableEntriesAreDroppedAndLoneTargetsDoubled)
{
    VoiceTransformTable *t = vxf_table_new(5);
    // A global with no noise pairs does not survive the round trip.
    t->global = make_vt(1, 0, 1, 0.0f); /* empty noise filter: dropped */
    // Source F0s 0 and NaN are dropped by the writer.
    const float src[5] = {0.0f, 120.0f, NAN, 240.0f, 300.0f};
    for (int i = 0; i < 5; i++) {
        t->source_f0[i] = src[i];
        t->targets[i] = vxf_targets_new(2);
        for (int j = 0; j < 2; j++) {
            t->targets[i]->target_f0[j] = 100.0f * (float)(j + 1);
            t->targets[i]->transforms[j] = make_vt(1, 1, 1, (float)(10 * i + j));
        }
    }
    /* 120 Hz: one target lacks a vocal-tract filter -> a lone target.
     * 300 Hz: both targets unusable -> the source entry goes. */
    vxf_free(t->targets[1]->transforms[0]);
    // Without vt pairs this target is unusable, leaving only the 200 Hz target of source 120 Hz;
    // its offset 10 * 1 + 1 = 11 gives vt_y[0] = 11.
    t->targets[1]->transforms[0] = make_vt(1, 1, 0, 5.0f);
    vxf_free(t->targets[4]->transforms[0]);
    // No rd pairs here and no noise pairs in the next transform, so neither target of 300 Hz
    // survives.
    t->targets[4]->transforms[0] = make_vt(0, 1, 1, 0.0f);
    vxf_free(t->targets[4]->transforms[1]);
    t->targets[4]->transforms[1] = make_vt(1, 0, 1, 0.0f);

    VoiceTransformTable *r = round_trip(t);
    vxf_table_free(t);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->global, nullptr);
    ASSERT_EQ(r->n, 2) << "source F0s 0 and NaN and the entry without usable target are dropped";
    EXPECT_EQ(r->source_f0[0], 120.0f);
    EXPECT_EQ(r->source_f0[1], 240.0f);
    /* The lone target stands twice, so any blend of neighbours gives it
     * weight 1. */
    ASSERT_EQ(r->targets[0]->n, 2);
    EXPECT_EQ(r->targets[0]->target_f0[0], 200.0f);
    EXPECT_EQ(r->targets[0]->target_f0[1], 200.0f);
    // The doubled target holds two separate transforms, not one shared pointer, so each can be
    // freed on its own.
    EXPECT_NE(r->targets[0]->transforms[0], r->targets[0]->transforms[1]);
    EXPECT_EQ(r->targets[0]->transforms[1]->vt_y[0], 11.0f);
    EXPECT_EQ(r->targets[0]->transforms[0]->vt_y[0], 11.0f);
    EXPECT_EQ(r->targets[1]->n, 2);
    vxf_table_free(r);
}

TEST(VoiceTransform, AddWeightedResampledFilters)
{
    VoiceTransform *v = vxf_new(1, 1, 1);
    float out[3] = {1.0f, 2.0f, 3.0f};
    // With vt_on_grid null the call leaves out unchanged.
    vxf_add_vt(v, out, 3, 0.5f); /* not resampled: nothing happens */
    EXPECT_EQ(out[0], 1.0f);
    v->vt_on_grid = (float *)malloc(3 * sizeof(float));
    v->noise_on_grid = (float *)malloc(3 * sizeof(float));
    for (int k = 0; k < 3; k++) {
        v->vt_on_grid[k] = 2.0f * (float)k - 1.0f;
        v->noise_on_grid[k] = 4.0f;
    }
    // out += 0.5 * vt_on_grid: with grid values -1, 1, 3 this gives 0.5, 2.5, 4.5.
    vxf_add_vt(v, out, 3, 0.5f);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], 2.5f);
    EXPECT_EQ(out[2], 4.5f);
    // Only the first n = 2 points get 0.25 * 4 = 1 added; the third point keeps 4.5.
    vxf_add_noise(v, out, 2, 0.25f);
    EXPECT_EQ(out[0], 1.5f);
    EXPECT_EQ(out[1], 3.5f);
    EXPECT_EQ(out[2], 4.5f);
    vxf_add_noise(v, out, 0, 1.0f);
    EXPECT_EQ(out[0], 1.5f);
    vxf_free(v);
}

static SlotContainer *state_conf(VoiceTransformTable *table)
{
    // Default model parameters at Nyquist 22050 Hz; an attached table gets free and copy
    // callbacks, so the configuration owns it.
    ModelParams *p = mparams_new_default();
    SlotContainer *conf = conf_new_from_params(p, 22050.0f);
    mparams_free(p);
    if (table) slots_attach(conf, CONF_VXF, table, vxf_table_free, vxf_table_copy);
    return conf;
}

TEST(VoiceTransformState, GridsWithoutTable)
{
    SlotContainer *conf = state_conf(NULL);
    VoiceTransformState *st = vxf_state_new(conf);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->table, nullptr);
    EXPECT_EQ(st->npsd, 64);
    EXPECT_EQ(st->nspec, 1025) << "CONF_NSPEC absent";
    EXPECT_EQ(st->fnyq, 22050.0f);
    // The step is 22050 / 1024 = 21.533203125 Hz. The grid has 2048 points, so it runs on to index
    // 2047, past Nyquist.
    EXPECT_EQ(st->lin_grid[1], 21.533203125f);
    EXPECT_EQ(st->lin_grid[1024], 22050.0f);
    EXPECT_EQ(st->lin_grid[2047], 2047.0f * 21.533203125f);
    EXPECT_EQ(st->psd_grid[0], 0.0f);
    EXPECT_LT(st->psd_grid[63], 22050.0f);
    vxf_state_free(st);

    slots_set_int(conf, CONF_NSPEC, 2049);
    // nspec 2049 does not fit the 2048-point linear grid, so no state is made.
    EXPECT_EQ(vxf_state_new(conf), nullptr) << "beyond the linear grid";
    slots_remove(conf, CONF_NOSWARP);
    // Without CONF_NOSWARP no state is made either.
    EXPECT_EQ(vxf_state_new(conf), nullptr);
    slots_free(conf);
    vxf_state_free(NULL);
}

TEST(VoiceTransformState, ResampledCopyOfTheTable)
{
    VoiceTransformTable *t = vxf_table_new(1);
    t->source_f0[0] = 100.0f;
    t->targets[0] = vxf_targets_new(2);
    for (int j = 0; j < 2; j++) {
        t->targets[0]->target_f0[j] = 100.0f * (float)(j + 1);
        t->targets[0]->transforms[j] = make_vt(1, 3, 4, (float)j);
    }
    t->global = make_vt(1, 2, 2, 7.0f);
    SlotContainer *conf = state_conf(t);
    slots_set_int(conf, CONF_NSPEC, 1025);
    VoiceTransformState *st = vxf_state_new(conf);
    ASSERT_NE(st, nullptr);
    ASSERT_NE(st->table, nullptr);
    EXPECT_EQ(st->table->nspec, 1025);
    EXPECT_EQ(st->table->npsd, 64);
    // The state resamples its own copy, so the table attached to the configuration keeps null
    // grids.
    const VoiceTransform *own = ((const VoiceTransformTable *)slots_get(conf, CONF_VXF))->targets[0]->transforms[1];
    EXPECT_EQ(own->vt_on_grid, nullptr) << "the conf's own table is not resampled";
    EXPECT_EQ(own->noise_on_grid, nullptr);

    /* Piecewise-linear with the end values held, against numpy. */
    const VoiceTransform *v = st->table->targets[0]->transforms[1];
    ASSERT_NE(v->vt_on_grid, nullptr);
    ASSERT_NE(v->noise_on_grid, nullptr);
    ASSERT_NE(st->table->global->vt_on_grid, nullptr);
    // np.interp holds the end values outside the x range, which matches the reader's
    // piecewise-linear resampling.
    auto ref = pyref_run("outputs = [np.interp(inputs[0], inputs[1], inputs[2]),"
                         " np.interp(inputs[3], inputs[4], inputs[5])]",
                         {pyref_from_floats(st->lin_grid, 1025), pyref_from_floats(v->vt_x, v->n_vt),
                          pyref_from_floats(v->vt_y, v->n_vt), pyref_from_floats(st->psd_grid, 64),
                          pyref_from_floats(v->noise_x, v->n_noise), pyref_from_floats(v->noise_y, v->n_noise)});
    ASSERT_EQ(ref.size(), 2u);
    for (int k = 0; k < 1025; k++) EXPECT_NEAR(v->vt_on_grid[k], ref[0][k], 1e-5) << k;
    for (int k = 0; k < 64; k++) EXPECT_NEAR(v->noise_on_grid[k], ref[1][k], 1e-5) << k;

    float out[1025] = {0};
    vxf_add_vt(v, out, 1025, 0.5f);
    // out starts at zero and gets one weighted term, so the comparison can be exact.
    for (int k = 0; k < 1025; k += 100) EXPECT_EQ(out[k], v->vt_on_grid[k] * 0.5f);
    vxf_state_free(st);
    slots_free(conf);
}

} // namespace test_vxform_cpp
