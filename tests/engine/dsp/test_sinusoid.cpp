#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "dsp/sinusoid.h"
#include "support/pyref.h"
#include "support/testarrays.h"
#include "support/refuse.h"

namespace test_sinusoid_cpp
{

TEST(SinusoidBank, AgreesWithNumpyCosineSum)
{
    const float f[] = {110.0f, 220.0f, 330.5f, 2000.0f, 7999.0f};
    const float a[] = {1.0f, 0.5f, 0.25f, 0.1f, 0.01f};
    const float ph[] = {0.0f, 1.0f, -2.0f, 3.0f, 0.5f};
    std::vector<PyArray> ref = pyref_run(
        "f, a, ph = inputs[0], inputs[1], inputs[2]\n"
        "for n in (255, 256):\n"
        "    t = np.arange(n) - n // 2\n"
        "    outputs.append(sum(a[i] * np.cos(2 * np.pi * f[i] / 16000 * t + ph[i]) for i in range(5)))\n",
        {pyref_from_floats(f, 5), pyref_from_floats(a, 5), pyref_from_floats(ph, 5)});
    ASSERT_EQ(ref.size(), 2u);
    for (int t = 0; t < 2; t++) {
        int n = 255 + t;
        Arr y(dsp_sinusoid_bank(f, a, ph, 5, 16000, n));
        ASSERT_NE(y.p, nullptr);
        /* the recurrence carries the rounding of 2 cos(w) along the block */
        for (int j = 0; j < n; j++) EXPECT_NEAR(y[j], ref[t][j], 2e-4) << n << " " << j;
    }
}

TEST(SinusoidBank, SmallBlocksAndSpecialFrequencies)
{
    /* n = 2: the two directly computed samples */
    const float f[] = {0.1f, 0.03f}, a[] = {1.0f, 2.0f}, ph[] = {0.4f, -1.1f};
    Arr y2(dsp_sinusoid_bank(f, a, ph, 2, 1, 2));
    double w0 = 2 * M_PI * 0.1, w1 = 2 * M_PI * 0.03;
    EXPECT_NEAR(y2[0], cos(0.4 - w0) + 2 * cos(-1.1 - w1), 1e-6);
    EXPECT_NEAR(y2[1], cos(0.4) + 2 * cos(-1.1), 1e-6);
    /* the phase is the phase at sample n / 2 */
    for (int n : {3, 4}) {
        Arr y(dsp_sinusoid_bank(f, a, ph, 2, 1, n));
        EXPECT_NEAR(y[n / 2], cos(0.4) + 2 * cos(-1.1), 1e-6) << n;
    }
    /* frequency 0: a constant, exactly */
    const float z = 0.0f, amp = 0.75f, p = 0.3f;
    Arr c(dsp_sinusoid_bank(&z, &amp, &p, 1, 1, 9));
    for (int j = 0; j < 9; j++) EXPECT_EQ(c[j], 0.75f * cosf(0.3f)) << j;
    /* half the rate: the samples alternate around the centre */
    const float half = 1.0f, one = 1.0f, zero = 0.0f;
    Arr alt(dsp_sinusoid_bank(&half, &one, &zero, 1, 2, 6));
    for (int j = 0; j < 6; j++) EXPECT_NEAR(alt[j], ((j - 3) % 2 == 0) ? 1.0 : -1.0, 1e-5) << j;
    /* opposite phases cancel */
    const float ff[] = {0.07f, 0.07f}, aa[] = {1, 1}, pp[] = {0.2f, 0.2f + (float)M_PI};
    Arr none(dsp_sinusoid_bank(ff, aa, pp, 2, 1, 64));
    for (int j = 0; j < 64; j++) EXPECT_NEAR(none[j], 0.0f, 1e-5);
}

TEST(SinusoidBank, EmptyBanksAndRefusedLengths)
{
    Arr z(dsp_sinusoid_bank(nullptr, nullptr, nullptr, 0, 1, 5));
    for (int j = 0; j < 5; j++) EXPECT_EQ(z[j], 0.0f);
    Arr e(dsp_sinusoid_bank(nullptr, nullptr, nullptr, -1, 1, 0));
    EXPECT_NE(e.p, nullptr);
    const float f = 0.1f, a = 1, p = 0;
    float* r = (float*)1;
    LIRENTA_REFUSED(r = dsp_sinusoid_bank(&f, &a, &p, 1, 1, 1));
    LIRENTA_REFUSED(r = dsp_sinusoid_bank(&f, &a, &p, 1, 1, 0));
    if (!LIRENTA_ASSERTS_ON) EXPECT_EQ(r, nullptr);
}

TEST(PeakInRange, Cases)
{
    struct {
        std::vector<float> x;
        int lo, hi, sign, want;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5}, 1, 4, 1, 1},                /* monotonic: lo */
        {{0, 1, 5, 1, 5, 1, 0}, 1, 5, 1, 2},             /* equal peaks: the first */
        {{0, 3, 3, 3, 1, 0}, 1, 4, 1, 1},                /* plateau: no strict peak */
        {{0, 1, 3, 3, 1, 2, 4, 2, 0}, 1, 7, 1, 6},       /* a strict peak beyond a plateau */
        {{5, 4, 1, 3, 0, 2, 6}, 1, 5, -1, 4},            /* deepest strict minimum */
        {{0, 2, 1, 3, 1}, 3, 2, 1, 3},                   /* lo > hi */
        {{0, 4, 1, 3, 1, 0}, 1, 4, 1, 1},                /* peaks must rise above x[lo] */
        {{0, 1, NAN, 2, 1, 0}, 1, 4, 1, 1},              /* a NaN neighbour blocks a peak */
        {{0, 1, 0, 2, 1, NAN}, 1, 4, 1, 3},              /* a NaN never wins */
    };
    for (auto& c : cases) EXPECT_EQ(dsp_peak_in_range(c.x.data(), c.lo, c.hi, c.sign), c.want);
}

/* The scan never reads before the array: index 0 has no left neighbour. */
TEST(PeakInRange, StartAtTheArrayEdge)
{
    std::vector<float> x = {9, 1, 5, 1};
    int r = -1;
    LIRENTA_REFUSED(r = dsp_peak_in_range(x.data(), 0, 2, 1));
    if (!LIRENTA_ASSERTS_ON) EXPECT_EQ(r, 0); /* 5 does not rise above x[0] = 9 */
    LIRENTA_REFUSED(r = dsp_peak_in_range(x.data(), -2, 2, 1));
    if (!LIRENTA_ASSERTS_ON) EXPECT_EQ(r, -2);
}

TEST(Argext, Cases)
{
    const float x[] = {1, 7, 3, 7, -2, 5, -2};
    EXPECT_EQ(dsp_argext(x, 0, 6, 1), 1);
    EXPECT_EQ(dsp_argext(x, 0, 6, -1), 4);
    EXPECT_EQ(dsp_argext(x, 2, 2, 1), 2);
    EXPECT_EQ(dsp_argext(x, 5, 3, 1), 5);
    EXPECT_EQ(dsp_argext(x, 0, 6, 0), 0);
    EXPECT_EQ(dsp_argext(x, 2, 6, 1), 3);
    const float n[] = {NAN, 1, 2};
    EXPECT_EQ(dsp_argext(n, 0, 2, 1), 0);
    const float m[] = {0, NAN, 2};
    EXPECT_EQ(dsp_argext(m, 0, 2, 1), 2);
    int r = 0;
    LIRENTA_REFUSED(r = dsp_argext(x, -1, 3, 1));
    if (!LIRENTA_ASSERTS_ON) EXPECT_EQ(r, -1);
}

} // namespace test_sinusoid_cpp
