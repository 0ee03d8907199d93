/*
 * Tests the record types that make up a frame: phase wrapping, harmonic records, noise records,
 * waveform records, glottal-generator records and whole frames. Each test builds a record with
 * known values, runs one operation, and compares the result either exactly or within a tolerance.
 * Copies are checked for independence by changing the source after copying. Free functions are
 * also called with NULL, and constructors with negative sizes are expected to return NULL.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/conf.h"
#include "model/frame.h"
#include "support/pyref.h"

namespace test_frame_cpp
{

static const float kPi = 3.14159265358979f;

// The reference computes each expected value independently. For harmonic k it adds (k + 1) times
// the shift to the phase, rounds the sum to float32, divides by 2 pi, rounds the quotient half
// away from zero, and subtracts that many turns. For example, phase 7 with shift 0 gives a
// quotient of about 1.114, which rounds to 1, so the result is 7 - 2 pi, about 0.717.
TEST(FrameWrap, MatchesNumpyReferenceBitForBit)
{
    /* Phases and shifts over several turns, both signs, exact multiples
     * of pi near the edges; numpy applies the same rule independently. */
    std::vector<float> phase, shift;
    for (int i = 0; i < 40; i++) {
        phase.push_back(-12.0f + 0.61f * (float)i);
        shift.push_back((i % 2 ? -1.0f : 1.0f) * 0.37f * (float)(i % 11));
    }
    // Edge inputs: plus and minus pi with no shift, and zero phase shifted by pi, which puts
    // harmonic k at (k + 1) pi before wrapping.
    phase.push_back(kPi);
    shift.push_back(0.0f);
    phase.push_back(-kPi);
    shift.push_back(0.0f);
    phase.push_back(0.0f);
    shift.push_back(kPi);

    std::vector<float> got;
    for (size_t i = 0; i < phase.size(); i++) {
        /* Harmonic 0..3 of a record whose phases are all phase[i]. */
        float p[4] = {phase[i], phase[i], phase[i], phase[i]};
        frame_wrap_phases(p, 4, shift[i]);
        got.insert(got.end(), p, p + 4);
    }
    // pyref_run passes the phases and shifts to the snippet as float arrays named inputs and reads
    // back its single outputs array.
    auto out = pyref_run(
        "p = inputs[0].astype(np.float32); x = inputs[1].astype(np.float32)\n"
        "res = []\n"
        "for pi_, xi in zip(p, x):\n"
        "    for k in range(4):\n"
        "        s = np.float32(np.float64(pi_) + np.float64(k + 1) * np.float64(xi))\n"
        "        q = np.float64(s) / (2 * np.pi)\n"
        "        r = np.sign(q) * np.floor(np.abs(q) + 0.5)\n"
        "        res.append(np.float32(np.float64(s) - 2 * np.pi * r))\n"
        "outputs = [np.array(res, dtype=np.float32)]\n",
        {pyref_from_floats(phase.data(), (int)phase.size()), pyref_from_floats(shift.data(), (int)shift.size())});
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), got.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i], (float)out[0][i]) << "index " << i;
        // The bound allows pi plus a relative 1e-7, because the float nearest pi and the float64
        // arithmetic can land a hair above kPi.
        EXPECT_LE(std::fabs(got[i]), kPi * (1.0f + 1e-7f)) << "index " << i;
    }
}

TEST(HarmonicRecord, ShiftByQuarterTurn)
{
    HarmonicRecord *h = harm_new(4);
    // A new record starts with all phases at zero, so harmonic k moves to (k + 1) pi/2. That gives
    // pi/2, then pi wrapped to -pi, then 3 pi/2 wrapped to -pi/2, then 2 pi wrapped to 0.
    harm_shift_phase(h, kPi / 2.0f);
    EXPECT_FLOAT_EQ(h->phase[0], kPi / 2.0f);
    /* The float nearest pi lies above pi and wraps down to -pi. */
    EXPECT_LT(h->phase[1], 0.0f);
    EXPECT_NEAR(h->phase[1], -kPi, 1e-6);
    EXPECT_NEAR(h->phase[2], -kPi / 2.0f, 1e-6);
    EXPECT_NEAR(h->phase[3], 0.0f, 1e-6);

    /* x = 0 re-wraps stored phases and leaves in-range ones alone. */
    h->phase[0] = 7.0f;
    h->phase[1] = -0.5f;
    h->phase[2] = 3.0f;
    h->phase[3] = -9.5f;
    harm_shift_phase(h, 0.0f);
    // 7 is about 1.11 turns and loses one turn. -9.5 is about -1.51 turns, which rounds to -2, so
    // it gains two turns and ends near 3.07.
    EXPECT_FLOAT_EQ(h->phase[0], 7.0f - 2.0f * kPi);
    EXPECT_EQ(h->phase[1], -0.5f);
    EXPECT_EQ(h->phase[2], 3.0f);
    EXPECT_NEAR(h->phase[3], -9.5f + 4.0f * kPi, 1e-6);
    harm_free(h);
}

TEST(HarmonicRecord, PowerAndEmptyRecord)
{
    HarmonicRecord *e = harm_new(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->nhar, 0);
    float *pe = harm_power(e, 0);
    EXPECT_NE(pe, nullptr); /* an empty array, not a failure */
    free(pe);
    harm_free(e);

    HarmonicRecord *h = harm_new(3);
    h->ampl[0] = 2.0f;
    h->ampl[1] = 0.1f;
    h->ampl[2] = 0.0f;
    float *p = harm_power(h, 0);
    float *db = harm_power(h, 1);
    // Mode 0 returns the linear power 0.5 * ampl squared, so amplitude 2 gives 2. Mode 1 returns
    // the same power in dB, so 2 gives 10 log10 2, about 3.0103, and amplitude 0 gives minus
    // infinity.
    EXPECT_EQ(p[0], 2.0f);
    // The expected value multiplies in the same order as the float arithmetic, so the comparison
    // can be exact.
    EXPECT_EQ(p[1], (0.5f * 0.1f) * 0.1f);
    EXPECT_EQ(p[2], 0.0f);
    EXPECT_FLOAT_EQ(db[0], 3.0103f);
    EXPECT_FLOAT_EQ(db[1], (float)(10.0 * std::log10((double)((0.5f * 0.1f) * 0.1f))));
    EXPECT_TRUE(std::isinf(db[2]) && db[2] < 0);
    free(p);
    free(db);
    harm_free(h);
    harm_free(NULL);
    EXPECT_EQ(harm_new(-1), nullptr);
}

// Amplitudes base + k and phases -base - k make every entry unique, so a value left over from an
// earlier content would show.
static HarmonicRecord *ramp(int n, float base)
{
    HarmonicRecord *h = harm_new(n);
    for (int k = 0; k < n; k++) {
        h->ampl[k] = base + (float)k;
        h->phase[k] = -base - (float)k;
    }
    return h;
}

TEST(HarmonicRecord, CopyIntoShrinksCountAndRegrowsWithoutLoss)
{
    HarmonicRecord *d = ramp(20, 100.0f);
    HarmonicRecord *s10 = ramp(10, 1.0f);
    HarmonicRecord *s15 = ramp(15, 2.0f);
    // Copying ten harmonics into a twenty-harmonic record lowers nhar to 10. The following
    // fifteen-harmonic copy must then restore all 15 entries from s15.
    ASSERT_EQ(harm_copy_into(d, s10), 0);
    EXPECT_EQ(d->nhar, 10);
    EXPECT_EQ(d->ampl[9], 10.0f);
    ASSERT_EQ(harm_copy_into(d, s15), 0); /* grows the arrays again */
    ASSERT_EQ(d->nhar, 15);
    for (int k = 0; k < 15; k++) {
        EXPECT_EQ(d->ampl[k], 2.0f + (float)k);
        EXPECT_EQ(d->phase[k], -2.0f - (float)k);
    }
    // The copy keeps 2.0 after d's first amplitude changes, so harm_copy gives the copy its own
    // arrays.
    HarmonicRecord *c = (HarmonicRecord *)harm_copy(d);
    d->ampl[0] = -1.0f;
    EXPECT_EQ(c->nhar, 15);
    EXPECT_EQ(c->ampl[0], 2.0f);
    EXPECT_EQ(c->phase[14], -16.0f);
    harm_free(c);
    harm_free(d);
    harm_free(s10);
    harm_free(s15);
}

TEST(NoiseRecord, NewHoldsDefaults)
{
    // Default noise record: empty channel envelopes, channel energy 1e-5, and a PSD at -120 dB on
    // every point.
    NoiseRecord *r = noise_new(4, 0, 64);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nchannel, 4);
    EXPECT_EQ(r->npsd, 64);
    for (int c = 0; c < 4; c++) {
        ASSERT_NE(r->chan_env[c], nullptr);
        EXPECT_EQ(r->chan_env[c]->nhar, 0);
        EXPECT_EQ(r->chan_energy[c], 1e-5f);
    }
    for (int i = 0; i < 64; i++) EXPECT_EQ(r->psd[i], -120.0f);
    noise_free(r);
    noise_free(NULL);
    // A negative channel count, envelope size or PSD size each gives NULL.
    EXPECT_EQ(noise_new(-1, 0, 4), nullptr);
    EXPECT_EQ(noise_new(1, -1, 4), nullptr);
    EXPECT_EQ(noise_new(1, 0, -4), nullptr);
}

// Every channel, envelope entry and PSD point gets a distinct value derived from base, so mixed-up
// channels fail the comparison.
static NoiseRecord *noise_sample(int nchannel, int nhar_e, int npsd, float base)
{
    NoiseRecord *r = noise_new(nchannel, nhar_e, npsd);
    for (int c = 0; c < nchannel; c++) {
        r->chan_energy[c] = base + (float)c;
        for (int k = 0; k < nhar_e; k++) {
            r->chan_env[c]->ampl[k] = base * 10.0f + (float)(c * nhar_e + k);
            r->chan_env[c]->phase[k] = 0.25f * (float)k;
        }
    }
    for (int i = 0; i < npsd; i++) r->psd[i] = -base - (float)i;
    return r;
}

static void expect_noise_equal(const NoiseRecord *a, const NoiseRecord *b)
{
    // The shapes are asserted first, because the value loops index both records using a's sizes.
    ASSERT_EQ(a->nchannel, b->nchannel);
    ASSERT_EQ(a->npsd, b->npsd);
    for (int i = 0; i < a->npsd; i++) EXPECT_EQ(a->psd[i], b->psd[i]);
    for (int c = 0; c < a->nchannel; c++) {
        EXPECT_EQ(a->chan_energy[c], b->chan_energy[c]);
        ASSERT_EQ(a->chan_env[c]->nhar, b->chan_env[c]->nhar);
        for (int k = 0; k < a->chan_env[c]->nhar; k++) {
            EXPECT_EQ(a->chan_env[c]->ampl[k], b->chan_env[c]->ampl[k]);
            EXPECT_EQ(a->chan_env[c]->phase[k], b->chan_env[c]->phase[k]);
        }
    }
}

TEST(NoiseRecord, CopyIntoReleasesSurplusChannelsAndRegrows)
{
    NoiseRecord *d = noise_sample(4, 3, 8, 1.0f);
    NoiseRecord *s2 = noise_sample(2, 5, 16, 2.0f);
    NoiseRecord *s4 = noise_sample(4, 4, 4, 3.0f);

    ASSERT_EQ(noise_copy_into(d, s2), 0);
    EXPECT_EQ(d->nchannel, 2); /* channels 2 and 3 released (LeakSanitizer checks) */
    expect_noise_equal(d, s2);

    ASSERT_EQ(noise_copy_into(d, s4), 0); /* two new channel envelopes */
    expect_noise_equal(d, s4);

    // Changing d's channel 3 and its PSD after the copy leaves c equal to s4, so noise_copy
    // duplicates the channel envelopes as well.
    NoiseRecord *c = (NoiseRecord *)noise_copy(d);
    d->chan_env[3]->ampl[0] = -5.0f;
    d->psd[0] = 0.0f;
    expect_noise_equal(c, s4);

    noise_free(c);
    noise_free(d);
    noise_free(s2);
    noise_free(s4);
}

TEST(WaveRecord, NewCopyAndOffsets)
{
    WaveRecord *w = wave_new(NULL, 5, 10.0f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->n, 5);
    for (int i = 0; i < 5; i++) EXPECT_EQ(w->samples[i], 0.0f);
    // Both expected offsets equal -n / (2 * rate): 5 / 20 = 0.25 here, and 3 / 4 = 0.75 below. A
    // NULL source gives zeroed samples.
    EXPECT_EQ(w->t_offset, -0.25f);
    EXPECT_EQ(w->gain, 1.0f);
    EXPECT_EQ(w->lead, 0);

    const float src[3] = {0.5f, -0.25f, 1.0f};
    WaveRecord *v = wave_new(src, 3, 2.0f);
    EXPECT_EQ(v->t_offset, -0.75f); /* odd n: a half-sample offset */
    EXPECT_EQ(v->samples[1], -0.25f);
    v->gain = 0.3f;
    v->lead = 17;
    v->t_offset = -0.1f;
    // Gain, lead and offset are changed after construction and must carry over into the copy.
    // Changing v's sample afterwards must not reach c.
    WaveRecord *c = (WaveRecord *)wave_copy(v);
    v->samples[1] = 9.0f;
    EXPECT_EQ(c->n, 3);
    EXPECT_EQ(c->rate, 2.0f);
    EXPECT_EQ(c->t_offset, -0.1f);
    EXPECT_EQ(c->gain, 0.3f);
    EXPECT_EQ(c->lead, 17);
    EXPECT_EQ(c->samples[1], -0.25f);

    // A zero-length record with a non-NULL source is valid and copies as empty, while a negative
    // length gives NULL.
    WaveRecord *z = wave_new(src, 0, 44100.0f);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->n, 0);
    WaveRecord *zc = (WaveRecord *)wave_copy(z);
    EXPECT_EQ(zc->n, 0);
    EXPECT_EQ(wave_new(NULL, -1, 1.0f), nullptr);

    wave_free(w);
    wave_free(v);
    wave_free(c);
    wave_free(z);
    wave_free(zc);
    wave_free(NULL);
}

TEST(GlottalGenRecord, CopySharesState)
{
    int counter = 3;
    GlottalGenRecord *g = ggen_new(NULL, &counter);
    EXPECT_EQ(g->filter_cutoff, 0.0f);
    EXPECT_EQ(g->filter_slope, 24.0f);
    EXPECT_EQ(g->low_freq_gain, 1.0f);
    g->filter_cutoff = 300.0f;
    // The copy points at the same state as the original. Freeing the original leaves that state
    // readable through the copy, with the counter still 3.
    GlottalGenRecord *c = (GlottalGenRecord *)ggen_copy(g);
    EXPECT_EQ(c->state, (void *)&counter);
    EXPECT_EQ(c->filter_cutoff, 300.0f);
    ggen_free(g);
    EXPECT_EQ(*(int *)c->state, 3);
    ggen_free(c);
    ggen_free(NULL);
}

TEST(Frame, NewAndDeepCopy)
{
    // The arguments are the harmonic count, channel count, envelope size and PSD size. The new
    // frame holds F0 at 0, an empty harmonic record and a default noise record: three slots.
    SlotContainer *f = frame_new(0, 4, 0, 64);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->count, 3);
    float f0 = -1.0f;
    ASSERT_EQ(slots_get_float(f, FRM_F0, &f0), 1);
    EXPECT_EQ(f0, 0.0f);
    const HarmonicRecord *hm = (const HarmonicRecord *)slots_get(f, FRM_HM);
    ASSERT_NE(hm, nullptr);
    EXPECT_EQ(hm->nhar, 0);
    const NoiseRecord *nm = (const NoiseRecord *)slots_get(f, FRM_NM);
    ASSERT_NE(nm, nullptr);
    EXPECT_EQ(nm->nchannel, 4);
    EXPECT_EQ(nm->npsd, 64);
    EXPECT_EQ(nm->psd[63], -120.0f);

    /* Whole-frame copies are deep, waveform segment included. */
    const float smp[2] = {1.0f, 2.0f};
    slots_attach(f, FRM_TRS, wave_new(smp, 2, 8000.0f), wave_free, wave_copy);
    // slots_copy uses the copy functions registered by slots_attach, so later edits to f's
    // waveform and noise do not show in c.
    SlotContainer *c = slots_copy(f);
    ((WaveRecord *)slots_get(f, FRM_TRS))->samples[0] = 0.0f;
    ((NoiseRecord *)slots_get(f, FRM_NM))->psd[0] = 0.0f;
    EXPECT_EQ(((WaveRecord *)slots_get(c, FRM_TRS))->samples[0], 1.0f);
    EXPECT_EQ(((NoiseRecord *)slots_get(c, FRM_NM))->psd[0], -120.0f);
    slots_free(f);
    slots_free(c);

    // A negative harmonic count or PSD size gives no frame.
    EXPECT_EQ(frame_new(-1, 4, 0, 64), nullptr);
    EXPECT_EQ(frame_new(0, 4, 0, -64), nullptr);
}

} // namespace test_frame_cpp
