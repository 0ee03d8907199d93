#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <vector>

#include "analysis/anaharm.h"

namespace test_anaharm_cpp
{

namespace {
/* Output tables with sentinels, freed on destruction. */
struct Out {
    std::vector<int> nhar;
    std::vector<float*> ampl, phase;
    std::vector<float> sentinel;
    explicit Out(int n) : nhar(n, -7), ampl(n), phase(n), sentinel(2 * n)
    {
        for (int i = 0; i < n; i++) {
            ampl[i] = &sentinel[2 * i];
            phase[i] = &sentinel[2 * i + 1];
        }
    }
    bool untouched(int i) const { return nhar[i] == -7 && ampl[i] == &sentinel[2 * i] && phase[i] == &sentinel[2 * i + 1]; }
    ~Out()
    {
        for (size_t i = 0; i < nhar.size(); i++)
            if (!untouched((int)i)) {
                free(ampl[i]);
                free(phase[i]);
            }
    }
};

/* Harmonic series whose F0 glides from 180 to 200 Hz over one second at
 * 16 kHz, every amplitude rising by 30 %; harmonic k has phase
 * k Phi(t) + psi_k, Phi the integral of F0. */
struct Glide {
    static constexpr int fs = 16000, n = 16000, nh = 12;
    std::vector<float> x;
    std::vector<double> phi;
    double A[nh], psi[nh];
    static double f0_at(double t) { return 180.0 + 20.0 * t / n; }
    static double gain(double t) { return 1.0 + 0.3 * t / n; }
    Glide() : x(n), phi(n)
    {
        for (int k = 0; k < nh; k++) {
            A[k] = 0.5 / (1 + k);
            psi[k] = 2.5 * sin(1.3 * k + 0.4);
        }
        double p = 0;
        for (int t = 0; t < n; t++) {
            phi[t] = p;
            double s = 0;
            for (int k = 0; k < nh; k++) s += A[k] * gain(t) * cos((k + 1) * p + psi[k]);
            x[t] = (float)s;
            p += 2 * M_PI * f0_at(t + 0.5) / fs;
        }
    }
};
}

TEST(AnaStftPeaksHarmonics, GlidingSeriesBothMethods)
{
    /* Frames every 10 ms with the generating F0; amplitudes within 2 %
     * (chirp-z) or 6 % (spectral peaks) of the strongest, phases within
     * 0.05 rad (chirp-z) or 0.35 rad (linear interpolation of raw
     * bin phases) for the stronger harmonics. */
    Glide g;
    const float thop = 0.01f;
    const int nfrm = 100;
    std::vector<float> f0(nfrm);
    for (int i = 0; i < nfrm; i++) f0[i] = (float)Glide::f0_at(i * 160.0);
    for (int method = 0; method < 2; method++) {
        Out o(nfrm);
        ana_stft_peaks_harmonics(g.x.data(), Glide::n, (float)Glide::fs, f0.data(), nfrm, thop, 4.0f, Glide::nh,
                                 method, o.nhar.data(), o.ampl.data(), o.phase.data());
        const double atol = method ? 0.01 : 0.03, ptol = method ? 0.05 : 0.35;
        for (int i = 5; i < nfrm - 5; i++) {
            ASSERT_EQ(o.nhar[i], Glide::nh);
            int c = (int)lroundf((float)i * (thop * Glide::fs));
            for (int k = 0; k < Glide::nh; k++) {
                double a = g.A[k] * Glide::gain(c);
                EXPECT_NEAR(o.ampl[i][k], a, atol) << method << " " << i << " " << k;
                if (k < 6)
                    EXPECT_NEAR(remainder(o.phase[i][k] - ((k + 1) * g.phi[c] + g.psi[k]), 2 * M_PI), 0.0, ptol)
                        << method << " " << i << " " << k;
            }
        }
    }
}

TEST(AnaStftPeaksHarmonics, HarmonicCounts)
{
    /* 44.1 kHz, 100 Hz: floor(220.5) = 220 harmonics unless capped;
     * above fs/2 none, but the frame still gets (empty) arrays. */
    std::vector<float> x(44100, 0.0f);
    struct Case {
        float f0;
        int maxnhar, want;
    } cases[] = {{100.0f, 300, 220}, {100.0f, 50, 50}, {30000.0f, 50, 0}, {100.0f, 0, 0}};
    for (const Case& cs : cases)
        for (int method = 0; method < 2; method++) {
            Out o(2);
            float f0[2] = {cs.f0, 0.0f};
            ana_stft_peaks_harmonics(x.data(), (int)x.size(), 44100.0f, f0, 2, 0.005f, 4.0f, cs.maxnhar, method,
                                     o.nhar.data(), o.ampl.data(), o.phase.data());
            EXPECT_EQ(o.nhar[0], cs.want) << cs.f0 << " " << cs.maxnhar;
            EXPECT_FALSE(o.untouched(0));
            EXPECT_TRUE(o.untouched(1));
        }
}

TEST(AnaStftPeaksHarmonics, UnvoicedAndHostileInputs)
{
    /* Zero, negative, NaN, infinite and vanishing F0 mark unvoiced frames;
     * empty waveforms and frames past the end read zeros. */
    std::vector<float> x(1000, 0.25f);
    float bad[5] = {0.0f, -100.0f, NAN, INFINITY, 1e-30f};
    for (int method = 0; method < 2; method++) {
        Out o(5);
        ana_stft_peaks_harmonics(x.data(), 1000, 16000.0f, bad, 5, 0.01f, 4.0f, 20, method, o.nhar.data(),
                                 o.ampl.data(), o.phase.data());
        for (int i = 0; i < 5; i++) EXPECT_TRUE(o.untouched(i)) << i;
        ana_stft_peaks_harmonics(x.data(), 1000, 16000.0f, bad, 0, 0.01f, 4.0f, 20, method, o.nhar.data(),
                                 o.ampl.data(), o.phase.data());
        EXPECT_TRUE(o.untouched(0));
    }
    for (int method = 0; method < 2; method++) {
        /* frame 3 lies at 480, frame 9 wholly past the 300-sample end;
         * the empty waveform reads zeros everywhere */
        for (int ns : {300, 0}) {
            Out o(10);
            std::vector<float> f0(10, 200.0f);
            ana_stft_peaks_harmonics(ns ? x.data() : nullptr, ns, 16000.0f, f0.data(), 10, 0.01f, 4.0f, 5, method,
                                     o.nhar.data(), o.ampl.data(), o.phase.data());
            ASSERT_EQ(o.nhar[9], 5);
            for (int k = 0; k < 5; k++) {
                if (method)
                    EXPECT_EQ(o.ampl[9][k], 0.0f);
                else
                    EXPECT_NEAR(o.ampl[9][k], 1e-8, 1e-9);
                EXPECT_TRUE(isfinite(o.phase[9][k]));
            }
        }
    }
}

TEST(AnaStftPeaksHarmonics, HighF0PeakMethodKeepsItsScale)
{
    /* Every F0 above 1 kHz: a 256-point FFT at 44.1 kHz, shorter than
     * the 1024-point window whose sum sets the scale. */
    const float fs = 44100.0f, f = 1500.0f;
    std::vector<float> x(8820);
    for (size_t t = 0; t < x.size(); t++) x[t] = 0.8f * (float)cos(2 * M_PI * f * t / fs + 0.5);
    Out o(4);
    float f0[4] = {f, f, f, f};
    ana_stft_peaks_harmonics(x.data(), (int)x.size(), fs, f0, 4, 0.02f, 4.0f, 3, 0, o.nhar.data(), o.ampl.data(),
                             o.phase.data());
    for (int i = 1; i < 4; i++) {
        ASSERT_EQ(o.nhar[i], 3);
        EXPECT_NEAR(o.ampl[i][0], 0.8, 0.05) << i;
    }
}

} // namespace test_anaharm_cpp
