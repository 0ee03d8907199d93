#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <vector>

#include "analysis/anadriver.h"
#include "dsp/rng.h"
#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"

namespace test_anadriver_cpp
{

namespace {
/* Harmonics of an F0 gliding 140 -> 170 Hz at 16 kHz, plus white noise of
 * standard deviation 0.01 and one click at 0.6 s. */
struct Scene {
    static constexpr int n = 16000, nh = 10, click = 9600;
    static constexpr float rate = 16000.0f;
    std::vector<float> x, periodic;
    double A[nh];
    static double f0_at(double t) { return 140.0 + 30.0 * t / n; }
    Scene() : x(n), periodic(n)
    {
        for (int k = 0; k < nh; k++) A[k] = 0.3 / (1 + k);
        double p = 0;
        rng_srand(5);
        for (int t = 0; t < n; t++) {
            double s = 0;
            for (int k = 0; k < nh; k++) s += A[k] * cos((k + 1) * p + 0.5 * k);
            periodic[t] = (float)s;
            double u = 0;
            for (int j = 0; j < 12; j++) u += rng_rand() / 32768.0;
            x[t] = (float)(s + 0.01 * (u - 6.0));
            p += 2 * M_PI * f0_at(t + 0.5) / rate;
        }
        x[click] += 0.8f;
    }
};
}

TEST(AnaAnalyze, SyntheticVoiceHarmonicsNoiseAndClick)
{
    Scene sc;
    ModelParams* p = mparams_new_default();
    const int nfrm = 200; /* 5 ms hop */
    for (int refine = 0; refine < 2; refine++) {
        p->opt_refine_f0 = refine;
        std::vector<float> f0(nfrm);
        for (int i = 0; i < nfrm; i++) f0[i] = (float)Scene::f0_at(i * 80.0);
        f0[0] = 0.0f;
        float* harm = nullptr;
        float* res = nullptr;
        rng_srand(9);
        FrameSequence* s = ana_analyze(p, sc.x.data(), Scene::n, Scene::rate, f0.data(), nfrm, &harm, &res);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(harm, nullptr);
        ASSERT_NE(res, nullptr);
        EXPECT_EQ(fseq_nframes(s), nfrm);
        for (int i = 10; i < nfrm - 10; i++) {
            if (abs(i - Scene::click / 80) < 6) continue; /* the click disturbs its frames */
            float* fb = (float*)slots_get(s->frames[i], FRM_F0);
            ASSERT_NE(fb, nullptr);
            EXPECT_NEAR(*fb, Scene::f0_at(i * 80.0), refine ? 1.0 : 1e-4) << i;
            EXPECT_EQ(*fb, f0[i]);
            HarmonicRecord* h = (HarmonicRecord*)slots_get(s->frames[i], FRM_HM);
            ASSERT_GE(h->nhar, Scene::nh);
            /* harmonics within 0.01 of the generating amplitudes */
            for (int k = 0; k < Scene::nh; k++) EXPECT_NEAR(h->ampl[k], sc.A[k], 0.01) << i << " " << k;
            /* white noise of variance 1e-4, referred to 44.1 kHz: about
             * 10 log10(1e-4 * 44100 / 16000) = -35.6 dB per bin; the
             * values read 4 to 8 dB lower (the mean of the logarithm of
             * noisy bin powers lies below the logarithm of their mean, and
             * the axis averaging adds to that), so "about the right level"
             * is taken as within 9 dB */
            NoiseRecord* nr = (NoiseRecord*)slots_get(s->frames[i], FRM_NM);
            double mean = 0;
            for (int k = 8; k < 56; k++) mean += nr->psd[k] / 48.0;
            EXPECT_NEAR(mean, -35.6, 9.0) << i;
        }
        /* unvoiced frame 0: empty harmonic record */
        EXPECT_EQ(((HarmonicRecord*)slots_get(s->frames[0], FRM_HM))->nhar, 0);
        /* the click is a transient near its frame, and the only one
         * past the start-up frames */
        int found = 0;
        for (int i = 8; i < nfrm; i++)
            if (slots_get(s->frames[i], FRM_TRS)) {
                found++;
                EXPECT_NEAR(i, Scene::click / 80, 4);
            }
        EXPECT_EQ(found, 1);
        /* the harmonic resynthesis reproduces the periodic part */
        double e = 0, sig = 0;
        for (int t = 800; t < Scene::n - 800; t++) {
            if (abs(t - Scene::click) < 600) continue;
            double d = harm[t] - sc.periodic[t];
            e += d * d;
            sig += (double)sc.periodic[t] * sc.periodic[t];
        }
        double snr = 10 * log10(sig / e);
        EXPECT_GT(snr, 25.0) << refine;
        printf("harmonic resynthesis SNR %.1f dB (refine %d)\n", snr, refine);
        free(harm);
        free(res);
        fseq_free(s);
    }
    mparams_free(p);
}

TEST(AnaAnalyze, EdgeInputs)
{
    ModelParams* p = mparams_new_default();
    { /* no frames: no frames out, residual = waveform */
        std::vector<float> x(500, 0.1f);
        float* res = nullptr;
        float* harm = nullptr;
        FrameSequence* s = ana_analyze(p, x.data(), 500, 16000.0f, nullptr, 0, &harm, &res);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(fseq_nframes(s), 0);
        for (int t = 0; t < 500; t++) {
            EXPECT_EQ(harm[t], 0.0f);
            EXPECT_EQ(res[t], 0.1f);
        }
        free(res);
        free(harm);
        fseq_free(s);
    }
    { /* hostile F0 values and an empty waveform; a supplied residual is
       * neither changed nor handed back */
        std::vector<float> f0 = {0.0f, -10.0f, NAN, INFINITY, 1e-30f, 200.0f, 9000.0f};
        std::vector<float> supplied(1, 0.0f);
        float* rp = supplied.data();
        for (float** rio : {(float**)nullptr, &rp}) {
            std::vector<float> f = f0;
            FrameSequence* s = ana_analyze(p, nullptr, 0, 16000.0f, f.data(), (int)f.size(), nullptr, rio);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(f[1], -10.0f);
            EXPECT_TRUE(isnan(f[2]));
            for (int i = 0; i < 7; i++) {
                float* fb = (float*)slots_get(s->frames[i], FRM_F0);
                EXPECT_TRUE(isfinite(*fb) && *fb >= 0.0f);
                NoiseRecord* nr = (NoiseRecord*)slots_get(s->frames[i], FRM_NM);
                for (int k = 0; k < nr->npsd; k++) EXPECT_TRUE(isfinite(nr->psd[k]));
            }
            EXPECT_EQ(((HarmonicRecord*)slots_get(s->frames[1], FRM_HM))->nhar, 0);
            fseq_free(s);
        }
        EXPECT_EQ(rp, supplied.data());
    }
    EXPECT_EQ(ana_analyze(p, nullptr, 10, 16000.0f, nullptr, 0, nullptr, nullptr), nullptr);
    float f = 100.0f;
    EXPECT_EQ(ana_analyze(p, nullptr, 0, NAN, &f, 1, nullptr, nullptr), nullptr);
    mparams_free(p);
}

TEST(AnaAnalyze, ResidualCleaningAndSuppliedResidual)
{
    /* Cleaning runs the iterative analyser in its midpoint mode, so it
     * removes periodic components lying halfway between the harmonics: a
     * component at 1.5 F0 stays in the residual unless cleaned. A supplied
     * residual turns cleaning off and is used as it is. */
    Scene sc;
    std::vector<float> x = sc.x;
    {
        double ph = 0;
        for (int t = 0; t < Scene::n; t++) {
            x[t] += (float)(0.1 * cos(1.5 * ph + 0.3));
            ph += 2 * M_PI * Scene::f0_at(t + 0.5) / Scene::rate;
        }
    }
    ModelParams* p = mparams_new_default();
    p->opt_refine_f0 = 0;
    const int nfrm = 200;
    std::vector<float> f0(nfrm);
    for (int i = 0; i < nfrm; i++) f0[i] = (float)Scene::f0_at(i * 80.0);
    double energy[2];
    for (int clean = 0; clean < 2; clean++) {
        p->opt_hana_pass = clean;
        float* res = nullptr;
        rng_srand(9);
        FrameSequence* s = ana_analyze(p, x.data(), Scene::n, Scene::rate, f0.data(), nfrm, nullptr, &res);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(res, nullptr);
        energy[clean] = 0;
        for (int t = 1600; t < 8000; t++) energy[clean] += (double)res[t] * res[t] / 6400.0;
        free(res);
        fseq_free(s);
    }
    /* the midpoint component carries 0.1^2 / 2 = 0.005 */
    EXPECT_GT(energy[0], 0.003); /* part of it leaks into the harmonic estimates */
    EXPECT_LT(energy[1], 0.2 * energy[0]);
    printf("residual power %.5f uncleaned, %.5f cleaned\n", energy[0], energy[1]);
    /* supplied: the silent residual gives silent channel energies below
     * 6 kHz and stays as it was */
    std::vector<float> zero(Scene::n, 0.0f);
    float* rp = zero.data();
    p->opt_hana_pass = 1;
    FrameSequence* s = ana_analyze(p, sc.x.data(), Scene::n, Scene::rate, f0.data(), nfrm, nullptr, &rp);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(rp, zero.data());
    for (float v : zero) ASSERT_EQ(v, 0.0f);
    NoiseRecord* nr = (NoiseRecord*)slots_get(s->frames[100], FRM_NM);
    EXPECT_EQ(nr->chan_energy[0], 0.0f);
    EXPECT_LT(nr->psd[10], -100.0f);
    fseq_free(s);
    mparams_free(p);
}

} // namespace test_anadriver_cpp
