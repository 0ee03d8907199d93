#include <gtest/gtest.h>
#include <math.h>

#include "frameops/controls.h"
#include "spmod_fixture.h"

namespace test_controls_cpp
{

class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        conf = spf_conf(0);
        st = spf_state({0.0f, 1500.0f, 3000.0f, 8000.0f});
    }
    void TearDown() override
    {
        vxf_state_free(st);
        slots_free(conf);
    }
    SlotContainer* frame_with_wave(float f0, int n)
    {
        SlotContainer* f = spf_frame(conf, n, f0);
        const float s[3] = {0.5f, -0.25f, 1.0f};
        slots_attach(f, FRM_TRS, wave_new(s, 3, 44100.0f), wave_free, wave_copy);
        NoiseRecord* nm = spf_noise(f);
        for (int i = 0; i < nm->npsd; i++) nm->psd[i] = -60.0f;
        return f;
    }
    SlotContainer* conf = nullptr;
    VoiceTransformState* st = nullptr;
};

/* The noise gain in dB (fast logarithm) on the PSD, in full from 3000 Hz,
 * in proportion below; the waveform samples times the gain. */
TEST_F(Controls, NoiseGain)
{
    struct Case {
        float g, db;
    } cases[] = {{2.0f, 6.0205855f}, {0.5f, -6.0206146f}, {0.1f, -20.000357f}, {0.0f, -764.6162f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.g);
        SlotContainer* f = frame_with_wave(0.0f, 0);
        float row[5] = {200.0f, 0.0f, 1.0f, c.g, 1.0f};
        spmod_apply_controls(f, row, st);
        const NoiseRecord* nm = spf_noise(f);
        EXPECT_EQ(nm->psd[0], -60.0f);
        EXPECT_NEAR(nm->psd[1], -60.0f + 0.5f * c.db, 1e-3f);
        EXPECT_EQ(nm->psd[2], -60.0f + c.db);
        EXPECT_EQ(nm->psd[3], -60.0f + c.db);
        EXPECT_EQ(nm->psd[4], -60.0f); /* beyond the state's PSD points */
        const WaveRecord* w = (const WaveRecord*)slots_get(f, FRM_TRS);
        EXPECT_EQ(w->samples[0], 0.5f * c.g);
        EXPECT_EQ(w->samples[2], 1.0f * c.g);
        EXPECT_EQ(row[0], 200.0f); /* an unvoiced frame's row is not floored */
        slots_free(f);
    }
    /* exactly 1: noise and waveform bit-identical */
    SlotContainer* f = frame_with_wave(0.0f, 0);
    SlotContainer* before = slots_copy(f);
    float row[5] = {200.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    spmod_apply_controls(f, row, st);
    spf_expect_frames_equal(f, before);
    EXPECT_EQ(((const WaveRecord*)slots_get(f, FRM_TRS))->samples[1], -0.25f);
    slots_free(before);
    slots_free(f);
}

/* The F0 floor of 30 Hz is written back for frames that are edited. */
TEST_F(Controls, F0FloorForEditedFrames)
{
    struct Case {
        float in, out;
    } cases[] = {{0.0f, 30.0f}, {12.5f, 30.0f}, {29.99f, 30.0f}, {30.0f, 30.0f}, {31.0f, 31.0f}};
    for (const Case& c : cases) {
        SlotContainer* f = frame_with_wave(200.0f, 4);
        float row[5] = {c.in, 0.0f, 1.0f, 1.0f, 1.0f};
        spmod_apply_controls(f, row, st);
        EXPECT_EQ(row[0], c.out);
        EXPECT_EQ(spf_get(f, FRM_F0), c.out);
        slots_free(f);
    }
}

/* Frames that are not edited keep F0, Rd, phases, spacing and levels; the
 * noise gain still applies. Frames that lack parts skip those parts. */
TEST_F(Controls, FramesNotEditedAndMissingParts)
{
    struct Case {
        const char* what;
        float f0;
        int drop_phases;    /* 0 keep, 1 empty array, 2 remove */
        bool hm_harmonics;
    } cases[] = {{"unvoiced", 0.0f, 0, false},
                 {"empty phases, harmonic model with harmonics", 200.0f, 1, true},
                 {"no phases, harmonic model with harmonics", 200.0f, 2, true},
                 {"no phases, no harmonic model", 200.0f, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlotContainer* f = frame_with_wave(c.f0, 4);
        if (c.drop_phases == 1) spf_set_arr(f, FRM_VSPHSE, {});
        if (c.drop_phases == 2) slots_remove(f, FRM_VSPHSE);
        if (c.hm_harmonics) slots_attach(f, FRM_HM, harm_new(5), harm_free, harm_copy);
        SlotContainer* before = slots_copy(f);
        float row[5] = {20.0f, 1.0f, 3.0f, 2.0f, 1.5f};
        spmod_apply_controls(f, row, st);
        for (int slot : {FRM_F0, FRM_RD, FRM_FHAREXT}) EXPECT_EQ(spf_get(f, slot), spf_get(before, slot));
        EXPECT_EQ(spf_len(f, FRM_VSPHSE), spf_len(before, FRM_VSPHSE));
        EXPECT_EQ(spf_vec(spf_arr(f, FRM_VTHARMAGN), 12), spf_vec(spf_arr(before, FRM_VTHARMAGN), 12));
        EXPECT_FLOAT_EQ(spf_noise(f)->psd[3], -60.0f + 6.0205855f);
        slots_free(before);
        slots_free(f);
    }

    /* a noise gain with no noise record: the waveform alone */
    SlotContainer* f = frame_with_wave(0.0f, 0);
    slots_remove(f, FRM_NM);
    float row[5] = {200.0f, 0.0f, 1.0f, 2.0f, 1.0f};
    spmod_apply_controls(f, row, st);
    EXPECT_EQ(((const WaveRecord*)slots_get(f, FRM_TRS))->samples[2], 2.0f);
    /* no waveform, or one without samples: only the PSD */
    slots_remove(f, FRM_TRS);
    slots_attach(f, FRM_NM, noise_new(1, 1, 4), noise_free, noise_copy);
    slots_attach(f, FRM_TRS, wave_new(nullptr, 0, 44100.0f), wave_free, wave_copy);
    spmod_apply_controls(f, row, st);
    EXPECT_FLOAT_EQ(spf_noise(f)->psd[3], -120.0f + 6.0205855f);
    slots_free(f);
}

} // namespace test_controls_cpp
