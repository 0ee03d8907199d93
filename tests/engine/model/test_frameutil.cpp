/*
 * Tests the frame and sequence utilities: phase shifting and normalization, the
 * harmonic-plus-noise and source-filter validity checks, sequence F0 arrays, phase propagation
 * along integrated F0, and the per-bin harmonic-to-noise ratio. Helpers build frames and sequences
 * whose phases, F0 values or amplitudes are known. Results are compared against closed-form
 * values, with angle_diff comparing phases modulo a full turn so that wrapping does not matter.
 * The noise-ratio tests rebuild the expected curve from the same warped axis and envelope
 * routines, and check that each missing input gives NULL.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "model/conf.h"
#include "model/frame.h"
#include "model/frameutil.h"
#include "dsp/bandavg.h"
#include "dsp/warpaxis.h"
#include "speech/harmenv.h"

namespace test_frameutil_cpp
{

static const double kPi = 3.14159265358979323846;

namespace {
/* A frame with F0, nhar harmonics, a 2-channel noise record with 3-entry
 * envelopes and a voice-source phase array of nvs elements (-1: none). */
SlotContainer *phase_frame(int nhar, int nvs, float phase0)
{
    // Four PSD points. Harmonic phases are set to phase0, noise envelope phases to 0.5 and
    // voice-source phases to 0.25, so each phase set can be told apart after a shift. An nvs of -1
    // leaves FRM_VSPHSE absent, while 0 attaches an empty array.
    SlotContainer *f = frame_new(nhar, 2, 3, 4);
    slots_set_float(f, FRM_F0, 100.0f);
    HarmonicRecord *hm = (HarmonicRecord *)slots_get(f, FRM_HM);
    for (int k = 0; k < nhar; k++) hm->phase[k] = phase0;
    NoiseRecord *nm = (NoiseRecord *)slots_get(f, FRM_NM);
    for (int c = 0; c < 2; c++)
        for (int k = 0; k < 3; k++) nm->chan_env[c]->phase[k] = 0.5f;
    if (nvs >= 0) {
        float *vs = carr_new(nvs);
        for (int k = 0; k < nvs; k++) vs[k] = 0.25f;
        slots_attach(f, FRM_VSPHSE, vs, carr_free, carr_copy);
    }
    return f;
}

/* Distance between two angles, modulo a full turn. */
double angle_diff(double a, double b)
{
    // fmod keeps the sign of a - b, so d lies strictly within one turn either way and is folded
    // into [-pi, pi]. For example, a = 3 and b = -3 give 6, which folds to about -0.283, so the
    // distance is 0.283.
    double d = std::fmod(a - b, 2.0 * kPi);
    if (d > kPi) d -= 2.0 * kPi;
    if (d < -kPi) d += 2.0 * kPi;
    return std::fabs(d);
}
} // namespace

TEST(FramePhase, ShiftMovesEveryPhaseSetByHarmonicNumber)
{
    SlotContainer *f = phase_frame(4, 3, 0.1f);
    const float x = 0.4f;
    // At index k, each phase set gains (k + 1) times x. Harmonic index 3 goes from 0.1 to 1.7, and
    // noise entry 2 goes from 0.5 to 1.7.
    frame_shift_phase(f, x);
    const HarmonicRecord *hm = (const HarmonicRecord *)slots_get(f, FRM_HM);
    for (int k = 0; k < 4; k++) EXPECT_LT(angle_diff(hm->phase[k], 0.1 + (k + 1) * 0.4), 1e-6) << k;
    const NoiseRecord *nm = (const NoiseRecord *)slots_get(f, FRM_NM);
    for (int c = 0; c < 2; c++)
        for (int k = 0; k < 3; k++) /* each channel numbers its entries from 0 */
            EXPECT_LT(angle_diff(nm->chan_env[c]->phase[k], 0.5 + (k + 1) * 0.4), 1e-6) << c << "," << k;
    const float *vs = (const float *)slots_get(f, FRM_VSPHSE);
    for (int k = 0; k < 3; k++) EXPECT_LT(angle_diff(vs[k], 0.25 + (k + 1) * 0.4), 1e-6) << k;
    // After the shift, every harmonic phase is back within plus or minus pi.
    for (int k = 0; k < 4; k++) EXPECT_LE(std::fabs(hm->phase[k]), (float)kPi);
    slots_free(f);
}

TEST(FramePhase, ZeroShiftRewrapsAndBareFrameIsUntouched)
{
    SlotContainer *f = phase_frame(3, -1, 0.0f);
    HarmonicRecord *hm = (HarmonicRecord *)slots_get(f, FRM_HM);
    hm->phase[0] = 1.0f;
    hm->phase[1] = 10.0f;
    hm->phase[2] = -3.0f;
    // Phases already within range stay exactly the same. 10 is about 1.59 turns, which rounds to
    // 2, so it becomes 10 - 4 pi, about -2.57.
    frame_shift_phase(f, 0.0f);
    EXPECT_EQ(hm->phase[0], 1.0f);
    EXPECT_NEAR(hm->phase[1], 10.0 - 4.0 * kPi, 1e-6);
    EXPECT_EQ(hm->phase[2], -3.0f);
    slots_free(f);

    SlotContainer *bare = slots_new(1);
    slots_set_float(bare, FRM_F0, 100.0f);
    // A frame holding only F0 gets no new slots from either call, and its F0 stays the same.
    frame_shift_phase(bare, 1.0f);
    frame_normalize_phase(bare, 1);
    EXPECT_EQ(bare->count, 1);
    float f0 = 0;
    slots_get_float(bare, FRM_F0, &f0);
    EXPECT_EQ(f0, 100.0f);
    slots_free(bare);

    frame_shift_phase(NULL, 1.0f); /* no frame: nothing to do */
}

TEST(FramePhase, NormalizeReferences)
{
    /* use_vsphse 0: the first harmonic's phase 1.0 is the reference. */
    SlotContainer *f = phase_frame(3, 2, 1.0f);
    // The reference phase p0 = 1.0 is removed in proportion to index: each phase at index k
    // changes by -(k + 1) * p0. Harmonic 0 becomes exactly 0, harmonic 1 becomes 1 - 2, and
    // voice-source element 1 becomes 0.25 - 2.
    frame_normalize_phase(f, 0);
    const HarmonicRecord *hm = (const HarmonicRecord *)slots_get(f, FRM_HM);
    EXPECT_EQ(hm->phase[0], 0.0f);
    EXPECT_LT(angle_diff(hm->phase[1], 1.0 - 2.0), 1e-6);
    EXPECT_LT(angle_diff(hm->phase[2], 1.0 - 3.0), 1e-6);
    const float *vs = (const float *)slots_get(f, FRM_VSPHSE);
    EXPECT_LT(angle_diff(vs[0], 0.25 - 1.0), 1e-6);
    EXPECT_LT(angle_diff(vs[1], 0.25 - 2.0), 1e-6);
    slots_free(f);

    /* use_vsphse 1 with a voice-source phase: its element 0 is the reference. */
    f = phase_frame(2, 2, 1.0f);
    // Voice-source element 0 at 0.25 is the reference, so harmonic 0 ends at 1 - 0.25.
    frame_normalize_phase(f, 1);
    vs = (const float *)slots_get(f, FRM_VSPHSE);
    hm = (const HarmonicRecord *)slots_get(f, FRM_HM);
    EXPECT_EQ(vs[0], 0.0f);
    EXPECT_LT(angle_diff(hm->phase[0], 1.0 - 0.25), 1e-6);
    slots_free(f);

    /* use_vsphse 1 without one (or an empty one) falls back to harmonic 0. */
    for (int nvs : {-1, 0}) {
        f = phase_frame(2, nvs, 1.0f);
        frame_normalize_phase(f, 1);
        hm = (const HarmonicRecord *)slots_get(f, FRM_HM);
        EXPECT_EQ(hm->phase[0], 0.0f) << nvs;
        slots_free(f);
    }

    /* Neither: a zero shift that only re-wraps. */
    f = phase_frame(0, -1, 0.0f);
    NoiseRecord *nm = (NoiseRecord *)slots_get(f, FRM_NM);
    nm->chan_env[0]->phase[0] = 7.0f;
    // With no harmonics and no voice-source array, the reference is 0. Only out-of-range phases
    // change: 7 becomes 7 - 2 pi, and 0.5 stays.
    frame_normalize_phase(f, 1);
    EXPECT_NEAR(nm->chan_env[0]->phase[0], 7.0 - 2.0 * kPi, 1e-6);
    EXPECT_EQ(nm->chan_env[1]->phase[0], 0.5f);
    slots_free(f);
}

TEST(FrameValidity, HarmonicPlusNoiseAndSourceFilter)
{
    // Bit flags for the slots a case puts into the frame. The table expects hnm to require
    // harmonics for any F0 other than 0, NaN and -1 included. It expects sfm to require FRM_VTMAGN
    // and FRM_VSPHSE only for F0 above 0. Both checks need F0 and noise, and sfm also needs Rd.
    enum { F0 = 1, HM = 2, NM = 4, RD = 8, VT = 16, VS = 32 };
    struct Case {
        float f0;
        int slots;
        int hnm, sfm;
    } cases[] = {
        {0.0f, F0 | NM, 1, 0},
        {120.0f, F0 | NM, 0, 0},
        {120.0f, F0 | NM | HM, 1, 0},
        {120.0f, F0 | HM, 0, 0},
        {0.0f, NM | HM | RD, 0, 0},       /* no F0 at all */
        {NAN, F0 | NM | RD, 0, 1},           /* NaN: voiced for hnm, unvoiced for sfm */
        {-1.0f, F0 | NM | RD, 0, 1},
        {0.0f, F0 | NM | RD, 1, 1},
        {120.0f, F0 | NM | RD | VT, 0, 0},
        {120.0f, F0 | NM | RD | VT | VS, 0, 1},
        {120.0f, F0 | NM | HM | VT | VS, 1, 0}, /* no Rd */
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "f0 " << k.f0 << " slots " << k.slots);
        SlotContainer *f = slots_new(3);
        if (k.slots & F0) slots_set_float(f, FRM_F0, k.f0);
        if (k.slots & HM) slots_attach(f, FRM_HM, harm_new(2), harm_free, harm_copy);
        if (k.slots & NM) slots_attach(f, FRM_NM, noise_new(1, 0, 2), noise_free, noise_copy);
        if (k.slots & RD) slots_set_float(f, FRM_RD, 1.0f);
        if (k.slots & VT) slots_attach(f, FRM_VTMAGN, carr_new(4), carr_free, carr_copy);
        if (k.slots & VS) slots_attach(f, FRM_VSPHSE, carr_new(2), carr_free, carr_copy);
        EXPECT_EQ(frame_has_hnm(f), k.hnm);
        EXPECT_EQ(frame_has_sfm(f), k.sfm);
        slots_free(f);
    }
    EXPECT_EQ(frame_has_hnm(NULL), 0);
    EXPECT_EQ(frame_has_sfm(NULL), 0);
}

namespace {
// Each frame has 4 harmonics, one noise channel with 2 envelope entries, 2 PSD points and the
// given F0. with_thop 0 removes CONF_THOP so that propagation has no hop to work with.
FrameSequence *make_seq(int nfrm, float f0, int with_thop)
{
    ModelParams *p = mparams_new_default();
    SlotContainer *c = conf_new_from_params(p, 22050.0f);
    mparams_free(p);
    slots_set_int(c, CONF_NFRM, nfrm);
    if (!with_thop) slots_remove(c, CONF_THOP);
    FrameSequence *s = fseq_new(c, 0);
    slots_free(c);
    for (int i = 0; i < nfrm; i++) {
        s->frames[i] = frame_new(4, 1, 2, 2);
        slots_set_float(s->frames[i], FRM_F0, f0);
    }
    return s;
}
} // namespace

TEST(SequencePhase, F0Array)
{
    FrameSequence *s = make_seq(3, 150.0f, 1);
    slots_remove(s->frames[1], FRM_F0);
    int32_t n = -1;
    // A frame without an F0 slot contributes 0 to the array.
    float *f0 = fseq_f0_array(s, &n);
    ASSERT_NE(f0, nullptr);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(f0[0], 150.0f);
    EXPECT_EQ(f0[1], 0.0f);
    EXPECT_EQ(f0[2], 150.0f);
    free(f0);

    for (int i = 0; i < 3; i++) slots_remove(s->frames[i], FRM_F0);
    f0 = fseq_f0_array(s, &n);
    for (int i = 0; i < 3; i++) EXPECT_EQ(f0[i], 0.0f);
    free(f0);
    fseq_free(s);

    /* Without CONF_NFRM: NULL and the count untouched. */
    ModelParams *p = mparams_new_default();
    SlotContainer *c = conf_new_from_params(p, 22050.0f);
    mparams_free(p);
    slots_remove(c, CONF_NFRM);
    s = fseq_new(c, 0);
    slots_free(c);
    // The count is preset to 77 to show that a failed call leaves it untouched.
    n = 77;
    EXPECT_EQ(fseq_f0_array(s, &n), nullptr);
    EXPECT_EQ(n, 77);
    fseq_propagate_phase(s, 1); /* nothing to do */
    fseq_normalize_phase(s, 0);
    fseq_free(s);
}

TEST(SequencePhase, PropagateFollowsIntegratedF0AndReverses)
{
    /* F0 100 Hz, hop 5 ms: frame i turns by (i + 1) * pi, harmonic k by
     * (k + 1) times that, so the phase ends near 0 or near +-pi. */
    const int nfrm = 6;
    FrameSequence *s = make_seq(nfrm, 100.0f, 1);
    // With thop 0.005 and F0 100, each frame adds 2 pi * 0.005 * 100 = pi to the running phase.
    // Frame i is at (i + 1) pi, and harmonic k at (k + 1)(i + 1) pi. For example, frame 1,
    // harmonic 0 is 2 pi, which wraps to 0.
    fseq_propagate_phase(s, 1);
    for (int i = 0; i < nfrm; i++) {
        const HarmonicRecord *hm = (const HarmonicRecord *)slots_get(s->frames[i], FRM_HM);
        for (int k = 0; k < 4; k++) {
            double want = ((i + 1) * (k + 1)) % 2 ? kPi : 0.0;
            EXPECT_LT(angle_diff(hm->phase[k], want), 1e-5) << i << "," << k;
            EXPECT_LE(std::fabs(hm->phase[k]), (float)kPi);
        }
    }
    // Direction -1 subtracts the same amounts, so every harmonic returns to zero.
    fseq_propagate_phase(s, -1);
    for (int i = 0; i < nfrm; i++) {
        const HarmonicRecord *hm = (const HarmonicRecord *)slots_get(s->frames[i], FRM_HM);
        for (int k = 0; k < 4; k++) EXPECT_LT(angle_diff(hm->phase[k], 0.0), 1e-5) << i << "," << k;
    }
    fseq_free(s);

    /* A varying track: frame i is advanced by 2 pi thop times the running sum. */
    s = make_seq(3, 0.0f, 1);
    const float f0s[3] = {110.0f, 0.0f, 37.0f};
    for (int i = 0; i < 3; i++) slots_set_float(s->frames[i], FRM_F0, f0s[i]);
    fseq_propagate_phase(s, 1);
    double sum = 0;
    for (int i = 0; i < 3; i++) {
        sum += f0s[i];
        const HarmonicRecord *hm = (const HarmonicRecord *)slots_get(s->frames[i], FRM_HM);
        // Index 1 is the second harmonic, hence the factor 2. Frame 0 turns by 2 * 2 pi * 0.005 *
        // 110 = 2.2 pi. The unvoiced frame 1 adds nothing to the sum, so it matches frame 0. Frame
        // 2 adds 37 more.
        EXPECT_LT(angle_diff(hm->phase[1], 2.0 * 2.0 * kPi * 0.005 * sum), 1e-5) << i;
    }
    fseq_free(s);

    /* Without CONF_THOP nothing changes. */
    s = make_seq(2, 100.0f, 0);
    fseq_propagate_phase(s, 1);
    const HarmonicRecord *hm = (const HarmonicRecord *)slots_get(s->frames[1], FRM_HM);
    EXPECT_EQ(hm->phase[0], 0.0f);
    fseq_free(s);
}

TEST(SequencePhase, NormalizeEveryFrame)
{
    FrameSequence *s = make_seq(3, 100.0f, 1);
    for (int i = 0; i < 3; i++) {
        HarmonicRecord *hm = (HarmonicRecord *)slots_get(s->frames[i], FRM_HM);
        for (int k = 0; k < 4; k++) hm->phase[k] = 0.3f * (float)(i + 1);
    }
    // Each frame uses its own harmonic 0 as reference, so index 3 ends at p - 4p = -3p. For
    // example, -0.9 for frame 0.
    fseq_normalize_phase(s, 0);
    for (int i = 0; i < 3; i++) {
        const HarmonicRecord *hm = (const HarmonicRecord *)slots_get(s->frames[i], FRM_HM);
        EXPECT_EQ(hm->phase[0], 0.0f);
        EXPECT_LT(angle_diff(hm->phase[3], 0.3 * (i + 1) - 4 * 0.3 * (i + 1)), 1e-5);
    }
    fseq_free(s);
}

namespace {
/* A voiced frame at f0 with nhar harmonics of amplitude amp and a noise
 * record of npsd points at psd_db. */
SlotContainer *ratio_frame(float f0, int nhar, float amp, int npsd, float psd_db)
{
    SlotContainer *f = frame_new(nhar, 2, 3, npsd);
    slots_set_float(f, FRM_F0, f0);
    HarmonicRecord *hm = (HarmonicRecord *)slots_get(f, FRM_HM);
    for (int k = 0; k < nhar; k++) hm->ampl[k] = amp;
    NoiseRecord *nm = (NoiseRecord *)slots_get(f, FRM_NM);
    for (int i = 0; i < npsd; i++) nm->psd[i] = psd_db;
    return f;
}

SlotContainer *ratio_conf()
{
    ModelParams *p = mparams_new_default();
    SlotContainer *c = conf_new_from_params(p, 22050.0f);
    mparams_free(p);
    return c;
}
} // namespace

/* Flat harmonics of amplitude 0.1 carry the power 0.5 * 0.01 per bin;
 * against a noise PSD of that level the ratio is about 0 dB and the noise
 * share about one half wherever harmonics lie. Where the harmonic power
 * equals the noise power exactly, the share is 0.5. */
TEST(FrameNoiseRatio, RatioAndShare)
{
    SlotContainer *conf = ratio_conf();
    // 10 log10(0.005) is about -23.0 dB, the power of one harmonic of amplitude 0.1.
    const float level = (float)(10.0 * std::log10(0.5 * 0.01));
    SlotContainer *f = ratio_frame(200.0f, 100, 0.1f, 64, level);
    float *axis = dsp_warped_axis(0.0f, 22050.0f, 64, 15000.0f);
    float *r = frame_noise_ratio(f, conf, 0);
    float *share = frame_noise_ratio(f, conf, 1);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(share, nullptr);
    for (int i = 0; i < 64; i++) {
        // With F0 200 and 100 harmonics, the harmonics span 200 to 20000 Hz. Bins below 300 Hz or
        // above 19000 Hz lie at or beyond those ends and are skipped.
        if (axis[i] < 300.0f || axis[i] > 19000.0f) continue;
        EXPECT_NEAR(r[i], 0.0f, 1.0f) << axis[i];
        EXPECT_NEAR(share[i], 0.5f, 0.06f) << axis[i];
    }

    /* Noise PSD set to the harmonic power itself. */
    NoiseRecord *nm = (NoiseRecord *)slots_get(f, FRM_NM);
    for (int i = 0; i < 64; i++) nm->psd[i] = 0.0f;
    // With the noise at 0 dB, the ratio comes out equal to the harmonic power in dB. Copying it
    // into the PSD makes noise and harmonics equal on every bin, so the ratio should be 0 and the
    // share exactly 0.5.
    float *h_db = frame_noise_ratio(f, conf, 0);
    for (int i = 0; i < 64; i++) nm->psd[i] = h_db[i];
    float *half = frame_noise_ratio(f, conf, 1);
    float *zero = frame_noise_ratio(f, conf, 0);
    for (int i = 0; i < 64; i++) {
        EXPECT_NEAR(half[i], 0.5f, 1e-6f) << i;
        EXPECT_NEAR(zero[i], 0.0f, 1e-5f) << i;
    }
    free(axis);
    free(r);
    free(share);
    free(h_db);
    free(half);
    free(zero);
    slots_free(f);
    slots_free(conf);
}

/* The envelope is taken on max(64, 4 * the power of two not below nhar)
 * points: 512 for 100 harmonics, 64 for 10. */
TEST(FrameNoiseRatio, TransformLengthFollowsHarmonicCount)
{
    SlotContainer *conf = ratio_conf();
    struct Case {
        int nhar;
        float f0;
        int nfft;
    } cases[] = {{100, 200.0f, 512}, {10, 1500.0f, 64}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nhar);
        SlotContainer *f = ratio_frame(c.f0, c.nhar, 0.3f, 32, 0.0f);
        HarmonicRecord *hm = (HarmonicRecord *)slots_get(f, FRM_HM);
        // Falling amplitudes keep the envelope from being flat, so a wrong transform length
        // changes the result.
        for (int k = 0; k < c.nhar; k++) hm->ampl[k] = 0.3f / (1.0f + 0.1f * k);
        float *got = frame_noise_ratio(f, conf, 0);
        ASSERT_NE(got, nullptr);

        // The expected curve is rebuilt by hand. First the envelope is taken at F0 divided by the
        // sample rate (2 * 22050) on nfft points. It is then turned from dB into the power 0.5 * a
        // squared over nfft / 2 + 1 bins.
        float *env = smod_envelope_from_harmonics(hm->ampl, c.nhar, 0.5f * c.f0 / 22050.0f, c.nfft);
        const int nb = c.nfft / 2 + 1;
        for (int k = 0; k < nb; k++) {
            double a = std::pow(10.0, env[k] / 20.0);
            env[k] = (float)(0.5 * a * a);
        }
        float *axis = dsp_warped_axis(0.0f, 22050.0f, 32, 15000.0f);
        // The power curve is interpolated onto the 32-point warped axis. Against a 0 dB noise PSD,
        // the expected ratio is simply 10 log10 of that power.
        float *h = dsp_interp_extrap(env, nb, 22050.0f, axis, 32);
        for (int i = 0; i < 32; i++) EXPECT_FLOAT_EQ(got[i], (float)(10.0 * std::log10((double)h[i]))) << i;
        free(env);
        free(axis);
        free(h);
        free(got);
        slots_free(f);
    }
    slots_free(conf);
}

/* Missing inputs, and frames without an envelope (unvoiced, fewer than
 * three harmonics), give NULL. */
TEST(FrameNoiseRatio, MissingInputs)
{
    SlotContainer *conf = ratio_conf();
    struct Case {
        const char *name;
        int frame_remove, conf_remove;
        float f0;
        int nhar;
    } cases[] = {
        {"no F0", FRM_F0, -1, 200.0f, 20},      {"no harmonics slot", FRM_HM, -1, 200.0f, 20},
        {"no noise", FRM_NM, -1, 200.0f, 20},   {"no Nyquist", -1, CONF_FNYQ, 200.0f, 20},
        {"no warp", -1, CONF_NOSWARP, 200.0f, 20}, {"unvoiced", -1, -1, 0.0f, 20},
        {"no harmonic", -1, -1, 200.0f, 0},     {"two harmonics", -1, -1, 200.0f, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case removes slots from its own copy of the conf, so later cases still start from a
        // complete one.
        SlotContainer *cf = slots_copy(conf);
        SlotContainer *f = ratio_frame(c.f0, c.nhar, 0.2f, 16, -30.0f);
        if (c.frame_remove >= 0) slots_remove(f, c.frame_remove);
        if (c.conf_remove >= 0) slots_remove(cf, c.conf_remove);
        EXPECT_EQ(frame_noise_ratio(f, cf, 0), nullptr);
        EXPECT_EQ(frame_noise_ratio(f, cf, 1), nullptr);
        slots_free(f);
        slots_free(cf);
    }
    slots_free(conf);
}

} // namespace test_frameutil_cpp
