/* Offline synthesis of synthetic frame sequences: the driver's checks and
 * mixing, the noise shaping, the periodic part against the real-time
 * synthesiser, and the glottal mode's gain. */
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <functional>
#include <vector>

#include "../rtsynth/rtfixture.h"
#include "dsp/bandavg.h"
#include "dsp/dspfft.h"
#include "dsp/periodogram.h"
#include "dsp/rng.h"
#include "dsp/warpaxis.h"
#include "offline/osynth.h"
#include "speech/noise.h"

namespace test_osynth_cpp
{

namespace {

const float kRate = 44100.0f;
const float kHop160 = 160.0f / 44100.0f;

/* A fresh sequence of n frames made by make(i) on rt_conf(thop); every
 * run builds its own, since a synthesis changes the sequence. */
FrameSequence *make_seq(float thop, int n, std::function<SlotContainer *(const SlotContainer *, int)> make)
{
    SlotContainer *conf = rt_conf(thop);
    slots_set_int(conf, CONF_NFRM, n);
    FrameSequence *s = fseq_new(conf, 0);
    slots_free(conf);
    for (int i = 0; i < n; i++) s->frames[i] = make(s->conf, i);
    return s;
}

int npsd_of(const SlotContainer *conf)
{
    int32_t k = 0;
    slots_get_int(conf, CONF_NPSD, &k);
    return k;
}

/* Frame with one harmonic model and a noise record whose PSD is psd_db
 * (-120: silent) at every point and channel energies e. */
SlotContainer *hnm_frame(const SlotContainer *conf, float f0, int nhar, float phase0, float e, float psd_db)
{
    SlotContainer *f = harm_frame(f0, nhar, [](int k) { return 1.0f / (float)(k + 1); },
                                  [&](int k) { return phase0 * (float)(k + 1); });
    slots_attach(f, FRM_NM, flat_noise(4, npsd_of(conf), e, psd_db), noise_free, noise_copy);
    return f;
}

OfflineSynthResult *run(int glottal, FrameSequence *s)
{
    RtSynthOptions *o = rtsyn_options_new(kRate);
    o->glottal = glottal;
    OfflineSynthResult *r = osyn_synthesize(o, s);
    free(o);
    return r;
}

TEST(OfflineSynth, RefusesSequencesTheStagesCannotRead)
{
    auto unvoiced = [](const SlotContainer *c, int) { return hnm_frame(c, 0.0f, 0, 0, 0, -120); };
    struct Case {
        const char *what;
        std::function<void(FrameSequence *)> spoil;
        bool ok;
    } cases[] = {
        {"intact", [](FrameSequence *) {}, true},
        {"no CONF_CHANFREQ", [](FrameSequence *s) { slots_remove(s->conf, CONF_CHANFREQ); }, false},
        {"no CONF_NOSWARP", [](FrameSequence *s) { slots_remove(s->conf, CONF_NOSWARP); }, false},
        {"missing frame", [](FrameSequence *s) { slots_free(s->frames[2]); s->frames[2] = nullptr; }, false},
        {"voiced, no HM, no VT", [](FrameSequence *s) {
             slots_set_float(s->frames[1], FRM_F0, 200.0f);
             slots_remove(s->frames[1], FRM_HM);
             slots_set_float(s->frames[1], FRM_RD, 1.0f);
         }, false},
        {"unvoiced without HM", [](FrameSequence *s) { slots_remove(s->frames[1], FRM_HM); }, true},
        {"fewer channels than the conf", [](FrameSequence *s) {
             slots_attach(s->frames[0], FRM_NM, flat_noise(2, 64, 0, -120), noise_free, noise_copy);
         }, false},
    };
    for (const Case &c : cases) {
        FrameSequence *s = make_seq(0.005f, 4, unvoiced);
        c.spoil(s);
        OfflineSynthResult *r = run(0, s);
        EXPECT_EQ(r != nullptr, c.ok) << c.what;
        osyn_result_free(r);
        fseq_free(s);
    }
}

TEST(OfflineSynth, LengthIsNfrmPlusOneHopsRoundedHalfAway)
{
    struct Case {
        float thop, rate;
        int nfrm, nsample;
    } cases[] = {{0.25f, 201.0f, 1, 101}, {0.005f, 44100.0f, 0, 221}, {0.005f, 44100.0f, 9, 2205}};
    for (const Case &c : cases) {
        FrameSequence *s = make_seq(c.thop, c.nfrm, [](const SlotContainer *cf, int) { return hnm_frame(cf, 0, 0, 0, 0, -120); });
        RtSynthOptions *o = rtsyn_options_new(c.rate);
        OfflineSynthResult *r = osyn_synthesize(o, s);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->nsample, c.nsample);
        EXPECT_EQ(r->rate, c.rate);
        osyn_result_free(r);
        free(o);
        fseq_free(s);
    }
}

TEST(OfflineSynth, SignalIsPeriodicPlusNoiseAndVoicedFramesGainHarmonics)
{
    rng_srand(7);
    FrameSequence *s = make_seq(0.005f, 30, [](const SlotContainer *c, int i) {
        SlotContainer *f = hnm_frame(c, 150.0f + (float)i, 20, 0.3f, 1e-3f, -30.0f);
        return f;
    });
    OfflineSynthResult *r = run(0, s);
    ASSERT_NE(r, nullptr);
    double ep = 0, en = 0;
    for (int k = 0; k < r->nsample; k++) {
        ASSERT_EQ(r->signal[k], r->periodic[k] + r->noise[k]) << k;
        ep += (double)r->periodic[k] * r->periodic[k];
        en += (double)r->noise[k] * r->noise[k];
    }
    EXPECT_GT(ep, 1.0);
    EXPECT_GT(en, 1e-6);
    osyn_result_free(r);
    fseq_free(s);
}

/* Segments of frame 0 at the output rate with t_offset 0 and samples of 1,
 * over a silent noise part: the noise part shows the mixing weights. */
TEST(OfflineSynth, SegmentWeightsFollowTheTrapezoidWithItsJump)
{
    struct Case {
        int len;
        float gain;
        std::function<float(int)> weight;
    } cases[] = {
        {10, 1.0f, [](int j) { return (float)(10 - j) / 64.0f; }},
        {100, 1.0f, [](int j) { return j <= 36 ? (float)j / 64.0f : (float)(100 - j) / 64.0f; }},
        {300, 1.0f, [](int j) { return j < 64 ? (float)j / 64.0f : j > 236 ? (float)(300 - j) / 64.0f : 1.0f; }},
        {300, 0.5f, [](int j) { return 0.5f * (j < 64 ? (float)j / 64.0f : j > 236 ? (float)(300 - j) / 64.0f : 1.0f); }},
    };
    for (const Case &c : cases) {
        FrameSequence *s = make_seq(0.005f, 8, [](const SlotContainer *cf, int) { return hnm_frame(cf, 0, 0, 0, 0, -120); });
        std::vector<float> ones(c.len, 1.0f);
        WaveRecord *w = wave_new(ones.data(), c.len, kRate);
        w->t_offset = 0.0f;
        w->gain = c.gain;
        slots_attach(s->frames[0], FRM_TRS, w, wave_free, wave_copy);
        OfflineSynthResult *r = run(0, s);
        ASSERT_NE(r, nullptr);
        for (int j = 0; j < c.len; j++) ASSERT_FLOAT_EQ(r->noise[j], c.weight(j)) << c.len << " " << j;
        for (int j = c.len; j < r->nsample; j++) ASSERT_EQ(r->noise[j], 0.0f);
        osyn_result_free(r);
        fseq_free(s);
    }
    // A centred segment of 200 samples on frame 0: its first 100 fall before the output.
    FrameSequence *s = make_seq(0.005f, 8, [](const SlotContainer *cf, int) { return hnm_frame(cf, 0, 0, 0, 0, -120); });
    std::vector<float> ones(200, 1.0f);
    slots_attach(s->frames[0], FRM_TRS, wave_new(ones.data(), 200, kRate), wave_free, wave_copy);
    OfflineSynthResult *r = run(0, s);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->noise[0], 1.0f);                 // j = 100
    EXPECT_FLOAT_EQ(r->noise[99], 1.0f / 64.0f);        // j = 199
    EXPECT_EQ(r->noise[100], 0.0f);
    osyn_result_free(r);
    fseq_free(s);
}

/* White Gaussian excitation shaped to a sloping PSD: the band powers of
 * the result, measured with the stage's own window and band rule over
 * many frames, follow the requested levels to within 1.5 dB. */
TEST(OfflineSynth, ShapedNoiseFollowsTheRequestedPsd)
{
    const int nfrm = 600;
    FrameSequence *s = make_seq(0.005f, nfrm, [](const SlotContainer *c, int) {
        SlotContainer *f = hnm_frame(c, 0, 0, 0, 0, 0);
        NoiseRecord *nm = (NoiseRecord *)slots_get(f, FRM_NM);
        for (int m = 0; m < nm->npsd; m++) nm->psd[m] = -10.0f - 0.5f * (float)m;
        return f;
    });
    const int K = npsd_of(s->conf);
    const int nsample = (int)lroundf(0.005f * kRate * (nfrm + 1));
    rng_srand(3);
    float *exc = smod_gaussian_noise(nsample);
    float *y = osyn_shape_noise(s, nfrm, 0.005f, kRate, exc, nsample);
    ASSERT_NE(y, nullptr);

    const int L = 441, N = 1024, H = 512;
    std::vector<float> w(L), re(N), im(N), work(2 * N), P(H + 1), acc(H + 1, 0.0f);
    float E = 0;
    for (int j = 0; j < L; j++) {
        w[j] = (float)(0.5 * (1 - cos(2 * M_PI * j / (L - 1))));
        E += w[j] * w[j];
    }
    int count = 0;
    for (int c = 2000; c + L < nsample - 2000; c += L / 2, count++) {
        std::fill(re.begin(), re.end(), 0.0f);
        for (int j = 0; j < L; j++) re[j] = y[c + j] * w[j];
        dsp_fft(re.data(), nullptr, re.data(), im.data(), N, work.data(), -1.0f);
        dsp_power_spectrum(re.data(), im.data(), N, E, P.data());
        for (int k = 0; k <= H; k++) acc[k] += P[k];
    }
    for (float &a : acc) a /= (float)count;
    float fnyq = 0, warp = 0;
    slots_get_float(s->conf, CONF_FNYQ, &fnyq);
    slots_get_float(s->conf, CONF_NOSWARP, &warp);
    float *axis = dsp_warped_axis(0.0f, fnyq, K, warp);
    float *B = dsp_interp_extrap(acc.data(), H + 1, kRate / 2, axis, K);
    for (int m = 4; m < K - 1; m++)
        EXPECT_NEAR(10.0 * log10(B[m]), -10.0 - 0.5 * m, 1.5) << "point " << m << " at " << axis[m] << " Hz";
    free(axis);
    free(B);
    free(exc);
    free(y);
    fseq_free(s);
}

TEST(OfflineSynth, ShapingSkipsSilentFramesAndKeepsTheExcitation)
{
    for (float level : {-100.0f, -100.01f}) {
        FrameSequence *s = make_seq(0.005f, 5, [&](const SlotContainer *c, int i) {
            return hnm_frame(c, 0, 0, 0, 0, i == 2 ? level : -200.0f);
        });
        const int n = 1323;
        std::vector<float> exc(n, 0.0f);
        exc[441] = 1.0f;
        std::vector<float> keep = exc;
        float *y = osyn_shape_noise(s, 5, 0.005f, kRate, exc.data(), n);
        double e = 0;
        for (int k = 0; k < n; k++) e += fabs(y[k]);
        if (level == -100.0f)
            EXPECT_GT(e, 0.0);
        else
            EXPECT_EQ(e, 0.0);
        EXPECT_EQ(exc, keep);
        free(y);
        fseq_free(s);
    }
}

/* The same steady harmonic frames through the real-time synthesiser (frame
 * k's instant at output sample 1764 + 160 k) and offline (at 160 k), with
 * the noise silenced (PSD -120 dB): sample for sample within 1e-4 of a
 * signal of peak about 2, once both have left their first frames. */
TEST(OfflineSynth, PeriodicPartAgreesWithTheRealTimeSynthesiser)
{
    const int n = 60;
    const float f0 = 221.0f;
    auto frame = [&](const SlotContainer *c, int i) {
        float run = (float)fmod(2.0 * M_PI * f0 * 160.0 * i / 44100.0, 2.0 * M_PI);
        return hnm_frame(c, f0, 30, run, 0.0f, -120.0f);
    };
    FrameSequence *s = make_seq(kHop160, n, frame);
    OfflineSynthResult *r = run(0, s);
    ASSERT_NE(r, nullptr);

    RtSynth *rt = rt_make(kRate, kHop160, 0);
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(rtsyn_set_latency(rt, 1764), 1764);
    SlotContainer *conf = rt_conf(kHop160);
    Vec y = rt_render(rt, n, [&](int i) { return frame(conf, i); });
    rtsyn_free(rt);
    slots_free(conf);

    double peak = 0;
    int checked = 0;
    for (int k = 160 * 3; k < 160 * (n - 3); k++) {
        if ((size_t)(1764 + k) >= y.size()) break;
        ASSERT_NEAR(r->periodic[k], y[1764 + k], 1e-4f) << k;
        peak = fmax(peak, fabs(r->periodic[k]));
        checked++;
    }
    EXPECT_GT(checked, 160 * 40);
    EXPECT_GT(peak, 1.0);
    osyn_result_free(r);
    fseq_free(s);
}

/* Glottal mode on a steady vowel at 160-sample hops. */
SlotContainer *vowel(const SlotContainer *conf, int i, float f0, int flag)
{
    int nh = 60;
    SlotContainer *f = sf_frame(f0, 1.2f, nh, (float)fmod(2.0 * M_PI * f0 * 160.0 * i / 44100.0, 2.0 * M_PI), flag, vowel_db);
    slots_attach(f, FRM_NM, flat_noise(4, npsd_of(conf), 0, -120), noise_free, noise_copy);
    return f;
}

TEST(OfflineSynth, GlottalModeWithoutFlagsIsTheHarmonicSum)
{
    auto mk = [](const SlotContainer *c, int i) { return vowel(c, i, 200.0f, 0); };
    FrameSequence *a = make_seq(kHop160, 20, mk);
    FrameSequence *b = make_seq(kHop160, 20, mk);
    OfflineSynthResult *ra = run(1, a), *rb = run(0, b);
    ASSERT_TRUE(ra && rb);
    // Whole-sample hops: trunc and round agree and the phase correction is 0.
    for (int k = 0; k < ra->nsample; k++) ASSERT_EQ(ra->periodic[k], rb->periodic[k]) << k;
    // Both runs attached the harmonic models they built.
    EXPECT_NE(slots_get(a->frames[5], FRM_HM), nullptr);
    osyn_result_free(ra), osyn_result_free(rb);
    fseq_free(a), fseq_free(b);
}

TEST(OfflineSynth, GlottalModeSwitchesToPulsesAndItsTailFallsSilent)
{
    // 30 flagged voiced frames, then 10 unvoiced ones.
    auto mk = [](const SlotContainer *c, int i) {
        return i < 30 ? vowel(c, i, 200.0f, 1) : hnm_frame(c, 0, 0, 0, 0, -120);
    };
    FrameSequence *g = make_seq(kHop160, 40, mk);
    FrameSequence *h = make_seq(kHop160, 40, [](const SlotContainer *c, int i) {
        return i < 30 ? vowel(c, i, 200.0f, 0) : hnm_frame(c, 0, 0, 0, 0, -120);
    });
    OfflineSynthResult *rg = run(1, g), *rh = run(1, h);
    ASSERT_TRUE(rg && rh);
    // Before the third pulse the gain is 0: the output is the harmonic sum.
    for (int k = 0; k < 160; k++) ASSERT_EQ(rg->periodic[k], rh->periodic[k]) << k;
    // In the middle it is the pulse train: different samples, similar level.
    double d = 0, e = 0, eh = 0;
    for (int k = 160 * 10; k < 160 * 25; k++) {
        d += fabs(rg->periodic[k] - rh->periodic[k]);
        e += (double)rg->periodic[k] * rg->periodic[k];
        eh += (double)rh->periodic[k] * rh->periodic[k];
    }
    EXPECT_GT(d, 1e-3);
    EXPECT_NEAR(sqrt(e / eh), 1.0, 0.5);
    // From the last voiced position (29 * 160) on the gain is 0, so only the
    // harmonic sum is heard there; the frames of the pulse train made no
    // harmonic blocks, so the output drops to silence although pulses
    // were made for that stretch.
    for (int k = 29 * 160; k < rg->nsample; k++) ASSERT_EQ(rg->periodic[k], 0.0f) << k;
    double tail = 0;
    for (int k = 29 * 160; k < 30 * 160; k++) tail += fabs(rh->periodic[k]);
    EXPECT_GT(tail, 0.1);  // the unflagged run still has its last block there
    osyn_result_free(rg), osyn_result_free(rh);
    fseq_free(g), fseq_free(h);
}

/* Low F0 under short hops gives frames without a pulse (m = 0), whose
 * spacing is infinite or undefined: the call stays finite and defined. */
TEST(OfflineSynth, FramesThatMakeNoPulseAreHandled)
{
    FrameSequence *s = make_seq(kHop160, 30, [](const SlotContainer *c, int i) { return vowel(c, i, 45.0f, 1); });
    OfflineSynthResult *r = run(1, s);
    ASSERT_NE(r, nullptr);
    double e = 0;
    for (int k = 0; k < r->nsample; k++) {
        ASSERT_TRUE(std::isfinite(r->periodic[k])) << k;
        e += fabs(r->periodic[k]);
    }
    EXPECT_GT(e, 0.0);
    osyn_result_free(r);
    fseq_free(s);
}

/* Channel energies 0 on unvoiced frames give a contour of the 1e-8 floor,
 * so the excitation is about 1e-4 times the band noise, at any rate (at
 * 16 kHz the fourth band starts at half the rate and ends the channel loop;
 * at 44.1 kHz all four are drawn). */
TEST(OfflineSynth, NoiseExcitationFollowsTheChannelContour)
{
    struct Case {
        float rate;
    } cases[] = {{16000.0f}, {44100.0f}};
    for (const Case &c : cases) {
        FrameSequence *s = make_seq(0.005f, 10, [](const SlotContainer *cf, int) { return hnm_frame(cf, 0, 0, 0, 0, -120); });
        float f0s[10] = {0};
        const int n = (int)lroundf(0.005f * c.rate * 11);
        float *x = osyn_noise_excitation(nullptr, s, f0s, 10, 0.005f, c.rate, n);
        ASSERT_NE(x, nullptr);
        double peak = 0;
        for (int k = 0; k < n; k++) peak = fmax(peak, fabs(x[k]));
        EXPECT_GT(peak, 0.0);
        EXPECT_LT(peak, 1e-3);
        const int last = (int)lroundf(0.005f * c.rate * 10);
        for (int k = last; k < n; k++) ASSERT_EQ(x[k], 0.0f) << "the last hop gets no window";
        free(x);
        fseq_free(s);
    }
}

}  // namespace

} // namespace test_osynth_cpp
