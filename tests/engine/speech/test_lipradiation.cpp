/*
 * Tests the lip-radiation filter, in its polar (magnitude and phase) and complex (real and
 * imaginary) forms, against a double-precision piston-in-baffle reference. The filter works in
 * place, and element i stands for harmonic i + 1 of f0. The final argument selects forward (0) or
 * inverse (1). The tests also pin known values and the corner frequency, and check null arrays,
 * non-positive counts and f0 = 0.
 */
#include <gtest/gtest.h>

#include <complex>
#include <math.h>
#include <vector>

#include "speech/lipradiation.h"

namespace test_lipradiation_cpp
{

typedef std::complex<double> cd;

/* Piston-in-baffle radiation in double precision:
 * H = j w L R / (R + j w L), R = 128/(9 pi^2), L = 8a/(3 pi c). */
static cd lip_ref(double radius_cm, double f)
{
    // R is the resistance term; L uses the radius converted from cm to metres, with c = 340 m/s.
    double R = 128.0 / (9.0 * M_PI * M_PI);
    double L = 8.0 * (radius_cm / 100.0) / (3.0 * M_PI * 340.0);
    double w = 2.0 * M_PI * f;
    // Written as a quotient, so H is exactly zero at f = 0 and tends to R at high frequency.
    return cd(0.0, w * L * R) / cd(R, w * L);
}

TEST(LipRadiation, MatchesClosedFormBothForms)
{
    const float radii[] = {0.8f, 1.5f, 2.4f};
    const float f0s[] = {55.0f, 100.0f, 733.0f};
    const int n = 60;
    for (float radius : radii) {
        for (float f0 : f0s) {
            // A starting magnitude of 2 and phase of -0.25 check that the filter scales the
            // magnitude and adds to the phase rather than overwriting them.
            std::vector<float> mag(n, 2.0f), ph(n, -0.25f), re(n), im(n);
            for (int i = 0; i < n; i++) {
                re[i] = 0.5f + 0.01f * i;
                im[i] = -0.3f + 0.02f * i;
            }
            std::vector<float> re0 = re, im0 = im;
            smod_lip_radiation_polar(radius, f0, n, mag.data(), ph.data(), 0);
            smod_lip_radiation_complex(radius, f0, n, re.data(), im.data(), 0);
            for (int i = 0; i < n; i++) {
                // Element i is taken at frequency f0 * (i + 1), so i = 0 is f0 itself.
                cd H = lip_ref(radius, (double)f0 * (i + 1));
                EXPECT_NEAR(mag[i], 2.0 * std::abs(H), 2e-6 * 2.0 * std::abs(H)) << i;
                EXPECT_NEAR(ph[i], -0.25 + std::arg(H), 2e-6) << i;
                cd want = cd(re0[i], im0[i]) * H;
                // The tolerance is relative to |want| plus a tiny floor, so products near zero are
                // not held to exact equality.
                EXPECT_NEAR(re[i], want.real(), 1e-5 * std::abs(want) + 1e-9) << i;
                EXPECT_NEAR(im[i], want.imag(), 1e-5 * std::abs(want) + 1e-9) << i;
                /* arg H lies in (0, pi/2) and is added unwrapped. */
                EXPECT_GT(ph[i], -0.25f);
                EXPECT_LT(ph[i], -0.25f + (float)M_PI_2);
            }
        }
    }
}

TEST(LipRadiation, KnownValuesAndCorner)
{
    float mag[10], ph[10];
    for (int i = 0; i < 10; i++) { mag[i] = 1.0f; ph[i] = 0.0f; }
    smod_lip_radiation_polar(1.5f, 100.0f, 10, mag, ph, 0);
    // At 100 Hz with a 1.5 cm radius, L is about 3.745e-5 and wL is about 0.0235, far below R of
    // about 1.441. The magnitude is therefore about wL, and the phase is about pi/2 - wL/R,
    // roughly 1.5545.
    EXPECT_NEAR(mag[0], 0.023526, 1e-6);
    EXPECT_NEAR(ph[0], 1.554469, 1e-6);
    EXPECT_NEAR(mag[9], 0.232219, 1e-6);
    EXPECT_NEAR(ph[9], 1.408941, 1e-6);

    /* The same as element 0 at f0 = 1000 Hz. */
    float m1 = 1.0f, p1 = 0.0f;
    smod_lip_radiation_polar(1.5f, 1000.0f, 1, &m1, &p1, 0);
    // Element 9 of the 100 Hz call sits at 1000 Hz, so a one-element call at 1000 Hz must give the
    // same floats.
    EXPECT_FLOAT_EQ(m1, mag[9]);
    EXPECT_FLOAT_EQ(p1, ph[9]);

    /* Corner frequency R/(2 pi L): real and imaginary parts equal. */
    double L = 1.5 * 8.0 / 100.0 / 3.0 / M_PI / 340.0;
    // 1.4410124 is R; dividing it by 2 pi L gives about 6124 Hz, where wL = R and the phase is
    // pi/4.
    float fc = (float)(1.4410124 / (2.0 * M_PI * L));
    EXPECT_NEAR(fc, 6124.0, 1.0);
    float re = 1.0f, im = 0.0f, pc = 0.0f;
    smod_lip_radiation_complex(1.5f, fc, 1, &re, &im, 0);
    EXPECT_NEAR(re, im, 1e-5);
    smod_lip_radiation_polar(1.5f, fc, 1, NULL, &pc, 0);
    EXPECT_NEAR(pc, M_PI / 4, 1e-5);

    /* A phase near pi is not wrapped. */
    float big = 3.1f;
    // 3.1 plus a phase of about 1.55 gives about 4.65, which stays above pi because nothing is
    // wrapped.
    smod_lip_radiation_polar(1.5f, 100.0f, 1, NULL, &big, 0);
    EXPECT_GT(big, (float)M_PI);
}

TEST(LipRadiation, InverseUndoesForward)
{
    const int n = 40;
    std::vector<float> mag(n), ph(n), re(n), im(n);
    for (int i = 0; i < n; i++) {
        mag[i] = 1.0f + 0.1f * i;
        ph[i] = -3.0f + 0.15f * i;
        re[i] = sinf(0.3f * i);
        im[i] = cosf(0.7f * i);
    }
    std::vector<float> m0 = mag, p0 = ph, r0 = re, i0 = im;
    smod_lip_radiation_polar(1.5f, 180.0f, n, mag.data(), ph.data(), 0);
    // Flag 1 divides by H, so forward then inverse restores the inputs to within float rounding.
    smod_lip_radiation_polar(1.5f, 180.0f, n, mag.data(), ph.data(), 1);
    smod_lip_radiation_complex(1.5f, 180.0f, n, re.data(), im.data(), 0);
    smod_lip_radiation_complex(1.5f, 180.0f, n, re.data(), im.data(), 1);
    for (int i = 0; i < n; i++) {
        EXPECT_NEAR(mag[i], m0[i], 1e-6 * m0[i]);
        EXPECT_NEAR(ph[i], p0[i], 1e-6);
        EXPECT_NEAR(re[i], r0[i], 1e-5);
        EXPECT_NEAR(im[i], i0[i], 1e-5);
    }
}

TEST(LipRadiation, NullArraysAndEmptyCounts)
{
    float mag[3] = {1, 2, 3}, ph[3] = {0.1f, 0.2f, 0.3f};
    /* Magnitude only, phase only, neither. */
    smod_lip_radiation_polar(1.5f, 200.0f, 3, mag, NULL, 0);
    EXPECT_NE(mag[0], 1.0f);
    EXPECT_EQ(ph[0], 0.1f);
    float m2[3] = {1, 2, 3};
    smod_lip_radiation_polar(1.5f, 200.0f, 3, NULL, ph, 0);
    EXPECT_NE(ph[0], 0.1f);
    smod_lip_radiation_polar(1.5f, 200.0f, 3, NULL, NULL, 0);
    /* count <= 0 changes nothing. */
    for (int count : {0, -2}) {
        // One array is passed as both outputs; with count <= 0 neither is touched.
        smod_lip_radiation_polar(1.5f, 200.0f, count, m2, m2, 0);
        smod_lip_radiation_complex(1.5f, 200.0f, count, m2, m2, 1);
        EXPECT_EQ(m2[0], 1.0f);
        EXPECT_EQ(m2[2], 3.0f);
    }
    /* The response vanishes at f0 = 0: forward zeroes the values. */
    float re = 1.0f, im = 1.0f, m = 1.0f;
    // With H zero at f0 = 0, the forward form multiplies every value to zero.
    smod_lip_radiation_complex(1.5f, 0.0f, 1, &re, &im, 0);
    smod_lip_radiation_polar(1.5f, 0.0f, 1, &m, NULL, 0);
    EXPECT_EQ(re, 0.0f);
    EXPECT_EQ(im, 0.0f);
    EXPECT_EQ(m, 0.0f);
}

} // namespace test_lipradiation_cpp
