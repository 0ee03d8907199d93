/*
 * Tests the harmonic analysis that takes a signal, frame positions, an F0 contour in Hz and
 * per-frame harmonic counts, and returns complex harmonic rows plus a residual signal. A synthetic
 * harmonic series with drifting F0 and amplitude supplies the true value of every harmonic at
 * every frame. The tests check amplitude and phase accuracy, residual level, the midpoints mode,
 * pass counts and refusal of bad input. They also check that fusing across frames beats the
 * single-frame measurement of hana_period_windows. Smaller tests pin the default options, the
 * half-reciprocal table, the variance and fusion helpers, the power span and the phase rotation.
 */
#include <gtest/gtest.h>

#include <complex>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "analysis/hanaframes.h"
#include "dsp/rng.h"
#include "support/testarrays.h"
#include "analysis/hanawin.h"

namespace test_hanaframes_cpp
{

namespace {
/* A harmonic series with slow F0 and amplitude drift: F0 glides from
 * 180 to 200 Hz, every amplitude rises by 30 % over the signal. The
 * phase of harmonic k is k Phi(t) + psi_k, Phi the integral of F0. */
struct Synth {
    // One second at 16 kHz; a hop of 160 samples gives 100 frames; the 12th harmonic reaches at
    // most 2400 Hz, far below the 8 kHz Nyquist limit.
    static constexpr int fs = 16000, n = 16000, hop = 160, nh = 12;
    std::vector<float> x;
    // phi[t] is the fundamental phase at the start of sample t, stored before the advance, so
    // phi[0] = 0.
    std::vector<double> phi; /* fundamental phase per sample */
    double A[nh], psi[nh];
    Synth() : x(n), phi(n)
    {
        for (int k = 0; k < nh; k++) {
            // Amplitudes fall as 1 / (1 + 0.5 k): 0.8, 0.533, 0.4, down to about 0.123 for the
            // 12th harmonic.
            A[k] = 0.8 / (1 + 0.5 * k);
            psi[k] = 1.1 * k * k - 0.4;
        }
        double p = 0;
        for (int t = 0; t < n; t++) {
            phi[t] = p;
            double s = 0;
            // Harmonic k + 1 uses (k + 1) times the fundamental phase, so every harmonic stays
            // locked to the gliding fundamental.
            for (int k = 0; k < nh; k++) s += amp(k, t) * cos((k + 1) * p + psi[k]);
            x[t] = (float)s;
            // The phase advances by F0 taken at the middle of the sample (t + 0.5), a midpoint
            // rule for the integral of F0.
            p += 2 * M_PI * f0(t + 0.5) / fs;
        }
    }
    // 180 Hz at t = 0, 190 Hz at t = 8000, 200 Hz at t = n.
    static double f0(double t) { return 180.0 + 20.0 * t / n; }
    double amp(int k, double t) const { return A[k] * (1.0 + 0.3 * t / n); }
    // The true complex value of harmonic k at sample t, which the analysis of a frame centred at t
    // should return.
    std::complex<double> expect(int k, int t) const
    {
        return std::polar(amp(k, t), (k + 1) * phi[t] + psi[k]);
    }
};
}

TEST(HanaOptions, DefaultsAndHalfReciprocal)
{
    HarmonicAnalysisOptions o;
    // Filling with 0x5a first makes any field that the default setter skips show up as a wrong
    // value.
    memset(&o, 0x5a, sizeof o);
    hana_default_options(&o);
    EXPECT_EQ(o.niter, 5);
    EXPECT_EQ(o.midpoints, 0);
    EXPECT_EQ(o.statframes, 5);
    EXPECT_EQ(o.tsmooth, 0.026f);
    // Four fields in 16 bytes means the four checks above cover the whole struct.
    static_assert(sizeof(HarmonicAnalysisOptions) == 16, "four 32-bit fields");

    /* 100 / 16000 in float lies above 1/160: 79 harmonics, not 80. */
    float x[] = {100.0f / 44100.0f, 441.0f / 44100.0f, 100.0f / 16000.0f, 0.0f, -0.0f, -0.03f,
                 NAN, 1e-12f};
    int* h = hana_half_reciprocal(x, 8);
    ASSERT_NE(h, nullptr);
    // Finite values give floor(1 / (2 x)): 44100 / 200 = 220.5 gives 220 and -1 / 0.06 = -16.67
    // gives -17; zero and NaN give 0, and 1e-12 saturates at INT_MAX.
    int want[] = {220, 50, 79, 0, 0, -17, 0, 2147483647};
    for (int i = 0; i < 8; i++) EXPECT_EQ(h[i], want[i]) << i;
    free(h);
    // An empty input still returns a buffer that must be freed.
    h = hana_half_reciprocal(x, 0);
    ASSERT_NE(h, nullptr);
    free(h);
}

TEST(HanaFusion, ExcessVarianceIsAbsoluteAndNegativeWeightsAreKept)
{
    /* Three frames 1, 2, 3: residuals -1, 0, 1 have variance 1; noise
     * variance 0.25 leaves 0.75, noise 1.5 leaves |1 - 1.5| = 0.5. */
    EXPECT_EQ(hana_excess_var(1.0f, 0.25), 0.75f);
    EXPECT_EQ(hana_excess_var(1.0f, 1.5), 0.5f);
    EXPECT_EQ(hana_noise_var(0.5f, 1.0f), 0.25);
    /* Equal weights: the plain average. Zero noise: the measurement. */
    EXPECT_FLOAT_EQ(hana_fuse(1.0f, 3.0f, 0.25f, 0.25), 2.0f);
    // With zero noise variance on the second value the result only approaches 3, hence
    // EXPECT_NEAR.
    EXPECT_NEAR(hana_fuse(1.0f, 3.0f, 1.0f, 0.0), 3.0f, 1e-6f);
    /* A slightly negative variance from cancellation is used unchanged:
     * weight a = 1 / (-0.5) = -2 against b = 1 / 0.25 = 4. */
    EXPECT_FLOAT_EQ(hana_fuse(1.0f, 3.0f, -0.5f, 0.25), (1.0f * -2.0f + 3.0f * 4.0f) / 2.0f);
}

TEST(HanaAnalyzeFrames, RecoversDriftingHarmonicsAndLeavesASmallResidual)
{
    Synth s;
    // 100 frames, one per hop.
    const int nfrm = Synth::n / Synth::hop;
    std::vector<int> pos(nfrm), nh(nfrm, Synth::nh);
    std::vector<float> f0(nfrm);
    for (int i = 0; i < nfrm; i++) {
        pos[i] = i * Synth::hop;
        // Each frame gets the exact F0 at its own position, so errors come from the analysis
        // alone.
        f0[i] = (float)Synth::f0(pos[i]);
    }
    HarmonicAnalysisOptions o;
    hana_default_options(&o);
    Rows re(nfrm, Synth::nh), im(nfrm, Synth::nh);
    float* r = hana_analyze_frames(s.x.data(), Synth::n, pos.data(), f0.data(), nh.data(), nfrm,
                                   Synth::fs, o, re.p.data(), im.p.data());
    ASSERT_NE(r, nullptr);
    /* Inner frames (three-period windows fully inside the signal). */
    double worst_amp = 0, worst_phase = 0;
    // Frames 0 to 4 and the last 5 are skipped: at 180 Hz three periods are about 267 samples, and
    // frame 5 sits at sample 800.
    for (int i = 5; i < nfrm - 5; i++)
        for (int k = 0; k < Synth::nh; k++) {
            std::complex<double> got(re.d[i][k], im.d[i][k]), want = s.expect(k, pos[i]);
            worst_amp = std::max(worst_amp, fabs(std::abs(got) - std::abs(want)) / std::abs(want));
            // arg(got / want) gives the phase difference wrapped to (-pi, pi], so a wrap of 2 pi
            // counts as no error.
            worst_phase = std::max(worst_phase, std::abs(std::arg(got / want)));
        }
    EXPECT_LT(worst_amp, 0.01) << "relative amplitude error";
    EXPECT_LT(worst_phase, 0.01) << "phase error (rad)";
    double es = 0, er = 0;
    // Energies are summed over samples 800 to 15199, the same span as the inner frames.
    for (int t = pos[5]; t < pos[nfrm - 5]; t++) {
        es += (double)s.x[t] * s.x[t];
        er += (double)r[t] * r[t];
    }
    double db = 10 * log10(er / es);
    // -40 dB means the residual keeps under 1/10000 of the signal energy.
    EXPECT_LT(db, -40.0);
    RecordProperty("residual_db", std::to_string(db));
    printf("amp %.5f phase %.5f residual %.2f dB\n", worst_amp, worst_phase, db);
    free(r);

    /* Midpoints mode on the same signal: nothing lies between the
     * harmonics, so the half-harmonic estimates are small. */
    o.midpoints = 1;
    Rows re2(nfrm, Synth::nh), im2(nfrm, Synth::nh);
    r = hana_analyze_frames(s.x.data(), Synth::n, pos.data(), f0.data(), nh.data(), nfrm,
                            Synth::fs, o, re2.p.data(), im2.p.data());
    ASSERT_NE(r, nullptr);
    double big = 0;
    for (int i = 10; i < nfrm - 10; i++)
        for (int k = 0; k < Synth::nh; k++) big = std::max(big, (double)std::hypot(re2.d[i][k], im2.d[i][k]));
    EXPECT_LT(big, 0.05);
    free(r);
}

TEST(HanaAnalyzeFrames, PassCountsAndOutputs)
{
    Synth s;
    const int nfrm = 40;
    std::vector<int> pos(nfrm), nh(nfrm, 6);
    std::vector<float> f0(nfrm);
    for (int i = 0; i < nfrm; i++) {
        // Starting at 2000, the 40 frames end at sample 8240, all inside the signal.
        pos[i] = 2000 + i * Synth::hop;
        f0[i] = (float)Synth::f0(pos[i]);
    }
    f0[10] = 0.0f; /* an unvoiced frame inside: filled for the analysis */
    nh[3] = 0;     /* its rows stay untouched */
    HarmonicAnalysisOptions o;
    hana_default_options(&o);
    std::vector<float> prev;
    // The check at niter 1 compares with the result of 0, which came after -3; the check at 2
    // compares with 1; 5 is run but not compared.
    for (int niter : {-3, 0, 1, 2, 5}) {
        o.niter = niter;
        // The value 9 marks cells that were never written.
        Rows re(nfrm, 6, 9.0f), im(nfrm, 6, 9.0f);
        float* r = hana_analyze_frames(s.x.data(), Synth::n, pos.data(), f0.data(), nh.data(),
                                       nfrm, Synth::fs, o, re.p.data(), im.p.data());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(re.d[3][0], 9.0f);
        // Frame 4 is written, so the sentinel left in frame 3 comes from its zero count and not
        // from a call that writes nothing.
        EXPECT_NE(re.d[4][0], 9.0f);
        // Copied before free so the next iteration can compare.
        std::vector<float> cur(r, r + Synth::n);
        if (niter == 1) EXPECT_EQ(cur, prev); /* 0, -3 and 1: the first pass alone */
        if (niter == 2) EXPECT_NE(cur, prev);
        prev = cur;
        free(r);
    }
    /* Only one output: neither written. */
    Rows re(nfrm, 6, 9.0f);
    // With im null the residual is still produced while re keeps its sentinel.
    float* r = hana_analyze_frames(s.x.data(), Synth::n, pos.data(), f0.data(), nh.data(), nfrm,
                                   Synth::fs, o, re.p.data(), nullptr);
    ASSERT_NE(r, nullptr);
    for (int i = 0; i < nfrm; i++) EXPECT_EQ(re.d[i][0], 9.0f);
    free(r);
}

TEST(HanaAnalyzeFrames, NoFramesOrNoHarmonicsGiveTheSignalBack)
{
    std::vector<float> x(500);
    for (int t = 0; t < 500; t++) x[t] = sinf(0.1f * t);
    HarmonicAnalysisOptions o;
    hana_default_options(&o);
    // Zero frames with null arrays are accepted and the residual is the input unchanged.
    float* r = hana_analyze_frames(x.data(), 500, nullptr, nullptr, nullptr, 0, 16000, o, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    for (int t = 0; t < 500; t++) ASSERT_EQ(r[t], x[t]);
    free(r);
    // Zero and negative harmonic counts remove nothing, whatever the F0.
    int pos[3] = {100, 200, 300}, nh[3] = {0, -2, 0};
    float f0[3] = {200, 0, 210};
    r = hana_analyze_frames(x.data(), 500, pos, f0, nh, 3, 16000, o, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    for (int t = 0; t < 500; t++) ASSERT_EQ(r[t], x[t]);
    free(r);
    // A zero-length signal still returns a buffer to free.
    r = hana_analyze_frames(x.data(), 0, pos, f0, nh, 3, 16000, o, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    free(r);
}

TEST(HanaAnalyzeFrames, RefusesInputsWithoutAnAnalysis)
{
    std::vector<float> x(2000, 0.1f);
    int pos[3] = {500, 700, 900}, nh[3] = {4, 4, 4};
    float f0[3] = {200, 200, 200};
    HarmonicAnalysisOptions o;
    hana_default_options(&o);
    // This baseline succeeds, so each refusal below comes from the single field its case changes.
    float* r = hana_analyze_frames(x.data(), 2000, pos, f0, nh, 3, 16000, o, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    free(r);
    struct Case {
        const char* what;
        int pos1;
        float f01;
        int nfrm, fs, statframes, midpoints;
    } cases[] = {
        {"negative F0", 700, -200.0f, 3, 16000, 5, 0},
        {"NaN F0", 700, NAN, 3, 16000, 5, 0},
        {"F0 above Nyquist", 700, 9000.0f, 3, 16000, 5, 0},
        {"equal positions", 500, 200.0f, 3, 16000, 5, 0},
        {"descending positions", 400, 200.0f, 3, 16000, 5, 0},
        {"a single frame", 700, 200.0f, 1, 16000, 5, 0},
        {"no sample rate", 700, 200.0f, 3, 0, 5, 0},
        {"one-frame trend windows", 700, 200.0f, 3, 16000, 0, 0},
        {"negative midpoints", 700, 200.0f, 3, 16000, 5, -1},
    };
    for (auto& c : cases) {
        // Each case changes only frame 1's position and F0; frames 0 and 2 keep 500, 900 and 200
        // Hz.
        int p[3] = {pos[0], c.pos1, pos[2]};
        float f[3] = {f0[0], c.f01, f0[2]};
        HarmonicAnalysisOptions oc = o;
        oc.statframes = c.statframes;
        oc.midpoints = c.midpoints;
        Rows re(3, 4, 9.0f), im(3, 4, 9.0f);
        EXPECT_EQ(hana_analyze_frames(x.data(), 2000, p, f, nh, c.nfrm, c.fs, oc, re.p.data(),
                                      im.p.data()),
                  nullptr)
            << c.what;
        // A refused call leaves the output rows untouched.
        EXPECT_EQ(re.d[0][0], 9.0f) << c.what;
    }
}


TEST(HanaAnalyzeFrames, FusionAcrossFramesBeatsSingleFrameMeasurementInNoise)
{
    /* The drifting series plus white noise: the fused estimates lie
     * closer to the truth than the frame-by-frame measurements. */
    Synth s;
    rng_srand(5);
    std::vector<float> x = s.x;
    for (auto& v : x) v += 0.2f * ((float)rng_rand() / 16384.0f - 1.0f);
    const int nfrm = Synth::n / Synth::hop;
    std::vector<int> pos(nfrm), nh(nfrm, Synth::nh);
    std::vector<float> f0(nfrm), f0n(nfrm);
    for (int i = 0; i < nfrm; i++) {
        pos[i] = i * Synth::hop;
        f0[i] = (float)Synth::f0(pos[i]);
        // hana_period_windows takes F0 in cycles per sample, while hana_analyze_frames takes Hz.
        f0n[i] = f0[i] / (float)Synth::fs;
    }
    HarmonicAnalysisOptions o;
    hana_default_options(&o);
    Rows re(nfrm, Synth::nh), im(nfrm, Synth::nh), mre(nfrm, Synth::nh), mim(nfrm, Synth::nh);
    float* r = hana_analyze_frames(x.data(), Synth::n, pos.data(), f0.data(), nh.data(), nfrm,
                                   Synth::fs, o, re.p.data(), im.p.data());
    ASSERT_NE(r, nullptr);
    free(r);
    // Mode 0 gives the plain per-frame measurement; the gain array it returns is not needed here.
    float* g = hana_period_windows(x.data(), Synth::n, pos.data(), f0n.data(), nh.data(), nfrm, 0,
                                   mre.p.data(), mim.p.data());
    ASSERT_NE(g, nullptr);
    free(g);
    double efused = 0, emeas = 0;
    for (int i = 5; i < nfrm - 5; i++)
        for (int k = 0; k < Synth::nh; k++) {
            std::complex<double> want = s.expect(k, pos[i]);
            efused += std::norm(std::complex<double>(re.d[i][k], im.d[i][k]) - want);
            emeas += std::norm(std::complex<double>(mre.d[i][k], mim.d[i][k]) - want);
        }
    printf("fused %.3g measured %.3g\n", efused, emeas);
    // Fusion must at least halve the total squared error over the inner frames.
    EXPECT_LT(efused, 0.5 * emeas);
}

TEST(HanaFrames, PowerSpanAndRotationWorkedValues)
{
    // Seconds times rate, rounded: 0.026 x 44100 = 1146.6 gives 1147, x 48000 = 1248, x 16000 =
    // 416.
    EXPECT_EQ(hana_power_span_samples(0.026f, 44100), 1147);
    EXPECT_EQ(hana_power_span_samples(0.026f, 48000), 1248);
    EXPECT_EQ(hana_power_span_samples(0.026f, 16000), 416);
    EXPECT_EQ(hana_power_span_samples(0.5f, 5), 3); /* 2.5 rounds away from zero */
    EXPECT_EQ(hana_power_span_samples(NAN, 5), 0);

    /* theta = pi/2 given exactly (cos 0, sin 1); every component 1 + 0i.
     * Aligning turns component k by -k pi/2: -i, -1, i, 1, ... exactly;
     * with midpoints by -(2h + 1) pi/2: -i, i, -i. Restoring undoes it. */
    const int nh = 8;
    for (int mid = 0; mid < 2; mid++) {
        Rows re(1, nh, 1.0f), im(1, nh, 0.0f);
        // Per-frame cosine and sine of theta; exact 0 and 1 keep every rotated value exact, so
        // EXPECT_EQ can be used.
        float pc[1] = {0.0f}, ps[1] = {1.0f};
        // The last argument 1 aligns and 0 restores.
        hana_rotate(re.p.data(), im.p.data(), 1, nh, pc, ps, mid, 1);
        for (int h = 0; h < nh; h++) {
            // k counts in quarter turns: h + 1 for harmonics, 2h + 1 for midpoints; want[k % 4] is
            // e^(-i k pi / 2).
            int k = mid ? 2 * h + 1 : h + 1;
            std::complex<float> want[4] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
            EXPECT_EQ(re.d[0][h], want[k % 4].real()) << mid << " " << h;
            EXPECT_EQ(im.d[0][h], want[k % 4].imag()) << mid << " " << h;
        }
        hana_rotate(re.p.data(), im.p.data(), 1, nh, pc, ps, mid, 0);
        for (int h = 0; h < nh; h++) {
            EXPECT_EQ(re.d[0][h], 1.0f);
            EXPECT_EQ(im.d[0][h], 0.0f);
        }
    }
}

} // namespace test_hanaframes_cpp
