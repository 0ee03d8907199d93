#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "dsp/fastmath.h"
#include "dsp/envelope.h"
#include "support/pyref.h"

namespace test_envelope_cpp
{

static std::vector<float> run(const std::vector<float>& spectrum, int n, float f0, int b, std::vector<float>* cep = nullptr)
{
    std::vector<float> c(n / 2 + 1, -99.0f);
    float* e = spec_envelope(spectrum.data(), n, f0, b, cep ? c.data() : nullptr);
    if (!e) return {};
    std::vector<float> v(e, e + n);
    free(e);
    if (cep) *cep = c;
    return v;
}

TEST(SpectralEnvelope, RefusesOutsideDomain)
{
    std::vector<float> s(513, 1.0f);
    struct {
        int n;
        float f0;
        int b;
    } cases[] = {
        {0, 0.1f, 10},      {1, 0.1f, 10},     {3, 0.1f, 10},      {1000, 0.01f, 10}, /* sizes */
        {1024, 0.0f, 10},   {1024, -0.01f, 10}, {1024, NAN, 10},                      /* F0 */
        {1024, 0.6f, 10},   {1024, 0.5005f, 10},                                    /* ceil(F) > n/2 */
        {1024, 0.01f, 2},   {1024, 0.01f, 1},   {1024, 0.01f, -5},                   /* < 3 harmonics */
        {1024, 0.0005f, 3}, /* F0 times b - 2 under one bin */
        {1024, 0.01f, 2147483647}, /* flattening bin beyond int */
    };
    for (auto& c : cases) {
        std::vector<float> cep(600, -99.0f);
        EXPECT_EQ(spec_envelope(s.data(), c.n, c.f0, c.b, cep.data()), nullptr) << c.n << " " << c.f0 << " " << c.b;
        EXPECT_EQ(cep[0], -99.0f);
    }
    /* At the domain's edges it works: 3 harmonics, z = 10 bins. */
    EXPECT_EQ(run(s, 1024, 0.01f, 3).size(), 1024u);
    EXPECT_EQ(run(s, 1024, 0.5f, 10).size(), 1024u);
}

/* The two-point transform by hand: smoothed (1.8461537, 0.46153879),
 * log 0.61300766 in both bins, cepstrum (L0, L0) after the fix-up, result
 * (2 L0, 0). */
TEST(SpectralEnvelope, TwoPointTransform)
{
    std::vector<float> cep;
    std::vector<float> e = run({1.0f, 2.0f}, 2, 0.25f, 10, &cep);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(cep[0], 0.61300766f);
    EXPECT_EQ(cep[1], 0.61300766f);
    EXPECT_EQ(e[0], 2.0f * 0.61300766f);
    EXPECT_EQ(e[1], 0.0f);
    EXPECT_EQ(fast_ln((float)(1.8461537 + 1e-15)), 0.61300766f);
}

TEST(SpectralEnvelope, ConstantAndZeroSpectra)
{
    const int n = 1024;
    struct {
        float value, f0;
        int b;
        float log_level; /* the log value every bin takes after stage 1 */
    } cases[] = {
        /* A whole half-width (F = 9 bins, h = 3): the constant itself. */
        {2.0f, 9.0f / 1024.0f, 100, 0.6931455f},
        /* h = 3.4133 is not whole: the smoothed level is 0.99920 c. */
        {2.0f, 0.01f, 100, fast_ln(0.99920f * 2.0f)},
        {0.0f, 0.01f, 100, -34.538872f},
    };
    for (auto& c : cases) {
        std::vector<float> cep;
        std::vector<float> e = run(std::vector<float>(n / 2 + 1, c.value), n, c.f0, c.b, &cep);
        ASSERT_EQ(e.size(), (size_t)n);
        EXPECT_NEAR(cep[0], c.log_level, 2e-5 * fabs(c.log_level) + 2e-6) << c.f0;
        for (int k = 0; k < n; k++) ASSERT_NEAR(e[k], c.log_level, 2e-5 * fabs(c.log_level) + 2e-6) << k;
    }
}

TEST(SpectralEnvelope, CepstrumOutput)
{
    const int n = 512;
    std::vector<float> s(n / 2 + 1);
    for (int k = 0; k <= n / 2; k++) s[k] = 1.0f + 0.8f * (float)cos(k * 0.05) + 0.1f * (k % 7);
    std::vector<float> cep;
    std::vector<float> e = run(s, n, 0.01f, 40, &cep);
    ASSERT_EQ(e.size(), (size_t)n);
    /* The lifter is exactly 0 at one period of F0 (tau = 100 for f0 = 0.01),
     * and the last coefficient repeats the one before it. */
    EXPECT_EQ(cep[100], 0.0f);
    EXPECT_EQ(cep[n / 2], cep[n / 2 - 1]);
    /* The result is symmetric and is the transform of the (mirrored)
     * cepstrum: numpy's inverse FFT of the result gives the cepstrum back. */
    for (int k = 1; k < n; k++) ASSERT_NEAR(e[k], e[n - k], 1e-5) << k;
    auto ref = pyref_run("import numpy as np\noutputs = [np.fft.ifft(inputs[0]).real[:len(inputs[0]) // 2 + 1]]\n",
                         {pyref_from_floats(e.data(), n)});
    ASSERT_EQ(ref.size(), 1u);
    for (int k = 0; k <= n / 2; k++) EXPECT_NEAR(cep[k], ref[0][k], 2e-6) << k;
    /* Without a cepstrum argument the result is the same. */
    EXPECT_EQ(run(s, n, 0.01f, 40), e);
}

TEST(SpectralEnvelope, FlatteningFromHarmonicBMinus2)
{
    const int n = 1024;
    std::vector<float> s(n / 2 + 1);
    for (int k = 0; k <= n / 2; k++) s[k] = (float)exp(-k / 100.0);
    /* b = 12: z = 102, held flat above; b = 53: z > 512, nothing held. */
    std::vector<float> flat = run(s, n, 0.01f, 12), sloped = run(s, n, 0.01f, 53);
    double spread_flat = 0, spread_sloped = 0;
    for (int k = 200; k <= 512; k++) {
        spread_flat = fmax(spread_flat, fabs(flat[k] - flat[512]));
        spread_sloped = fmax(spread_sloped, fabs(sloped[k] - sloped[512]));
    }
    EXPECT_LT(spread_flat, 1e-3);
    EXPECT_GT(spread_sloped, 2.0);
    /* Held at the level reached just below bin 102, about -1.0 in log. */
    EXPECT_NEAR(flat[300], -1.0, 0.1);
}

/* What the estimate does not see: the r = ceil(F)/2 bins below half of F0
 * (replaced by the bins mirrored about that point), and, with flattening
 * from bin z, every bin beyond the reach of the moving average at z - 1. */
TEST(SpectralEnvelope, IgnoredBins)
{
    const int n = 1024; /* f0 = 0.01: F = 10.24, m = 11, r = 5; h = 3.41 */
    std::vector<float> s(n / 2 + 1);
    for (int k = 0; k <= n / 2; k++) s[k] = 1.0f + 0.5f * (float)sin(k * 0.3);
    const std::vector<float> base = run(s, n, 0.01f, 12); /* z = 102 */
    struct {
        int bin;
        bool seen;
    } cases[] = {{0, false}, {4, false}, {5, true}, {11, true}, {101, true}, {106, false}, {400, false}, {512, false}};
    for (auto& c : cases) {
        std::vector<float> t = s;
        t[c.bin] = 50.0f;
        EXPECT_EQ(run(t, n, 0.01f, 12) != base, c.seen) << "bin " << c.bin;
    }
    /* Without flattening (z > n/2) the top bins count. */
    std::vector<float> t = s;
    t[400] = 50.0f;
    EXPECT_NE(run(t, n, 0.01f, 53), run(s, n, 0.01f, 53));
}

/*
 * A harmonic spectrum made from a known smooth envelope (two resonances
 * over a slope) times a comb of raised-cosine lobes at every harmonic:
 * the estimate follows the log of the generating envelope up to a
 * constant (the comb's mean level) within 0.1 neper (0.9 dB) over the
 * harmonics between the second and the flattening point.
 */
TEST(SpectralEnvelope, FollowsGeneratingEnvelopeOfHarmonicSpectrum)
{
    const int n = 2048;
    for (float f0 : {0.006f, 0.011f, 0.017f}) {
        const double fb = f0 * n; /* F0 in bins */
        const int nhar = (int)((n / 2) / fb);
        auto env = [&](double k) {
            double f = k / n;
            return exp(-f * 6.0) * (1.0 + 4.0 * exp(-pow((f - 0.06) / 0.02, 2)) + 2.0 * exp(-pow((f - 0.2) / 0.04, 2)));
        };
        std::vector<float> s(n / 2 + 1);
        for (int k = 0; k <= n / 2; k++) {
            double phase = 2 * M_PI * k / fb;
            s[k] = (float)(env(k) * 0.5 * (1.0 + cos(phase)));
        }
        std::vector<float> e = run(s, n, f0, nhar);
        ASSERT_EQ(e.size(), (size_t)n) << f0;
        const int lo = (int)(2 * fb), hi = (int)((nhar - 3) * fb);
        double mean = 0;
        for (int k = lo; k < hi; k++) mean += e[k] - log(env(k));
        mean /= hi - lo;
        double worst = 0;
        for (int k = lo; k < hi; k++) worst = fmax(worst, fabs(e[k] - log(env(k)) - mean));
        EXPECT_LT(worst, 0.1) << "f0 " << f0;
        EXPECT_NEAR(mean, log(0.5), 0.15) << "f0 " << f0;
    }
}

/* The lifter at one quefrency: a log spectrum that is a pure cosine of
 * quefrency tau (amplitude 2, so its cepstrum is 1 at tau) comes back
 * with that cepstral coefficient equal to lambda(tau). */
static float lifter_at(int n, float f0, int tau, std::vector<float>* env = nullptr)
{
    float* work = (float*)malloc(sizeof(float) * 4 * (size_t)n);
    for (int k = 0; k <= n / 2; k++) work[k] = (float)(2.0 * cos(2 * M_PI * k * tau / n));
    std::vector<float> cep(n / 2 + 1);
    float* e = spec_envelope_lifter(work, n, f0, (float*)malloc(16), cep.data());
    if (env) env->assign(e, e + n);
    free(e);
    return cep[tau];
}

TEST(SpectralEnvelope, LifterValues)
{
    struct {
        int tau;
        float lambda;
    } cases[] = {{1, 0.9993113f}, {25, 1.062352f}, {50, 0.8657896f}, {100, 0.0f}, {150, -0.2885966f}};
    for (auto& c : cases) EXPECT_NEAR(lifter_at(1024, 0.01f, c.tau), c.lambda, 3e-6) << c.tau;
    EXPECT_EQ(lifter_at(1024, 0.01f, 100), 0.0f);
    /* The smoothed cosine: the result is lambda times the input ripple. */
    std::vector<float> e;
    float l = lifter_at(256, 0.01f, 25, &e);
    for (int k = 0; k < 256; k++) ASSERT_NEAR(e[k], l * 2.0 * cos(2 * M_PI * k * 25 / 256), 1e-5) << k;
}

TEST(SpectralEnvelope, LifterSmallAndConstant)
{
    /* n = 2: the cepstrum (L0, L0) after the fix-up, the result (2 L0, 0). */
    float* work = (float*)malloc(sizeof(float) * 8);
    work[0] = 0.75f;
    work[1] = 0.75f; /* the first stage leaves the top bin equal to the one below */
    std::vector<float> cep(2);
    float* e = spec_envelope_lifter(work, 2, 0.25f, NULL, cep.data());
    EXPECT_EQ(cep[0], 0.75f);
    EXPECT_EQ(cep[1], 0.75f);
    EXPECT_EQ(e[0], 1.5f);
    EXPECT_EQ(e[1], 0.0f);
    free(e);
    /* A constant log spectrum comes back unchanged. */
    const int n = 64;
    work = (float*)malloc(sizeof(float) * 4 * n);
    for (int k = 0; k <= n / 2; k++) work[k] = -3.25f;
    e = spec_envelope_lifter(work, n, 0.05f, NULL, NULL);
    for (int k = 0; k < n; k++) EXPECT_NEAR(e[k], -3.25f, 1e-6f) << k;
    free(e);
    /* Sizes the transform cannot take: both blocks released, NULL. */
    for (int bad : {0, 1, 6}) {
        float* w = (float*)malloc(sizeof(float) * 32);
        EXPECT_EQ(spec_envelope_lifter(w, bad, 0.05f, (float*)malloc(8), NULL), nullptr);
    }
}

} // namespace test_envelope_cpp
