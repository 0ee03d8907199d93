/*
 * Tests for the synthesis-frame operations. fseq_frame_new builds an 18-slot frame with zeroed
 * phases, three zero levels per harmonic and the configuration's initial noise record, and
 * fseq_new_empty makes a sequence of null or such empty frames. fseq_frame_spectrum expands a
 * frame's compact levels onto the configured bin grid, and fseq_frame_sample_spectrum and
 * fseq_sample_spectrum read that grid back at the harmonic frequencies. fseq_drop_derived removes
 * both the harmonic-model and spectrum slots. The shared helpers give each test a fresh
 * configuration and voiced frame.
 */
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <vector>

#include "frameops/harmgrid.h"
#include "frameops/synthframe.h"
#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"

namespace test_synthframe_cpp
{

/* The default model configuration at 44.1 kHz with 1025 spectrum bins. */
static SlotContainer* default_conf(int nfrm)
{
    // The bin count and frame count are set after conversion, so the tests rely on 1025 bins
    // whatever the default parameters give.
    ModelParams* p = mparams_new_default();
    SlotContainer* conf = conf_new_from_params(p, 22050.0f);
    mparams_free(p);
    slots_set_int(conf, CONF_NSPEC, 1025);
    slots_set_int(conf, CONF_NFRM, nfrm);
    return conf;
}

static float get_f(const SlotContainer* c, int slot)
{
    // Starting at NaN makes a missing slot fail twice: the EXPECT_TRUE fails, and no comparison
    // against a real value can pass.
    float v = NAN;
    EXPECT_TRUE(slots_get_float(c, slot, &v)) << "slot " << slot;
    return v;
}

static void expect_empty_synthesis_frame(const SlotContainer* f, int n)
{
    ASSERT_NE(f, nullptr);
    // Besides the four float slots and the three arrays checked below, the numbered slots in the
    // list must be absent.
    EXPECT_EQ(f->count, 18);
    EXPECT_EQ(get_f(f, FRM_F0), 0.0f);
    EXPECT_EQ(get_f(f, FRM_RD), 1.0f);
    EXPECT_EQ(get_f(f, FRM_F0DELTA), 0.0f);
    EXPECT_EQ(get_f(f, FRM_FHAREXT), 0.0f);
    for (int s : {1, 3, 4, 5, 6, 7, 8, 9, 11, 13, 14}) EXPECT_EQ(slots_get(f, s), nullptr) << "slot " << s;

    const float* ph = (const float*)slots_get(f, FRM_VSPHSE);
    const float* lv = (const float*)slots_get(f, FRM_VTHARMAGN);
    ASSERT_NE(ph, nullptr);
    ASSERT_NE(lv, nullptr);
    // Levels hold three entries per harmonic, so n phases pair with 3 n levels; n = 0 still gives
    // arrays, of length 0.
    ASSERT_EQ(carr_length(ph), n);
    ASSERT_EQ(carr_length(lv), 3 * n);
    for (int k = 0; k < n; k++) EXPECT_EQ(ph[k], 0.0f);
    for (int k = 0; k < 3 * n; k++) EXPECT_EQ(lv[k], 0.0f);

    /* The initial noise record of the default configuration: 4 channels of
     * 4-entry envelopes, energies 1e-5, 64 PSD values of -120. */
    const NoiseRecord* nm = (const NoiseRecord*)slots_get(f, FRM_NM);
    ASSERT_NE(nm, nullptr);
    ASSERT_EQ(nm->nchannel, 4);
    ASSERT_EQ(nm->npsd, 64);
    for (int c = 0; c < 4; c++) {
        EXPECT_EQ(nm->chan_energy[c], 1e-5f);
        ASSERT_EQ(nm->chan_env[c]->nhar, 4);
        for (int k = 0; k < 4; k++) EXPECT_EQ(nm->chan_env[c]->ampl[k], 0.0f);
    }
    for (int i = 0; i < 64; i++) EXPECT_EQ(nm->psd[i], -120.0f);
}

TEST(SynthFrame, NewFrameDefaults)
{
    SlotContainer* conf = default_conf(0);
    // Both an empty frame (n = 0) and one with harmonics must be complete, and a copy must be
    // complete too.
    for (int n : {0, 4}) {
        SCOPED_TRACE(n);
        SlotContainer* f = fseq_frame_new(conf, n);
        expect_empty_synthesis_frame(f, n);
        /* A copy carries every member with it. */
        SlotContainer* c = slots_copy(f);
        expect_empty_synthesis_frame(c, n);
        slots_free(c);
        slots_free(f);
    }
    // A negative harmonic count is refused, and so is a configuration lacking any one of the three
    // entries the noise record and phase arrays are sized from.
    EXPECT_EQ(fseq_frame_new(conf, -1), nullptr);
    for (int missing : {CONF_NCHANNEL, CONF_MAXNHARE, CONF_NPSD}) {
        SlotContainer* c = slots_copy(conf);
        slots_remove(c, missing);
        EXPECT_EQ(fseq_frame_new(c, 0), nullptr) << missing;
        slots_free(c);
    }
    slots_free(conf);
}

TEST(SynthFrame, NewEmptySequence)
{
    SlotContainer* conf = default_conf(5);
    // A flag of 0 leaves every frame pointer null; 1 fills each entry with an empty frame of 0
    // harmonics.
    FrameSequence* s = fseq_new_empty(conf, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(fseq_nframes(s), 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(s->frames[i], nullptr);
    fseq_free(s);

    s = fseq_new_empty(conf, 1);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(fseq_nframes(s), 5);
    for (int i = 0; i < 5; i++) expect_empty_synthesis_frame(s->frames[i], 0);
    /* The sequence owns its own configuration. */
    EXPECT_NE(s->conf, conf);
    fseq_free(s);

    SlotContainer* zero = default_conf(0);
    s = fseq_new_empty(zero, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(fseq_nframes(s), 0);
    fseq_free(s);
    slots_free(zero);

    /* Without CONF_MAXNHARE the sequence can be made, its frames cannot;
     * nothing is left allocated (the sanitizer pass checks that). */
    slots_remove(conf, CONF_MAXNHARE);
    // With CONF_MAXNHARE gone only frame creation fails, so the flag decides success; dropping
    // CONF_NPSD as well makes even the frame-less sequence fail.
    s = fseq_new_empty(conf, 0);
    EXPECT_NE(s, nullptr);
    fseq_free(s);
    EXPECT_EQ(fseq_new_empty(conf, 1), nullptr);
    slots_remove(conf, CONF_NPSD);
    EXPECT_EQ(fseq_new_empty(conf, 0), nullptr);
    slots_free(conf);
}

/* A voiced frame with spacing s and the given compact levels. */
static SlotContainer* voiced_frame(const SlotContainer* conf, float f0, float s, const std::vector<float>& levels)
{
    // The harmonic count is the level count over three; the two-level case below gives n = 0.
    int n = (int)levels.size() / 3;
    SlotContainer* f = fseq_frame_new(conf, n);
    slots_set_float(f, FRM_F0, f0);
    slots_set_float(f, FRM_FHAREXT, s);
    // These levels replace the zero array from fseq_frame_new, so the frame carries exactly the
    // test's values.
    float* lv = carr_new((int)levels.size());
    for (size_t j = 0; j < levels.size(); j++) lv[j] = levels[j];
    slots_attach(f, FRM_VTHARMAGN, lv, carr_free, carr_copy);
    return f;
}

TEST(SynthFrame, SpectrumFromCompactLevels)
{
    SlotContainer* conf = default_conf(0);
    std::vector<float> levels(30);
    // A slope with a sine ripple makes any shift in the level-to-frequency mapping change many
    // bins.
    for (int j = 0; j < 30; j++) levels[j] = -6.0f * j + 10.0f * sinf(0.7f * j);
    SlotContainer* f = voiced_frame(conf, 150.0f, 50.0f, levels);

    fseq_frame_spectrum(f, conf);
    const float* spec = (const float*)slots_get(f, FRM_VTMAGN);
    ASSERT_NE(spec, nullptr);
    ASSERT_EQ(carr_length(spec), 1025);
    // The expected grid comes straight from the mapping function with spacing 50 and 30 levels,
    // and must match to the last bit.
    float* want = spmod_harmonics_to_grid(50.0f, levels.data(), 30, 22050.0f, 1025);
    for (int i = 0; i < 1025; i++) ASSERT_EQ(spec[i], want[i]) << i;
    free(want);
    /* Level i at i * 21.5122 Hz: 0 Hz takes the first level; bin 7
     * (150.6 Hz) lies within 0.6 Hz of level 2 at 150 Hz. */
    EXPECT_EQ(spec[0], levels[0]);
    // Bin 7 sits at 7 × 21.5122 = 150.585 Hz, not exactly 150, hence the 0.3 dB tolerance.
    EXPECT_NEAR(spec[7], levels[2], 0.3f);

    /* Again: the same spectrum, the first one freed. */
    std::vector<float> first(spec, spec + 1025);
    // Rebuilding the spectrum on a frame that already has one gives the same values.
    fseq_frame_spectrum(f, conf);
    spec = (const float*)slots_get(f, FRM_VTMAGN);
    EXPECT_EQ(std::vector<float>(spec, spec + 1025), first);
    slots_free(f);
    slots_free(conf);
}

TEST(SynthFrame, SpectrumLeavesOtherFramesAlone)
{
    SlotContainer* conf = default_conf(0);
    std::vector<float> levels(9, -20.0f);
    struct Case {
        const char* name;
        float f0, s;
        int phases; /* -1: keep the frame's own */
        bool hm;
        std::vector<float> levels;
    } cases[] = {
        {"unvoiced", 0.0f, 40.0f, -1, false, levels},
        {"empty phases, harmonic model present", 120.0f, 40.0f, 0, true, levels},
        {"zero spacing", 120.0f, 0.0f, -1, false, levels},
        {"negative spacing", 120.0f, -40.0f, -1, false, levels},
        {"two levels", 120.0f, 40.0f, 1, false, {1.0f, 2.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlotContainer* f = voiced_frame(conf, c.f0, c.s, c.levels);
        // A count of -1 keeps the phase array fseq_frame_new sized from the levels.
        if (c.phases >= 0) slots_attach(f, FRM_VSPHSE, carr_new(c.phases), carr_free, carr_copy);
        if (c.hm) slots_attach(f, FRM_HM, harm_new(3), harm_free, harm_copy);
        fseq_frame_spectrum(f, conf);
        // Each case fails a precondition: no F0, a zero phase count, spacing of zero or below, or
        // fewer levels than three per phase.
        EXPECT_EQ(slots_get(f, FRM_VTMAGN), nullptr);
        /* An existing spectrum stays as it was. */
        float* old = carr_new(5);
        old[2] = 42.0f;
        slots_attach(f, FRM_VTMAGN, old, carr_free, carr_copy);
        fseq_frame_spectrum(f, conf);
        EXPECT_EQ(slots_get(f, FRM_VTMAGN), old);
        EXPECT_EQ(old[2], 42.0f);
        slots_free(f);
    }
    /* A voiced frame whose harmonic count comes from the harmonic model. */
    SlotContainer* f = voiced_frame(conf, 120.0f, 40.0f, levels);
    // With no phase array and no harmonic model there is no count and no spectrum; a 3-harmonic
    // model matches the 9 levels, and since all are -20 every bin, here bin 100, reads -20.
    slots_remove(f, FRM_VSPHSE);
    fseq_frame_spectrum(f, conf);
    EXPECT_EQ(slots_get(f, FRM_VTMAGN), nullptr);
    slots_attach(f, FRM_HM, harm_new(3), harm_free, harm_copy);
    fseq_frame_spectrum(f, conf);
    ASSERT_NE(slots_get(f, FRM_VTMAGN), nullptr);
    EXPECT_EQ(((const float*)slots_get(f, FRM_VTMAGN))[100], -20.0f);
    slots_free(f);
    slots_free(conf);
}

TEST(SynthFrame, DropDerived)
{
    SlotContainer* conf = default_conf(3);
    FrameSequence* s = fseq_new_empty(conf, 1);
    slots_attach(s->frames[0], FRM_HM, harm_new(2), harm_free, harm_copy);
    slots_attach(s->frames[0], FRM_VTMAGN, carr_new(7), carr_free, carr_copy);
    slots_attach(s->frames[2], FRM_VTMAGN, carr_new(7), carr_free, carr_copy);
    slots_free(s->frames[1]);
    // A null frame entry must not stop the loop over the others.
    s->frames[1] = NULL; /* an absent entry is skipped */
    fseq_drop_derived(s);
    for (int i : {0, 2}) {
        EXPECT_EQ(slots_get(s->frames[i], FRM_HM), nullptr);
        EXPECT_EQ(slots_get(s->frames[i], FRM_VTMAGN), nullptr);
        // The compact levels are the source data and survive the drop.
        EXPECT_NE(slots_get(s->frames[i], FRM_VTHARMAGN), nullptr);
    }
    fseq_free(s);
    slots_free(conf);
}

static float* ramp_spectrum(int n, float slope)
{
    float* s = carr_new(n);
    for (int i = 0; i < n; i++) s[i] = slope * i;
    return s;
}

TEST(SynthFrame, SampleSpectrumToCompactLevels)
{
    SlotContainer* conf = default_conf(0);

    /* Unvoiced: the spacing and the F0 detail become 0, slot 17 stays. */
    SlotContainer* f = voiced_frame(conf, 0.0f, 55.0f, std::vector<float>(6, 3.0f));
    slots_set_float(f, FRM_F0DELTA, 4.0f);
    const float* lv = (const float*)slots_get(f, FRM_VTHARMAGN);
    slots_attach(f, FRM_VTMAGN, ramp_spectrum(1025, 1.0f), carr_free, carr_copy);
    fseq_frame_sample_spectrum(f, 22050.0f);
    EXPECT_EQ(get_f(f, FRM_FHAREXT), 0.0f);
    EXPECT_EQ(get_f(f, FRM_F0DELTA), 0.0f);
    // Pointer identity shows the level array was neither rebuilt nor replaced.
    EXPECT_EQ(slots_get(f, FRM_VTHARMAGN), lv);
    slots_free(f);

    /* F0 120 with a 10-harmonic model and a flat -20 dB spectrum. */
    f = fseq_frame_new(conf, 0);
    slots_set_float(f, FRM_F0, 120.0f);
    slots_attach(f, FRM_HM, harm_new(10), harm_free, harm_copy);
    slots_attach(f, FRM_VTMAGN, ramp_spectrum(1025, 0.0f), carr_free, carr_copy);
    float* flat = (float*)slots_get(f, FRM_VTMAGN);
    for (int i = 0; i < 1025; i++) flat[i] = -20.0f;
    fseq_frame_sample_spectrum(f, 22050.0f);
    // The spacing is F0 / 3, 120 / 3 = 40, and 10 harmonics give 30 levels, three per harmonic.
    EXPECT_EQ(get_f(f, FRM_FHAREXT), 40.0f);
    lv = (const float*)slots_get(f, FRM_VTHARMAGN);
    ASSERT_EQ(carr_length(lv), 30);
    for (int j = 0; j < 30; j++) EXPECT_EQ(lv[j], -20.0f) << j;

    /* Without a harmonic model: an empty level array. */
    slots_remove(f, FRM_HM);
    fseq_frame_sample_spectrum(f, 22050.0f);
    lv = (const float*)slots_get(f, FRM_VTHARMAGN);
    ASSERT_NE(lv, nullptr);
    EXPECT_EQ(carr_length(lv), 0);
    slots_free(f);
    slots_free(conf);
}

/* Spectrum and sampling are inverse where both are exact: a linear ramp of
 * levels (away from the first piece and the held top) comes back. */
TEST(SynthFrame, SpectrumAndSamplingRoundTrip)
{
    SlotContainer* conf = default_conf(0);
    std::vector<float> levels(30);
    for (int j = 0; j < 30; j++) levels[j] = -0.5f * j - 3.0f;
    SlotContainer* f = voiced_frame(conf, 150.0f, 50.0f, levels);
    slots_attach(f, FRM_HM, harm_new(10), harm_free, harm_copy);
    fseq_frame_spectrum(f, conf);
    fseq_frame_sample_spectrum(f, 22050.0f);
    EXPECT_EQ(get_f(f, FRM_FHAREXT), 50.0f);
    const float* lv = (const float*)slots_get(f, FRM_VTHARMAGN);
    ASSERT_EQ(carr_length(lv), 30);
    // Level 0 lies in the first piece and the top levels are held flat, so only 1 to 26 come back
    // exactly.
    for (int j = 1; j < 27; j++) EXPECT_NEAR(lv[j], levels[j], 1e-4f) << j;
    slots_free(f);
    slots_free(conf);
}

TEST(SynthFrame, SampleSpectrumOfSequence)
{
    /* A spectrum whose level i is i: sampled at q Hz it reads q*1025/fmax. */
    for (bool with_fnyq : {true, false}) {
        SCOPED_TRACE(with_fnyq);
        SlotContainer* conf = default_conf(2);
        // The sequence form takes the top frequency from CONF_FNYQ when present and falls back to
        // 22050 without it.
        if (with_fnyq)
            slots_set_float(conf, CONF_FNYQ, 11025.0f);
        else
            slots_remove(conf, CONF_FNYQ);
        FrameSequence* s = fseq_new_empty(conf, 1);
        slots_set_float(s->frames[0], FRM_F0, 300.0f);
        slots_attach(s->frames[0], FRM_HM, harm_new(2), harm_free, harm_copy);
        slots_attach(s->frames[0], FRM_VTMAGN, ramp_spectrum(1025, 1.0f), carr_free, carr_copy);
        fseq_sample_spectrum(s);
        const float* lv = (const float*)slots_get(s->frames[0], FRM_VTHARMAGN);
        ASSERT_EQ(carr_length(lv), 6);
        float fmax = with_fnyq ? 11025.0f : 22050.0f;
        // Level j is read at 100 (j + 1) Hz, with spacing 300 / 3; for example level 0 at 100 Hz
        // lands on bin 100 × 1025 / 11025 ≈ 9.297.
        for (int j = 0; j < 6; j++) EXPECT_NEAR(lv[j], 100.0f * (j + 1) * 1025.0f / fmax, 1e-3f) << j;
        // The unvoiced second frame is still visited and gets spacing 0.
        EXPECT_EQ(get_f(s->frames[1], FRM_FHAREXT), 0.0f);
        fseq_free(s);
        slots_free(conf);
    }
}

} // namespace test_synthframe_cpp
