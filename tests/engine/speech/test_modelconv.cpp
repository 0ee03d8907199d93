#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "model/conf.h"
#include "model/frame.h"
#include "model/frameutil.h"
#include "model/slots.h"
#include "speech/frameharm.h"
#include "speech/lfmodel.h"
#include "speech/lipradiation.h"
#include "speech/modelconv.h"
#include "speech/rdtable.h"

namespace test_modelconv_cpp
{

typedef std::vector<float> Vec;

static const float kFnyq = 22050.0f;

/* A smooth vocal-tract-like level curve in dB: two broad resonances on a
 * falling slope. */
static double vt_db(double f)
{
    auto res = [](double f, double fc, double bw) {
        double x = (f - fc) / bw;
        return 15.0 / (1.0 + x * x);
    };
    return -10.0 - f / 2000.0 + res(f, 650.0, 300.0) + res(f, 1900.0, 450.0);
}

/* Harmonic-plus-noise sequence of nfrm empty unvoiced frames with hop thop;
 * CONF_MAXNHAR is raised so that the way back keeps every harmonic. */
static FrameSequence* hnm_seq(int nfrm, float thop)
{
    ModelParams* p = mparams_new_default();
    p->thop = thop;
    SlotContainer* conf = conf_new_from_params(p, kFnyq);
    mparams_free(p);
    slots_set_int(conf, CONF_NFRM, nfrm);
    slots_set_int(conf, CONF_MAXNHAR, 400);
    FrameSequence* s = fseq_new(conf, 1);
    slots_free(conf);
    return s;
}

/* Makes frame i voiced at f0 with nhar harmonics: amplitudes
 * gain x LF flow (Rd) x vocal tract (vt_db, or flat) x lip radiation,
 * phases arbitrary. */
static void set_voiced(FrameSequence* s, int i, float f0, float rd, int nhar, float gain = 1.0f,
                       bool flat = false)
{
    SlotContainer* fr = s->frames[i];
    slots_set_float(fr, FRM_F0, f0);
    HarmonicRecord* hm = harm_new(nhar);
    Vec f(nhar);
    for (int k = 0; k < nhar; k++) f[k] = (float)((k + 1) * (double)f0);
    float* E = lfm_pulse_spectrum(lfm_params_from_rd(rd, 1.0f / f0, 1.0f), f.data(), nhar, NULL);
    for (int k = 0; k < nhar; k++) {
        hm->ampl[k] = gain * (float)(E[k] / (k + 1) / E[0] * pow(10.0, flat ? 0.0 : vt_db(f[k]) / 20.0));
        hm->phase[k] = (float)(0.3 + 0.7 * sin(1.3 * k) + 0.05 * k);
    }
    free(E);
    smod_lip_radiation_polar(1.5f, f0, nhar, hm->ampl, hm->phase, 0);
    slots_attach(fr, FRM_HM, hm, harm_free, harm_copy);
}

static float frame_float(const SlotContainer* fr, int slot)
{
    float v = NAN;
    slots_get_float(fr, slot, &v);
    return v;
}

static double wrap(double d)
{
    d = fmod(d, 2.0 * M_PI);
    if (d > M_PI) d -= 2.0 * M_PI;
    if (d < -M_PI) d += 2.0 * M_PI;
    return d;
}

/* Harmonic-plus-noise frames converted to source-filter frames and back
 * (smod_frame_harmonics) give the original harmonics: amplitudes within
 * 1.5 dB and phases within 0.2 rad below 8 kHz (about 0.5 dB and 0.02 rad
 * for most harmonics; the worst lie on the resonance slopes). What is
 * lost is only the detail that the envelope estimator smooths away: the
 * glottal term and the lip radiation cancel exactly. */
TEST(ModelConversion, RoundTripGivesOriginalHarmonics)
{
    const float f0s[] = {120.0f, 135.0f, 150.0f, 0.0f, 170.0f, 200.0f, 230.0f};
    const int nfrm = 7;
    FrameSequence* s = hnm_seq(nfrm, 0.005f);
    for (int i = 0; i < nfrm; i++)
        if (f0s[i] > 0.0f) set_voiced(s, i, f0s[i], 0.9f + 0.1f * i, (int)(kFnyq / f0s[i]) - 1, 0.02f);
    FrameSequence* orig = fseq_copy(s);

    smod_hnm_to_sfm(s, 2048);
    int32_t nspec = 0;
    ASSERT_TRUE(slots_get_int(s->conf, CONF_NSPEC, &nspec));
    EXPECT_EQ(nspec, 1025);

    for (int i = 0; i < nfrm; i++) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        SlotContainer* fr = s->frames[i];
        EXPECT_TRUE(frame_has_sfm(fr));
        if (f0s[i] == 0.0f) {
            EXPECT_EQ(slots_get(fr, FRM_VTMAGN), nullptr);
            continue;
        }
        const HarmonicRecord* a = (const HarmonicRecord*)slots_get(orig->frames[i], FRM_HM);
        ASSERT_EQ(carr_length((const float*)slots_get(fr, FRM_VTMAGN)), 1025);
        ASSERT_EQ(carr_length((const float*)slots_get(fr, FRM_VSPHSE)), a->nhar);
        /* The harmonics themselves are untouched. */
        const HarmonicRecord* h = (const HarmonicRecord*)slots_get(fr, FRM_HM);
        EXPECT_EQ(memcmp(h->ampl, a->ampl, a->nhar * sizeof(float)), 0);

        slots_remove(fr, FRM_HM);
        smod_frame_harmonics(fr, s->conf);
        const HarmonicRecord* b = (const HarmonicRecord*)slots_get(fr, FRM_HM);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->nhar, a->nhar);
        double worst_db = 0.0, worst_ph = 0.0;
        for (int k = 0; (k + 1) * f0s[i] < 8000.0f; k++) {
            worst_db = fmax(worst_db, fabs(20.0 * log10(b->ampl[k] / a->ampl[k])));
            worst_ph = fmax(worst_ph, fabs(wrap(b->phase[k] - a->phase[k])));
        }
        EXPECT_LT(worst_db, 1.5);
        EXPECT_LT(worst_ph, 0.2);
    }
    fseq_free(orig);
    fseq_free(s);
}

/* With the true Rd the vocal-tract step recovers the vocal tract: the
 * glottal term and the lip radiation are divided out. */
TEST(ModelConversion, VocalTractOfOneFrame)
{
    FrameSequence* s = hnm_seq(1, 0.005f);
    const float f0 = 140.0f, rd = 1.6f;
    const int nhar = 150;
    set_voiced(s, 0, f0, rd, nhar, 0.1f);
    SlotContainer* fr = s->frames[0];
    slots_set_float(fr, FRM_RD, rd);
    smod_frame_vocal_tract(fr, 4096, 1.5f, kFnyq);
    const float* vt = (const float*)slots_get(fr, FRM_VTMAGN);
    const float* vs = (const float*)slots_get(fr, FRM_VSPHSE);
    ASSERT_NE(vt, nullptr);
    ASSERT_NE(vs, nullptr);
    EXPECT_EQ(carr_length(vt), 2049);
    EXPECT_EQ(carr_length(vs), nhar);
    for (int k = 0; k < 60; k++) {
        double fq = (k + 1) * (double)f0, p = fq / kFnyq * 2048.0;
        int j = (int)p;
        double lvl = vt[j] + (vt[j + 1] - vt[j]) * (p - j);
        EXPECT_NEAR(lvl, vt_db(fq) - 20.0, 1.5) << k;
    }
    fseq_free(s);
}

/* The Rd track recovers the Rd of LF-generated harmonics (lip radiation
 * included, flat vocal tract) on every frame, voiced or not. */
TEST(ModelConversion, RdTrackRecoversLfRd)
{
    for (float rd : {0.45f, 1.05f, 1.9f, 2.6f}) {
        SCOPED_TRACE(rd);
        FrameSequence* s = hnm_seq(6, 0.005f);
        const float f0s[] = {110.0f, 0.0f, 140.0f, 180.0f, 210.0f, 0.0f};
        for (int i = 0; i < 6; i++)
            if (f0s[i] > 0.0f) set_voiced(s, i, f0s[i], rd, (int)(kFnyq / f0s[i]) - 1, 0.3f, true);
        smod_hnm_to_sfm(s, 2048);
        for (int i = 0; i < 6; i++) EXPECT_NEAR(frame_float(s->frames[i], FRM_RD), rd, 0.03f) << i;
        fseq_free(s);
    }
}

/* Frames without an estimate take the straight line between the
 * neighbouring estimates, the nearest one toward the ends; the window is
 * round(0.02 / hop) frames: none for hops of 0.03 s and (rounding to 0)
 * 0.05 s, 4 frames at 0.005 s, 6 at 160/44100 s. */
TEST(ModelConversion, RdTrackBridgesAndSmooths)
{
    const int nfrm = 9;
    auto make = [&](float thop) {
        FrameSequence* s = hnm_seq(nfrm, thop);
        set_voiced(s, 2, 150.0f, 0.5f, 60, 1.0f, true);
        set_voiced(s, 5, 150.0f, 2.2f, 60, 1.0f, true);
        set_voiced(s, 6, 160.0f, 1.0f, 60, 1.0f, true);
        return s;
    };
    FrameSequence* s = make(0.03f);
    float* raw = smod_rd_track(s);
    ASSERT_NE(raw, nullptr);
    const float e2 = raw[2], e5 = raw[5], e6 = raw[6];
    EXPECT_NEAR(e2, 0.5f, 0.03f);
    EXPECT_NEAR(e5, 2.2f, 0.03f);
    EXPECT_EQ(raw[0], e2);
    EXPECT_EQ(raw[1], e2);
    EXPECT_FLOAT_EQ(raw[3], e2 + (e5 - e2) / 3.0f);
    EXPECT_FLOAT_EQ(raw[4], e2 + 2.0f * (e5 - e2) / 3.0f);
    EXPECT_EQ(raw[7], e6);
    EXPECT_EQ(raw[8], e6);
    fseq_free(s);

    struct Case {
        float thop;
        int w;
    } cases[] = {{0.05f, 1}, {0.005f, 4}, {160.0f / 44100.0f, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thop);
        s = make(c.thop);
        float* got = smod_rd_track(s);
        float* want = smod_smooth_track(raw, nfrm, c.w);
        for (int i = 0; i < nfrm; i++) EXPECT_EQ(got[i], want[i]) << i;
        free(got);
        free(want);
        fseq_free(s);
    }
    free(raw);
}

/* At most round(8000 / F0) harmonics enter the fit (at most 80): what
 * lies above does not move the estimate, the last harmonic that counts
 * does. */
TEST(ModelConversion, RdFitHarmonicCount)
{
    struct Case {
        float f0;
        int used;
    } cases[] = {{220.0f, 36}, {160.0f, 50}, {3200.0f, 3}, {50.0f, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f0);
        const int nhar = c.used + 20;
        FrameSequence* base = hnm_seq(1, 0.005f);
        set_voiced(base, 0, c.f0, 1.3f, nhar);
        float* r0 = smod_rd_track(base);
        /* A one-frame track is the frame's own fit: the first harmonics
         * with the lip radiation divided out, against the 64-candidate
         * table of 80 harmonics. */
        {
            Vec rd(64);
            for (int i = 0; i < 64; i++) rd[i] = (float)(0.02 + i * (3.0 - 0.02) / 63.0);
            RdSpectrumTable* t = rdtab_new(rd.data(), 64, 80);
            const HarmonicRecord* h0 = (const HarmonicRecord*)slots_get(base->frames[0], FRM_HM);
            Vec a(h0->ampl, h0->ampl + c.used);
            smod_lip_radiation_polar(1.5f, c.f0, c.used, a.data(), NULL, 1);
            EXPECT_EQ(r0[0], rdtab_fit(a.data(), c.used, t));
            rdtab_free(t);
        }
        FrameSequence* above = fseq_copy(base);
        HarmonicRecord* hm = (HarmonicRecord*)slots_get(above->frames[0], FRM_HM);
        for (int k = c.used; k < nhar; k++) hm->ampl[k] *= 50.0f;
        float* r1 = smod_rd_track(above);
        EXPECT_EQ(r1[0], r0[0]);
        hm->ampl[c.used - 1] *= 50.0f;
        float* r2 = smod_rd_track(above);
        EXPECT_NE(r2[0], r0[0]);
        free(r0);
        free(r1);
        free(r2);
        fseq_free(base);
        fseq_free(above);
    }
}

/* Whatever the entry check refuses leaves the whole sequence as it was. */
TEST(ModelConversion, RefusedSequencesUnchanged)
{
    struct Case {
        const char* name;
        int conf_remove;   /* conf slot removed, or -1 */
        int bad_frame;     /* frame made voiced without harmonics, or -1 */
        int nfft;
    } cases[] = {
        {"no frame count", CONF_NFRM, -1, 2048},  {"no hop", CONF_THOP, -1, 2048},
        {"no Nyquist", CONF_FNYQ, -1, 2048},      {"no lip radius", CONF_LIPRADIUS, -1, 2048},
        {"last frame not hnm", -1, 3, 2048},      {"first frame not hnm", -1, 0, 2048},
        {"odd transform length", -1, -1, 2049},   {"transform length 0", -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameSequence* s = hnm_seq(4, 0.005f);
        set_voiced(s, 1, 150.0f, 1.0f, 100);
        set_voiced(s, 2, 150.0f, 1.0f, 100);
        if (c.bad_frame >= 0) {
            slots_set_float(s->frames[c.bad_frame], FRM_F0, 120.0f);
            slots_remove(s->frames[c.bad_frame], FRM_HM);
        }
        if (c.conf_remove == CONF_NFRM) {
            /* The frames stay; only the count is missing. */
            slots_remove(s->conf, CONF_NFRM);
        } else if (c.conf_remove >= 0) {
            slots_remove(s->conf, c.conf_remove);
        }
        smod_hnm_to_sfm(s, c.nfft);
        EXPECT_EQ(slots_get(s->conf, CONF_NSPEC), nullptr);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(slots_get(s->frames[i], FRM_RD), nullptr) << i;
            EXPECT_EQ(slots_get(s->frames[i], FRM_VTMAGN), nullptr) << i;
            EXPECT_EQ(slots_get(s->frames[i], FRM_VSPHSE), nullptr) << i;
        }
        if (c.conf_remove == CONF_NFRM) slots_set_int(s->conf, CONF_NFRM, 4);
        fseq_free(s);
    }
}

/* Sequences without voiced frames, without frames, and frames the
 * conversion cannot treat as voiced: an absent entry is skipped, a
 * negative F0 counts as unvoiced, a voiced frame with no harmonics or
 * fewer than three (no envelope) gets its Rd only. */
TEST(ModelConversion, UnvoicedEmptyAndSkippedFrames)
{
    FrameSequence* s = hnm_seq(3, 0.005f);
    smod_hnm_to_sfm(s, 1024);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(frame_float(s->frames[i], FRM_RD), 0.0f);
        EXPECT_EQ(slots_get(s->frames[i], FRM_VTMAGN), nullptr);
        EXPECT_TRUE(frame_has_sfm(s->frames[i]));
    }
    fseq_free(s);

    s = hnm_seq(0, 0.005f);
    smod_hnm_to_sfm(s, 2048);
    int32_t nspec = 0;
    EXPECT_TRUE(slots_get_int(s->conf, CONF_NSPEC, &nspec));
    EXPECT_EQ(nspec, 1025);
    fseq_free(s);

    s = hnm_seq(6, 0.03f);
    set_voiced(s, 0, 150.0f, 1.4f, 100, 1.0f, true);
    slots_free(s->frames[1]);
    s->frames[1] = NULL;
    slots_set_float(s->frames[2], FRM_F0, -150.0f);  /* harmonics of 0 entries */
    set_voiced(s, 3, 150.0f, 1.4f, 0, 1.0f, true);
    set_voiced(s, 4, 150.0f, 1.4f, 2, 1.0f, true);
    set_voiced(s, 5, 160.0f, 1.4f, 100, 1.0f, true);
    smod_hnm_to_sfm(s, 2048);
    EXPECT_EQ(s->frames[1], nullptr);
    for (int i : {0, 5}) {
        EXPECT_NEAR(frame_float(s->frames[i], FRM_RD), 1.4f, 0.03f) << i;
        EXPECT_NE(slots_get(s->frames[i], FRM_VTMAGN), nullptr) << i;
    }
    for (int i : {2, 3, 4}) {
        /* Between two estimates of about 1.4. */
        EXPECT_NEAR(frame_float(s->frames[i], FRM_RD), 1.4f, 0.03f) << i;
        EXPECT_EQ(slots_get(s->frames[i], FRM_VTMAGN), nullptr) << i;
        EXPECT_EQ(slots_get(s->frames[i], FRM_VSPHSE), nullptr) << i;
    }
    EXPECT_TRUE(frame_has_sfm(s->frames[2]));
    fseq_free(s);
}

} // namespace test_modelconv_cpp
