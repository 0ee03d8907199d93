#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include "dsp/fastmath.h"
#include "frameops/seqops.h"
#include "frameops/tension.h"
#include "session/genv.h"
#include "spmod_fixture.h"

namespace test_seqops_cpp
{

/* A sequence of n voiced frames, frame i at F0 100 + i with levels -20 and
 * Rd 1 + 0.01 i. */
static FrameSequence* make_seq(int n, int nharm = 4)
{
    SlotContainer* conf = spf_conf(n);
    FrameSequence* s = fseq_new_empty(conf, 0);
    for (int i = 0; i < n; i++) s->frames[i] = spf_frame(conf, nharm, 100.0f + i, 1.0f + 0.01f * i);
    slots_free(conf);
    return s;
}

static void add_wave(SlotContainer* f, float v)
{
    const float s[2] = {v, v};
    slots_attach(f, FRM_TRS, wave_new(s, 2, 44100.0f), wave_free, wave_copy);
}

static const WaveRecord* wave(const SlotContainer* f)
{
    return (const WaveRecord*)slots_get(f, FRM_TRS);
}

static TimeMap* make_map(const std::vector<float>& pos)
{
    TimeMap* m = tmap_identity((int)pos.size());
    for (size_t i = 0; i < pos.size(); i++) m->pos[i] = pos[i];
    return m;
}

TEST(Resample, PositionsClampAndBlend)
{
    FrameSequence* src = make_seq(100);
    TimeMap* map = make_map({99.0f, 150.0f, 98.99f, -3.0f, 2.5f, NAN});
    FrameSequence* out = fseq_resample(src, map);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(fseq_nframes(out), 6);
    /* 99, 150 and 98.99 all read 98.99: a blend of frames 98 and 99 */
    for (int j = 0; j < 3; j++) EXPECT_NEAR(spf_get(out->frames[j], FRM_F0), 198.99f, 1e-3f) << j;
    EXPECT_EQ(spf_get(out->frames[0], FRM_F0), spf_get(out->frames[2], FRM_F0));
    /* a negative position (and a NaN) reads frame 0 */
    spf_expect_frames_equal(out->frames[3], src->frames[0]);
    spf_expect_frames_equal(out->frames[5], src->frames[0]);
    EXPECT_FLOAT_EQ(spf_get(out->frames[4], FRM_F0), 102.5f);
    EXPECT_FLOAT_EQ(spf_get(out->frames[4], FRM_RD), 1.025f);
    /* the output's configuration counts its own frames; the source is kept */
    int32_t nfrm = 0;
    slots_get_int(out->conf, CONF_NFRM, &nfrm);
    EXPECT_EQ(nfrm, 6);
    EXPECT_EQ(fseq_nframes(src), 100);
    fseq_free(out);
    tmap_free(map);

    /* length 0: no frame */
    map = make_map({});
    out = fseq_resample(src, map);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(fseq_nframes(out), 0);
    fseq_free(out);
    tmap_free(map);

    /* absent source frames leave empty synthesis frames */
    slots_free(src->frames[50]);
    src->frames[50] = nullptr;
    map = make_map({49.5f, 50.5f, 51.5f});
    out = fseq_resample(src, map);
    EXPECT_EQ(spf_get(out->frames[0], FRM_F0), 0.0f);
    EXPECT_EQ(spf_len(out->frames[0], FRM_VSPHSE), 0);
    EXPECT_EQ(spf_get(out->frames[1], FRM_F0), 0.0f);
    EXPECT_FLOAT_EQ(spf_get(out->frames[2], FRM_F0), 151.5f);
    fseq_free(out);
    tmap_free(map);
    fseq_free(src);
}

/* A source of fewer than two frames has no pair to blend: refused. */
TEST(Resample, RefusesShortSources)
{
    TimeMap* map = make_map({0.0f, 0.5f});
    for (int n : {0, 1}) {
        FrameSequence* src = make_seq(n);
        EXPECT_EQ(fseq_resample(src, map), nullptr) << n;
        fseq_free(src);
    }
    FrameSequence* src = make_seq(3);
    EXPECT_EQ(fseq_resample(src, nullptr), nullptr);
    fseq_free(src);
    tmap_free(map);
}

/* Each passed source frame's waveform reaches the output once, at the first
 * output frame that reaches or passes it; one step passing several frames
 * carries only the first; the first position's own frame is never carried. */
TEST(Resample, WaveformCarryOver)
{
    FrameSequence* src = make_seq(8);
    for (int i = 0; i < 8; i++) add_wave(src->frames[i], (float)i);
    TimeMap* map = make_map({0.5f, 1.5f, 1.5f, 1.7f, 4.2f, 4.9f, 5.0f});
    FrameSequence* out = fseq_resample(src, map);
    const float expect[7] = {-1, 1, -1, -1, 2, -1, 5};
    for (int j = 0; j < 7; j++) {
        const WaveRecord* w = wave(out->frames[j]);
        if (expect[j] < 0)
            EXPECT_EQ(w, nullptr) << j;
        else {
            ASSERT_NE(w, nullptr) << j;
            EXPECT_EQ(w->samples[0], expect[j]) << j;
            EXPECT_NE(w, wave(src->frames[(int)expect[j]]));
        }
    }
    fseq_free(out);
    tmap_free(map);
    fseq_free(src);
}

TEST(ApplyControls, RowsPerFrameAndRefusal)
{
    FrameSequence* seq = make_seq(4, 20);
    float r0[5] = {150.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    float r1[5] = {20.0f, 0.0f, 1.0f, 2.0f, 1.0f};
    float* rows[2] = {r0, r1};
    /* no rows: refused, nothing changes */
    SlotContainer* before = slots_copy(seq->frames[0]);
    fseq_apply_controls(seq, rows, 0);
    fseq_apply_controls(seq, nullptr, 2);
    spf_expect_frames_equal(seq->frames[0], before);
    slots_free(before);

    fseq_apply_controls(seq, rows, 2);
    EXPECT_EQ(spf_get(seq->frames[0], FRM_F0), 150.0f);
    /* the last row for the remaining frames, its F0 floored in place */
    EXPECT_EQ(r1[0], 30.0f);
    for (int i = 1; i < 4; i++) EXPECT_EQ(spf_get(seq->frames[i], FRM_F0), 30.0f) << i;
    EXPECT_EQ(spf_len(seq->frames[3], FRM_VSPHSE), 735);
    fseq_free(seq);

    /* F0 values alone */
    seq = make_seq(3, 20);
    slots_set_float(seq->frames[1], FRM_F0, 0.0f);
    const float f0[2] = {10.0f, 440.0f};
    fseq_apply_f0(seq, f0, 2);
    EXPECT_EQ(spf_get(seq->frames[0], FRM_F0), 30.0f);
    EXPECT_EQ(spf_get(seq->frames[1], FRM_F0), 0.0f);
    EXPECT_EQ(spf_get(seq->frames[2], FRM_F0), 440.0f);
    fseq_apply_f0(seq, f0, 0);
    EXPECT_EQ(spf_get(seq->frames[2], FRM_F0), 440.0f);
    fseq_free(seq);
}

static void add_glottal(SlotContainer* f)
{
    slots_attach(f, FRM_GGEN, ggen_new(nullptr, nullptr), ggen_free, ggen_copy);
    slots_attach(f, FRM_GGEN_FLAG, box_new(1), box_free, box_copy);
    slots_attach(f, FRM_GENV, genv_new(2), genv_free, genv_copy);
}

TEST(Splice, OffsetWeightsAndWaveforms)
{
    /* ring of 8 unvoiced frames; segment of 10 voiced frames at offset -3 */
    struct Case {
        int ngain;
        float wb1;
    } cases[] = {{0, 1.0f}, {1, 1.0f}, {2, 0.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ngain);
        SlotContainer* rconf = spf_conf(8);
        FrameSequence* ring = fseq_new_empty(rconf, 1);
        slots_free(rconf);
        FrameSequence* seg = make_seq(10);
        add_wave(seg->frames[1], 1.0f);
        add_wave(seg->frames[9], 9.0f);
        for (int j = 0; j < 10; j++) add_glottal(seg->frames[j]);
        add_wave(ring->frames[7], 70.0f);
        const float wa[2] = {0.5f, 0.5f}, wb[2] = {0.5f, 0.25f};
        fseq_splice(ring, seg, -3, c.ngain, wa, wb);
        /* segment frames 3 .. 9 into ring frames 0 .. 6, copies at (1, 1) */
        for (int k = 0; k < 7; k++) {
            EXPECT_EQ(spf_get(ring->frames[k], FRM_F0), 103.0f + k) << k;
            EXPECT_NE(slots_get(ring->frames[k], FRM_GGEN), nullptr);
            EXPECT_NE(slots_get(ring->frames[k], FRM_GENV), slots_get(seg->frames[k + 3], FRM_GENV));
        }
        EXPECT_EQ(spf_get(ring->frames[7], FRM_F0), 0.0f);
        EXPECT_EQ(slots_get(ring->frames[7], FRM_GGEN), nullptr);
        /* the waveform of segment frame 1 lands in ring frame 0 with gain
         * wb[1]; the one of frame 9 in ring frame 6; ring frame 7 was not
         * mixed and keeps its own */
        ASSERT_NE(wave(ring->frames[0]), nullptr);
        EXPECT_EQ(wave(ring->frames[0])->samples[0], 1.0f);
        EXPECT_EQ(wave(ring->frames[0])->gain, c.wb1);
        EXPECT_EQ(wave(ring->frames[6])->samples[0], 9.0f);
        EXPECT_EQ(wave(ring->frames[7])->samples[0], 70.0f);
        fseq_free(seg);
        fseq_free(ring);
    }
}

/* Weights (0, 0) leave the ring frame's content, yet its glottal slots are
 * replaced and its waveform removed; a waveform past the ring's end lands in
 * its last frame. */
TEST(Splice, ZeroWeightsAndRingEnd)
{
    SlotContainer* rconf = spf_conf(4);
    FrameSequence* ring = fseq_new_empty(rconf, 1);
    slots_free(rconf);
    for (int k = 0; k < 4; k++) add_wave(ring->frames[k], 50.0f + k);
    slots_attach(ring->frames[1], FRM_GGEN_FLAG, box_new(7), box_free, box_copy);
    FrameSequence* seg = make_seq(6);
    for (int j = 0; j < 6; j++) add_glottal(seg->frames[j]);
    add_wave(seg->frames[5], 5.0f);
    const float w0[6] = {0, 0, 0, 0, 0, 0};
    SlotContainer* before = slots_copy(ring->frames[1]);
    fseq_splice(ring, seg, 1, 6, w0, w0);
    spf_expect_frames_equal(ring->frames[1], before);
    int32_t flag = 0;
    slots_get_int(ring->frames[1], FRM_GGEN_FLAG, &flag);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(wave(ring->frames[1]), nullptr);
    EXPECT_EQ(wave(ring->frames[2]), nullptr);
    EXPECT_EQ(wave(ring->frames[0])->samples[0], 50.0f);
    ASSERT_NE(wave(ring->frames[3]), nullptr);
    EXPECT_EQ(wave(ring->frames[3])->samples[0], 5.0f);
    EXPECT_EQ(wave(ring->frames[3])->gain, 0.0f);
    slots_free(before);

    /* a ring without frames is left alone */
    SlotContainer* c0 = spf_conf(0);
    FrameSequence* empty = fseq_new_empty(c0, 1);
    slots_free(c0);
    fseq_splice(empty, seg, 0, 0, nullptr, nullptr);
    fseq_splice_hm(ring, seg, 0, 0, nullptr, nullptr);
    EXPECT_EQ(spf_get(ring->frames[0], FRM_F0), 100.0f);
    fseq_free(empty);
    fseq_free(seg);
    fseq_free(ring);
}

/* Phase repair with tolerance 0.15 on three frames. */
TEST(PhaseRepair, JumpsBetweenNeighbours)
{
    struct Case {
        float p, c, q, expect, tol;
    } cases[] = {
        {0.1f, 2.5f, 0.2f, 0.15f, 1e-3f}, /* a jump to both sides: the circular mean */
        {0.1f, 2.5f, 2.4f, 2.5f, 0.0f},   /* small step to the next frame: kept */
        {2.45f, 2.5f, 0.2f, 2.5f, 0.0f},  /* small step from the previous frame: kept */
        {3.0f, 0.0f, -3.0f, 3.14159f, 1e-3f},
        {6.3f, 0.05f, 0.0f, 0.05f, 0.0f}, /* steps are wrapped: 6.3 is 0.017 */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p << " " << c.c << " " << c.q);
        FrameSequence* seq = make_seq(3, 30);
        const float v[3] = {c.p, c.c, c.q};
        for (int i = 0; i < 3; i++) {
            float* ph = (float*)slots_get(seq->frames[i], FRM_VSPHSE);
            for (int h = 0; h < 30; h++) ph[h] = v[i];
        }
        fseq_fix_phase_jumps(seq, 0.15f);
        const float* ph = spf_arr(seq->frames[1], FRM_VSPHSE);
        for (int h = 0; h < 25; h++) ASSERT_NEAR(fabsf(ph[h]), c.expect, c.tol) << h;
        for (int h = 25; h < 30; h++) ASSERT_EQ(ph[h], c.c) << h; /* harmonic 26 and above never */
        EXPECT_EQ(spf_arr(seq->frames[0], FRM_VSPHSE)[0], c.p);
        EXPECT_EQ(spf_arr(seq->frames[2], FRM_VSPHSE)[0], c.q);
        fseq_free(seq);
    }
}

/* Frames are repaired in order, each judged against the repaired one before;
 * an unvoiced frame blocks its own repair and both neighbours'; two frames
 * are left as they are. */
TEST(PhaseRepair, OrderVoicingAndShortSequences)
{
    FrameSequence* seq = make_seq(5, 2);
    const float v[5] = {0.0f, 2.0f, 2.6f, 0.2f, 0.2f};
    for (int i = 0; i < 5; i++) ((float*)slots_get(seq->frames[i], FRM_VSPHSE))[0] = v[i];
    fseq_fix_phase_jumps(seq, 0.15f);
    /* frame 1 jumps to both sides and becomes the mean of 0 and 2.6; frame 2
     * is then judged against that 1.3 (not 2) and becomes the mean of 1.3
     * and 0.2; frame 3 is close to frame 4 and stays */
    EXPECT_NEAR(spf_arr(seq->frames[1], FRM_VSPHSE)[0], 1.3f, 1e-3f);
    EXPECT_NEAR(spf_arr(seq->frames[2], FRM_VSPHSE)[0], 0.75f, 1e-3f);
    EXPECT_EQ(spf_arr(seq->frames[3], FRM_VSPHSE)[0], 0.2f);
    fseq_free(seq);

    seq = make_seq(5, 2);
    const float w[5] = {0.1f, 2.5f, 0.2f, 2.5f, 0.1f};
    for (int i = 0; i < 5; i++) ((float*)slots_get(seq->frames[i], FRM_VSPHSE))[0] = w[i];
    slots_set_float(seq->frames[2], FRM_F0, 0.0f);
    fseq_fix_phase_jumps(seq, 0.15f);
    for (int i = 0; i < 5; i++) EXPECT_EQ(spf_arr(seq->frames[i], FRM_VSPHSE)[0], w[i]) << i;
    fseq_free(seq);

    seq = make_seq(2, 2);
    ((float*)slots_get(seq->frames[1], FRM_VSPHSE))[0] = 3.0f;
    fseq_fix_phase_jumps(seq, 0.15f);
    EXPECT_EQ(spf_arr(seq->frames[1], FRM_VSPHSE)[0], 3.0f);
    fseq_free(seq);

    /* the harmonic-model twin, without voicing test */
    seq = make_seq(3, 0);
    for (int i = 0; i < 3; i++) {
        HarmonicRecord* h = harm_new(2);
        h->phase[0] = w[i];
        h->phase[1] = w[i];
        slots_attach(seq->frames[i], FRM_HM, h, harm_free, harm_copy);
    }
    slots_set_float(seq->frames[1], FRM_F0, 0.0f);
    fseq_fix_hm_phase_jumps(seq, 0.15f);
    EXPECT_NEAR(((HarmonicRecord*)slots_get(seq->frames[1], FRM_HM))->phase[1], 0.15f, 1e-3f);
    fseq_free(seq);
}

/* A whole unit through the render driver's chain: 40 voiced frames at
 * 200 Hz stretched onto 60 output frames, given rising F0, a harmonic gain
 * drop and a noise gain of 2, repaired, and spliced into a ring of 100
 * frames at offset 20 with a four-frame fade-in. F0, levels, noise and
 * timing come out as the controls ask. */
TEST(UnitChain, ResampleControlsRepairSplice)
{
    const int nsrc = 40, nout = 60, nring = 100, offset = 20;
    SlotContainer* conf = spf_conf(nsrc);
    FrameSequence* unit = fseq_new_empty(conf, 0);
    for (int i = 0; i < nsrc; i++) {
        SlotContainer* f = spf_frame(conf, 110, 200.0f, 1.0f, 0.0f);
        float* lv = (float*)slots_get(f, FRM_VTHARMAGN);
        for (int j = 0; j < 330; j++) lv[j] = -20.0f;
        float* ph = (float*)slots_get(f, FRM_VSPHSE);
        for (int k = 0; k < 110; k++) ph[k] = 0.3f * (float)(k % 10);
        NoiseRecord* nm = spf_noise(f);
        for (int p = 0; p < nm->npsd; p++) nm->psd[p] = -60.0f;
        unit->frames[i] = f;
    }
    add_wave(unit->frames[0], 1.0f);
    add_wave(unit->frames[10], 1.0f);
    add_wave(unit->frames[30], 1.0f);

    TimeMap* map = tmap_linear(nout, nsrc);
    FrameSequence* seq = fseq_resample(unit, map);
    fseq_free(unit);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(fseq_nframes(seq), nout);

    std::vector<std::vector<float>> rowdata(nout);
    std::vector<float*> rows(nout);
    for (int j = 0; j < nout; j++) {
        rowdata[j] = {220.0f + j, 0.0f, j < 30 ? 1.0f : 0.5f, 2.0f, 1.0f};
        rows[j] = rowdata[j].data();
    }
    fseq_apply_controls(seq, rows.data(), nout);
    fseq_fix_phase_jumps(seq, 0.15f);

    slots_set_int(conf, CONF_NFRM, nring);
    FrameSequence* ring = fseq_new_empty(conf, 1);
    VoiceTransformState* st = vxf_state_new(conf);
    slots_free(conf);
    const float fade[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    fseq_splice(ring, seq, offset, 4, fade, fade);

    for (int k = 0; k < nring; k++) {
        SCOPED_TRACE(k);
        const SlotContainer* r = ring->frames[k];
        int j = k - offset;
        if (j < 0 || j >= nout) {
            EXPECT_EQ(spf_get(r, FRM_F0), 0.0f);
            EXPECT_EQ(spf_noise(r)->psd[10], -120.0f);
            continue;
        }
        float f0 = 220.0f + j;
        ASSERT_EQ(spf_get(r, FRM_F0), f0);
        EXPECT_EQ(spf_get(r, FRM_FHAREXT), f0 / 3.0f);
        int n = (int)floorf(22050.0f / f0);
        ASSERT_EQ(spf_len(r, FRM_VSPHSE), n);
        ASSERT_EQ(spf_len(r, FRM_VTHARMAGN), 3 * n);
        for (int h = 0; h < n; h++) ASSERT_EQ(spf_arr(r, FRM_VSPHSE)[h], 0.3f * (float)(h % 10)) << h;
        /* levels: -20 dB moved by the gain and the F0 change, faded in over
         * the first three frames */
        float level = -20.0f + spmod_level_db(j < 30 ? 1.0f : 0.5f, 200.0f, f0);
        if (j < 3) level += fast_amp_to_db(fade[j]);
        for (int m = 0; m < 3 * n; m++) ASSERT_NEAR(spf_arr(r, FRM_VTHARMAGN)[m], level, 2e-3f) << m;
        /* noise: -60 dB plus the noise gain's 6.02 dB, in full from 3 kHz */
        const NoiseRecord* nm = spf_noise(r);
        for (int p = 0; p < st->npsd; p++) {
            float f = st->psd_grid[p];
            float gain = 6.0205855f * (f > 3000.0f ? 1.0f : f / 3000.0f);
            double expect = -60.0 + gain;
            if (j < 3) expect = 10.0 * log((1.0 - fade[j]) * exp(-12.0) + fade[j] * exp(expect / 10.0));
            ASSERT_NEAR(nm->psd[p], expect, 0.05) << p;
        }
        /* waveforms: source frames 10 and 30 reach output frames 15 and 45
         * (positions 10 and 30), their samples doubled by the noise gain;
         * source frame 0 sits under the first position and is not carried */
        const WaveRecord* w = wave(r);
        if (j == 15 || j == 45) {
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->samples[0], 2.0f);
            EXPECT_EQ(w->gain, 1.0f);
        } else {
            EXPECT_EQ(w, nullptr);
        }
    }
    vxf_state_free(st);
    fseq_free(ring);
    fseq_free(seq);
    tmap_free(map);
}

} // namespace test_seqops_cpp
