#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include "frameops/envedit.h"
#include "frameops/tension.h"
#include "speech/lfmodel.h"
#include "spmod_fixture.h"

namespace test_envedit_cpp
{

class EnvEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        conf = spf_conf(0);
        st = vxf_state_new(conf);
        ASSERT_NE(st, nullptr);
    }
    void TearDown() override
    {
        vxf_state_free(st);
        slots_free(conf);
    }
    /* A frame at f0 with n harmonics, flat levels and noise PSD -60. */
    SlotContainer* flat(float f0, int n, float level = -20.0f)
    {
        SlotContainer* f = spf_frame(conf, n, f0, 1.0f, 0.3f);
        float* lv = (float*)slots_get(f, FRM_VTHARMAGN);
        for (int j = 0; j < 3 * n; j++) lv[j] = level;
        NoiseRecord* nm = spf_noise(f);
        for (int i = 0; i < nm->npsd; i++) nm->psd[i] = -60.0f;
        return f;
    }
    SlotContainer* conf = nullptr;
    VoiceTransformState* st = nullptr;
};

/* One phase per harmonic of the new F0: kept ones bit for bit, added ones
 * from the LF pulse of the entry Rd at the harmonics of the old F0. */
TEST_F(EnvEdit, SourcePhasesForTheNewHarmonicCount)
{
    SlotContainer* f = flat(440.0f, 50);
    slots_set_float(f, FRM_RD, 1.3f);
    std::vector<float> old = spf_vec(spf_arr(f, FRM_VSPHSE), 50);
    const float row[5] = {220.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    spmod_envelope_edit(f, row, st);
    ASSERT_EQ(spf_len(f, FRM_VSPHSE), 100);
    const float* ph = spf_arr(f, FRM_VSPHSE);
    for (int k = 0; k < 50; k++) EXPECT_EQ(ph[k], old[k]) << k;
    std::vector<float> freq, ref(50);
    for (int k = 50; k < 100; k++) freq.push_back((float)((k + 1) * 440.0));
    LfParams lf = lfm_params_from_rd(1.3f, 1.0f / 440.0f, 1.0f);
    free(lfm_pulse_spectrum(lf, freq.data(), 50, ref.data()));
    for (int k = 50; k < 100; k++) EXPECT_EQ(ph[k], ref[k - 50]) << k;
    EXPECT_EQ(spf_get(f, FRM_RD), 3.0f); /* the tension acted after the phases */
    slots_free(f);

    struct Case {
        float f_old;
        int n_old;
        float f_new;
        int n_new;
    } cases[] = {
        {220.0f, 100, 441.0f, 50}, /* raised: the first 50 kept */
        {300.0f, 20, 300.0f, 73},  /* same F0, fewer phases: the missing ones added */
        {300.0f, 90, 300.0f, 73},  /* same F0, more phases: the highest dropped */
        {2000.0f, 11, 2000.0f, 11},
        {300.0f, 20, 30000.0f, 0}, /* above fnyq: no harmonic at all */
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f_old << " -> " << c.f_new);
        SlotContainer* g = flat(c.f_old, c.n_old);
        std::vector<float> before = spf_vec(spf_arr(g, FRM_VSPHSE), c.n_old);
        const float r[5] = {c.f_new, 0.0f, 1.0f, 1.0f, 1.0f};
        spmod_envelope_edit(g, r, st);
        ASSERT_EQ(spf_len(g, FRM_VSPHSE), c.n_new);
        ASSERT_EQ(spf_len(g, FRM_VTHARMAGN), 3 * c.n_new);
        for (int k = 0; k < c.n_new && k < c.n_old; k++) EXPECT_EQ(spf_arr(g, FRM_VSPHSE)[k], before[k]);
        EXPECT_EQ(spf_get(g, FRM_F0), c.f_new);
        EXPECT_EQ(spf_get(g, FRM_FHAREXT), c.f_new / 3.0f);
        slots_free(g);
    }
}

/* The edit replaces the members of F0, spacing, phases and levels (each old
 * one freed once, as the sanitizer build checks), keeps the Rd box, and
 * leaves the row and the other slots. */
TEST_F(EnvEdit, ReplacedMembers)
{
    SlotContainer* f = flat(200.0f, 10);
    slots_attach(f, FRM_HM, harm_new(3), harm_free, harm_copy);
    const int replaced[] = {FRM_F0, FRM_FHAREXT, FRM_VSPHSE, FRM_VTHARMAGN};
    const int kept[] = {FRM_RD, FRM_NM, FRM_HM, FRM_F0DELTA};
    void* kept_before[4];
    for (int i = 0; i < 4; i++) kept_before[i] = slots_get(f, kept[i]);
    const float row[5] = {250.0f, 0.3f, 0.7f, 5.0f, 1.2f};
    spmod_envelope_edit(f, row, st);
    for (int i = 0; i < 4; i++) EXPECT_NE(slots_get(f, replaced[i]), nullptr);
    for (int i = 0; i < 4; i++) EXPECT_EQ(slots_get(f, kept[i]), kept_before[i]);
    EXPECT_EQ(spf_get(f, FRM_F0), 250.0f);
    EXPECT_EQ(row[0], 250.0f);
    EXPECT_EQ(row[3], 5.0f);
    slots_free(f);
}

/* A flat envelope stays flat through the F0 warp; the level term moves the
 * levels but cancels in the noise correction. */
TEST_F(EnvEdit, LevelOnFlatEnvelope)
{
    struct Case {
        float f_old, f_new, gain;
    } cases[] = {{200.0f, 200.0f, 2.0f}, {200.0f, 400.0f, 1.0f}, {200.0f, 400.0f, 0.5f}, {300.0f, 150.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f_old << " -> " << c.f_new << " x" << c.gain);
        SlotContainer* f = flat(c.f_old, (int)(22050.0f / c.f_old));
        const float row[5] = {c.f_new, 0.0f, c.gain, 1.0f, 1.0f};
        spmod_envelope_edit(f, row, st);
        float level = spmod_level_db(c.gain, c.f_old, c.f_new);
        int m = spf_len(f, FRM_VTHARMAGN);
        ASSERT_EQ(m, 3 * (int)floorf(22050.0f / c.f_new));
        for (int j = 0; j < m; j++) ASSERT_NEAR(spf_arr(f, FRM_VTHARMAGN)[j], -20.0f + level, 1e-3f) << j;
        const NoiseRecord* nm = spf_noise(f);
        for (int i = 0; i < nm->npsd; i++) ASSERT_NEAR(nm->psd[i], -60.0f, 1e-3f) << i;
        slots_free(f);
    }
}

/* With a table: the vocal-tract filters raise the envelope and so the
 * levels; the noise PSD gets the noise filters plus the envelope's rise,
 * cut at 3 dB. */
TEST_F(EnvEdit, VoiceTransformsOnEnvelopeAndNoise)
{
    spf_set_table(conf,
                  {SpfEntry{200.0f, {{200.0f, spf_transform(1.0f, 2.0f, 1.0f)}, {400.0f, spf_transform(1.0f, 6.0f, 3.0f)}}}},
                  spf_transform(1.0f, 1.0f, 0.5f));
    vxf_state_free(st);
    st = vxf_state_new(conf);
    SlotContainer* f = flat(200.0f, 110);
    const float row[5] = {300.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    spmod_envelope_edit(f, row, st);
    float level = spmod_level_db(1.0f, 200.0f, 300.0f);
    /* envelope: global 1 + 0.5 * 2 + 0.5 * 6 = 5 dB above the entry */
    int m = spf_len(f, FRM_VTHARMAGN);
    for (int j = 0; j < m; j++) ASSERT_NEAR(spf_arr(f, FRM_VTHARMAGN)[j], -20.0f + 5.0f + level, 1e-3f) << j;
    /* noise: 0.5 + 0.5 * 1 + 0.5 * 3 = 2.5, then min(3, 5) */
    const NoiseRecord* nm = spf_noise(f);
    for (int i = 0; i < nm->npsd; i++) ASSERT_NEAR(nm->psd[i], -60.0f + 2.5f + 3.0f, 1e-3f) << i;
    slots_free(f);
}

/* A frame without the data the edit works on is left as it is. */
TEST_F(EnvEdit, FramesWithoutEditableDataAreLeft)
{
    struct Case {
        const char* what;
        int slot;
        int drop; /* 1 remove the slot, 2 too few levels, 3 spacing 0, 4 negative F0 */
    } cases[] = {{"no phases", FRM_VSPHSE, 1},   {"no levels", FRM_VTHARMAGN, 1}, {"no spacing", FRM_FHAREXT, 1},
                 {"no Rd", FRM_RD, 1},           {"two levels", 0, 2},            {"spacing 0", 0, 3},
                 {"negative F0", 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlotContainer* f = flat(200.0f, 5);
        if (c.drop == 1) slots_remove(f, c.slot);
        if (c.drop == 2) spf_set_arr(f, FRM_VTHARMAGN, {1.0f, 2.0f});
        if (c.drop == 3) slots_set_float(f, FRM_FHAREXT, 0.0f);
        if (c.drop == 4) slots_set_float(f, FRM_F0, -200.0f);
        SlotContainer* before = slots_copy(f);
        const float row[5] = {300.0f, 0.5f, 2.0f, 1.0f, 1.5f};
        spmod_envelope_edit(f, row, st);
        EXPECT_EQ(spf_get(f, FRM_F0), spf_get(before, FRM_F0));
        EXPECT_EQ(spf_len(f, FRM_VSPHSE), spf_len(before, FRM_VSPHSE));
        EXPECT_EQ(spf_noise(f)->psd[0], -60.0f);
        slots_free(before);
        slots_free(f);
    }
    /* fewer levels than three per phase: the envelope is made from the
     * levels there are, and the frame leaves with three per new harmonic */
    SlotContainer* g = flat(200.0f, 10);
    spf_set_arr(g, FRM_VTHARMAGN, {-20.0f, -20.0f, -20.0f, -20.0f});
    const float r[5] = {300.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    spmod_envelope_edit(g, r, st);
    ASSERT_EQ(spf_len(g, FRM_VTHARMAGN), 3 * 73);
    EXPECT_NEAR(spf_arr(g, FRM_VTHARMAGN)[200], -20.0f + spmod_level_db(1.0f, 200.0f, 300.0f), 1e-3f);
    slots_free(g);

    /* no noise record: everything else is edited */
    SlotContainer* f = flat(200.0f, 5);
    slots_remove(f, FRM_NM);
    const float row[5] = {300.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    spmod_envelope_edit(f, row, st);
    EXPECT_EQ(spf_get(f, FRM_F0), 300.0f);
    EXPECT_EQ(spf_len(f, FRM_VSPHSE), 73);
    slots_free(f);
}

} // namespace test_envedit_cpp
