/*
 * Checks the instantaneous-frequency detector, which builds a complex kernel and a derivative
 * kernel whose length is set by a base frequency, and then estimates the frequency of a signal
 * segment near a given carrier. The tests cover kernel lengths and central values, bases that
 * yield no detector or an empty kernel, estimates on steady cosines and on a chirp, and where the
 * kernel sits inside a longer signal. Detectors are made with dsp_ifdetector_new and released with
 * dsp_ifdetector_free, which also accepts NULL.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/ifdetect.h"

namespace test_ifdetect_cpp
{

// The frequency nu is in cycles per sample.
static std::vector<float> cosine(int n, double nu, double phase)
{
    std::vector<float> x(n);
    for (int t = 0; t < n; t++) x[t] = (float)cos(2 * M_PI * nu * t + phase);
    return x;
}

TEST(IfDetector, KernelLengths)
{
    struct {
        float base;
        int n;
    } cases[] = {{0.01f, 400}, {0.003f, 1333}, {200.0f / 44100.0f, 882}, {4.0f, 1}, {5.0f, 0}};
    for (auto& c : cases) {
        IfDetector* d = dsp_ifdetector_new(0.01f, c.base);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->kernel_length, c.n) << c.base;
        EXPECT_EQ(d->frequency, 0.01f);
        dsp_ifdetector_free(d);
    }
    dsp_ifdetector_free(NULL);
}

/* No kernel can be made from a base that is not positive (4 / base is not
 * a usable length): no detector, so no estimate. A base above 4 gives a
 * kernel of no points: every estimate is NaN. */
TEST(IfDetector, BaseOutsideRangeGivesNoEstimate)
{
    // 4 / 1e-38 exceeds the float range, so this tiny positive base is refused just like zero,
    // negative and NaN bases.
    for (float base : {0.0f, -0.01f, NAN, -INFINITY, 1e-38f})
        EXPECT_EQ(dsp_ifdetector_new(0.01f, base), nullptr) << base;
    IfDetector* d = dsp_ifdetector_new(0.01f, 5.0f);
    std::vector<float> x = cosine(16, 0.01, 0);
    EXPECT_TRUE(std::isnan(dsp_ifdetector_estimate(d, x.data(), 16)));
    dsp_ifdetector_free(d);
}

TEST(IfDetector, CentreOfKernel)
{
    for (float base : {0.01f, 0.003f}) {
        const float nu = 0.0123f;
        IfDetector* d = dsp_ifdetector_new(nu, base);
        // c = n/2 by integer division is the kernel centre, where the window peaks at 1 and the
        // derivative kernel is purely imaginary.
        int n = d->kernel_length, c = n / 2;
        float w0 = d->kernel_re[c];
        EXPECT_NEAR(w0, 1.0f, 1e-6f);
        EXPECT_EQ(d->kernel_im[c], 0.0f);
        EXPECT_EQ(d->deriv_re[c], 0.0f);
        EXPECT_EQ(d->deriv_im[c], (float)(2 * M_PI * (double)nu) * w0);
        // For even lengths the first point lies on the window's end and is near zero in both
        // kernels.
        if (n % 2 == 0) {
            EXPECT_NEAR(d->kernel_re[0], 0.0f, 1e-6f);
            EXPECT_NEAR(d->kernel_im[0], 0.0f, 1e-6f);
            EXPECT_NEAR(d->deriv_re[0], 0.0f, 1e-6f);
            EXPECT_NEAR(d->deriv_im[0], 0.0f, 1e-6f);
        }
        dsp_ifdetector_free(d);
    }
}

TEST(IfDetector, FrequencyOfCosines)
{
    const float base = 200.0f / 44100.0f; /* N = 882 */
    struct {
        double carrier, actual;
    } cases[] = {
        {base, base},
        {2 * base, 2 * base},
        {3 * base, 3 * base},
        {base, base * 1.03},
        {base, base * 0.96},
        {2 * base, 2 * base * 1.02},
    };
    for (auto& c : cases) {
        IfDetector* d = dsp_ifdetector_new((float)c.carrier, base);
        std::vector<float> x = cosine(2000, c.actual, 0.7);
        float est = dsp_ifdetector_estimate(d, x.data(), 2000);
        EXPECT_NEAR(est, c.actual, 2e-4 * c.actual) << c.carrier << " " << c.actual;
        // The estimate must move from the carrier by at least half the true offset, which shows it
        // follows the signal rather than echoing the carrier.
        if (c.actual != c.carrier) EXPECT_GT(fabs(est - c.carrier), 0.5 * fabs(c.actual - c.carrier));
        dsp_ifdetector_free(d);
    }
}

/* Signal lengths around the kernel length, with a chirp so that the
 * estimate depends on where the kernel sits: o = trunc(n/2) - trunc(N/2). */
TEST(IfDetector, KernelPlacement)
{
    for (float base : {0.01f, 4.0f / 401.0f}) {
        IfDetector* d = dsp_ifdetector_new(0.038f, base);
        const int nk = d->kernel_length;
        std::vector<float> sig(nk + 3);
        for (int t = 0; t < nk + 3; t++) sig[t] = (float)cos(2 * M_PI * (0.03 * t + 2e-5 * t * t));
        // A signal one sample shorter than the kernel gives 0, not NaN.
        EXPECT_EQ(dsp_ifdetector_estimate(d, sig.data(), nk - 1), 0.0f);
        // For nk = 400, o = 403/2 - 200 = 1; for an odd kernel length such as 401, o = 404/2 - 200
        // = 2.
        int o = (nk + 3) / 2 - nk / 2;
        EXPECT_EQ(o, nk % 2 ? 2 : 1);
        float full = dsp_ifdetector_estimate(d, sig.data(), nk + 3);
        float shifted = dsp_ifdetector_estimate(d, sig.data() + o, nk);
        // Exact equality shows that only the nk samples starting at o are read.
        EXPECT_EQ(full, shifted);
        /* The chirp's frequency at the kernel centre, index o + trunc(N/2). */
        double tc = o + nk / 2;
        // The phase 0.03 t + 2e-5 t² has a frequency of 0.03 + 4e-5 t cycles per sample.
        EXPECT_NEAR(full, 0.03 + 4e-5 * tc, 2e-4);
        dsp_ifdetector_free(d);
    }
}

TEST(IfDetector, SilenceGivesNaN)
{
    IfDetector* d = dsp_ifdetector_new(0.02f, 0.01f);
    std::vector<float> z(400, 0.0f);
    EXPECT_TRUE(std::isnan(dsp_ifdetector_estimate(d, z.data(), 400)));
    dsp_ifdetector_free(d);
}

} // namespace test_ifdetect_cpp
