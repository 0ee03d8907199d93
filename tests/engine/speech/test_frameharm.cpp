#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <vector>

#include "frameops/synthframe.h"
#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"
#include "speech/frameharm.h"
#include "speech/lfmodel.h"
#include "speech/lipradiation.h"

namespace test_frameharm_cpp
{

typedef std::vector<float> Vec;

static const float kFnyq = 22050.0f;
static const int kNspec = 1025;

/* Default configuration: lip radius 1.5, at most 100 harmonics. */
static SlotContainer* harm_conf()
{
    ModelParams* p = mparams_new_default();
    SlotContainer* conf = conf_new_from_params(p, kFnyq);
    mparams_free(p);
    slots_set_int(conf, CONF_NSPEC, kNspec);
    return conf;
}

/* A source-filter frame: F0, Rd, the vocal tract given in dB as a function
 * of frequency on the grid i * fnyq / (nspec - 1), and voice-source phases. */
template <class Fn>
static SlotContainer* sf_frame(const SlotContainer* conf, float f0, float rd, Fn vt_db, const Vec& vsphse)
{
    SlotContainer* f = fseq_frame_new(conf, (int)vsphse.size());
    slots_set_float(f, FRM_F0, f0);
    slots_set_float(f, FRM_RD, rd);
    float* ph = (float*)slots_get(f, FRM_VSPHSE);
    for (size_t k = 0; k < vsphse.size(); k++) ph[k] = vsphse[k];
    float* vt = carr_new(kNspec);
    for (int i = 0; i < kNspec; i++) vt[i] = vt_db((double)i * kFnyq / (kNspec - 1));
    slots_attach(f, FRM_VTMAGN, vt, carr_free, carr_copy);
    return f;
}

static Vec flat_phases(int n, float base)
{
    Vec v(n);
    for (int k = 0; k < n; k++) v[k] = base + 0.1f * k;
    return v;
}

/* Glottal term of the LF pulse: flow magnitude relative to the fundamental. */
static Vec glottal_term(float rd, float f0, int n)
{
    Vec f(n);
    for (int k = 0; k < n; k++) f[k] = (float)((k + 1) * (double)f0);
    float* E = lfm_pulse_spectrum(lfm_params_from_rd(rd, 1.0f / f0, 1.0f), f.data(), n, NULL);
    Vec g(n);
    for (int k = 0; k < n; k++) g[k] = E[k] / ((k + 1) * E[0]);
    free(E);
    return g;
}

/* Takes the lip radiation back out of a harmonic model, leaving glottal
 * term x vocal tract and minimum phase + voice-source phase. */
static void remove_lip(const HarmonicRecord* hm, float f0, Vec& ampl, Vec& phase)
{
    ampl.assign(hm->ampl, hm->ampl + hm->nhar);
    phase.assign(hm->phase, hm->phase + hm->nhar);
    smod_lip_radiation_polar(1.5f, f0, hm->nhar, ampl.data(), phase.data(), 1);
}

/* The vocal tract of a one-pole lowpass 1/(1 - 0.5 e^-jw), w = pi f / F,
 * where F = (n + 1) F0 puts the grid of the minimum-phase computation on
 * the filter's own frequency axis. Its minimum phase is known in closed
 * form. */
TEST(FrameHarmonics, AnalyticVocalTractLevelsAndPhases)
{
    SlotContainer* conf = harm_conf();
    const int n = 20;
    for (float f0 : {500.0f, 310.0f}) {
        for (float rd : {0.6f, 1.2f, 2.5f}) {
            SCOPED_TRACE(testing::Message() << "F0 " << f0 << " Rd " << rd);
            const double F = (n + 1) * (double)f0;
            auto vt = [F](double f) {
                double w = M_PI * f / F;
                return (float)(-10.0 * log10(1.25 - cos(w)));
            };
            Vec vs = flat_phases(n, 0.3f);
            SlotContainer* fr = sf_frame(conf, f0, rd, vt, vs);
            smod_frame_harmonics(fr, conf);
            const HarmonicRecord* hm = (const HarmonicRecord*)slots_get(fr, FRM_HM);
            ASSERT_NE(hm, nullptr);
            ASSERT_EQ(hm->nhar, n);
            Vec a, p;
            remove_lip(hm, f0, a, p);
            Vec g = glottal_term(rd, f0, n);
            EXPECT_FLOAT_EQ(g[0], 1.0f);
            for (int k = 0; k < n; k++) {
                double w = M_PI * (k + 1) / (n + 1);
                double mag = 1.0 / sqrt(1.25 - cos(w));
                EXPECT_NEAR(a[k] / (g[k] * mag), 1.0, 2e-3) << k;
            }
            /* Minimum phase: within about 0.012 rad at the first harmonic and
             * closer above; the last harmonic repeats the one below it. */
            for (int k = 0; k < n - 1; k++) {
                double w = M_PI * (k + 1) / (n + 1);
                double phi = -atan(0.5 * sin(w) / (1.0 - 0.5 * cos(w)));
                EXPECT_NEAR(p[k] - vs[k], phi, 0.015) << k;
            }
            EXPECT_NEAR(p[n - 1] - vs[n - 1], p[n - 2] - vs[n - 2], 1e-5f);
            slots_free(fr);
        }
    }
    slots_free(conf);
}

/* 0 dB everywhere: the amplitudes before the lip radiation are the glottal
 * terms and the phases the voice-source phases (the minimum phase of a flat
 * magnitude is 0). One harmonic: glottal term 1, whatever Rd. */
TEST(FrameHarmonics, FlatVocalTractAndSingleHarmonic)
{
    SlotContainer* conf = harm_conf();
    Vec vs = flat_phases(12, -1.0f);
    SlotContainer* fr = sf_frame(conf, 140.0f, 1.7f, [](double) { return 0.0f; }, vs);
    smod_frame_harmonics(fr, conf);
    const HarmonicRecord* hm = (const HarmonicRecord*)slots_get(fr, FRM_HM);
    ASSERT_NE(hm, nullptr);
    Vec a, p, g = glottal_term(1.7f, 140.0f, 12);
    remove_lip(hm, 140.0f, a, p);
    for (int k = 0; k < 12; k++) {
        EXPECT_NEAR(a[k], g[k], 1e-5f * (1 + g[k])) << k;
        EXPECT_NEAR(p[k], vs[k], 1e-5f) << k;
    }
    /* With falling harmonics the glottal term is below 1 above the fundamental. */
    for (int k = 4; k < 12; k++) EXPECT_LT(g[k], 1.0f) << k;
    slots_free(fr);

    for (float rd : {0.3f, 2.9f}) {
        fr = sf_frame(conf, 200.0f, rd, [](double f) { return (float)(-6.0 + f / 100.0); }, {0.7f});
        smod_frame_harmonics(fr, conf);
        hm = (const HarmonicRecord*)slots_get(fr, FRM_HM);
        ASSERT_NE(hm, nullptr);
        ASSERT_EQ(hm->nhar, 1);
        remove_lip(hm, 200.0f, a, p);
        EXPECT_NEAR(a[0], powf(10.0f, -4.0f / 20.0f), 1e-4f);
        EXPECT_NEAR(p[0], 0.7f, 1e-6f);
        slots_free(fr);
    }
    slots_free(conf);
}

TEST(FrameHarmonics, HarmonicCountAndHighHarmonics)
{
    SlotContainer* conf = harm_conf();
    struct Case {
        int phases;
        int maxnhar; /* -1: slot absent */
        int want;
    } cases[] = {{100, 40, 40}, {60, 100, 60}, {37, -1, 37}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phases << " / " << c.maxnhar);
        SlotContainer* cf = slots_copy(conf);
        if (c.maxnhar < 0)
            slots_remove(cf, CONF_MAXNHAR);
        else
            slots_set_int(cf, CONF_MAXNHAR, c.maxnhar);
        SlotContainer* fr = sf_frame(cf, 400.0f, 1.0f, [](double f) { return (float)(-f / 1000.0); },
                                     flat_phases(c.phases, 0.0f));
        smod_frame_harmonics(fr, cf);
        const HarmonicRecord* hm = (const HarmonicRecord*)slots_get(fr, FRM_HM);
        ASSERT_NE(hm, nullptr);
        EXPECT_EQ(hm->nhar, c.want);
        /* Harmonics above fnyq stay, with the top grid level (-22.05 dB). */
        if (c.want * 400.0f > kFnyq) {
            Vec a, p, g = glottal_term(1.0f, 400.0f, c.want);
            remove_lip(hm, 400.0f, a, p);
            for (int k = 55; k < c.want; k++)
                EXPECT_NEAR(a[k] / g[k], powf(10.0f, -22.05f / 20.0f), 1e-4f) << k;
        }
        slots_free(fr);
        slots_free(cf);
    }
    slots_free(conf);
}

/* Every frame the conversion cannot use keeps its slot 1 as it was. */
TEST(FrameHarmonics, FramesLeftUnchanged)
{
    SlotContainer* conf = harm_conf();
    auto db = [](double) { return -3.0f; };
    struct Case {
        const char* name;
        float f0;
        int remove_slot;  /* frame slot removed, or -1 */
        int conf_remove;  /* conf slot removed, or -1 */
        int nphases;
        int maxnhar;      /* -1: keep the default */
        int vt_len;       /* 0: nspec */
    } cases[] = {
        {"unvoiced", 0.0f, -1, -1, 10, -1, 0},
        {"no FNYQ", 150.0f, -1, CONF_FNYQ, 10, -1, 0},
        {"no NSPEC", 150.0f, -1, CONF_NSPEC, 10, -1, 0},
        {"no LIPRADIUS", 150.0f, -1, CONF_LIPRADIUS, 10, -1, 0},
        {"no noise model", 150.0f, FRM_NM, -1, 10, -1, 0},
        {"no spectrum", 150.0f, FRM_VTMAGN, -1, 10, -1, 0},
        {"no phases", 150.0f, FRM_VSPHSE, -1, 10, -1, 0},
        {"no Rd", 150.0f, FRM_RD, -1, 10, -1, 0},
        {"negative F0 without spectrum", -150.0f, FRM_VTMAGN, -1, 10, -1, 0},
        {"negative F0 without phases", -150.0f, FRM_VSPHSE, -1, 10, -1, 0},
        {"negative F0 with both", -150.0f, -1, -1, 10, -1, 0},
        {"NaN F0 without spectrum", NAN, FRM_VTMAGN, -1, 10, -1, 0},
        {"empty phase array", 150.0f, -1, -1, 0, -1, 0},
        {"MAXNHAR 0", 150.0f, -1, -1, 10, 0, 0},
        {"spectrum shorter than nspec", 150.0f, -1, -1, 10, -1, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlotContainer* cf = slots_copy(conf);
        if (c.conf_remove >= 0) slots_remove(cf, c.conf_remove);
        if (c.maxnhar >= 0) slots_set_int(cf, CONF_MAXNHAR, c.maxnhar);
        SlotContainer* fr = sf_frame(conf, c.f0, 1.0f, db, flat_phases(c.nphases, 0.0f));
        if (c.vt_len > 0) slots_attach(fr, FRM_VTMAGN, carr_new(c.vt_len), carr_free, carr_copy);
        if (c.remove_slot >= 0) slots_remove(fr, c.remove_slot);
        smod_frame_harmonics(fr, cf);
        EXPECT_EQ(slots_get(fr, FRM_HM), nullptr);
        /* A record already there is neither replaced nor freed. */
        HarmonicRecord* old = harm_new(2);
        slots_attach(fr, FRM_HM, old, harm_free, harm_copy);
        smod_frame_harmonics(fr, cf);
        EXPECT_EQ(slots_get(fr, FRM_HM), old);
        slots_free(fr);
        slots_free(cf);
    }
    slots_free(conf);
}

TEST(FrameHarmonics, ReplacesModelAndConvertsSequences)
{
    SlotContainer* conf = harm_conf();
    SlotContainer* fr = sf_frame(conf, 220.0f, 1.0f, [](double) { return -10.0f; }, flat_phases(8, 0.0f));
    HarmonicRecord* old = harm_new(30);
    slots_attach(fr, FRM_HM, old, harm_free, harm_copy);
    smod_frame_harmonics(fr, conf);
    const HarmonicRecord* hm = (const HarmonicRecord*)slots_get(fr, FRM_HM);
    ASSERT_NE(hm, nullptr);
    EXPECT_EQ(hm->nhar, 8);
    Vec first(hm->ampl, hm->ampl + 8);
    smod_frame_harmonics(fr, conf);
    hm = (const HarmonicRecord*)slots_get(fr, FRM_HM);
    EXPECT_EQ(Vec(hm->ampl, hm->ampl + 8), first);
    slots_free(fr);

    /* A sequence of voiced and unvoiced frames, one entry absent. */
    SlotContainer* cf = slots_copy(conf);
    slots_set_int(cf, CONF_NFRM, 4);
    FrameSequence* s = fseq_new_empty(cf, 0);
    const float f0[4] = {180.0f, 0.0f, 0.0f, 260.0f};
    for (int i = 0; i < 4; i++) s->frames[i] = sf_frame(cf, f0[i], 1.0f, [](double) { return 0.0f; }, flat_phases(5, 0));
    slots_free(s->frames[2]);
    s->frames[2] = NULL;
    smod_seq_harmonics(s);
    EXPECT_NE(slots_get(s->frames[0], FRM_HM), nullptr);
    EXPECT_EQ(slots_get(s->frames[1], FRM_HM), nullptr);
    EXPECT_NE(slots_get(s->frames[3], FRM_HM), nullptr);
    fseq_free(s);

    slots_set_int(cf, CONF_NFRM, 0);
    s = fseq_new_empty(cf, 1);
    smod_seq_harmonics(s);
    fseq_free(s);
    slots_free(cf);
    slots_free(conf);
}

} // namespace test_frameharm_cpp
