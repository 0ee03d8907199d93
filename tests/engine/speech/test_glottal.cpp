/*
 * Checks the glottal pulse code in four groups: the Gaussian draw built from two generator values,
 * how a key point's means and spreads reshape a pulse held in shape form, the per-pulse callback
 * that blends an envelope of key points by a pulse counter, and the flow and spectrum curves of a
 * keyed pulse. The generator's state is global, so every check that depends on draws seeds it or
 * sets it just before the call. Helpers build a neutral key point, shape-form pulses at a given Rd
 * and F0, and frames carrying an envelope.
 */
#include <gtest/gtest.h>

#include <math.h>
#include <vector>

#include "dsp/rng.h"
#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"
#include "session/genv.h"
#include "speech/glottal.h"
#include "speech/lfmodel.h"
#include "speech/noise.h"

namespace test_glottal_cpp
{

static GlottalKeyPoint neutral_point()
{
    // Zero initialisation sets every mean and spread to zero. An amplitude mean of 1 keeps the
    // gain at unity, so Ee comes out as 1.
    GlottalKeyPoint kp = {};
    kp.amplitude_mean = 1.0f;
    return kp;
}

/* A pulse in shape form at Rd, F0. */
static LfParams shape_at(float rd, float f0)
{
    // Builds timing parameters from Rd, a period of 1/f0 and Ee 1, then converts them to the shape
    // form (open_rate, skew, return_rate) that glot_apply_key_values works on.
    return lfm_timing_to_shape(lfm_params_from_rd(rd, 1.0f / f0, 1.0f));
}

/* Finds a generator state whose next draw is r. */
static uint32_t state_before(int r)
{
    // The search starts at 1, so state zero is never tried. It returns the first matching state
    // and keeps looping if no state produces r.
    for (uint32_t s = 1;; s++) {
        rng_set_state(s);
        if (rng_rand() == r) return s;
    }
}

TEST(GlottalDraw, BoxMullerFromTwoSuccessiveDraws)
{
    // A fixed seed makes the 200 draws per form reproducible.
    rng_srand(77);
    for (int form : {SMOD_GAUSS_TABLE, SMOD_GAUSS_PULSE}) {
        for (int i = 0; i < 200; i++) {
            // The two raw values are read and the state is rewound, so smod_gaussian_draw consumes
            // exactly r1 (radius) and r2 (angle) and can be compared with a double-precision
            // reference.
            uint32_t st = rng_get_state();
            int r1 = rng_rand(), r2 = rng_rand();
            rng_set_state(st);
            float z = smod_gaussian_draw(form);
            double u1 = r1 / 32767.0, u2 = r2 / 32767.0;
            // When r1 is 0 the reference's log(0) is infinite, so that case is skipped here and
            // checked separately below.
            if (r1 == 0) continue;
            double ref = sqrt(-2.0 * log(u1)) * cos(2.0 * M_PI * u2);
            EXPECT_NEAR(z, ref, 2e-3 * (1.0 + fabs(ref))) << r1 << " " << r2;
        }
    }
    /* u = 0 and u = 1 give finite radii: about 13.27 and about 0.002. */
    for (int form : {SMOD_GAUSS_TABLE, SMOD_GAUSS_PULSE}) {
        // Forces the first draw to 0, so u1 = 0. The radius must stay finite and within the stated
        // 13.27.
        rng_set_state(state_before(0));
        float z0 = smod_gaussian_draw(form);
        EXPECT_TRUE(std::isfinite(z0));
        EXPECT_LE(fabsf(z0), 13.3f);
        // A first draw of RNG_MAX gives u1 = 1 and a radius near zero.
        rng_set_state(state_before(RNG_MAX));
        float z1 = smod_gaussian_draw(form);
        EXPECT_TRUE(std::isfinite(z1));
        EXPECT_LT(fabsf(z1), 0.01f);
    }
}

TEST(GlottalDraw, MomentsOfTheQuantisedBoxMuller)
{
    /* z = r cos(e) with r^2 = -2 ln u, u = k/32767 (k = 0 .. 32767, u = 0
     * taking the fast logarithm's -88.03) and e uniform: E[z^2] = E[r^2]/2,
     * E[z^4] = 3 E[r^4]/8. The u = 0 radius of 13.27 lifts the kurtosis
     * above a normal's 3. */
    double er2 = 0, er4 = 0;
    // Every value k is weighted by 1/32768, treating the draw as uniform over 0..32767. k = 0 uses
    // the fast logarithm's floor of -88.029.
    for (int k = 0; k <= RNG_MAX; k++) {
        double l = k ? log(k / 32767.0) : -88.029;
        er2 += -2.0 * l / 32768.0;
        er4 += 4.0 * l * l / 32768.0;
    }
    const double want2 = er2 / 2.0, want4 = 3.0 * er4 / 8.0;
    rng_srand(2024);
    const int n = 400000;
    double m1 = 0, m2 = 0, m4 = 0;
    for (int i = 0; i < n; i++) {
        double z = smod_gaussian_draw(SMOD_GAUSS_PULSE);
        m1 += z;
        m2 += z * z;
        m4 += z * z * z * z;
    }
    m1 /= n;
    m2 /= n;
    m4 /= n;
    EXPECT_NEAR(m1, 0.0, 0.01);
    // The quantised E[r^2]/2 must already be within 0.005 of 1, so the draw has close to unit
    // variance.
    EXPECT_NEAR(want2, 1.0, 0.005);
    EXPECT_NEAR(m2, want2, 0.01);
    EXPECT_NEAR(m4, want4, 0.05 * want4);
}

TEST(GlottalKeyValues, NeutralPointKeepsThePulse)
{
    for (float rd : {0.3f, 1.0f, 2.5f}) {
        LfParams s = shape_at(rd, 180.0f), s0 = s;
        rng_srand(5);
        // With every spread at zero, the neutral point must still leave the pulse as it was.
        float off = glot_apply_key_values(&s, neutral_point());
        /* Exactly ten draws are consumed. */
        uint32_t after = rng_get_state();
        rng_srand(5);
        for (int i = 0; i < 10; i++) rng_rand();
        EXPECT_EQ(after, rng_get_state());

        // The offset equals its zero mean exactly, and Ee is set to the amplitude mean of 1.
        EXPECT_EQ(off, 0.0f);
        EXPECT_EQ(s.Ee, 1.0f);
        EXPECT_EQ(s.period, s0.period);
        EXPECT_NEAR(s.return_rate, s0.return_rate, 1e-3 * s0.return_rate);
        EXPECT_NEAR(s.open_rate, s0.open_rate, 1e-3 * s0.open_rate);
        EXPECT_NEAR(s.skew, s0.skew, 1e-3 * s0.skew);
    }
}

TEST(GlottalKeyValues, MeansMoveEachQuantityToItsBounds)
{
    const LfParams s0 = shape_at(1.0f, 200.0f);
    // tp as a fraction of the period, because open_rate = 0.5/tp.
    const float tp0 = 0.5f / s0.open_rate;
    struct Case {
        const char* what;
        float GlottalKeyPoint::*field;
        float mean;
    };
    // Each case moves one mean of a neutral point. A return mean of +1 divides return_rate by 5
    // and -1 multiplies it by 20. A mean of +7 gives the same result as +1, showing the mean is
    // clamped. An open mean of -1 sets tp to 0.5/0.6, and +1 quarters tp. Gain and offset pass
    // through unchanged.
    const Case cases[] = {
        {"return +1", &GlottalKeyPoint::return_mean, 1.0f},
        {"return -1", &GlottalKeyPoint::return_mean, -1.0f},
        {"return +7 clamps", &GlottalKeyPoint::return_mean, 7.0f},
        {"open -1", &GlottalKeyPoint::open_mean, -1.0f},
        {"open +1", &GlottalKeyPoint::open_mean, 1.0f},
        {"skew +1", &GlottalKeyPoint::skew_mean, 1.0f},
        {"skew -1", &GlottalKeyPoint::skew_mean, -1.0f},
        {"gain 6", &GlottalKeyPoint::amplitude_mean, 6.0f},
        {"gain -3", &GlottalKeyPoint::amplitude_mean, -3.0f},
        {"offset -3", &GlottalKeyPoint::offset_mean, -3.0f},
        {"offset 0.4", &GlottalKeyPoint::offset_mean, 0.4f},
    };
    for (const Case& c : cases) {
        GlottalKeyPoint kp = neutral_point();
        kp.*(c.field) = c.mean;
        LfParams s = s0;
        float off = glot_apply_key_values(&s, kp);
        float tp = 0.5f / s.open_rate;
        float close = s.skew * tp;
        // The closing time te = skew*tp has an upper bound of the smaller of 0.9 - tp and 0.9*tp.
        // A skew mean of +1 drives te to this bound and -1 drives it to 0.01.
        float ub = fminf(0.9f - tp, 0.9f * tp);
        std::string w = c.what;
        if (w == "return +1") EXPECT_NEAR(s.return_rate, s0.return_rate / 5, 2e-3 * s.return_rate);
        if (w == "return -1") EXPECT_NEAR(s.return_rate, s0.return_rate * 20, 2e-3 * s.return_rate);
        if (w == "return +7 clamps") EXPECT_NEAR(s.return_rate, s0.return_rate / 5, 2e-3 * s.return_rate);
        if (w == "open -1") EXPECT_NEAR(tp, 0.5 / 0.6, 1e-3);
        if (w == "open +1") EXPECT_NEAR(tp, tp0 / 4, 1e-3 * tp0);
        if (w == "skew +1") EXPECT_NEAR(close, ub, 1e-3 * ub);
        if (w == "skew -1") EXPECT_NEAR(close, 0.01f, 1e-5);
        if (w == "gain 6") EXPECT_EQ(s.Ee, 4.0f);
        if (w == "gain -3") EXPECT_EQ(s.Ee, -1.0f);
        if (w == "offset -3") EXPECT_EQ(off, -1.0f);
        if (w == "offset 0.4") EXPECT_EQ(off, 0.4f);
        /* Whatever the means, the pulse stays a pulse. */
        LfParams t = lfm_shape_to_timing(s);
        EXPECT_GT(t.tp, 0.0f) << w;
        EXPECT_GT(t.te, t.tp) << w;
        EXPECT_LT(t.te, 1.0f) << w;
        EXPECT_GT(t.ta, 0.0f) << w;
    }
}

TEST(GlottalKeyValues, RandomnessScattersAroundTheMean)
{
    rng_srand(99);
    GlottalKeyPoint kp = neutral_point();
    kp.offset_mean = 0.1f;
    kp.offset_random = 0.05f;
    kp.amplitude_random = 0.2f;
    const int n = 20000;
    double so = 0, so2 = 0, sg = 0, sg2 = 0;
    for (int i = 0; i < n; i++) {
        LfParams s = shape_at(1.0f, 200.0f);
        double o = glot_apply_key_values(&s, kp);
        so += o;
        so2 += o * o;
        sg += s.Ee;
        sg2 += (double)s.Ee * s.Ee;
    }
    double mo = so / n, mg = sg / n;
    // Over 20000 pulses, each quantity has a sample mean equal to its mean and a sample standard
    // deviation equal to its spread. So the spread acts as a standard deviation around the mean.
    EXPECT_NEAR(mo, 0.1, 0.002);
    EXPECT_NEAR(sqrt(so2 / n - mo * mo), 0.05, 0.002);
    EXPECT_NEAR(mg, 1.0, 0.01);
    EXPECT_NEAR(sqrt(sg2 / n - mg * mg), 0.2, 0.006);
}

TEST(GlottalKeyValues, OpeningBeyondNineTenthsStaysFinite)
{
    /* An open rate at or below 0.5/0.9 leaves no room for the closing time. */
    for (float orate : {0.55f, 0.5f, 0.3f}) {
        for (float skew_mean : {-1.0f, 0.0f, 1.0f}) {
            LfParams s = shape_at(1.0f, 200.0f);
            // For example, open_rate 0.5 gives tp = 1.0, so the bound 0.9 - tp is -0.1.
            s.open_rate = orate;
            GlottalKeyPoint kp = neutral_point();
            kp.skew_mean = skew_mean;
            glot_apply_key_values(&s, kp);
            EXPECT_TRUE(std::isfinite(s.skew)) << orate;
            // Whatever the skew mean, te = skew*tp is pinned at 0.01, and skew stays finite.
            EXPECT_NEAR(s.skew * (0.5f / s.open_rate), 0.01f, 1e-4) << orate << " " << skew_mean;
        }
    }
}

/* A frame holding an envelope with the given indices; the offset mean of
 * point i is offsets[i]. */
static SlotContainer* frame_with(const std::vector<int>& idx, const std::vector<float>& offsets, int cycle)
{
    // The envelope is attached under FRM_GENV with its free and copy functions. Each check then
    // frees only the frame with slots_free.
    SlotContainer* f = slots_new(3);
    GlottalEnvelope* env = genv_new((int32_t)idx.size());
    env->cycle = cycle;
    for (size_t i = 0; i < idx.size(); i++) {
        env->points[i].pulse_index = idx[i];
        env->points[i].offset_mean = offsets[i];
    }
    slots_attach(f, FRM_GENV, env, genv_free, genv_copy);
    return f;
}

struct Pulse {
    LfParams shape;
    float offset;
};

static Pulse run_pulse(SlotContainer* f, int* counter, float f0 = 100.0f)
{
    Pulse p;
    p.shape = shape_at(1.0f, f0);
    p.offset = 0.0f;
    // The callback reads the frame's envelope, rewrites the shape and offset, and may advance the
    // counter.
    glot_pulse_callback(&p.shape, &p.offset, counter, f);
    return p;
}

TEST(GlottalCallback, CyclingEnvelopeBlendsWithRaisedCosine)
{
    // Points at pulse indices 0 and 10 with offset means 0 and 0.8, and cycling on.
    SlotContainer* f = frame_with({0, 10}, {0.0f, 0.8f}, 1);
    int counter = 0;
    for (int round = 0; round < 2; round++) {
        for (int k = 0; k < 10; k++) {
            ASSERT_EQ(counter, k);
            Pulse p = run_pulse(f, &counter);
            // The raised-cosine weight of fraction k/10. For example, k = 5 gives w = 0.5 and an
            // offset of 0.01*0.8*0.5 = 0.004. Here 0.01 is the period 1/f0 at 100 Hz, since offset
            // means are in periods.
            double w = (1.0 - cos(M_PI * k / 10.0)) / 2.0;
            EXPECT_NEAR(p.offset, 0.01 * 0.8 * w, 0.01 * 2e-3) << k;
            EXPECT_EQ(counter, k + 1);
        }
        /* At the last index the counter returns to 0 and the first point applies. */
        Pulse p = run_pulse(f, &counter);
        EXPECT_NEAR(p.offset, 0.0f, 0.01 * 2e-3);
        EXPECT_EQ(counter, 1);
        // Resets the counter so the next round starts again from 0, which the ASSERT_EQ at the top
        // of the loop requires.
        counter = 0;
    }
    slots_free(f);
}

TEST(GlottalCallback, HeldCounterAndSinglePoint)
{
    /* Without cycling the counter stays and past the last index the last
     * point applies as it is. */
    SlotContainer* f = frame_with({0, 4, 8}, {0.1f, 0.5f, -0.3f}, 0);
    // Counter 6 lies halfway between indices 4 and 8, so the weight is 0.5. The offset is
    // 0.02*(0.5 + (-0.8)*0.5) = 0.002 at 50 Hz.
    int counter = 6;
    Pulse p = run_pulse(f, &counter, 50.0f);
    EXPECT_EQ(counter, 6);
    EXPECT_NEAR(p.offset, 0.02 * (0.5 + (-0.8) * 0.5), 0.02 * 2e-3);
    // Past the last index, with cycling off, the last point's offset of -0.3 applies unblended.
    counter = 20;
    p = run_pulse(f, &counter, 50.0f);
    EXPECT_EQ(counter, 20);
    EXPECT_NEAR(p.offset, 0.02 * -0.3, 1e-6);
    slots_free(f);

    /* One key point applies to every pulse; cycling resets then advances. */
    f = frame_with({0}, {0.25f}, 1);
    for (int c0 : {0, 3, 100}) {
        counter = c0;
        p = run_pulse(f, &counter);
        // A single point gives 0.25*0.01 for any starting counter, and the counter ends at 1.
        EXPECT_NEAR(p.offset, 0.0025f, 1e-7);
        EXPECT_EQ(counter, 1);
    }
    slots_free(f);

    /* A counter below the first index: the weight of |fraction|. */
    f = frame_with({4, 8}, {0.0f, 1.0f}, 0);
    // The fraction is (2-4)/(8-4) = -0.5. Its magnitude of 0.5 weights the blend of 0 and 1,
    // giving 0.005.
    counter = 2;  /* fraction -0.5 */
    p = run_pulse(f, &counter);
    EXPECT_NEAR(p.offset, 0.01 * 0.5, 0.01 * 2e-3);
    slots_free(f);
}

TEST(GlottalCallback, UnusableEnvelopesLeaveThePulseAlone)
{
    struct Case {
        const char* what;
        std::vector<int> idx;
    };
    // Empty, repeated and non-increasing index lists are each rejected by glot_envelope_usable.
    const Case cases[] = {
        {"empty", {}},
        {"duplicate index", {0, 0, 5}},
        {"duplicate later", {0, 5, 5}},
        {"descending", {0, 8, 3}},
    };
    for (const Case& c : cases) {
        SlotContainer* f = frame_with(c.idx, std::vector<float>(c.idx.size(), 0.7f), 1);
        int counter = 0;
        rng_srand(3);
        Pulse p = run_pulse(f, &counter);
        LfParams s0 = shape_at(1.0f, 100.0f);
        // A rejected envelope leaves the offset, the counter and every shape field exactly as they
        // were.
        EXPECT_EQ(p.offset, 0.0f) << c.what;
        EXPECT_EQ(counter, 0) << c.what;
        EXPECT_EQ(p.shape.return_rate, s0.return_rate) << c.what;
        EXPECT_EQ(p.shape.skew, s0.skew) << c.what;
        EXPECT_EQ(p.shape.Ee, s0.Ee) << c.what;
        EXPECT_FALSE(glot_envelope_usable((GlottalEnvelope*)slots_get(f, FRM_GENV))) << c.what;
        slots_free(f);
    }
    /* No envelope at all. */
    SlotContainer* f = slots_new(3);
    int counter = 4;
    Pulse p = run_pulse(f, &counter);
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(p.offset, 0.0f);
    slots_free(f);

    /* Indices far apart do not overflow the fraction. */
    f = frame_with({INT32_MIN + 1, INT32_MAX}, {0.0f, 0.0f}, 0);
    counter = 0;
    p = run_pulse(f, &counter);
    EXPECT_TRUE(std::isfinite(p.offset));
    slots_free(f);
}

TEST(GlottalCallback, StoresInAGeneratorRecord)
{
    /* The callback has the generator function type of a frame's record. */
    int counter = 0;
    // The record keeps the callback and the counter pointer as its state, so calls through g->gen
    // advance counter.
    GlottalGenRecord* g = ggen_new(glot_pulse_callback, &counter);
    SlotContainer* f = frame_with({0, 2}, {0.0f, 0.5f}, 1);
    LfParams s = shape_at(1.0f, 100.0f);
    float off = 0.0f;
    g->gen(&s, &off, g->state, f);
    g->gen(&s, &off, g->state, f);
    EXPECT_EQ(counter, 2);
    // The second call runs at counter 1, halfway between indices 0 and 2. Weight 0.5 times 0.5
    // times 0.01 gives 0.0025.
    EXPECT_NEAR(off, 0.01 * 0.25, 0.01 * 2e-3);
    ggen_free(g);
    slots_free(f);
}

TEST(GlottalCurves, PulseShapeOfANeutralPoint)
{
    float te, tp, ta;
    glot_pulse_shape(neutral_point(), 1.0f, 200.0f, &te, &tp, &ta);
    // te and tp come back in seconds, as fractions of the 5 ms period at 200 Hz.
    EXPECT_NEAR(te, 0.650015 * 0.005, 1e-3 * te);
    EXPECT_NEAR(tp, 0.484363 * 0.005, 1e-3 * tp);
    EXPECT_NEAR(ta, 0.038, 1e-3 * 0.038);

    /* Randomness is ignored; the open mean -1 puts tp at 0.5/0.6 of T0. */
    GlottalKeyPoint kp = neutral_point();
    kp.open_mean = -1.0f;
    kp.open_random = 5.0f;
    kp.return_random = 5.0f;
    // Spreads of 5 are ignored, so the result depends on the means alone. At 100 Hz, tp =
    // 0.01*0.5/0.6 s.
    glot_pulse_shape(kp, 1.0f, 100.0f, &te, &tp, &ta);
    EXPECT_NEAR(tp, 0.01 * 0.5 / 0.6, 1e-5);
    EXPECT_NEAR(ta, 0.038, 1e-4);
}

/* Glottal flow of the keyed pulse by numerical integration of the flow
 * derivative, in double precision, at t seconds after the opening. */
static std::vector<double> flow_reference(const LfParams& q, float rate, int n)
{
    LfPulseConstants k = lfm_solve_constants(q);
    std::vector<double> F(n, 0.0);
    const int sub = 64;
    // Simpson's rule over 64 substeps per sample. F[i] is the integral up to sample i, taken
    // before that sample's interval is added.
    double acc = 0.0, dt = 1.0 / rate / sub;
    auto E = [&](double t) {
        // After Tc the derivative is zero, so the flow stays at its closed level.
        if (t > k.Tc) return 0.0;
        if (t <= k.Te) return k.E0 * exp((double)k.alpha * t) * sin((double)k.wg * t);
        return -(q.Ee / ((double)k.epsilon * k.Ta))
             * (exp(-(double)k.epsilon * (t - k.Te)) - exp(-(double)k.epsilon * ((double)k.Tc - k.Te)));
    };
    for (int i = 0; i < n; i++) {
        F[i] = acc;
        for (int j = 0; j < sub; j++) {
            double t0 = (i * sub + j) * dt;
            acc += (E(t0) + 4.0 * E(t0 + dt / 2) + E(t0 + dt)) * dt / 6.0;
        }
    }
    return F;
}

TEST(GlottalCurves, FlowOfAZeroMeanPointIntegratesThePulse)
{
    const float rate = 44100.0f, f0 = 110.0f, rd = 1.3f;
    const int n = 1024;
    GlottalKeyPoint kp = neutral_point();
    std::vector<float> db(n / 2 + 1);
    // Returns n flow samples and fills db with n/2+1 spectrum levels.
    float* flow = glot_flow_curves(kp, rd, f0, rate, n, db.data());
    ASSERT_NE(flow, nullptr);

    LfParams q = lfm_params_from_rd(rd, 1.0f / f0, 1.0f);
    std::vector<double> F = flow_reference(q, rate, n);
    double mean = 0.0;
    for (double v : F) mean += v / n;
    /* The curve is the flow, zero mean, scaled by 2 pi rate / n. */
    const double K = 2.0 * M_PI * rate / n;
    double peak = 0.0;
    // The largest reference magnitude sets the 1% tolerance used for every sample.
    for (int i = 0; i < n; i++) peak = std::max(peak, fabs(K * (F[i] - mean)));
    int argmax = 0;
    for (int i = 0; i < n; i++) {
        EXPECT_NEAR(flow[i], K * (F[i] - mean), 0.01 * peak) << i;
        if (flow[i] > flow[argmax]) argmax = i;
    }
    /* Maximum near tp T0, back to the closed level after the pulse. */
    EXPECT_NEAR(argmax, q.tp / f0 * rate, 2.0);
    // One period is 44100/110, about 400.9 samples. From sample 403 on, the flow must sit at its
    // level at sample 0.
    int closed = (int)ceil(rate / f0) + 2;
    for (int i = closed; i < n; i++) EXPECT_NEAR(flow[i], flow[0], 0.01 * peak) << i;

    /* The spectrum in dB is the flow's: derivative magnitude times rate/k,
     * of the pulse as the key point leaves it. */
    float te, tp, ta;
    glot_pulse_shape(kp, rd, f0, &te, &tp, &ta);
    // Converts the key point's te and tp from seconds back into fractions of the period. ta is
    // used as returned.
    q.te = te * f0;
    q.tp = tp * f0;
    q.ta = ta;
    std::vector<float> f(n / 2 + 1);
    // Bin 0 is evaluated at 1e-5 Hz instead of zero frequency.
    for (int k = 0; k <= n / 2; k++) f[k] = k ? k * rate / n : 1e-5f;
    float* m = lfm_pulse_spectrum(q, f.data(), n / 2 + 1, NULL);
    EXPECT_NEAR(db[0], 20.0 * log10(m[0]), 2e-3);
    for (int k = 1; k < n / 2; k++) EXPECT_NEAR(db[k], 20.0 * log10(rate / k * m[k]), 2e-3) << k;
    // The Nyquist bin repeats the bin below it.
    EXPECT_EQ(db[n / 2], db[n / 2 - 1]);
    free(m);
    free(flow);
}

TEST(GlottalCurves, OffsetDelaysTheFlowCyclically)
{
    // With 128 samples per period, an offset of 2.5 periods is 320 samples.
    const float rate = 16000.0f, f0 = 125.0f;  /* 128 samples per period */
    const int n = 512;
    GlottalKeyPoint kp = neutral_point();
    std::vector<float> db0(n / 2 + 1), db1(n / 2 + 1);
    float* a = glot_flow_curves(kp, 1.0f, f0, rate, n, db0.data());
    kp.offset_mean = 2.5f;  /* beyond the synthesiser's clamp: acts in full, 320 samples */
    float* b = glot_flow_curves(kp, 1.0f, f0, rate, n, db1.data());
    double peak = 0.0;
    for (int i = 0; i < n; i++) peak = std::max(peak, (double)fabsf(a[i]));
    // The delay wraps around the 512-sample window, so sample i of a appears at (i + 320) mod 512
    // in b.
    for (int i = 0; i < n; i++) EXPECT_NEAR(b[(i + 320) % n], a[i], 2e-3 * peak) << i;
    // A cyclic delay leaves the spectrum magnitudes unchanged, so the dB values must match
    // exactly.
    for (int k = 0; k <= n / 2; k++) EXPECT_EQ(db0[k], db1[k]);
    free(a);
    free(b);
}

TEST(GlottalCurves, DegenerateCounts)
{
    // The value 7 marks entries that the call leaves unwritten.
    float db[2] = {7.0f, 7.0f};
    /* n = 1: one flow sample 0 and the magnitude at 1e-5 Hz. */
    float* one = glot_flow_curves(neutral_point(), 1.0f, 200.0f, 44100.0f, 1, db);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one[0], 0.0f);
    LfParams q = lfm_params_from_rd(1.0f, 1.0f / 200.0f, 1.0f);
    float f = 1e-5f;
    float* m = lfm_pulse_spectrum(q, &f, 1, NULL);
    EXPECT_NEAR(db[0], 20.0 * log10(m[0]), 0.05);
    EXPECT_EQ(db[1], 7.0f);
    free(m);
    free(one);
    /* Counts the transform cannot take give an empty result and no spectrum. */
    for (int n : {0, -4, 3, 1000}) {
        db[0] = 7.0f;
        float* e = glot_flow_curves(neutral_point(), 1.0f, 200.0f, 44100.0f, n, db);
        EXPECT_NE(e, nullptr);
        EXPECT_EQ(db[0], 7.0f);
        free(e);
    }
}

} // namespace test_glottal_cpp
