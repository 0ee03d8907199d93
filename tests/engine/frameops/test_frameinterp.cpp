#include <gtest/gtest.h>
#include <math.h>

#include "dsp/fastmath.h"
#include "frameops/frameinterp.h"
#include "spmod_fixture.h"

namespace test_frameinterp_cpp
{

/* The noise of a frame, set to recognisable values: PSD -120 + i, channel
 * energies e, envelope amplitudes a + 0.1 j and phases 0.2 j. */
static void set_noise(SlotContainer* f, float e, float a)
{
    NoiseRecord* n = spf_noise(f);
    for (int i = 0; i < n->npsd; i++) n->psd[i] = -120.0f + (float)i;
    for (int c = 0; c < n->nchannel; c++) {
        n->chan_energy[c] = e;
        for (int j = 0; j < n->chan_env[c]->nhar; j++) {
            n->chan_env[c]->ampl[j] = a + 0.1f * (float)j;
            n->chan_env[c]->phase[j] = 0.2f * (float)j;
        }
    }
}

class FrameInterp : public ::testing::Test {
protected:
    void SetUp() override { conf = spf_conf(0); }
    void TearDown() override { slots_free(conf); }
    SlotContainer* conf = nullptr;
};

/* The short cuts compare the weight widened to double with 0.01 and 0.99:
 * the float nearest 0.01 lies below it, the one nearest 0.99 above it. */
TEST_F(FrameInterp, ShortcutThresholds)
{
    enum { SAME, COPY, BLEND };
    struct Case {
        float wh, wn;
        int expect;
    } cases[] = {
        {0.005f, 0.005f, SAME}, {0.01f, 0.01f, SAME},    {0.0100001f, 0.0100001f, BLEND},
        {0.99f, 0.99f, COPY},   {0.995f, 0.995f, COPY},  {0.98999f, 0.98999f, BLEND},
        {0.005f, 0.5f, BLEND},  {0.995f, 0.5f, BLEND},   {0.0f, 0.0f, SAME},
        {1.0f, 1.0f, COPY},
    };
    for (const Case& c : cases) {
        for (int mix = 0; mix < 2; mix++) {
            SCOPED_TRACE(testing::Message() << "wh " << c.wh << " wn " << c.wn << " mix " << mix);
            if (!mix && c.wh != c.wn) continue;
            SlotContainer* t = spf_frame(conf, 10, 200.0f, 1.0f, 0.0f, -20.0f);
            SlotContainer* s = spf_frame(conf, 14, 300.0f, 2.0f, 0.5f, -30.0f);
            set_noise(t, 1e-3f, 0.5f);
            set_noise(s, 2e-3f, 0.7f);
            spf_noise(s)->psd[5] = -50.0f;
            SlotContainer* before = slots_copy(t);
            if (mix)
                spmod_mix_frames(t, s, c.wh, c.wn);
            else
                spmod_interp_frames(t, s, c.wh);
            if (c.expect == SAME) {
                spf_expect_frames_equal(t, before);
            } else if (c.expect == COPY) {
                spf_expect_frames_equal(t, s);
                /* the copied members are the target's own */
                EXPECT_NE(slots_get(t, FRM_VSPHSE), slots_get(s, FRM_VSPHSE));
                EXPECT_NE(slots_get(t, FRM_NM), slots_get(s, FRM_NM));
            } else {
                EXPECT_EQ(spf_len(t, FRM_VSPHSE), 14);
                float f0 = spf_get(t, FRM_F0);
                EXPECT_FLOAT_EQ(f0, 200.0f + 100.0f * c.wh);
                /* the noise moves with wn: PSD point 5 goes from -115 toward -50 */
                float p5 = spf_noise(t)->psd[5];
                if (c.wn > 0.4f && c.wn < 0.6f) EXPECT_NEAR(p5, 10.0f * logf(0.5f * (expf(-11.5f) + expf(-5.0f))), 0.05f);
            }
            slots_free(before);
            slots_free(s);
            slots_free(t);
        }
    }
}

TEST_F(FrameInterp, HarmonicWeightAloneStillRunsTheNoiseBlend)
{
    SlotContainer* t = spf_frame(conf, 10, 200.0f);
    SlotContainer* s = spf_frame(conf, 10, 300.0f, 1.0f, 0.0f, -40.0f);
    spf_noise(s)->psd[0] = -100.0f;
    spmod_mix_frames(t, s, 0.005f, 0.5f);
    EXPECT_NEAR(spf_get(t, FRM_F0), 200.5f, 1e-3f);
    EXPECT_NEAR(spf_arr(t, FRM_VTHARMAGN)[0], -20.0f - 20.0f * 0.005f, 1e-4f);
    /* PSD -120 and -100 at weight 0.5: 10 ln((e^-12 + e^-10) / 2) */
    EXPECT_NEAR(spf_noise(t)->psd[0], 10.0 * log(0.5 * (exp(-12.0) + exp(-10.0))), 0.05);
    EXPECT_NEAR(spf_noise(t)->psd[0], -105.66f, 0.05f);
    /* equal PSD values stay equal within the fast approximations */
    EXPECT_NEAR(spf_noise(t)->psd[1], -120.0f, 0.01f);
    slots_free(s);
    slots_free(t);
}

/* Two voiced frames of 10 and 14 harmonics, either way round: 14 phases and
 * 42 levels; the upper ones come unchanged from the frame that has them. */
TEST_F(FrameInterp, BothVoicedTakesTheLargerHarmonicCount)
{
    for (int way = 0; way < 2; way++) {
        SCOPED_TRACE(way);
        int nt = way ? 14 : 10, ns = way ? 10 : 14;
        SlotContainer* t = spf_frame(conf, nt, 200.0f, 1.0f, 0.0f, -20.0f);
        SlotContainer* s = spf_frame(conf, ns, 300.0f, 2.0f, 0.2f, -30.0f);
        slots_set_float(t, FRM_F0DELTA, 1.0f);
        slots_set_float(s, FRM_F0DELTA, 3.0f);
        SlotContainer* more = slots_copy(nt > ns ? t : s);
        spmod_interp_frames(t, s, 0.25f);
        EXPECT_FLOAT_EQ(spf_get(t, FRM_F0), 225.0f);
        EXPECT_FLOAT_EQ(spf_get(t, FRM_RD), 1.25f);
        EXPECT_FLOAT_EQ(spf_get(t, FRM_F0DELTA), 1.5f);
        EXPECT_FLOAT_EQ(spf_get(t, FRM_FHAREXT), 200.0f / 3.0f + (100.0f / 3.0f) * 0.25f);
        ASSERT_EQ(spf_len(t, FRM_VSPHSE), 14);
        ASSERT_EQ(spf_len(t, FRM_VTHARMAGN), 42);
        const float* ph = spf_arr(t, FRM_VSPHSE);
        const float* lv = spf_arr(t, FRM_VTHARMAGN);
        for (int k = 0; k < 10; k++) EXPECT_NEAR(ph[k], 0.1f * k + 0.05f, 1e-6f) << k;
        for (int k = 0; k < 30; k++) EXPECT_NEAR(lv[k], -20.0f - 0.5f * k - 2.5f, 1e-4f) << k;
        for (int k = 10; k < 14; k++) EXPECT_EQ(ph[k], spf_arr(more, FRM_VSPHSE)[k]) << k;
        for (int k = 30; k < 42; k++) EXPECT_EQ(lv[k], spf_arr(more, FRM_VTHARMAGN)[k]) << k;
        slots_free(more);
        slots_free(s);
        slots_free(t);
    }
}

/* The four voicing cases: F0, Rd, F0 detail and spacing, phases and the
 * fade offsets on the levels (20 log10 through the fast logarithm). */
TEST_F(FrameInterp, VoicingCases)
{
    struct Case {
        float ft, fs, w;
        float f0, rd, fhar, level_offset;
        int nphase;
    } cases[] = {
        /* target voiced, source unvoiced: target kept, levels -6.02 dB */
        {200.0f, 0.0f, 0.5f, 200.0f, 1.0f, 200.0f / 3.0f, -6.0206f, 6},
        /* source voiced, target unvoiced: source taken, levels -12.04 dB */
        {0.0f, 300.0f, 0.25f, 300.0f, 2.0f, 100.0f, -12.0412f, 8},
        /* both unvoiced (a negative F0 is unvoiced): F0 0, Rd 1, fade-out */
        {-5.0f, 0.0f, 0.25f, 0.0f, 1.0f, -5.0f / 3.0f, -2.49877f, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ft << " <- " << c.fs);
        SlotContainer* t = spf_frame(conf, 6, c.ft, c.ft > 0.0f ? 1.0f : 1.5f, 0.0f, -20.0f);
        SlotContainer* s = spf_frame(conf, 8, c.fs, 2.0f, 1.0f, -40.0f);
        slots_set_float(s, FRM_F0DELTA, 7.0f);
        SlotContainer* src_lv = slots_copy(s);
        SlotContainer* tgt = slots_copy(t);
        spmod_interp_frames(t, s, c.w);
        EXPECT_EQ(spf_get(t, FRM_F0), c.f0);
        EXPECT_EQ(spf_get(t, FRM_RD), c.rd);
        EXPECT_FLOAT_EQ(spf_get(t, FRM_FHAREXT), c.fhar);
        ASSERT_EQ(spf_len(t, FRM_VSPHSE), c.nphase);
        const SlotContainer* from = c.fs > 0.0f && c.ft <= 0.0f ? src_lv : tgt;
        EXPECT_EQ(spf_get(t, FRM_F0DELTA), spf_get(from, FRM_F0DELTA));
        for (int k = 0; k < c.nphase; k++) EXPECT_EQ(spf_arr(t, FRM_VSPHSE)[k], spf_arr(from, FRM_VSPHSE)[k]);
        ASSERT_EQ(spf_len(t, FRM_VTHARMAGN), 3 * c.nphase);
        for (int k = 0; k < 3 * c.nphase; k++)
            EXPECT_NEAR(spf_arr(t, FRM_VTHARMAGN)[k], spf_arr(from, FRM_VTHARMAGN)[k] + c.level_offset, 2e-3f) << k;
        slots_free(tgt);
        slots_free(src_lv);
        slots_free(s);
        slots_free(t);
    }
}

/* Fading out at weight 1 (or in at weight 0) of one part while the other
 * weight stays below the copy threshold: about -160 dB, never -inf. */
TEST_F(FrameInterp, FadeOffsetsStayFinite)
{
    SlotContainer* t = spf_frame(conf, 2, 200.0f);
    SlotContainer* s = spf_frame(conf, 2, 0.0f);
    spmod_mix_frames(t, s, 1.0f, 0.5f);
    for (int k = 0; k < 6; k++) {
        float v = spf_arr(t, FRM_VTHARMAGN)[k];
        EXPECT_TRUE(isfinite(v));
        EXPECT_NEAR(v - (-20.0f - 0.5f * k), -160.0f, 0.1f);
    }
    slots_free(s);
    slots_free(t);
}

TEST(PhaseBlend, UnwrapAndPhasorFollowTheirRules)
{
    /* 3.0 and -3.0 at 0.5: along the short arc through pi */
    EXPECT_NEAR(spmod_phase_blend_unwrap(3.0f, -3.0f, 0.5f), 3.14159f, 1e-4f);
    EXPECT_NEAR(spmod_phase_blend_unwrap(-3.0f, 3.0f, 0.5f), 3.14159f, 1e-4f);
    EXPECT_NEAR(fabsf(spmod_phase_blend_phasor(3.0f, -3.0f, 0.5f)), 3.14159f, 1e-3f);
    /* the float nearest pi lies just above it, so the lower phase moves up
     * a full turn: 2 pi - 0.25 pi; just below pi it does not */
    EXPECT_NEAR(spmod_phase_blend_unwrap(0.0f, 3.1415927f, 0.25f), 5.4977871f, 1e-5f);
    EXPECT_NEAR(spmod_phase_blend_unwrap(0.0f, 3.1415925f, 0.25f), 0.7853981f, 1e-5f);
    /* the result is not wrapped back */
    EXPECT_NEAR(spmod_phase_blend_unwrap(6.0f, 0.1f, 0.0f), 6.0f, 1e-6f);
    EXPECT_NEAR(spmod_phase_blend_unwrap(0.1f, 6.0f, 1.0f), 6.0f, 1e-6f);
    EXPECT_NEAR(spmod_phase_blend_unwrap(0.1f, 6.0f, 0.0f), 0.1f + 6.2831853f, 1e-5f);
    /* the phasor blend of close phases is their mean, in [-pi, pi] */
    EXPECT_NEAR(spmod_phase_blend_phasor(0.2f, 0.4f, 0.5f), 0.3f, 1e-4f);
    EXPECT_NEAR(spmod_phase_blend_phasor(6.2f, 0.2f, 0.5f), 0.2f - (6.2831853f - 6.2f + 0.2f) * 0.5f, 1e-3f);
    /* opposite phases at weight 0.5: a phasor of (almost) zero length with
     * no special case; the angle is that of the residue of the fast sines */
    float y = dsp_fast_sin(0.0f) + (dsp_fast_sin(3.1415927f) - dsp_fast_sin(0.0f)) * 0.5f;
    float x = dsp_fast_sin(1.5707964f) + (dsp_fast_sin(3.1415927f + 1.5707964f) - dsp_fast_sin(1.5707964f)) * 0.5f;
    EXPECT_LT(fabsf(x), 1e-4f);
    EXPECT_EQ(spmod_phase_blend_phasor(0.0f, 3.1415927f, 0.5f), atan2f(y, x));
    /* unwrapping the same pair goes halfway along the upper arc */
    EXPECT_NEAR(spmod_phase_blend_unwrap(0.0f, 3.1415927f, 0.5f), 4.712389f, 1e-5f);
}

/* Mixing uses phasors, interpolation unwraps: 3.0 and -3.0 at 0.5. */
TEST_F(FrameInterp, FramePhaseBlendsDiffer)
{
    for (int mix = 0; mix < 2; mix++) {
        SlotContainer* t = spf_frame(conf, 1, 200.0f);
        SlotContainer* s = spf_frame(conf, 1, 200.0f);
        ((float*)slots_get(t, FRM_VSPHSE))[0] = 3.0f;
        ((float*)slots_get(s, FRM_VSPHSE))[0] = -3.0f;
        if (mix)
            spmod_mix_frames(t, s, 0.5f, 0.5f);
        else
            spmod_interp_frames(t, s, 0.5f);
        float p = spf_arr(t, FRM_VSPHSE)[0];
        if (mix)
            EXPECT_EQ(p, spmod_phase_blend_phasor(3.0f, -3.0f, 0.5f));
        else
            EXPECT_EQ(p, spmod_phase_blend_unwrap(3.0f, -3.0f, 0.5f));
        slots_free(s);
        slots_free(t);
    }
}

/* Splicing an unvoiced frame whose channel energy is more than twice the
 * blended energy zeroes the common envelope amplitudes; interpolation never
 * gates. */
TEST_F(FrameInterp, NoiseGateOnlyWhenMixing)
{
    for (int mix = 0; mix < 2; mix++) {
        SCOPED_TRACE(mix);
        SlotContainer* t = spf_frame(conf, 2, 200.0f);
        SlotContainer* s = spf_frame(conf, 2, 0.0f);
        set_noise(t, 1e-4f, 0.5f);
        set_noise(s, 1e-2f, 0.9f);
        /* channel 0 of the target has 6 entries, the source 4: lo = 4 */
        HarmonicRecord* e = spf_noise(t)->chan_env[0];
        e->ampl = (float*)realloc(e->ampl, 6 * sizeof(float));
        e->phase = (float*)realloc(e->phase, 6 * sizeof(float));
        e->ampl[4] = 7.0f, e->ampl[5] = 8.0f;
        e->phase[4] = 0.8f, e->phase[5] = 1.0f;
        e->nhar = 6;
        /* channel 1 of the source has energy equal to the target's: no gate */
        spf_noise(s)->chan_energy[1] = 1e-4f;
        if (mix)
            spmod_mix_frames(t, s, 0.3f, 0.3f);
        else
            spmod_interp_frames(t, s, 0.3f);
        const NoiseRecord* n = spf_noise(t);
        float blended = 1e-4f + (1e-2f - 1e-4f) * 0.3f;
        EXPECT_FLOAT_EQ(n->chan_energy[0], blended);
        ASSERT_EQ(n->chan_env[0]->nhar, 6);
        for (int j = 0; j < 4; j++) {
            float expect_a = mix ? 0.0f : (0.5f + 0.1f * j) + ((0.9f - 0.5f)) * 0.3f;
            EXPECT_NEAR(n->chan_env[0]->ampl[j], expect_a, 1e-5f) << j;
            EXPECT_NEAR(n->chan_env[0]->phase[j], 0.2f * j, 1e-5f) << j;
        }
        EXPECT_EQ(n->chan_env[0]->ampl[4], 7.0f);
        EXPECT_EQ(n->chan_env[0]->ampl[5], 8.0f);
        EXPECT_NEAR(n->chan_env[1]->ampl[0], 0.5f + 0.4f * 0.3f, 1e-5f);
        slots_free(s);
        slots_free(t);
    }
}

/* A target envelope shorter than the source's grows to the source's count,
 * the extra entries copied from the source. */
TEST(LogMix, ShortTargetEnvelopeGrows)
{
    NoiseRecord* t = noise_new(1, 2, 3);
    NoiseRecord* s = noise_new(1, 5, 3);
    for (int j = 0; j < 5; j++) {
        s->chan_env[0]->ampl[j] = 1.0f + j;
        s->chan_env[0]->phase[j] = -0.5f * j;
    }
    t->chan_env[0]->ampl[0] = 3.0f;
    EXPECT_EQ(spmod_log_mix(t, s, 1, 0.5f, 1, 1), t);
    ASSERT_EQ(t->chan_env[0]->nhar, 5);
    EXPECT_FLOAT_EQ(t->chan_env[0]->ampl[0], 2.0f);
    EXPECT_FLOAT_EQ(t->chan_env[0]->ampl[1], 1.0f);
    for (int j = 2; j < 5; j++) {
        EXPECT_EQ(t->chan_env[0]->ampl[j], 1.0f + j);
        EXPECT_EQ(t->chan_env[0]->phase[j], -0.5f * j);
    }
    noise_free(s);
    noise_free(t);
}

/* The harmonic-model crossfade in its four voicing cases. */
TEST_F(FrameInterp, HarmonicModelMix)
{
    auto hm_frame = [&](float f0, int n, float a0) {
        SlotContainer* f = fseq_frame_new(conf, 0);
        slots_set_float(f, FRM_F0, f0);
        slots_set_float(f, FRM_RD, 1.7f);
        HarmonicRecord* h = harm_new(n);
        for (int k = 0; k < n; k++) {
            h->ampl[k] = a0 * (k + 1);
            h->phase[k] = 0.1f * k;
        }
        slots_attach(f, FRM_HM, h, harm_free, harm_copy);
        return f;
    };
    auto hm = [](SlotContainer* f) { return (HarmonicRecord*)slots_get(f, FRM_HM); };

    /* both voiced: the target grows to the source's count */
    SlotContainer* t = hm_frame(100.0f, 2, 1.0f);
    SlotContainer* s = hm_frame(200.0f, 4, 3.0f);
    slots_set_float(s, FRM_RD, 0.5f);
    spmod_mix_frames_hm(t, s, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(spf_get(t, FRM_F0), 150.0f);
    EXPECT_EQ(spf_get(t, FRM_RD), 1.7f);
    ASSERT_EQ(hm(t)->nhar, 4);
    EXPECT_FLOAT_EQ(hm(t)->ampl[0], 2.0f);
    EXPECT_FLOAT_EQ(hm(t)->ampl[1], 4.0f);
    EXPECT_EQ(hm(t)->ampl[3], 12.0f);
    EXPECT_NEAR(hm(t)->phase[1], 0.1f, 1e-4f);
    slots_free(s);
    slots_free(t);

    /* target voiced, source unvoiced: amplitudes times (1 - wh) */
    t = hm_frame(100.0f, 3, 1.0f);
    s = hm_frame(0.0f, 3, 5.0f);
    spmod_mix_frames_hm(t, s, 0.25f, 0.25f);
    EXPECT_EQ(spf_get(t, FRM_F0), 100.0f);
    EXPECT_FLOAT_EQ(hm(t)->ampl[2], 2.25f);
    slots_free(s);
    slots_free(t);

    /* source voiced, target unvoiced: a copy of the source's model times wh */
    t = hm_frame(0.0f, 3, 1.0f);
    s = hm_frame(220.0f, 5, 2.0f);
    spmod_mix_frames_hm(t, s, 0.25f, 0.25f);
    EXPECT_EQ(spf_get(t, FRM_F0), 220.0f);
    ASSERT_EQ(hm(t)->nhar, 5);
    EXPECT_NE(hm(t), hm(s));
    EXPECT_FLOAT_EQ(hm(t)->ampl[4], 2.5f);
    EXPECT_EQ(hm(t)->phase[4], hm(s)->phase[4]);
    slots_free(s);
    slots_free(t);

    /* both unvoiced: F0 0, Rd untouched, amplitudes faded */
    t = hm_frame(-1.0f, 2, 4.0f);
    s = hm_frame(0.0f, 2, 1.0f);
    spmod_mix_frames_hm(t, s, 0.5f, 0.5f);
    EXPECT_EQ(spf_get(t, FRM_F0), 0.0f);
    EXPECT_EQ(spf_get(t, FRM_RD), 1.7f);
    EXPECT_FLOAT_EQ(hm(t)->ampl[1], 4.0f);
    slots_free(s);
    slots_free(t);
}

/* Frames that lack data are blended as far as they have it, never read
 * past: a voiced frame without phases, levels shorter than 3n, a frame
 * without a noise record. */
TEST_F(FrameInterp, MissingPartsAreSkipped)
{
    /* levels shorter than 3 per harmonic: phases blended, levels kept */
    SlotContainer* t = spf_frame(conf, 4, 200.0f);
    SlotContainer* s = spf_frame(conf, 6, 300.0f, 1.0f, 1.0f, -40.0f);
    spf_set_arr(s, FRM_VTHARMAGN, {1.0f, 2.0f});
    std::vector<float> lt = spf_vec(spf_arr(t, FRM_VTHARMAGN), 12);
    spmod_interp_frames(t, s, 0.5f);
    EXPECT_EQ(spf_len(t, FRM_VSPHSE), 6);
    EXPECT_EQ(spf_vec(spf_arr(t, FRM_VTHARMAGN), spf_len(t, FRM_VTHARMAGN)), lt);
    EXPECT_FLOAT_EQ(spf_get(t, FRM_F0), 250.0f);
    slots_free(s);
    slots_free(t);

    /* fading an array shorter than 3n touches only what is there */
    t = spf_frame(conf, 4, 200.0f);
    spf_set_arr(t, FRM_VTHARMAGN, {0.0f, 0.0f});
    s = spf_frame(conf, 4, 0.0f);
    spmod_mix_frames(t, s, 0.5f, 0.5f);
    EXPECT_NEAR(spf_arr(t, FRM_VTHARMAGN)[1], -6.0206f, 1e-3f);
    slots_free(s);
    slots_free(t);

    /* a voiced source without phases counts 0 harmonics */
    t = spf_frame(conf, 3, 200.0f);
    s = spf_frame(conf, 3, 300.0f);
    slots_remove(s, FRM_VSPHSE);
    spmod_mix_frames(t, s, 0.5f, 0.5f);
    EXPECT_EQ(spf_len(t, FRM_VSPHSE), 3);
    slots_free(s);
    slots_free(t);

    /* an unvoiced target taking a voiced source that lacks phases mirrors it */
    t = spf_frame(conf, 3, 0.0f);
    s = spf_frame(conf, 3, 300.0f);
    slots_remove(s, FRM_VSPHSE);
    slots_remove(s, FRM_NM);
    spmod_interp_frames(t, s, 0.5f);
    EXPECT_EQ(slots_get(t, FRM_VSPHSE), nullptr);
    EXPECT_EQ(spf_get(t, FRM_F0), 300.0f);
    EXPECT_NE(spf_noise(t), nullptr);
    slots_free(s);
    slots_free(t);
}

} // namespace test_frameinterp_cpp
