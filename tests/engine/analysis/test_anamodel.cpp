#include <gtest/gtest.h>

#include <math.h>
#include <vector>

#include "analysis/anamodel.h"
#include "dsp/rng.h"
#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"

#include "anaseq_fixture.h"

namespace test_anamodel_cpp
{

namespace {

/* Harmonic series gliding from 180 to 220 Hz over the signal. */
std::vector<float> glide(int n, float rate, int nh, std::vector<double>& phi, double* A, double* psi)
{
    std::vector<float> x(n);
    phi.assign(n, 0.0);
    for (int k = 0; k < nh; k++) {
        A[k] = 0.4 / (1 + k);
        psi[k] = 2.0 * sin(0.9 * k + 0.2);
    }
    double p = 0;
    for (int t = 0; t < n; t++) {
        phi[t] = p;
        double s = 0;
        for (int k = 0; k < nh; k++) s += A[k] * cos((k + 1) * p + psi[k]);
        x[t] = (float)s;
        p += 2 * M_PI * (180.0 + 40.0 * (t + 0.5) / n) / rate;
    }
    return x;
}
}

TEST(AnaHarmonics, FrameHarmonicsForEachMethodAndCounts)
{
    const float rate = 16000.0f;
    const int n = 16000, nfrm = 100, nh = 8;
    std::vector<double> phi;
    double A[nh], psi[nh];
    std::vector<float> x = glide(n, rate, nh, phi, A, psi);
    std::vector<float> f0(nfrm);
    for (int i = 0; i < nfrm; i++) f0[i] = (float)(180.0 + 40.0 * i * 160 / n);
    /* unvoiced and hostile frames */
    f0[10] = 0.0f;
    f0[11] = -50.0f;
    f0[12] = NAN;
    for (int method : {0, 1, 2}) {
        Seq q(nfrm, rate, 0.01f);
        q.p->opt_harm_method = method;
        q.p->maxnhar = 100;
        ana_harmonics(q.p, x.data(), n, rate, f0.data(), nfrm, q.s);
        for (int i : {10, 11, 12}) EXPECT_EQ(q.hm(i)->nhar, 0) << method << " " << i;
        const double tol = method == 0 ? 0.03 : 0.01;
        for (int i = 20; i < 90; i++) {
            HarmonicRecord* r = q.hm(i);
            /* the per-frame estimator's count: single-precision quotient;
             * the iterative analyser's: floor(0.5 / (F0 / rate)) in double */
            int want = method == 2 ? (int)floor(0.5 / (double)(f0[i] / rate)) : (int)floorf((rate / f0[i]) * 0.5f);
            ASSERT_EQ(r->nhar, want > 100 ? 100 : want) << method << " " << i;
            int c = (int)lroundf((float)i * (rate * 0.01f));
            for (int k = 0; k < nh; k++) {
                EXPECT_NEAR(r->ampl[k], A[k], tol) << method << " " << i << " " << k;
                if (method != 0)
                    EXPECT_NEAR(remainder(r->phase[k] - ((k + 1) * phi[c] + psi[k]), 2 * M_PI), 0.0, 0.1)
                        << method << " " << i << " " << k;
            }
            EXPECT_LT(r->ampl[nh + 2], 0.01) << method << " " << i;
        }
    }
    { /* capped count; F0 above Nyquist: zero harmonics (exactly Nyquist: one) */
        for (int method : {1, 2}) {
            Seq q(4, rate, 0.01f);
            q.p->opt_harm_method = method;
            q.p->maxnhar = 5;
            float f[4] = {200.0f, 9000.0f, 8000.0f, 0.0f};
            ana_harmonics(q.p, x.data(), n, rate, f, 4, q.s);
            EXPECT_EQ(q.hm(0)->nhar, 5) << method;
            EXPECT_EQ(q.hm(1)->nhar, 0) << method;
            EXPECT_EQ(q.hm(2)->nhar, 1) << method;
        }
    }
}

TEST(AnaChannelEnvelopes, EnergiesSourcesAndEnvelopes)
{
    /* White noise of unit variance as residual, silence as waveform: the
     * channels up to 8 kHz measure about their share of the power, the
     * top channel (lower edge above 6 kHz) reads the silent waveform. */
    const float rate = 44100.0f;
    const int n = 22050, nfrm = 50;
    rng_srand(7);
    std::vector<float> res(n), wave(n, 0.0f);
    for (int t = 0; t < n; t++) {
        double u = 0;
        for (int j = 0; j < 12; j++) u += rng_rand() / 32768.0;
        res[t] = (float)(u - 6.0);
    }
    std::vector<float> f0(nfrm, 150.0f);
    f0[3] = 0.0f;
    f0[4] = NAN;
    Seq q(nfrm, rate, 0.01f);
    ana_channel_envelopes(q.p, wave.data(), res.data(), n, rate, f0.data(), nfrm, q.s);
    const double share[3] = {2000 / 22050.0, 2000 / 22050.0, 4000 / 22050.0};
    for (int ch = 0; ch < 3; ch++) {
        double mean = 0;
        for (int i = 5; i < 45; i++) mean += q.nm(i)->chan_energy[ch] / 40.0;
        EXPECT_NEAR(mean, share[ch], 0.25 * share[ch]) << ch;
    }
    for (int i = 0; i < nfrm; i++) {
        EXPECT_EQ(q.nm(i)->chan_energy[3], 0.0f) << i;
        for (int ch = 0; ch < 4; ch++) {
            int want = (i == 3 || i == 4) ? 0 : 4; /* maxnhare */
            EXPECT_EQ(q.nm(i)->chan_env[ch]->nhar, want) << i << " " << ch;
        }
    }
    EXPECT_GT(q.nm(3)->chan_energy[0], 0.0f); /* unvoiced: two-hop window */
    /* one channel covering everything, from the residual */
    Seq one(nfrm, rate, 0.01f);
    one.p->nchannel = 1;
    ana_channel_envelopes(one.p, wave.data(), res.data(), n, rate, f0.data(), nfrm, one.s);
    double mean = 0;
    for (int i = 5; i < 45; i++) mean += one.nm(i)->chan_energy[0] / 40.0;
    /* the band ends at the filter's top row (0.48 of the rate), whose
     * transition band takes a share of the top octave */
    EXPECT_GT(mean, 0.7);
    EXPECT_LT(mean, 1.02);
}

} // namespace test_anamodel_cpp
