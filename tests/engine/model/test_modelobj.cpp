/*
 * Tests the conversion between frame sequences (a config SlotContainer plus per-frame
 * SlotContainers) and a TypedObject tree, including writing the tree to a file and reading it
 * back. Models come from the shared fixture through sample_model. The helpers scalar, matrix,
 * put_field and drop_field then edit struct fields in place, so each test can alter or break one
 * item and check what tobj_to_fseq, tobj_to_frame or conf_from_tobj return. The tests cover a
 * bit-exact round trip, frames with few optional slots, value clamps, integer truncation, refusal
 * of broken models and blobs, and writers refusing incomplete input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "model/modelobj.h"
#include "model_fixture.h"

namespace test_modelobj_cpp
{

// Builds a TOBJ_SCALAR created with zero rows and columns and holding v; the tests use it to put a
// number where a matrix or struct is expected, or to put an out-of-range count into the config.
static TypedObject *scalar(float v)
{
    TypedObject *o = tobj_new(TOBJ_SCALAR, 0, 0);
    o->scalar = v;
    return o;
}

// Builds a column matrix of v.size() rows and 1 column; the copy is skipped for an empty vector,
// so an empty input gives a matrix with no rows.
static TypedObject *matrix(std::vector<float> v)
{
    TypedObject *m = tobj_new(TOBJ_MATRIX, (int)v.size(), 1);
    if (!v.empty()) memcpy(m->data, v.data(), v.size() * sizeof(float));
    return m;
}

/* Replaces (or adds, growing the struct) the field name of s. */
static void put_field(TypedObject *s, const char *name, TypedObject *child)
{
    // A struct's field count is rows * cols and fields are matched by strcmp on each name. An
    // existing field is replaced at the same index through tobj_set_field.
    int n = s->rows * s->cols;
    for (int i = 0; i < n; i++) {
        if (strcmp(s->names[i], name) == 0) {
            tobj_set_field(s, child, name, i);
            return;
        }
    }
    // For a new name, both arrays grow by one and the new entries start NULL before tobj_set_field
    // fills them. The struct is reshaped to (n+1) x 1 so that rows * cols counts the new field.
    s->children = (TypedObject **)realloc(s->children, sizeof(TypedObject *) * (size_t)(n + 1));
    s->names = (char **)realloc(s->names, sizeof(char *) * (size_t)(n + 1));
    s->children[n] = NULL;
    s->names[n] = NULL;
    s->rows = n + 1;
    s->cols = 1;
    tobj_set_field(s, child, name, n);
}

/* Removes the field name of s (the last field moves into its place). */
static void drop_field(TypedObject *s, const char *name)
{
    // A name that is not present leaves s unchanged. A match releases the child and its name, then
    // the last entry moves into the gap, so field order changes: dropping "a" from a, b, c leaves
    // c, b, reshaped to 2 x 1.
    int n = s->rows * s->cols;
    for (int i = 0; i < n; i++) {
        if (strcmp(s->names[i], name) == 0) {
            tobj_free(s->children[i]);
            free(s->names[i]);
            s->children[i] = s->children[n - 1];
            s->names[i] = s->names[n - 1];
            s->rows = n - 1;
            s->cols = 1;
            return;
        }
    }
}

/* A model object of nfrm full frames. */
static TypedObject *sample_model(int nfrm = 3)
{
    // The config and the sequence are released before returning, so the caller owns only the
    // returned tree and must release it with tobj_free.
    SlotContainer *conf = fixture_conf();
    FrameSequence *s = fixture_seq(conf, nfrm, 1, 4, 2, 6);
    slots_free(conf);
    TypedObject *m = fseq_to_tobj(s);
    fseq_free(s);
    return m;
}

// Compares raw bytes, so identical NaNs count as equal and -0.0 differs from 0.0. With n == 0
// memcmp is not called, so two empty arrays compare equal even when their pointers are NULL.
static bool same_floats(const float *a, const float *b, int n)
{
    return n == 0 || memcmp(a, b, sizeof(float) * (size_t)n) == 0;
}

// Builds a four-frame sequence, sets optional members on single frames, writes it to a temporary
// file and reads it back. Every stored slot must then match exactly, except the wave record's gain
// and lead.
TEST(ModelObject, WriteReadRoundTripKeepsEverySlotOfTheFrameTable)
{
    SlotContainer *conf = fixture_conf(4, 9);
    FrameSequence *src = fixture_seq(conf, 4, 2, 5, 3, 7);
    slots_free(conf);
    /* Members that are stored unchanged even when out of range for the
     * clamped items, and a harmonic model. */
    HarmonicRecord *hm = harm_new(3);
    // Amplitudes are 0, 0.5, 1 and phases are -1, 0, 1, so phase[2] read back must be 1.0.
    for (int k = 0; k < 3; k++) {
        hm->ampl[k] = 0.5f * (float)k;
        hm->phase[k] = -1.0f + (float)k;
    }
    slots_attach(src->frames[1], FRM_HM, hm, harm_free, harm_copy);
    slots_attach(src->frames[2], FRM_VTMAGN, fixture_carr(10, fixture_level, 3), carr_free, carr_copy);
    slots_set_float(src->frames[3], FRM_FHAREXT, 33.0f);
    ((WaveRecord *)slots_get(src->frames[0], FRM_TRS))->gain = 0.5f;

    // The tree is released before reading, so everything checked afterwards comes from the file.
    // rewind is needed because the write left the position at the end of the data.
    TypedObject *tree = fseq_to_tobj(src);
    FILE *fp = tmpfile();
    ASSERT_EQ(tobj_write_file(fp, tree, "data"), 0);
    tobj_free(tree);
    rewind(fp);
    TypedObject *root = tobj_read_file(fp);
    fclose(fp);
    FrameSequence *got = tobj_to_fseq(tobj_find(root, "data"));
    tobj_free(root);
    ASSERT_NE(got, nullptr);

    const int conf_slots[] = {CONF_NFRM, CONF_THOP, CONF_MAXNHAR, CONF_MAXNHARE, CONF_NPSD, CONF_NOSWARP,
                              CONF_FNYQ, CONF_NCHANNEL, CONF_NSPEC, CONF_LIPRADIUS};
    // box_int on a float box returns its bit pattern, so these checks compare the stored floats
    // bit for bit as well as the integer slots.
    for (int slot : conf_slots)
        EXPECT_EQ(box_int(slots_get(got->conf, slot)), box_int(slots_get(src->conf, slot))) << "conf slot " << slot;
    const float *cf = (const float *)slots_get(got->conf, CONF_CHANFREQ);
    ASSERT_EQ(carr_length(cf), 3);
    EXPECT_TRUE(same_floats(cf, (const float *)slots_get(src->conf, CONF_CHANFREQ), 3));

    ASSERT_EQ(fseq_nframes(got), 4);
    for (int i = 0; i < 4; i++) {
        const SlotContainer *a = src->frames[i], *b = got->frames[i];
        // Optional scalar slots may be absent on some frames; the two frames must agree on
        // presence before their values are compared.
        for (int slot : {FRM_F0, FRM_RD, FRM_F0DELTA, FRM_FHAREXT}) {
            ASSERT_EQ(slots_get(a, slot) != NULL, slots_get(b, slot) != NULL) << i << " " << slot;
            if (slots_get(a, slot)) EXPECT_EQ(box_int(slots_get(a, slot)), box_int(slots_get(b, slot)));
        }
        for (int slot : {FRM_VTMAGN, FRM_VSPHSE, FRM_VTHARMAGN}) {
            const float *x = (const float *)slots_get(a, slot), *y = (const float *)slots_get(b, slot);
            ASSERT_EQ(x != NULL, y != NULL) << i << " " << slot;
            if (x) {
                ASSERT_EQ(carr_length(x), carr_length(y));
                EXPECT_TRUE(same_floats(x, y, carr_length(x)));
            }
        }
        // Each frame of the fixture carries a noise record, so both pointers are dereferenced
        // without a NULL check.
        const NoiseRecord *na = (const NoiseRecord *)slots_get(a, FRM_NM), *nb = (const NoiseRecord *)slots_get(b, FRM_NM);
        ASSERT_EQ(nb->nchannel, na->nchannel);
        ASSERT_EQ(nb->npsd, na->npsd);
        EXPECT_TRUE(same_floats(na->psd, nb->psd, na->npsd));
        EXPECT_TRUE(same_floats(na->chan_energy, nb->chan_energy, na->nchannel));
        for (int c = 0; c < na->nchannel; c++) {
            ASSERT_EQ(nb->chan_env[c]->nhar, na->chan_env[c]->nhar);
            EXPECT_TRUE(same_floats(na->chan_env[c]->ampl, nb->chan_env[c]->ampl, na->chan_env[c]->nhar));
            EXPECT_TRUE(same_floats(na->chan_env[c]->phase, nb->chan_env[c]->phase, na->chan_env[c]->nhar));
        }
        const WaveRecord *wa = (const WaveRecord *)slots_get(a, FRM_TRS), *wb = (const WaveRecord *)slots_get(b, FRM_TRS);
        ASSERT_EQ(wa->n, wb->n);
        EXPECT_TRUE(same_floats(wa->samples, wb->samples, wa->n));
        EXPECT_EQ(wb->rate, wa->rate);
        EXPECT_EQ(wb->t_offset, wa->t_offset);
        // Frame 0 was given gain 0.5 before writing. Reading it back gives 1.0 because the gain is
        // not stored.
        EXPECT_EQ(wb->gain, 1.0f) << "gain is not stored";
        EXPECT_EQ(wb->lead, 0);
    }
    const HarmonicRecord *h = (const HarmonicRecord *)slots_get(got->frames[1], FRM_HM);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->nhar, 3);
    EXPECT_EQ(h->phase[2], 1.0f);
    EXPECT_NE(slots_get(got->frames[1], FRM_NM), nullptr);
    fseq_free(src);
    fseq_free(got);
}

TEST(ModelObject, FrameWithOnlyF0AndNoiseHasExactlyThoseSlots)
{
    // With one frame and these five items dropped, only f0 and nm remain in the tree. Every other
    // slot index up to count must then read as empty.
    TypedObject *m = sample_model(1);
    TypedObject *frame = tobj_find(m, "frames")->children[0];
    for (const char *item : {"trs", "rd", "vsphse", "f0delta", "vtharmagn"}) drop_field(frame, item);
    SlotContainer *f = tobj_to_frame(frame);
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < f->count; i++)
        EXPECT_EQ(slots_get(f, i) != NULL, i == FRM_F0 || i == FRM_NM) << "slot " << i;
    slots_free(f);
    tobj_free(m);
}

// Reading a frame clamps vtharmagn and the noise PSD but leaves vtmagn as stored. Traced values:
// vtharmagn -200 and NaN become -120 while 0 is kept. In the PSD, 1000.5 and -121 become -120,
// 1000 and -120 are kept and NaN passes through.
TEST(ModelObject, ClampsOfVtharmagnAndPsd)
{
    TypedObject *m = sample_model(1);
    TypedObject *frame = tobj_find(m, "frames")->children[0];
    // put_field replaces the fixture's fields of the same names, so only these values are read.
    put_field(frame, "vtharmagn", matrix({-200.0f, -120.0f, 0.0f, NAN}));
    put_field(frame, "vtmagn", matrix({-200.0f, NAN, 5.0f}));
    NoiseRecord *nr = noise_new(3, 0, 5);
    const float psd[5] = {1000.5f, 1000.0f, -120.0f, -121.0f, NAN};
    memcpy(nr->psd, psd, sizeof psd);
    put_field(frame, "nm", noise_to_tobj(nr));
    noise_free(nr);

    SlotContainer *f = tobj_to_frame(frame);
    ASSERT_NE(f, nullptr);
    const float *vh = (const float *)slots_get(f, FRM_VTHARMAGN);
    ASSERT_EQ(carr_length(vh), 4);
    EXPECT_EQ(vh[0], -120.0f);
    EXPECT_EQ(vh[1], -120.0f);
    EXPECT_EQ(vh[2], 0.0f);
    EXPECT_EQ(vh[3], -120.0f);
    const float *vm = (const float *)slots_get(f, FRM_VTMAGN);
    EXPECT_EQ(vm[0], -200.0f);
    EXPECT_TRUE(std::isnan(vm[1]));
    const NoiseRecord *n = (const NoiseRecord *)slots_get(f, FRM_NM);
    EXPECT_EQ(n->psd[0], -120.0f);
    EXPECT_EQ(n->psd[1], 1000.0f);
    EXPECT_EQ(n->psd[2], -120.0f);
    EXPECT_EQ(n->psd[3], -120.0f);
    EXPECT_TRUE(std::isnan(n->psd[4]));
    EXPECT_EQ(n->chan_env[0]->nhar, 0) << "a channel of size 0 has no harmonics";
    slots_free(f);
    tobj_free(m);
}

TEST(ModelObject, ConfIntegersTruncate)
{
    // A model with zero frames is enough because only the config object is converted here. nfrm
    // 12.9 is read as 12, and nspec keeps the fixture's 1025.
    TypedObject *m = sample_model(0);
    TypedObject *conf = tobj_find(m, "conf");
    put_field(conf, "nfrm", scalar(12.9f));
    SlotContainer *c = conf_from_tobj(conf);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(box_int(slots_get(c, CONF_NFRM)), 12);
    EXPECT_EQ(box_int(slots_get(c, CONF_NSPEC)), 1025);
    slots_free(c);
    tobj_free(m);
}

/* Every broken model must give NULL (and, under the sanitizer, free all
 * it built). */
TEST(ModelObject, InconsistentOrMistypedModelsAreRefused)
{
    // The lambdas look up the config, the first frame and an item's BDAT blob on a freshly built
    // model. Each case damages one thing, and the case text names it.
    auto conf_of = [](TypedObject *m) { return tobj_find(m, "conf"); };
    auto frame0 = [](TypedObject *m) { return tobj_find(m, "frames")->children[0]; };
    auto blob_of = [](TypedObject *item) { return tobj_find(item, "BDAT"); };
    const struct {
        const char *what;
        std::function<void(TypedObject *)> breakit;
    } cases[] = {
        {"conf lacks lipradius", [&](TypedObject *m) { drop_field(conf_of(m), "lipradius"); }},
        {"nfrm above the frame rows", [&](TypedObject *m) { put_field(conf_of(m), "nfrm", scalar(4.0f)); }},
        {"nfrm below the frame rows", [&](TypedObject *m) { put_field(conf_of(m), "nfrm", scalar(2.0f)); }},
        {"nfrm NaN", [&](TypedObject *m) { put_field(conf_of(m), "nfrm", scalar(NAN)); }},
        {"nfrm huge", [&](TypedObject *m) { put_field(conf_of(m), "nfrm", scalar(1e10f)); }},
        {"npsd negative", [&](TypedObject *m) { put_field(conf_of(m), "npsd", scalar(-3.0f)); }},
        {"nchannel 0", [&](TypedObject *m) { put_field(conf_of(m), "nchannel", scalar(0.0f)); }},
        {"chanfreq too short", [&](TypedObject *m) { put_field(conf_of(m), "chanfreq", matrix({1000.0f})); }},
        {"chanfreq too long", [&](TypedObject *m) { put_field(conf_of(m), "chanfreq", matrix({1, 2, 3})); }},
        {"chanfreq a scalar", [&](TypedObject *m) { put_field(conf_of(m), "chanfreq", scalar(1.0f)); }},
        {"thop a matrix", [&](TypedObject *m) { put_field(conf_of(m), "thop", matrix({0.005f})); }},
        {"frames a struct", [&](TypedObject *m) { put_field(m, "frames", tobj_new(TOBJ_STRUCT, 0, 1)); }},
        {"frame not a struct", [&](TypedObject *m) {
             // The cell's slot is released and refilled directly, so the frames list keeps three
             // entries while entry 1 is no longer a struct.
             TypedObject *cell = tobj_find(m, "frames");
             tobj_free(cell->children[1]);
             cell->children[1] = scalar(1.0f);
         }},
        {"frame missing", [&](TypedObject *m) {
             TypedObject *cell = tobj_find(m, "frames");
             // Leaves a NULL child in the frames cell, which the converter must refuse rather than
             // read.
             tobj_free(cell->children[2]);
             cell->children[2] = NULL;
         }},
        {"f0 a matrix", [&](TypedObject *m) { put_field(frame0(m), "f0", matrix({100.0f})); }},
        {"nm missing", [&](TypedObject *m) { drop_field(frame0(m), "nm"); }},
        {"trs without BDAT", [&](TypedObject *m) { put_field(frame0(m), "trs", tobj_new(TOBJ_STRUCT, 0, 1)); }},
        {"hm without BDAT", [&](TypedObject *m) { put_field(frame0(m), "hm", tobj_new(TOBJ_STRUCT, 0, 1)); }},
        {"vtmagn a struct", [&](TypedObject *m) { put_field(frame0(m), "vtmagn", tobj_new(TOBJ_STRUCT, 0, 1)); }},
        {"vsphse with no column", [&](TypedObject *m) {
             // A 4 x 0 matrix has rows but no column, so it holds no values.
             TypedObject *mx = tobj_new(TOBJ_MATRIX, 4, 0);
             put_field(frame0(m), "vsphse", mx);
         }},
        {"rd a cell", [&](TypedObject *m) { put_field(frame0(m), "rd", tobj_new(TOBJ_CELL, 1, 1)); }},
        {"BDAT a matrix", [&](TypedObject *m) {
             TypedObject *nm = tobj_find(frame0(m), "nm");
             // Replaces the noise item's first field with a matrix, so the item has no usable BDAT
             // blob.
             tobj_set_field(nm, matrix({1, 2, 3}), "BDAT", 0);
         }},
        {"nm blob one byte short", [&](TypedObject *m) { blob_of(tobj_find(frame0(m), "nm"))->rows -= 1; }},
        {"trs blob one byte short", [&](TypedObject *m) { blob_of(tobj_find(frame0(m), "trs"))->rows -= 1; }},
        {"trs sample count huge", [&](TypedObject *m) {
             // These byte edits change the blob headers in place without changing the blob length;
             // the case names say which count becomes invalid.
             unsigned char *b = blob_of(tobj_find(frame0(m), "trs"))->bytes;
             b[0] = b[1] = b[2] = 0xFF;
             b[3] = 0x7F;
         }},
        {"nm channel size negative", [&](TypedObject *m) {
             unsigned char *b = blob_of(tobj_find(frame0(m), "nm"))->bytes;
             b[8] = b[9] = b[10] = b[11] = 0xFF;
         }},
        {"nm channel count huge", [&](TypedObject *m) {
             unsigned char *b = blob_of(tobj_find(frame0(m), "nm"))->bytes;
             b[3] = 0x40;
         }},
    };
    // Each case starts from a new model that must convert successfully first, so a NULL result
    // afterwards comes from that case's damage alone.
    for (const auto &c : cases) {
        TypedObject *m = sample_model(3);
        FrameSequence *ok = tobj_to_fseq(m);
        ASSERT_NE(ok, nullptr);
        fseq_free(ok);
        c.breakit(m);
        EXPECT_EQ(tobj_to_fseq(m), nullptr) << c.what;
        tobj_free(m);
    }
    EXPECT_EQ(tobj_to_fseq(NULL), nullptr);
}

TEST(ModelObject, HarmonicBlobWithWrongLengthIsRefused)
{
    // For nhar 4 the blob is 4 + 8 * 4 = 36 bytes. Shortening it to 35 by lowering rows must make
    // tobj_to_harm refuse the item.
    HarmonicRecord *h = harm_new(4);
    TypedObject *item = harm_to_tobj(h);
    harm_free(h);
    TypedObject *blob = tobj_find(item, "BDAT");
    EXPECT_EQ(blob->rows, 4 + 8 * 4);
    HarmonicRecord *back = tobj_to_harm(item);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->nhar, 4);
    harm_free(back);
    blob->rows -= 1;
    EXPECT_EQ(tobj_to_harm(item), nullptr);
    tobj_free(item);
}

TEST(ModelObject, WritersRefuseIncompleteInput)
{
    // Without lipradius the config cannot be written. With lipradius restored, a one-entry
    // chanfreq must still be refused instead of being read past its end.
    SlotContainer *conf = fixture_conf();
    slots_remove(conf, CONF_LIPRADIUS);
    EXPECT_EQ(conf_to_tobj(conf), nullptr);
    slots_set_float(conf, CONF_LIPRADIUS, 1.0f);
    /* Fewer channel boundaries than nchannel - 1 must not be read past. */
    slots_attach(conf, CONF_CHANFREQ, carr_new(1), carr_free, carr_copy);
    EXPECT_EQ(conf_to_tobj(conf), nullptr);
    slots_free(conf);

    // A frame holding only f0 has no noise record, and frame_to_tobj refuses it.
    SlotContainer *f = slots_new(1);
    slots_set_float(f, FRM_F0, 100.0f);
    EXPECT_EQ(frame_to_tobj(f), nullptr) << "no noise record";
    slots_free(f);

    /* A sequence with an empty frame gives a tree that cannot be written. */
    conf = fixture_conf();
    // fseq_to_tobj accepts a sequence whose second frame is NULL. The write then fails with -1,
    // and ftell 0 shows that nothing was written.
    FrameSequence *s = fixture_seq(conf, 2, 0);
    slots_free(conf);
    slots_free(s->frames[1]);
    s->frames[1] = NULL;
    TypedObject *t = fseq_to_tobj(s);
    ASSERT_NE(t, nullptr);
    FILE *fp = tmpfile();
    EXPECT_EQ(tobj_write_file(fp, t, "data"), -1);
    EXPECT_EQ(ftell(fp), 0);
    fclose(fp);
    tobj_free(t);
    fseq_free(s);
}

} // namespace test_modelobj_cpp
