/*
 * Tests how l7d voice files are opened and checked. A header is checked for its signature, a
 * version in range, and counts that are positive and fit the file. Then the model configuration,
 * the transform table (present only when flags[0] is set) and the per-entry frame index are read.
 * vdb_open makes one file record per requested name and keeps a record with a null stream when the
 * file is missing. vdb_file_has_model reports whether a file passed every check, though a failed
 * file can still hold a partly filled entry list. Every test frees what it opens with
 * vdb_file_free or vdb_free.
 */
#include <gtest/gtest.h>

#include "l7d_fixture.h"
#include "model/modelobj.h"
#include "model/vdbdecode.h"
#include "model/vxform.h"
#include "support/testpaths.h"

namespace test_voicedata_cpp
{

TEST(VoiceData, WrittenFileOpensWithExpectedConf)
{
    TempFolder dir;
    dir.put("master.l7d", fixture_file(true));
    dir.put("alto.l7d", fixture_file(false));
    // There are three names for two files: bass has no file, so the database still holds three
    // records but they are not all loaded.
    const char *names[] = {"", "alto", "bass"};
    VoiceDatabase *db = vdb_open(dir.path(), names, 3);
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(db->nfile, 3);
    EXPECT_STREQ(db->names[1], "alto");
    EXPECT_EQ(vdb_file_has_model(db->files[0]), 1);
    EXPECT_EQ(vdb_file_has_model(db->files[1]), 1);
    EXPECT_EQ(vdb_file_has_model(db->files[2]), 0) << "bass.l7d does not exist";
    EXPECT_EQ(db->files[2]->fp, nullptr);
    // This is 0 because the bass record has no model.
    EXPECT_EQ(vdb_all_loaded(db), 0);

    // Only files[0] comes from fixture_file(true), so only its configuration carries a transform
    // table; the values below are the ones that fixture writes.
    const SlotContainer *c = db->files[0]->conf;
    float f;
    int32_t i;
    ASSERT_TRUE(slots_get_float(c, CONF_THOP, &f));
    EXPECT_EQ(f, 0.005f);
    ASSERT_TRUE(slots_get_int(c, CONF_MAXNHAR, &i));
    EXPECT_EQ(i, 60);
    ASSERT_TRUE(slots_get_int(c, CONF_MAXNHARE, &i));
    EXPECT_EQ(i, 4);
    ASSERT_TRUE(slots_get_int(c, CONF_NPSD, &i));
    EXPECT_EQ(i, 8);
    ASSERT_TRUE(slots_get_float(c, CONF_NOSWARP, &f));
    EXPECT_EQ(f, 15000.0f);
    ASSERT_TRUE(slots_get_float(c, CONF_FNYQ, &f));
    EXPECT_EQ(f, 22050.0f);
    ASSERT_TRUE(slots_get_int(c, CONF_NCHANNEL, &i));
    EXPECT_EQ(i, 3);
    const float *cf = (const float *)slots_get(c, CONF_CHANFREQ);
    // CONF_NCHANNEL 3 gives nchannel - 1 = 2 channel frequencies, 1000 and 2000 Hz.
    ASSERT_EQ(carr_length(cf), 2);
    EXPECT_EQ(cf[0], 1000.0f);
    EXPECT_EQ(cf[1], 2000.0f);
    ASSERT_TRUE(slots_get_float(c, CONF_LIPRADIUS, &f));
    EXPECT_EQ(f, 1.5f);
    ASSERT_TRUE(slots_get_int(c, CONF_NSPEC, &i));
    EXPECT_EQ(i, 1025);
    ASSERT_TRUE(slots_get_int(c, CONF_NFRM, &i));
    EXPECT_EQ(i, 0);
    // The reader leaves slot 9 and slots 12..14 empty.
    EXPECT_EQ(slots_get(c, 9), nullptr);
    for (int s = 12; s <= 14; s++) EXPECT_EQ(slots_get(c, s), nullptr);

    /* The table only with flags[0]. */
    const VoiceTransformTable *t = (const VoiceTransformTable *)slots_get(c, CONF_VXF);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->n, 1);
    EXPECT_EQ(t->targets[0]->transforms[1]->vt_x[1], 8000.0f);
    // alto comes from fixture_file(false), so its configuration has no table.
    EXPECT_EQ(slots_get(db->files[1]->conf, CONF_VXF), nullptr);

    ASSERT_EQ(db->files[0]->nentry, 3);
    for (int e = 0; e < 3; e++) EXPECT_EQ(db->files[0]->entries[e]->nframe, kFixtureFrames[e]);
    vdb_free(db);
}

TEST(VoiceData, DatabaseWithoutFiles)
{
    // With zero names the database is empty: vdb_all_loaded gives 1 and any entry load gives NULL.
    VoiceDatabase *db = vdb_open("/nonexistent", NULL, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->nfile, 0);
    EXPECT_EQ(vdb_all_loaded(db), 1);
    EXPECT_EQ(vdb_load_entry(db, "0", "", 0.0f, 1.0f), nullptr);
    vdb_free(db);
    // Both free functions accept NULL.
    vdb_free(NULL);
    vdb_file_free(NULL);
}

TEST(VoiceData, HeaderRules)
{
    // Each case patches a fresh copy of the master fixture; usable is the expected
    // vdb_file_has_model result. Versions 1 and 9 pass while 0 and 10 are refused.
    const Bytes base = fixture_file(true);
    const struct {
        const char *what;
        void (*patch)(Bytes &);
        int usable;
    } cases[] = {
        {"version 1", [](Bytes &b) { patch_u32(b, OFF_VERSION, 1); }, 1},
        {"version 9", [](Bytes &b) { patch_u32(b, OFF_VERSION, 9); }, 1},
        {"version 0", [](Bytes &b) { patch_u32(b, OFF_VERSION, 0); }, 0},
        {"version 10", [](Bytes &b) { patch_u32(b, OFF_VERSION, 10); }, 0},
        {"signature", [](Bytes &b) { b[3] = 'X'; }, 0},
        {"reserved words and flags 1..3 any value",
         [](Bytes &b) {
             // Overwrites bytes 8..31 and 37..71; the header still passes, so these bytes take no
             // part in the checks.
             for (int o = 8; o < 32; o++) b[(size_t)o] = 0xA5;
             for (int o = 37; o < 72; o++) b[(size_t)o] = 0x5A;
         },
         1},
        {"thop -0.01", [](Bytes &b) { patch_f32(b, OFF_THOP, -0.01f); }, 0},
        {"thop 0 passes the header", [](Bytes &b) { patch_f32(b, OFF_THOP, 0.0f); }, 1},
        {"npsd 0", [](Bytes &b) { patch_u32(b, OFF_NPSD, 0); }, 0},
        {"npsd beyond the file", [](Bytes &b) { patch_u32(b, OFF_NPSD, 0x7FFFFFFF); }, 0},
        {"maxnhare beyond the file", [](Bytes &b) { patch_u32(b, OFF_NPSD - 4, 0x10000000); }, 0},
        {"nchannel 0", [](Bytes &b) { patch_u32(b, OFF_NCHANNEL, 0); }, 0},
        {"nchannel 1025", [](Bytes &b) { patch_u32(b, OFF_NCHANNEL, 1025); }, 0},
        {"nchannel negative", [](Bytes &b) { patch_u32(b, OFF_NCHANNEL, 0xFFFFFFFF); }, 0},
        {"nentry beyond the file", [](Bytes &b) { patch_u32(b, OFF_NENTRY, 0x40000000); }, 0},
        {"nentry negative", [](Bytes &b) { patch_u32(b, OFF_NENTRY, 0xFFFFFFFF); }, 0},
        {"flags[0] off: the table is read as index", [](Bytes &b) { b[OFF_FLAGS] = 0; }, 0},
    };
    for (const auto &c : cases) {
        Bytes b = base;
        c.patch(b);
        VoiceDataFile *f = open_bytes(b);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(vdb_file_has_model(f), c.usable) << c.what;
        // The stream stays open even for a refused file, so vdb_file_free must close it.
        EXPECT_NE(f->fp, nullptr) << c.what << ": the stream stays open until freed";
        vdb_file_free(f);
    }
}

TEST(VoiceData, ChannelCountLimits)
{
    // 1 and 1024 are the accepted channel bounds; 0 and 1025 are refused in HeaderRules.
    for (int nchannel : {1, 1024}) {
        SlotContainer *conf = fixture_conf(nchannel, 4);
        slots_set_int(conf, CONF_MAXNHARE, 1);
        std::vector<FrameSequence *> seqs = {fixture_seq(conf, 2, 0, 3, 1)};
        Bytes b = encode(conf, seqs);
        fseq_free(seqs[0]);
        slots_free(conf);
        VoiceDataFile *f = open_bytes(b);
        ASSERT_EQ(vdb_file_has_model(f), 1) << nchannel;
        const float *cf = (const float *)slots_get(f->conf, CONF_CHANFREQ);
        // The channel frequencies are 1000 * (k + 1): with 1024 channels, index 1022 holds 1023000
        // Hz, and a single channel gives an empty array.
        EXPECT_EQ(carr_length(cf), nchannel - 1);
        if (nchannel == 1024) EXPECT_EQ(cf[1022], 1023000.0f);
        vdb_file_free(f);
    }
}

TEST(VoiceData, FileCutInsideFixedHeaderOrIndex)
{
    const Bytes full = fixture_file(true);
    /* Inside bytes 0..71: no entry list at all. */
    for (size_t len = 0; len < 72; len += 7) {
        VoiceDataFile *f = open_bytes(Bytes(full.begin(), full.begin() + (long)len));
        EXPECT_EQ(vdb_file_has_model(f), 0);
        EXPECT_EQ(f->entries, nullptr);
        EXPECT_EQ(f->nentry, 0);
        vdb_file_free(f);
    }
    /* Inside the second entry block: the first entry stays in the list. */
    VoiceDataFile *ok = open_bytes(full);
    // Cuts 8 bytes into the second entry's block, after the first entry's block is complete.
    int32_t cut = ok->entries[1]->base + 8;
    vdb_file_free(ok);
    VoiceDataFile *f = open_bytes(Bytes(full.begin(), full.begin() + cut));
    EXPECT_EQ(vdb_file_has_model(f), 0);
    ASSERT_NE(f->entries, nullptr);
    // nentry keeps the header's count even though reading stopped at entry 1; only entries[0] is
    // guaranteed filled.
    ASSERT_EQ(f->nentry, 3);
    ASSERT_NE(f->entries[0], nullptr);
    EXPECT_EQ(f->entries[0]->nframe, kFixtureFrames[0]);
    vdb_file_free(f);
}

/* Whether every entry of the file loads over its whole range. */
static bool all_entries_load(VoiceDataFile *f)
{
    // Builds a one-file database on the stack so vdb_load_entry can be called on a bare file
    // record.
    VoiceDatabase db = {1, NULL, &f, (char *)"."};
    char *name = (char *)"";
    db.names = &name;
    bool ok = true;
    for (int32_t e = 0; e < f->nentry; e++) {
        char text[16];
        // Entries are named by their decimal index, e.g. "2".
        snprintf(text, sizeof text, "%d", e);
        // The range 0 to 1e6 covers the entry's whole length.
        FrameSequence *s = vdb_load_entry(&db, text, "", 0.0f, 1e6f);
        if (!s) ok = false;
        // fseq_free is also called on a failed load, so it must accept NULL.
        fseq_free(s);
    }
    return ok;
}

TEST(VoiceData, TruncationAtEveryOffsetIsRefused)
{
    const Bytes full = fixture_file(true, true);
    {
        VoiceDataFile *f = open_bytes(full);
        ASSERT_EQ(vdb_file_has_model(f), 1);
        EXPECT_TRUE(all_entries_load(f));
        vdb_file_free(f);
    }
    /* Every cut either makes the file unusable or makes a load of the
     * entry it cuts into fail; nothing crashes or leaks. */
    for (size_t len = 0; len < full.size(); len++) {
        Bytes cut(full.begin(), full.begin() + (long)len);
        VoiceDataFile *f = open_bytes(cut);
        ASSERT_NE(f, nullptr);
        // A prefix that still passes the header checks must fail on at least one entry load.
        if (vdb_file_has_model(f)) EXPECT_FALSE(all_entries_load(f)) << "cut at " << len;
        vdb_file_free(f);
    }
}

TEST(VoiceData, ByteFlipsInHeaderAndIndexAreSafe)
{
    const Bytes full = fixture_file(true, true);
    /* The header, model header and table up to the entry offsets, then
     * each entry block (count and frame offsets). */
    VoiceDataFile *ok = open_bytes(full);
    ASSERT_EQ(vdb_file_has_model(ok), 1);
    // The spans to flip are everything before the first entry block, then each entry block: 4
    // bytes of count plus 4 bytes per frame offset.
    std::vector<std::pair<size_t, size_t>> spans = {{0, (size_t)ok->entries[0]->base}};
    for (int e = 0; e < 3; e++)
        spans.push_back({(size_t)ok->entries[e]->base, (size_t)ok->entries[e]->base + 4 + 4 * (size_t)kSmallFrames[e]});
    vdb_file_free(ok);
    int refused = 0, total = 0;
    for (auto span : spans) {
        for (size_t i = span.first; i < span.second; i++) {
            for (unsigned char v : {0x00, 0xFF, 0x80, 0x7F}) {
                // Skips values equal to the original byte, so every counted case really changes
                // the file.
                if (full[i] == v) continue;
                Bytes b = full;
                b[i] = v;
                VoiceDataFile *f = open_bytes(b);
                ASSERT_NE(f, nullptr);
                total++;
                if (!vdb_file_has_model(f) || !all_entries_load(f)) refused++;
                // Bytes 0..7 hold the signature and version, so any change there must make the
                // file unusable.
                if (i < 8) EXPECT_EQ(vdb_file_has_model(f), 0) << "signature or version byte " << i;
                vdb_file_free(f);
            }
        }
    }
    /* Reserved words, flags 1..3 and float values may take any value; the
     * flips of counts and offsets are caught. */
    printf("byte flips: %d of %d refused\n", refused, total);
    // Floats, reserved words and flags 1..3 may take any value, so only more than a third of the
    // flips are required to be refused.
    EXPECT_GT(refused, total / 3);
}

#ifdef LIRENTA_HAS_L7D_WRITE
/* Model files -> l7d-write -> a voice database whose entries load. */
TEST(VoiceData, ToolWritesFileFromModelFiles)
{
    TempFolder dir;
    SlotContainer *conf = fixture_conf(3, 8);
    std::string models[2];
    FrameSequence *src[2];
    for (int m = 0; m < 2; m++) {
        // Only the second model gets the extra argument 9, and the check at the end expects
        // FRM_TRS only in entry 1.
        src[m] = fixture_seq(conf, 4 + m, 5 * m, 3, 2, m ? 9 : 0);
        TypedObject *t = fseq_to_tobj(src[m]);
        FILE *fp = tmpfile();
        ASSERT_EQ(tobj_write_file(fp, t, "data"), 0);
        tobj_free(t);
        // ftell after writing gives the file size, which sizes the buffer before rewinding to read
        // it back.
        Bytes b((size_t)ftell(fp));
        rewind(fp);
        ASSERT_EQ(fread(b.data(), 1, b.size(), fp), b.size());
        fclose(fp);
        models[m] = dir.put("m" + std::to_string(m) + ".tobj", b);
    }
    slots_free(conf);
    std::string out = std::string(dir.path()) + "/tenor.l7d";
    dir.put("tenor.l7d", Bytes()); /* registered for removal; the tool overwrites it */
    std::string cmd = std::string(LIRENTA_L7D_WRITE) + " --version 3 " + out + " " + models[0] + " " + models[1];
    // system returns 0 when the tool exits successfully.
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;

    const char *names[] = {"tenor"};
    VoiceDatabase *db = vdb_open(dir.path(), names, 1);
    ASSERT_EQ(vdb_file_has_model(db->files[0]), 1);
    EXPECT_EQ(db->files[0]->nentry, 2);
    for (int m = 0; m < 2; m++) {
        // Entries "0" and "1" are the models in the order they were given to the tool.
        FrameSequence *s = vdb_load_entry(db, m ? "1" : "0", "tenor", 0.0f, 1.0f);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(fseq_nframes(s), 4 + m);
        for (int i = 0; i < 4 + m; i++) {
            EXPECT_EQ(box_float(slots_get(s->frames[i], FRM_F0)), box_float(slots_get(src[m]->frames[i], FRM_F0)));
            EXPECT_EQ(slots_get(s->frames[i], FRM_TRS) != NULL, m == 1);
        }
        fseq_free(s);
        fseq_free(src[m]);
    }
    vdb_free(db);
}
#endif

} // namespace test_voicedata_cpp
