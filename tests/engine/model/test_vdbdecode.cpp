/*
 * Checks how frames are decoded from a voice database. A fixture data file is opened as a database
 * with an unnamed voice and a voice named alto, entries are loaded by number and time range, and
 * the decoded values are compared with the inputs the fixture writer started from. RawRecord feeds
 * single hand-built frame records through vdb_read_frames to pin down the byte layout, flags and
 * defaults. DeltaBlock checks the delta-coded float blocks used for levels and noise spectra. A
 * voice without a data file instead loads a tobj model file named by the entry text, and only
 * certain paths are accepted.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "l7d_fixture.h"
#include "frameops/f0delta.h"
#include "model/binio.h"
#include "model/modelobj.h"
#include "model/vdbdecode.h"

namespace test_vdbdecode_cpp
{

// Float pi; the tests expect phase codes of 32767 and 127 to decode to exactly this value.
static const float kPiF = 3.14159265358979f;

/* A database of the standard fixture as master.l7d in a temp folder. */
class Decode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture is written as master.l7d before opening, and files[0] must hold a model, so
        // later failures point at decoding rather than opening.
        dir.put("master.l7d", fixture_file(true));
        // Voice names by index: the empty name for the data file, and alto, which has no data file
        // (see the model file test).
        const char *names[] = {"", "alto"};
        db = vdb_open(dir.path(), names, 2);
        ASSERT_EQ(vdb_file_has_model(db->files[0]), 1);
    }
    void TearDown() override { vdb_free(db); }
    TempFolder dir;
    VoiceDatabase *db = nullptr;
};

static std::vector<int> decoded(const FrameSequence *s)
{
    std::vector<int> idx;
    // A frame slot stays NULL outside the requested time range, so the non-null indices show which
    // frames were decoded.
    for (int i = 0; i < fseq_nframes(s); i++)
        if (s->frames[i]) idx.push_back(i);
    return idx;
}

static std::vector<int> range(int a, int b)
{
    std::vector<int> v;
    for (int i = a; i < b; i++) v.push_back(i);
    return v;
}

TEST_F(Decode, FrameRangeOfTimeRange)
{
    // Entry 0 has 100 frames and entry 1 has 30. The comments imply a hop of 0.1575 / 31.5 = 0.005
    // s. On that hop t0 = 0.1 is hop 20 and t1 = 0.2 is hop 40, and the decoded frames 18 to 41
    // reach 1.5 hops past each, rounded down. At 0.1575 the first frame would be 30, past the end,
    // while 0.157 gives 29. NaN or infinite bounds decode nothing.
    const struct {
        const char *entry;
        float t0, t1;
        std::vector<int> frames;
    } cases[] = {
        {"0", 0.1f, 0.2f, range(18, 42)},
        {"0", 0.0f, 0.1f, range(0, 22)},
        {"1", 0.1f, 0.2f, range(18, 30)},   /* i1 clipped to nframe */
        {"1", 0.1575f, 1.0f, {}},           /* t_begin = (30 + 1.5) * thop */
        {"1", 0.157f, 1.0f, {29}},          /* just below it */
        {"0", 0.3f, 0.1f, {}},              /* end well before the begin */
        {"0", NAN, 0.1f, {}},
        {"0", 0.0f, INFINITY, {}},
        {"0", -1e30f, 1e30f, range(0, 100)},
    };
    for (const auto &c : cases) {
        FrameSequence *s = vdb_load_entry(db, c.entry, "", c.t0, c.t1);
        ASSERT_NE(s, nullptr) << c.t0;
        // The sequence always has the entry's full frame count, decoded or not, both in its frame
        // array and in CONF_NFRM.
        EXPECT_EQ(fseq_nframes(s), kFixtureFrames[atoi(c.entry)]);
        EXPECT_EQ(box_int(slots_get(s->conf, CONF_NFRM)), kFixtureFrames[atoi(c.entry)]);
        EXPECT_EQ(decoded(s), c.frames) << c.t0 << ".." << c.t1;
        /* The sequence carries its own copy of the table. */
        EXPECT_NE(slots_get(s->conf, CONF_VXF), nullptr);
        EXPECT_NE(slots_get(s->conf, CONF_VXF), slots_get(db->files[0]->conf, CONF_VXF));
        fseq_free(s);
    }
}

TEST_F(Decode, EntryTextAndVoiceChoice)
{
    // Text abc reads as entry 0 (100 frames) and " +1x" as entry 1, so leading space, a sign and
    // trailing text are tolerated; a negative, overflowing or missing entry gives NULL. An unknown
    // or NULL voice still reads from the data file.
    const struct {
        const char *text;
        const char *voice;
        int nframe; /* -1: NULL */
    } cases[] = {
        {"3", "", -1}, {"2", "", 3}, {"-1", "", -1}, {"abc", "", 100}, {" +1x", "", 30},
        {"99999999999999999999", "", -1}, {"1", "nobody", 30}, {"1", NULL, 30},
    };
    for (const auto &c : cases) {
        FrameSequence *s = vdb_load_entry(db, c.text, c.voice, 0.0f, 0.01f);
        if (c.nframe < 0) {
            EXPECT_EQ(s, nullptr) << c.text;
        } else {
            ASSERT_NE(s, nullptr) << c.text;
            EXPECT_EQ(fseq_nframes(s), c.nframe) << c.text;
        }
        fseq_free(s);
    }
}

/* Decoded values against the writer's input, within each field's step. */
TEST_F(Decode, ValuesWithinQuantisationOfWriterInput)
{
    // The same fixture inputs are built again so decoded frames can be compared with them; the
    // checks below use 3 channels and 8 PSD values.
    SlotContainer *conf = fixture_conf(3, 8);
    std::vector<FrameSequence *> src = fixture_entries(conf, kFixtureFrames);
    slots_free(conf);
    // One step of a 16-bit phase code (±32767 for ±pi) and of an 8-bit channel phase code (±127
    // for ±pi).
    const double kPhaseStep = M_PI / 32767.0, kChanPhaseStep = M_PI / 127.0;
    for (int e = 0; e < 3; e++) {
        char text[8];
        snprintf(text, sizeof text, "%d", e);
        FrameSequence *s = vdb_load_entry(db, text, "", 0.0f, 10.0f);
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < kFixtureFrames[e]; i++) {
            const SlotContainer *a = src[e]->frames[i], *b = s->frames[i];
            ASSERT_NE(b, nullptr);
            float f0 = box_float(slots_get(a, FRM_F0));
            // f0, rd and the F0 delta must match exactly. FHAREXT comes out as f0 / 3, and no HM
            // slot is created.
            EXPECT_EQ(box_float(slots_get(b, FRM_F0)), f0);
            EXPECT_EQ(box_float(slots_get(b, FRM_FHAREXT)), f0 / 3.0f);
            EXPECT_EQ(box_float(slots_get(b, FRM_RD)), box_float(slots_get(a, FRM_RD)));
            EXPECT_EQ(box_float(slots_get(b, FRM_F0DELTA)), box_float(slots_get(a, FRM_F0DELTA)));
            EXPECT_EQ(slots_get(b, FRM_HM), nullptr);

            const float *la = (const float *)slots_get(a, FRM_VTHARMAGN);
            const float *lb = (const float *)slots_get(b, FRM_VTHARMAGN);
            ASSERT_EQ(carr_length(lb), carr_length(la));
            L7dBytes tmp;
            float step = 0.0f;
            // The source block is encoded again only to learn the step the writer used; one byte
            // unit is step / 128, so the bound is one unit.
            if (carr_length(la) > 0) ASSERT_TRUE(l7d_encode_deltas(la, carr_length(la), tmp, &step));
            for (int k = 0; k < carr_length(la); k++) EXPECT_NEAR(lb[k], la[k], step / 128.0f) << e << "/" << i;
            const float *pa = (const float *)slots_get(a, FRM_VSPHSE);
            const float *pb = (const float *)slots_get(b, FRM_VSPHSE);
            // Levels hold three values per harmonic and phases one each, so 9 levels pair with 3
            // phases.
            ASSERT_EQ(carr_length(pb), carr_length(la) / 3);
            for (int k = 0; k < carr_length(pb); k++) EXPECT_NEAR(pb[k], pa[k], kPhaseStep);

            const NoiseRecord *na = (const NoiseRecord *)slots_get(a, FRM_NM);
            const NoiseRecord *nb = (const NoiseRecord *)slots_get(b, FRM_NM);
            ASSERT_EQ(nb->npsd, 8);
            ASSERT_TRUE(l7d_encode_deltas(na->psd, 8, tmp, &step));
            for (int k = 0; k < 8; k++) EXPECT_NEAR(nb->psd[k], na->psd[k], step / 128.0f);
            // escale is the largest channel energy or envelope amplitude; both are stored as
            // 16-bit codes of it (the raw record test decodes 65535 to escale), so one code step
            // is escale / 65535.
            float escale = 0.0f;
            for (int c = 0; c < 3; c++) {
                escale = std::max(escale, na->chan_energy[c]);
                for (int k = 0; k < na->chan_env[c]->nhar; k++) escale = std::max(escale, na->chan_env[c]->ampl[k]);
            }
            for (int c = 0; c < 3; c++) {
                EXPECT_NEAR(nb->chan_energy[c], na->chan_energy[c], escale / 65535.0f);
                ASSERT_EQ(nb->chan_env[c]->nhar, na->chan_env[c]->nhar);
                for (int k = 0; k < na->chan_env[c]->nhar; k++) {
                    EXPECT_NEAR(nb->chan_env[c]->ampl[k], na->chan_env[c]->ampl[k], escale / 65535.0f);
                    EXPECT_NEAR(nb->chan_env[c]->phase[k], na->chan_env[c]->phase[k], kChanPhaseStep);
                }
            }
            const WaveRecord *wa = (const WaveRecord *)slots_get(a, FRM_TRS);
            const WaveRecord *wb = (const WaveRecord *)slots_get(b, FRM_TRS);
            ASSERT_EQ(wa != NULL, wb != NULL);
            if (wa) {
                ASSERT_EQ(wb->n, wa->n);
                EXPECT_EQ(wb->rate, wa->rate);
                EXPECT_EQ(wb->t_offset, wa->t_offset);
                // Gain reads back as 1 and samples match the source directly, within one 16-bit
                // step of the peak magnitude.
                EXPECT_EQ(wb->gain, 1.0f);
                float scale = 0.0f;
                for (int k = 0; k < wa->n; k++) scale = std::max(scale, std::fabs(wa->samples[k]));
                for (int k = 0; k < wa->n; k++) EXPECT_NEAR(wb->samples[k], wa->samples[k], scale / 32767.0f);
            }
        }
        fseq_free(s);
    }
    for (FrameSequence *s : src) fseq_free(s);
}

TEST(DeltaBlock, ExampleAndEncoderRoundTrip)
{
    const signed char bytes[2] = {1, -2};
    float out[3];
    // Bias 0, step 128 and first value 10. With this step one byte unit is 1, so the bytes 1 then
    // -2 give 11 and then 9.
    vdb_decode_deltas(out, 3, 0.0f, 128.0f, 10.0f, bytes);
    EXPECT_EQ(out[0], 10.0f);
    EXPECT_EQ(out[1], 11.0f);
    EXPECT_EQ(out[2], 9.0f);

    /* The encoder keeps every value within half a unit (step / 256) plus
     * rounding, also for steep, flat and single-valued blocks. */
    std::vector<std::vector<float>> blocks = {{5.0f}, {-120.0f, -120.0f, -120.0f}, {0.0f, 1000.0f, -1000.0f, 3.0f}};
    std::vector<float> ramp;
    for (int i = 0; i < 3000; i++) ramp.push_back(-30.0f + 0.01f * (float)i + 5.0f * std::sin(0.05f * (float)i));
    blocks.push_back(ramp);
    for (const auto &v : blocks) {
        L7dBytes b;
        float step = 0.0f;
        ASSERT_TRUE(l7d_encode_deltas(v.data(), (int)v.size(), b, &step));
        // Three 4-byte floats (bias, step, first) and one byte per later value, so n values take
        // 12 + (n - 1) = n + 11 bytes.
        ASSERT_EQ(b.size(), v.size() + 11);
        std::vector<float> got(v.size());
        vdb_decode_deltas(got.data(), (int)v.size(), bin_get_f32(b.data()), bin_get_f32(b.data() + 4),
                          bin_get_f32(b.data() + 8), (const signed char *)b.data() + 12);
        for (size_t k = 0; k < v.size(); k++) EXPECT_NEAR(got[k], v[k], step / 256.0f * 1.01f + 1e-5f) << k;
    }
    float nan_block[2] = {1.0f, NAN};
    L7dBytes b;
    // A block containing NaN is refused, and the step pointer may be NULL.
    EXPECT_FALSE(l7d_encode_deltas(nan_block, 2, b, NULL));
}

/* Raw frame records decoded through a hand-made one-frame entry. */
class RawRecord : public ::testing::Test {
protected:
    void SetUp() override { conf = fixture_conf(2, 3); }
    void TearDown() override { slots_free(conf); }
    /* Decodes rec as the only frame of an entry; NULL when it fails. */
    SlotContainer *decode(const Bytes &rec)
    {
        // The 0 to 0 time range still covers frame 0, so a well-formed record is decoded. The
        // sequence is kept in seq because the returned frame belongs to it; it is freed by the
        // destructor or before the next decode.
        int32_t off = 0;
        VoiceDataEntry e = {1, 0, &off};
        FILE *fp = mem_stream(rec);
        seq = vdb_read_frames(&e, fp, conf, 0.0f, 0.0f);
        fclose(fp);
        return seq ? seq->frames[0] : NULL;
    }
    void put_u8(Bytes &b, int v) { b.push_back((unsigned char)v); }
    // Little-endian, low byte first, like put_f32.
    void put_u16(Bytes &b, int v) { put_u8(b, v & 0xFF), put_u8(b, (v >> 8) & 0xFF); }
    void put_f32(Bytes &b, float f)
    {
        uint32_t u;
        memcpy(&u, &f, 4);
        for (int i = 0; i < 4; i++) put_u8(b, (int)(u >> (8 * i)) & 0xFF);
    }
    // Record start: a wave flag byte, a delta flag byte, f0 = 120 (FHAREXT later reads 40), a
    // second float 0.75, and the harmonic count as u16.
    Bytes head(int wave, int delta, int nhar)
    {
        Bytes b;
        put_u8(b, wave);
        put_u8(b, delta);
        put_f32(b, 120.0f);
        put_f32(b, 0.75f);
        put_u16(b, nhar);
        return b;
    }
    SlotContainer *conf = nullptr;
    FrameSequence *seq = nullptr;
    ~RawRecord() override { fseq_free(seq); }
};

TEST_F(RawRecord, PhasesAndSkippedNoise)
{
    Bytes b = head(0, 0, 3);
    put_f32(b, 0.0f); /* levels: bias, step, first, 8 bytes */
    put_f32(b, 128.0f);
    put_f32(b, 10.0f);
    // Alternating bytes 1 and -2 from a first level of 10 give 10, 11, 9, 10, 8 and onward for the
    // 9 levels of 3 harmonics.
    for (int k = 0; k < 8; k++) put_u8(b, k % 2 ? 0xFE : 1);
    put_u16(b, 32767);
    put_u16(b, -32767 & 0xFFFF);
    // 32767 and -32767 decode to ±pi, and 0x8000, read as -32768, to just below -pi.
    put_u16(b, 0x8000);
    put_u8(b, 1); /* noise skipped */
    SlotContainer *f = decode(b);
    ASSERT_NE(f, nullptr);
    const float *lv = (const float *)slots_get(f, FRM_VTHARMAGN);
    ASSERT_EQ(carr_length(lv), 9);
    EXPECT_EQ(lv[1], 11.0f);
    EXPECT_EQ(lv[2], 9.0f);
    const float *ph = (const float *)slots_get(f, FRM_VSPHSE);
    ASSERT_EQ(carr_length(ph), 3);
    EXPECT_EQ(ph[0], kPiF);
    EXPECT_EQ(ph[1], -kPiF);
    EXPECT_LT(ph[2], -kPiF);
    // With delta flag 0 the F0 delta is 0, and with noise skipped the PSD defaults to -120 and
    // each channel energy to 1e-5. Wave flag 0 leaves no waveform.
    EXPECT_EQ(box_float(slots_get(f, FRM_F0DELTA)), 0.0f);
    EXPECT_EQ(box_float(slots_get(f, FRM_FHAREXT)), 40.0f);
    const NoiseRecord *nm = (const NoiseRecord *)slots_get(f, FRM_NM);
    for (int k = 0; k < 3; k++) EXPECT_EQ(nm->psd[k], -120.0f);
    for (int c = 0; c < 2; c++) EXPECT_EQ(nm->chan_energy[c], 1e-5f);
    EXPECT_EQ(slots_get(f, FRM_TRS), nullptr);
}

TEST_F(RawRecord, NoHarmonicsLargeChannelAndWaveform)
{
    Bytes b = head(1, 1, 0);
    put_u8(b, 0);  /* noise present */
    put_u8(b, 6);  /* channel 0: 6 entries, above maxnhare 4 */
    put_u8(b, 0);  /* channel 1: none */
    put_f32(b, 2.0f); /* escale */
    put_f32(b, 0.0f); /* PSD: bias, step, first, 2 bytes */
    put_f32(b, 128.0f);
    put_f32(b, -50.0f);
    put_u8(b, 2);
    put_u8(b, 2);
    // Energy codes of escale 2: 65535 gives 2.0 and 0 gives 0.
    put_u16(b, 65535);
    put_u16(b, 0);
    // Amplitude k is 65535 / (k + 1) codes, so the first decodes to exactly escale.
    for (int k = 0; k < 6; k++) put_u16(b, 65535 / (k + 1));
    // Signed channel phase bytes: 127 is pi, 0x81 (-127) is -pi, and the rest are 0.
    for (int k = 0; k < 6; k++) put_u8(b, k == 0 ? 127 : (k == 1 ? 0x81 : 0));
    put_u8(b, 4), put_u8(b, 0), put_u8(b, 0), put_u8(b, 0); /* m = 4 */
    put_f32(b, 16000.0f);
    put_f32(b, -0.002f);
    put_f32(b, 0.5f);
    // Samples are scale * code / 32767, so 32767 gives 0.5 and -32767 gives -0.5.
    for (int x : {32767, -32767, 0, 16384}) put_u16(b, x & 0xFFFF);
    put_f32(b, 1.5f); /* f0delta */
    SlotContainer *f = decode(b);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(carr_length((const float *)slots_get(f, FRM_VTHARMAGN)), 0);
    EXPECT_EQ(carr_length((const float *)slots_get(f, FRM_VSPHSE)), 0);
    const NoiseRecord *nm = (const NoiseRecord *)slots_get(f, FRM_NM);
    EXPECT_EQ(nm->psd[0], -50.0f);
    EXPECT_EQ(nm->psd[2], -46.0f);
    EXPECT_EQ(nm->chan_energy[0], 2.0f);
    EXPECT_EQ(nm->chan_energy[1], 0.0f);
    // All six entries are kept, although the count is above the configured limit.
    ASSERT_EQ(nm->chan_env[0]->nhar, 6);
    EXPECT_EQ(nm->chan_env[0]->ampl[0], 2.0f);
    EXPECT_EQ(nm->chan_env[0]->phase[0], kPiF);
    EXPECT_EQ(nm->chan_env[0]->phase[1], -kPiF);
    EXPECT_EQ(nm->chan_env[0]->phase[5], 0.0f);
    EXPECT_EQ(nm->chan_env[1]->nhar, 0);
    const WaveRecord *w = (const WaveRecord *)slots_get(f, FRM_TRS);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->n, 4);
    EXPECT_EQ(w->rate, 16000.0f);
    EXPECT_EQ(w->t_offset, -0.002f);
    EXPECT_EQ(w->samples[0], 0.5f);
    EXPECT_EQ(w->samples[1], -0.5f);
    EXPECT_EQ(box_float(slots_get(f, FRM_F0DELTA)), 1.5f);

    /* Cut anywhere (inside the waveform samples too), or a sample count
     * beyond the record: the whole load fails. */
    for (size_t len = 0; len < b.size(); len++) {
        // seq is freed first because each decode replaces it.
        fseq_free(seq);
        seq = nullptr;
        EXPECT_EQ(decode(Bytes(b.begin(), b.begin() + (long)len)), nullptr) << len;
    }
    Bytes huge = b;
    // Back from the end past the F0 delta (4), four samples (8), and rate, offset and scale (12)
    // to the 4-byte sample count; setting its top byte makes the count 0x7F000004.
    size_t m_at = b.size() - 4 - 8 - 12 - 4;
    huge[m_at + 3] = 0x7F;
    fseq_free(seq);
    seq = nullptr;
    EXPECT_EQ(decode(huge), nullptr);
}

TEST_F(Decode, HopMustBePositive)
{
    for (float thop : {0.0f, -0.0f, NAN, INFINITY}) {
        // Each hop value (zero, negative zero, NaN, infinity) is patched into a fresh fixture.
        Bytes b = fixture_file(false, true);
        patch_f32(b, OFF_THOP, thop);
        VoiceDataFile *f = open_bytes(b);
        // The file may already be refused when opened; only if it is accepted must loading an
        // entry fail.
        if (vdb_file_has_model(f)) {
            // A one-file database built by hand, with the single empty voice name.
            VoiceDatabase one = {1, NULL, &f, (char *)"."};
            char *name = (char *)"";
            one.names = &name;
            EXPECT_EQ(vdb_load_entry(&one, "0", "", 0.0f, 1.0f), nullptr) << thop;
        }
        vdb_file_free(f);
    }
}

TEST_F(Decode, ModelFilePathForVoiceWithoutDataFile)
{
    /* "alto" has no data file: its entries are model files in the folder. */
    SlotContainer *conf = fixture_conf(3, 8);
    FrameSequence *s = fixture_seq(conf, 5, 0, 4, 2, 3);
    slots_free(conf);
    // The model is built in memory, converted to a typed object, and written under the name data
    // into models/m.tobj.
    TypedObject *t = fseq_to_tobj(s);
    fseq_free(s);
    std::string sub = dir.mkdir("models");
    FILE *fp = tmpfile();
    ASSERT_EQ(tobj_write_file(fp, t, "data"), 0);
    tobj_free(t);
    Bytes model_bytes((size_t)ftell(fp));
    rewind(fp);
    ASSERT_EQ(fread(model_bytes.data(), 1, model_bytes.size(), fp), model_bytes.size());
    fclose(fp);
    dir.put("models/m.tobj", model_bytes);
    // A valid typed-object file that holds only a scalar named x, so it has no data field.
    dir.put("nodata.tobj", Bytes{1, 'x', 3, 0, 0, 0, 0});

    // The time range lies far past five frames, yet the model loads whole.
    FrameSequence *got = vdb_load_entry(db, "models/m.tobj", "alto", 100.0f, 100.0f);
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(fseq_nframes(got), 5);
    /* The stored deltas are replaced by those of the F0 contour. */
    FILE *mf = fopen((sub + "/m.tobj").c_str(), "rb");
    TypedObject *root = tobj_read_file(mf);
    fclose(mf);
    // The model is read again directly as a reference; fseq_f0_delta changes its stored deltas,
    // and the loaded frames must equal the recomputed ones.
    FrameSequence *direct = tobj_to_fseq(tobj_find(root, "data"));
    tobj_free(root);
    ASSERT_NE(direct, nullptr);
    float stored = box_float(slots_get(direct->frames[0], FRM_F0DELTA));
    fseq_f0_delta(direct);
    EXPECT_NE(box_float(slots_get(direct->frames[0], FRM_F0DELTA)), stored);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(box_float(slots_get(got->frames[i], FRM_F0DELTA)), box_float(slots_get(direct->frames[i], FRM_F0DELTA)));
    fseq_free(direct);
    for (int i = 0; i < 5; i++) {
        ASSERT_NE(got->frames[i], nullptr) << "the whole model, whatever the range";
        EXPECT_NE(slots_get(got->frames[i], FRM_NM), nullptr);
        EXPECT_NE(slots_get(got->frames[i], FRM_TRS), nullptr);
        EXPECT_NE(slots_get(got->frames[i], FRM_VTHARMAGN), nullptr);
    }
    fseq_free(got);

    std::string abs = sub + "/m.tobj";
    // Refused: an absolute path, any .. component, a backslash, a drive prefix, empty text, a
    // missing file, a file without data, and a directory.
    const char *refused[] = {abs.c_str(), "../m.tobj", "models/../models/m.tobj", "models\\..\\x", "C:x", "",
                             "missing.tobj", "nodata.tobj", "models"};
    testing::internal::CaptureStderr();
    for (const char *text : refused) EXPECT_EQ(vdb_load_entry(db, text, "alto", 0.0f, 1.0f), nullptr) << text;
    testing::internal::GetCapturedStderr();
}

} // namespace test_vdbdecode_cpp
