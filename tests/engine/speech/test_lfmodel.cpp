#include <gtest/gtest.h>

#include <complex>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "speech/lfmodel.h"

namespace test_lfmodel_cpp
{

typedef std::complex<double> cd;

/* The LF flow derivative in double precision from solved constants. */
static double lf_E(const LfPulseConstants& k, double Ee, double t)
{
    if (t <= k.Te) return k.E0 * exp((double)k.alpha * t) * sin((double)k.wg * t);
    return -(Ee / ((double)k.epsilon * k.Ta))
         * (exp(-(double)k.epsilon * (t - k.Te)) - exp(-(double)k.epsilon * ((double)k.Tc - k.Te)));
}

/* Composite Simpson rule of f over [a, b] with n (even) intervals. */
template <class F, class T> static T simpson(F f, double a, double b, int n)
{
    double h = (b - a) / n;
    T s = f(a) + f(b);
    for (int i = 1; i < n; i++) s += f(a + i * h) * (double)(i % 2 ? 4 : 2);
    return s * (h / 3.0);
}

/* Integral of g(t) over one pulse, with the return phase split so that its
 * fast decay (time constant Ta) is resolved. */
template <class F, class T> static T over_pulse(const LfPulseConstants& k, F g, int n)
{
    double te = k.Te, tc = k.Tc;
    double knee = te + 40.0 * (double)k.Ta;
    if (knee > tc) knee = tc;
    T s = simpson<F, T>(g, 0.0, te, n);
    s += simpson<F, T>(g, te, knee, n);
    if (knee < tc) s += simpson<F, T>(g, knee, tc, n);
    return s;
}

static std::vector<float> rd_table()
{
    /* The Rd candidates the analysis side uses: 64 values from 0.02 to 3.0. */
    std::vector<float> rd(64);
    for (int i = 0; i < 64; i++) rd[i] = 0.02f + (3.0f - 0.02f) * (float)i / 63.0f;
    return rd;
}

TEST(LfModel, RdRegressionsAtKnownPoints)
{
    struct Case { float rd; float ta, tp, te; } cases[] = {
        {1.0f, 0.038f, 0.484363f, 0.650015f},
        {0.5f, 0.014f, 0.364010f, 0.467025f},
        {0.20999999f, 1e-6f, 0.232550f, 0.290404f},   /* below the 0.21 threshold */
        {0.05f, 1e-6f, 0.0616592f, 0.0758347f},
    };
    for (const Case& c : cases) {
        LfParams p = lfm_params_from_rd(c.rd, 0.004f, 0.7f);
        EXPECT_FLOAT_EQ(p.T0, 0.004f);
        EXPECT_FLOAT_EQ(p.Ee, 0.7f);
        EXPECT_NEAR(p.ta, c.ta, 2e-6) << c.rd;
        EXPECT_NEAR(p.tp, c.tp, 2e-6) << c.rd;
        EXPECT_NEAR(p.te, c.te, 2e-6) << c.rd;
    }
    /* 2.70000005 takes the upper regressions: Ra 0.119630, Rk 0.541510, Rg 0.955184. */
    LfParams p = lfm_params_from_rd(2.7f, 0.005f, 1.0f);
    EXPECT_NEAR(p.ta, 0.119630, 1e-6);
    EXPECT_NEAR(p.tp, 1.0 / (2.0 * 0.955184), 1e-6);
    EXPECT_NEAR(p.te / p.tp - 1.0, 0.541510, 1e-5);
}

TEST(LfModel, RdIdentityOverTheRdTable)
{
    /* Fant's definition Rd = (0.5 + 1.2 Rk)(Rk/(4 Rg) + Ra)/0.11 holds exactly
     * for the regressions below 2.7; above, the open-quotient regressions
     * approximate it. */
    for (float rd : rd_table()) {
        LfParams p = lfm_params_from_rd(rd, 0.005f, 1.0f);
        double Rk = (double)p.te / p.tp - 1.0, Rg = 1.0 / (2.0 * p.tp), Ra = p.ta;
        double back = (0.5 + 1.2 * Rk) * (Rk / (4.0 * Rg) + Ra) / 0.11;
        if (rd < 2.7f)
            EXPECT_NEAR(back, rd, 2e-6 * rd + 1e-7) << rd;
        else
            EXPECT_NEAR(back, rd, 0.07 * rd) << rd;
        EXPECT_GT(p.tp, 0.0f);
        EXPECT_GT(p.te, p.tp);
        EXPECT_LT(p.te, 1.0f);
    }
}

TEST(LfModel, ExcitationPeakAndZeroNetFlow)
{
    const float f0s[] = {60.0f, 200.0f, 1000.0f};
    for (float rd : rd_table()) {
        for (float f0 : f0s) {
            const float Ee = 1.7f;
            LfParams p = lfm_params_from_rd(rd, 1.0f / f0, Ee);
            LfPulseConstants k = lfm_solve_constants(p);
            /* E(Te) = -Ee */
            double ete = (double)k.E0 * exp((double)k.alpha * k.Te) * sin((double)k.wg * k.Te);
            EXPECT_NEAR(ete, -Ee, 2e-5 * Ee) << rd << " " << f0;
            /* Zero net flow over the period, relative to the flow's swing. */
            auto e = [&](double t) { return lf_E(k, Ee, t); };
            auto ea = [&](double t) { return fabs(lf_E(k, Ee, t)); };
            double net = over_pulse<decltype(e), double>(k, e, 4000);
            double gross = over_pulse<decltype(ea), double>(k, ea, 4000);
            EXPECT_LT(fabs(net), 2e-4 * gross) << rd << " " << f0;
            /* The epsilon root satisfies eps Ta = 1 - e^(-eps (Tc - Te)).
             * (When Ta is near the bracket's 1e-9 guard, the residual has no
             * sign change and the bracket mean stands in for the root.) */
            if (k.Ta < 1e-7f) continue;
            double lhs = (double)k.epsilon * k.Ta;
            double rhs = 1.0 - exp(-(double)k.epsilon * ((double)k.Tc - k.Te));
            EXPECT_NEAR(lhs, rhs, 1e-5) << rd << " " << f0;
        }
    }
}

TEST(LfModel, EpsilonWithoutSignChangeIsTheBracketMean)
{
    /* A return phase longer than the time left after Te: the residual is
     * negative at both ends of the bracket. */
    LfParams p;
    p.T0 = 0.005f;
    p.te = 0.9f;
    p.tp = 0.5f;
    p.ta = 0.2f;
    p.Ee = 1.0f;
    LfPulseConstants k = lfm_solve_constants(p);
    float eps0 = (float)(2.0 / ((double)k.Ta + 1e-9));
    ASSERT_LT(lfm_epsilon_residual(1.0f, &k), 0.0f);
    ASSERT_LT(lfm_epsilon_residual(eps0, &k), 0.0f);
    EXPECT_EQ(k.epsilon, (1.0f + eps0) * 0.5f);
}

TEST(LfModel, ShapeFormRoundTrip)
{
    for (float rd : {0.05f, 0.3f, 1.0f, 2.0f, 2.9f}) {
        LfParams t = lfm_params_from_rd(rd, 0.0045f, 0.8f);
        LfParams s = lfm_timing_to_shape(t);
        EXPECT_FLOAT_EQ(s.return_rate, 1.0f / (t.ta * t.T0));
        EXPECT_FLOAT_EQ(s.skew, (t.te - t.tp) / t.tp);
        EXPECT_FLOAT_EQ(s.open_rate, 0.5f / t.tp);
        EXPECT_EQ(s.period, t.T0);
        EXPECT_EQ(s.Ee, t.Ee);
        LfParams b = lfm_shape_to_timing(s);
        EXPECT_EQ(b.T0, t.T0);
        EXPECT_EQ(b.Ee, t.Ee);
        EXPECT_NEAR(b.tp, t.tp, 1e-6 * t.tp);
        EXPECT_NEAR(b.te, t.te, 1e-6 * t.te);
        EXPECT_NEAR(b.ta, t.ta, 1e-6 * t.ta);
    }
}

/* Checks the closed-form spectrum against a numerical Fourier integral of
 * the pulse. Below q = 1 the spectrum leaves out the return phase's long
 * term, whose size bounds the allowed difference. */
static void check_spectrum(float rd, float f0, float Ee)
{
    LfParams p = lfm_params_from_rd(rd, 1.0f / f0, Ee);
    LfPulseConstants k = lfm_solve_constants(p);
    const int n = 40;
    std::vector<float> freq(n), ph(n);
    for (int i = 0; i < n; i++) freq[i] = f0 * (float)(i + 1) * 0.75f;
    float* mag = lfm_pulse_spectrum(p, freq.data(), n, ph.data());
    ASSERT_NE(mag, nullptr);
    double q = (double)k.epsilon * (1.0 - (double)k.epsilon * k.Ta);
    double peak = 0.0;
    std::vector<cd> ref(n);
    for (int i = 0; i < n; i++) {
        double w = 2.0 * M_PI * freq[i];
        auto g = [&](double t) { return lf_E(k, Ee, t) * std::exp(cd(0.0, -w * t)); };
        ref[i] = over_pulse<decltype(g), cd>(k, g, 20000);
        peak = std::max(peak, std::abs(ref[i]));
    }
    for (int i = 0; i < n; i++) {
        double w = 2.0 * M_PI * freq[i];
        cd got = std::polar((double)mag[i], (double)ph[i]);
        double tol = 2e-4 * std::abs(ref[i]) + 2e-6 * peak;
        if (q < 1.0) {
            double ke = (double)k.epsilon * k.Ta;
            tol += 2.0 * q * Ee / (w * ke * std::abs(cd(k.epsilon, w)));
        }
        EXPECT_LT(std::abs(got - ref[i]), tol) << "rd " << rd << " f " << freq[i] << " q " << q;
    }
    free(mag);
}

TEST(LfModel, SpectrumMatchesFourierIntegralOfThePulse)
{
    check_spectrum(2.7f, 200.0f, 1.0f);   /* long return phase, q >> 1 */
    check_spectrum(3.0f, 110.0f, 0.5f);
    check_spectrum(2.2f, 300.0f, 1.0f);
    check_spectrum(1.0f, 200.0f, 1.0f);   /* q < 1: long term left out */
    check_spectrum(0.5f, 440.0f, 2.0f);
    check_spectrum(0.1f, 150.0f, 1.0f);
}

TEST(LfModel, SpectrumAtZeroAndDegenerateCounts)
{
    LfParams p = lfm_params_from_rd(1.0f, 0.005f, 1.0f);
    float f[2] = {0.0f, 200.0f};
    float ph[2] = {5.0f, 5.0f};
    float* m = lfm_pulse_spectrum(p, f, 2, ph);
    EXPECT_EQ(m[0], 0.0f);
    EXPECT_EQ(ph[0], 0.0f);
    EXPECT_GT(m[1], 0.0f);
    EXPECT_NE(ph[1], 5.0f);
    free(m);

    /* A pulse whose return phase lasts a few nanoseconds (a tense voice
     * at 2 kHz with the return shortened twentyfold) overflows in places:
     * those bins read 0 like the undefined ones, never infinite. */
    LfParams tense = {0.0005f, 0.84342f, 0.83342f, 5.00002e-06f, 0.217677f};
    float bins[64], bph[64];
    for (int i = 0; i < 64; i++) bins[i] = 21.533203f * (float)i;
    float* tm = lfm_pulse_spectrum(tense, bins, 64, bph);
    for (int i = 0; i < 64; i++) {
        EXPECT_TRUE(std::isfinite(tm[i])) << i;
        EXPECT_TRUE(std::isfinite(bph[i])) << i;
    }
    free(tm);

    /* One frequency without phases. */
    float* one = lfm_pulse_spectrum(p, f + 1, 1, NULL);
    EXPECT_GT(one[0], 0.0f);
    free(one);

    /* n <= 0: an empty allocation, nothing read or written. */
    for (int n : {0, -5}) {
        float sentinel = 9.0f;
        float* e = lfm_pulse_spectrum(p, NULL, n, &sentinel);
        EXPECT_NE(e, nullptr);
        EXPECT_EQ(sentinel, 9.0f);
        free(e);
        float* w = lfm_pulse_waveform(p, 44100, n);
        EXPECT_NE(w, nullptr);
        free(w);
    }
}

/* Bins taken four at a time give the bits of bins taken one at a time,
 * for pulses with a short and a long return phase. */
TEST(LfModel, SpectrumLanesAgreeWithSingleBins)
{
    const LfParams pulses[] = {lfm_params_from_rd(0.3f, 0.004f, 1.0f), lfm_params_from_rd(2.7f, 0.01f, 0.5f),
                               {0.0005f, 0.84342f, 0.83342f, 5.00002e-06f, 0.217677f}};
    std::vector<float> f(1027);
    for (size_t i = 0; i < f.size(); i++) f[i] = 21.533203f * (float)i;
    for (const LfParams& p : pulses) {
        std::vector<float> ph(f.size()), ph1(1);
        float* m = lfm_pulse_spectrum(p, f.data(), (int)f.size(), ph.data());
        for (size_t i = 0; i < f.size(); i++) {
            float* one = lfm_pulse_spectrum(p, &f[i], 1, ph1.data());
            ASSERT_EQ(memcmp(&m[i], one, sizeof(float)), 0) << i;
            ASSERT_EQ(memcmp(&ph[i], &ph1[0], sizeof(float)), 0) << i;
            free(one);
        }
        free(m);
    }
}

TEST(LfModel, WaveformFollowsThePulse)
{
    const int rate = 48000;
    const float f0 = 150.0f, Ee = 1.3f;
    LfParams p = lfm_params_from_rd(1.2f, 1.0f / f0, Ee);
    LfPulseConstants k = lfm_solve_constants(p);
    const int len = 400;  /* one period is 320 samples */
    float* w = lfm_pulse_waveform(p, rate, len);
    int end = (int)lround(rate * (double)k.Tc);
    double sum = 0.0, gross = 0.0, lo = 0.0;
    int at = -1;
    for (int i = 0; i < len; i++) {
        ASSERT_TRUE(std::isfinite(w[i]));
        if (i >= end) {
            EXPECT_EQ(w[i], 0.0f) << i;
            continue;
        }
        double ref = lf_E(k, Ee, (double)i / rate);
        EXPECT_NEAR(w[i], ref, 2e-3 * Ee) << i;
        sum += w[i];
        gross += fabs(w[i]);
        if (w[i] < lo) { lo = w[i]; at = i; }
    }
    EXPECT_LT(fabs(sum), 5e-3 * gross);
    EXPECT_NEAR(at, k.Te * rate, 1.0);
    EXPECT_NEAR(lo, -Ee, 0.02 * Ee);
    free(w);

    /* A count shorter than the pulse fills every sample. */
    float* s = lfm_pulse_waveform(p, rate, 100);
    for (int i = 1; i < 100; i++) EXPECT_NE(s[i], 0.0f) << i;
    free(s);
}

TEST(LfModel, RdOutsideTheModelRangeStaysFinite)
{
    /* Rd from data or transforms may be negative, vanishing, huge or not a
     * number; the pulse must stay well-formed and nothing non-finite may
     * come out of the spectrum or the waveform. */
    const float extremes[] = {-1.0f, 0.0f, 6.4e-6f, 7e-6f, 1e-4f, 50.0f, 1e6f, 1e30f,
                              INFINITY, -INFINITY, NAN};
    const float f0s[] = {30.0f, 200.0f, 2000.0f};
    for (float rd : extremes) {
        for (float f0 : f0s) {
            LfParams p = lfm_params_from_rd(rd, 1.0f / f0, 1.0f);
            EXPECT_GT(p.tp, 0.0f) << rd;
            EXPECT_GT(p.te, p.tp) << rd;
            EXPECT_LT(p.te, 1.0f) << rd;
            EXPECT_GT(p.ta, 0.0f) << rd;
            std::vector<float> f(64), ph(64);
            for (int i = 0; i < 64; i++) f[i] = f0 * (float)(i + 1);
            float* m = lfm_pulse_spectrum(p, f.data(), 64, ph.data());
            for (int i = 0; i < 64; i++) {
                EXPECT_TRUE(std::isfinite(m[i]) && std::isfinite(ph[i])) << rd << " " << f0 << " " << i;
            }
            free(m);
            int len = (int)(44100.0f / f0) + 4;
            float* w = lfm_pulse_waveform(p, 44100, len);
            for (int i = 0; i < len; i++) EXPECT_TRUE(std::isfinite(w[i])) << rd << " " << i;
            free(w);
        }
    }
    /* The range's ends are where the clamp holds. */
    LfParams a = lfm_params_from_rd(-3.0f, 0.005f, 1.0f), b = lfm_params_from_rd(LFM_RD_MIN, 0.005f, 1.0f);
    EXPECT_EQ(a.tp, b.tp);
    EXPECT_EQ(a.te, b.te);
    LfParams c = lfm_params_from_rd(1e9f, 0.005f, 1.0f), d = lfm_params_from_rd(LFM_RD_MAX, 0.005f, 1.0f);
    EXPECT_EQ(c.te, d.te);
    EXPECT_EQ(c.ta, d.ta);
}

TEST(LfModel, DegenerateTimingNeverWritesOutsideTheWaveform)
{
    /* A timing with a negative or non-finite excitation instant (not from
     * lfm_params_from_rd) must not index outside the array. */
    LfParams p;
    p.T0 = 0.005f;
    p.tp = -0.3f;
    p.te = -0.4f;
    p.ta = 0.01f;
    p.Ee = 1.0f;
    float* w = lfm_pulse_waveform(p, 44100, 50);
    EXPECT_NE(w, nullptr);
    free(w);
    p.te = NAN;
    w = lfm_pulse_waveform(p, 44100, 50);
    EXPECT_NE(w, nullptr);
    free(w);
}

} // namespace test_lfmodel_cpp
