#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "frameops/synthframe.h"
#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"
#include "speech/frameharm.h"
#include "speech/levelharm.h"
#include "speech/lfmodel.h"
#include "speech/lipradiation.h"
#include "speech/minphase.h"

namespace test_levelharm_cpp
{

typedef std::vector<float> Vec;

static const float kFnyq = 22050.0f;
static const int kNspec = 1025;

static SlotContainer* level_conf()
{
    ModelParams* p = mparams_new_default();
    SlotContainer* conf = conf_new_from_params(p, kFnyq);
    mparams_free(p);
    slots_set_int(conf, CONF_NSPEC, kNspec);
    slots_set_int(conf, CONF_MAXNHAR, 1000);
    return conf;
}

/* A synthesis frame with n harmonics at f0: level 3k + 2 from db(frequency
 * of harmonic k + 1), the in-between levels from other(...), voice-source
 * phases 0.2 + 0.1 k. */
template <class Fn, class Gn>
static SlotContainer* level_frame(const SlotContainer* conf, float f0, float rd, int n, Fn db, Gn other)
{
    SlotContainer* f = fseq_frame_new(conf, n);
    slots_set_float(f, FRM_F0, f0);
    slots_set_float(f, FRM_RD, rd);
    slots_set_float(f, FRM_FHAREXT, f0 / 3.0f);
    float* L = (float*)slots_get(f, FRM_VTHARMAGN);
    float* vs = (float*)slots_get(f, FRM_VSPHSE);
    for (int k = 0; k < n; k++) {
        L[3 * k] = other(3 * k);
        L[3 * k + 1] = other(3 * k + 1);
        L[3 * k + 2] = db((k + 1) * (double)f0);
        vs[k] = 0.2f + 0.1f * k;
    }
    return f;
}

static float zero_other(int) { return 0.0f; }

/* The levels at the harmonics drawn from a line in dB over frequency are
 * what smod_frame_harmonics reads from a full spectrum holding the same
 * line, so below half the Nyquist frequency both give the same harmonic
 * model; the levels between the harmonics have no effect. */
TEST(LevelHarmonics, MatchesFullSpectrumConversion)
{
    SlotContainer* conf = level_conf();
    const float f0 = 180.0f, rd = 1.3f;
    const int n = 100;
    auto line = [](double f) { return (float)(-4.0 - f / 700.0); };
    SlotContainer* a = level_frame(conf, f0, rd, n, line, zero_other);
    SlotContainer* b = level_frame(conf, f0, rd, n, line, [](int j) { return 40.0f + j; });
    SlotContainer* full = level_frame(conf, f0, rd, n, line, zero_other);
    float* vt = carr_new(kNspec);
    for (int i = 0; i < kNspec; i++) vt[i] = line((double)i * kFnyq / (kNspec - 1));
    slots_attach(full, FRM_VTMAGN, vt, carr_free, carr_copy);

    fseq_frame_harmonics(a, conf);
    fseq_frame_harmonics(b, conf);
    smod_frame_harmonics(full, conf);
    const HarmonicRecord* ha = (const HarmonicRecord*)slots_get(a, FRM_HM);
    const HarmonicRecord* hb = (const HarmonicRecord*)slots_get(b, FRM_HM);
    const HarmonicRecord* hf = (const HarmonicRecord*)slots_get(full, FRM_HM);
    ASSERT_TRUE(ha && hb && hf);
    ASSERT_EQ(ha->nhar, n);
    EXPECT_EQ(memcmp(ha->ampl, hb->ampl, n * sizeof(float)), 0);
    EXPECT_EQ(memcmp(ha->phase, hb->phase, n * sizeof(float)), 0);
    const int lo = (int)(0.5 * (double)(kFnyq / f0));
    EXPECT_EQ(lo, 61);
    for (int k = 0; k < lo; k++) {
        EXPECT_NEAR(ha->ampl[k], hf->ampl[k], 1e-4f * hf->ampl[k]) << k;
        EXPECT_NEAR(ha->phase[k], hf->phase[k], 1e-4f) << k;
    }
    /* Without a phase array the amplitudes are the same. */
    float* A = fseq_harmonic_amplitudes(a, conf, NULL);
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(memcmp(A, ha->ampl, n * sizeof(float)), 0);
    free(A);
    slots_free(a);
    slots_free(b);
    slots_free(full);
    slots_free(conf);
}

/* Above half the Nyquist frequency the amplitudes are capped relative to
 * the first harmonic: at 200 Hz from index 55 at a0, falling to
 * (1 - 0.7 * 5/11) a0 at index 60 and to 0.3 a0 from index 66. */
TEST(LevelHarmonics, CapAboveHalfNyquist)
{
    SlotContainer* conf = level_conf();
    const float f0 = 200.0f;
    const int n = 100;
    /* Loud high harmonics, so that the cap bites everywhere it applies. */
    auto loud_top = [](double f) { return f < 10000.0 ? 0.0f : 100.0f; };
    SlotContainer* fr = level_frame(conf, f0, 1.0f, n, loud_top, zero_other);
    float* A = fseq_harmonic_amplitudes(fr, conf, NULL);
    ASSERT_NE(A, nullptr);

    /* The uncapped amplitudes: flow term x level x lip radiation. */
    Vec f(n), U(n);
    for (int k = 0; k < n; k++) f[k] = (float)((k + 1) * (double)f0);
    float* E = lfm_pulse_spectrum(lfm_params_from_rd(1.0f, 1.0f / f0, 1.0f), f.data(), n, NULL);
    for (int k = 0; k < n; k++) U[k] = (float)((k ? E[k] / ((k + 1) * (double)E[0]) : 1.0) * pow(10.0, loud_top(f[k]) / 20.0));
    free(E);
    smod_lip_radiation_polar(1.5f, f0, n, U.data(), NULL, 0);

    const float a0 = A[0];
    EXPECT_NEAR(a0, U[0], 1e-6f * U[0]);
    for (int k = 0; k < 55; k++) EXPECT_NEAR(A[k], U[k], 1e-5f * U[k]) << k;
    for (int k = 55; k < 66; k++) {
        float c = (float)(1.0 + (double)(-0.7f) * (double)((float)(k - 55) / 11.0f));
        ASSERT_GT(U[k], c * a0);
        EXPECT_EQ(A[k], c * a0) << k;
    }
    EXPECT_NEAR(A[60], 0.681818f * a0, 1e-5f * a0);
    for (int k = 66; k < n; k++) EXPECT_EQ(A[k], 0.3f * a0) << k;
    free(A);
    slots_free(fr);

    /* One harmonic: 10^(L/20) times the lip radiation, never capped. */
    fr = level_frame(conf, 200.0f, 2.7f, 1, [](double) { return -9.0f; }, zero_other);
    float ph = 0.0f;
    A = fseq_harmonic_amplitudes(fr, conf, &ph);
    float want = powf(10.0f, -9.0f / 20.0f), wph = 0.2f;
    smod_lip_radiation_polar(1.5f, 200.0f, 1, &want, &wph, 0);
    EXPECT_NEAR(A[0], want, 1e-6f);
    EXPECT_NEAR(ph, wph, 1e-6f);
    free(A);
    slots_free(fr);
    slots_free(conf);
}

/* Frames without harmonics, unvoiced frames and frames the operation
 * cannot read stay as they are; a set FRM_HM is replaced. */
TEST(LevelHarmonics, FramesAndSequences)
{
    SlotContainer* conf = level_conf();
    auto flat = [](double) { return -6.0f; };

    SlotContainer* none = level_frame(conf, 150.0f, 1.0f, 0, flat, zero_other);
    float* A = fseq_harmonic_amplitudes(none, conf, NULL);
    EXPECT_NE(A, nullptr);
    free(A);
    fseq_frame_harmonics(none, conf);
    EXPECT_EQ(slots_get(none, FRM_HM), nullptr);
    slots_free(none);

    struct Case {
        const char* name;
        float f0;
        int short_levels;  /* levels left in FRM_VTHARMAGN, or -1 */
        int conf_remove;
    } cases[] = {
        {"unvoiced", 0.0f, -1, -1},
        {"negative F0", -150.0f, -1, -1},
        {"NaN F0", NAN, -1, -1},
        {"levels for fewer harmonics", 150.0f, 29, -1},
        {"no lip radius", 150.0f, -1, CONF_LIPRADIUS},
        {"no Nyquist", 150.0f, -1, CONF_FNYQ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlotContainer* cf = slots_copy(conf);
        if (c.conf_remove >= 0) slots_remove(cf, c.conf_remove);
        SlotContainer* fr = level_frame(cf, 150.0f, 1.0f, 10, flat, zero_other);
        slots_set_float(fr, FRM_F0, c.f0);
        if (c.short_levels >= 0) {
            float* L = carr_new(c.short_levels);
            slots_attach(fr, FRM_VTHARMAGN, L, carr_free, carr_copy);
        }
        EXPECT_EQ(fseq_harmonic_amplitudes(fr, cf, NULL), nullptr);
        fseq_frame_harmonics(fr, cf);
        EXPECT_EQ(slots_get(fr, FRM_HM), nullptr);
        slots_free(fr);
        slots_free(cf);
    }

    /* A harmonic model but no voice-source phases: the count comes from
     * the model and the phases are the vocal tract's minimum phase plus
     * the radiation phase. */
    SlotContainer* fr = level_frame(conf, 150.0f, 1.0f, 8, [](double f) { return (float)(-f / 300.0); }, zero_other);
    slots_remove(fr, FRM_VSPHSE);
    HarmonicRecord* old = harm_new(8);
    slots_attach(fr, FRM_HM, old, harm_free, harm_copy);
    fseq_frame_harmonics(fr, conf);
    const HarmonicRecord* hm = (const HarmonicRecord*)slots_get(fr, FRM_HM);
    ASSERT_NE(hm, nullptr);
    EXPECT_NE(hm, old);
    ASSERT_EQ(hm->nhar, 8);
    Vec mag(8), ph(8);
    for (int k = 0; k < 8; k++) mag[k] = powf(10.0f, -(k + 1) * 150.0f / 300.0f / 20.0f);
    float* mp = smod_min_phase(mag.data(), 8);
    for (int k = 0; k < 8; k++) ph[k] = mp[k];
    free(mp);
    smod_lip_radiation_polar(1.5f, 150.0f, 8, NULL, ph.data(), 0);
    for (int k = 0; k < 8; k++) EXPECT_NEAR(hm->phase[k], ph[k], 1e-5f) << k;
    slots_free(fr);

    /* The sequence form: voiced frames get a model, unvoiced and absent
     * entries are passed over. */
    SlotContainer* sc = slots_copy(conf);
    slots_set_int(sc, CONF_NFRM, 3);
    FrameSequence* s = fseq_new_empty(sc, 0);
    s->frames[0] = level_frame(sc, 150.0f, 1.0f, 5, flat, zero_other);
    s->frames[2] = level_frame(sc, 0.0f, 1.0f, 5, flat, zero_other);
    fseq_harmonics(s);
    EXPECT_NE(slots_get(s->frames[0], FRM_HM), nullptr);
    EXPECT_EQ(slots_get(s->frames[2], FRM_HM), nullptr);
    fseq_free(s);
    slots_free(sc);
    slots_free(conf);
}

} // namespace test_levelharm_cpp
