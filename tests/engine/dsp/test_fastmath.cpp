#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

#include "dsp/fastmath.h"
#include "dsp/fastvec.h"

namespace test_fastmath_cpp
{

/* Values the system's documents quote for the fast approximations. */
TEST(FastMath, QuotedValues)
{
    EXPECT_EQ(fast_log2(0.0f), -127.0f);
    EXPECT_FLOAT_EQ(fast_log2(1.0f), -2.3841858e-6f);
    EXPECT_EQ(fast_log2(2.0f), 0.99999762f);
    EXPECT_EQ(fast_log2(10.0f), 3.3218646f);
    EXPECT_EQ(fast_pow2(0.0f), 1.0f);
    EXPECT_EQ(fast_pow2(1.0f), 2.0f);
    EXPECT_EQ(fast_tanh(0.0f), 0.0f);
    EXPECT_EQ(dsp_fast_sin(0.0f), -2.9378009e-7f);
    EXPECT_EQ(dsp_fast_cos(0.0f), 0.99998641f);
    EXPECT_EQ(dsp_fast_sin(1.5707964f), 0.9999864f);
}

TEST(FastMath, DecibelsOfAmplitudeFactors)
{
    struct { float g, db; } cases[] = {
        {2.0f, 6.0205855f}, {0.5f, -6.0206146f}, {0.1f, -20.000357f},
    };
    for (auto& c : cases) EXPECT_EQ(fast_amp_to_db(c.g), c.db) << "g=" << c.g;
}

TEST(FastMath, NaturalLogOfZeroFloor)
{
    /* ln v with v = 0 widened and floored at 1e-15, as the spectral code does. */
    float x = (float)(0.0 + 1e-15);
    EXPECT_EQ(fast_ln(x), -34.538872f);
}

TEST(FastMath, AccuracyOverRanges)
{
    double worst_sin = 0, worst_cos = 0, worst_log = 0, worst_pow = 0;
    for (int i = -200000; i <= 200000; i++) {
        float x = (float)i * 1e-4f;
        worst_sin = fmax(worst_sin, fabs(dsp_fast_sin(x) - sin((double)x)));
        worst_cos = fmax(worst_cos, fabs(dsp_fast_cos(x) - cos((double)x)));
        float p = x * 5.0f;
        worst_pow = fmax(worst_pow, fabs(fast_pow2(p) / exp2((double)p) - 1.0));
    }
    for (int i = 1; i < 100000; i++) {
        float x = (float)i * 0.37f;
        worst_log = fmax(worst_log, fabs(fast_log2(x) - log2((double)x)));
    }
    EXPECT_LT(worst_sin, 4.5e-5);
    EXPECT_LT(worst_cos, 4.5e-5);
    EXPECT_LT(worst_log, 2e-4);
    EXPECT_LT(worst_pow, 1e-4);
}

TEST(FastMath, Pow2Limits)
{
    /* At or below -126 the result is the clamp value, never zero. */
    EXPECT_GT(fast_pow2(-126.0f), 1.1e-38f);
    EXPECT_EQ(fast_pow2(-1000.0f), fast_pow2(-126.0f));
    /* Just below 0 the result may exceed 1 slightly, by at most 2.3e-5. */
    float below = fast_pow2(-1e-7f);
    EXPECT_LE(fabsf(below - 1.0f), 2.3e-5f);
    /* Large arguments stay finite; NaN gives 0 instead of a garbage pattern. */
    EXPECT_TRUE(std::isfinite(fast_pow2(127.9f)));
    EXPECT_TRUE(std::isfinite(fast_pow2(1000.0f)));
    EXPECT_TRUE(std::isfinite(fast_exp(200.0f)));
    EXPECT_EQ(fast_pow2(NAN), 0.0f);
    EXPECT_NEAR(fast_tanh(10.0f), 1.0f, 1e-4f);
    EXPECT_NEAR(fast_tanh(-10.0f), -1.0f, 1e-4f);
}

/* Angles a sine cannot reduce (NaN, infinite, beyond 2^31 turns) give
 * some value without undefined conversions (the sanitizers watch). */
TEST(FastMath, SinesOfAnglesBeyondReduction)
{
    for (float x : {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 2.1e10f, -1.35e10f}) {
        volatile float a = dsp_fast_sin(x), b = dsp_fast_cos(x), c = fast_sin_plain(x), d = fast_cos_plain(x);
        (void)a, (void)b, (void)c, (void)d;
    }
    /* the turns are truncated as before up to the end of the int range */
    EXPECT_EQ(fm_trunc_turns(-2147483520.0f), -2147483520.0f);
    EXPECT_EQ(fm_trunc_turns(2147483392.5f), 2147483392.0f);
    EXPECT_EQ(fm_trunc_turns(-7.75f), -7.0f);
}

/* The four-lane forms give the scalar functions' bits in every lane:
 * signed zeros, both sides of every reduction step, huge and non-finite
 * angles and exponents, and logarithms of any bit pattern included. */
TEST(FastMath, FourLanesGiveTheScalarBits)
{
    std::vector<float> xs = {0.0f, -0.0f, 1e-30f, -1e-30f, 3.1415927f, -3.1415927f, 1.5707964f, -1.5707964f,
                             6.2831855f, -6.2831855f, 1e6f, -1e6f, 1.3e10f, -2.2e10f, 1e30f, INFINITY, -INFINITY, NAN};
    uint32_t state = 12345u;
    for (int i = 0; i < 40000; i++) {
        state = state * 1664525u + 1013904223u;
        const float u = (float)(state >> 8) / 16777216.0f;
        xs.push_back((u - 0.5f) * (i % 4 == 0 ? 200000.0f : 40.0f));
    }
    /* Exponents on both sides of the limits, and logarithms of any bit
     * pattern (negative numbers and NaNs read as their bits). */
    for (float p : {128.0f, 127.99999f, -126.0f, -126.00001f, -300.0f, 0.5f, -0.5f, 2147483520.0f, 3e9f})
        xs.push_back(p);
    std::vector<float> logs = xs;
    for (int i = 0; i < 40000; i++) {
        state = state * 1664525u + 1013904223u;
        const float u = (float)(state >> 8) / 16777216.0f;
        xs.push_back((u - 0.5f) * 300.0f);
        float f;
        std::memcpy(&f, &state, sizeof f);
        logs.push_back(f);
    }
    while (xs.size() % 4) xs.push_back(0.25f);
    while (logs.size() % 4) logs.push_back(0.25f);
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (size_t i = 0; i < xs.size(); i += 4) {
        const V4f v = v4_load(&xs[i]);
        const V4f s = v4_fast_sin(v), c = v4_fast_cos(v), p = v4_fast_pow2(v);
        for (int l = 0; l < 4; l++) {
            ASSERT_TRUE(same(s[l], dsp_fast_sin(xs[i + l]))) << xs[i + l];
            ASSERT_TRUE(same(c[l], dsp_fast_cos(xs[i + l]))) << xs[i + l];
            ASSERT_TRUE(same(p[l], fast_pow2(xs[i + l]))) << xs[i + l];
        }
    }
    for (size_t i = 0; i < logs.size(); i += 4) {
        const V4f g = v4_fast_log2(v4_load(&logs[i]));
        for (int l = 0; l < 4; l++) ASSERT_TRUE(same(g[l], fast_log2(logs[i + l]))) << logs[i + l];
    }
}

/* The four-lane arc tangent gives the C library's atan2f bits in every
 * lane. Ratios: a stride through every positive float, and every float
 * within 64 steps of each interval edge of the reduction; pairs: random
 * bit patterns, operands of one size (the synthesiser's spectra), every
 * quadrant; and the library's own special cases, mixed into vectors with
 * ordinary lanes. */
TEST(FastMath, FourLaneArcTangentGivesTheLibraryBits)
{
    auto bits_of = [](uint32_t b) {
        float f;
        std::memcpy(&f, &b, sizeof f);
        return f;
    };
    std::vector<float> ys, xs;
    auto pair = [&](float y, float x) {
        ys.push_back(y);
        xs.push_back(x);
    };
    for (uint32_t b = 1; b < 0x7f800000u; b += 4099u) pair(bits_of(b), 2.0f);
    for (uint32_t edge : {0x31000000u, 0x3ee00000u, 0x3f300000u, 0x3f980000u, 0x401c0000u, 0x4c000000u})
        for (uint32_t b = edge - 64; b < edge + 64; b++) pair(bits_of(b), 2.0f);
    uint32_t state = 987654321u;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int i = 0; i < 60000; i++) {
        const uint32_t a = next(), b = next();
        if (i % 2)
            pair(bits_of(a), bits_of(b));
        else
            pair(((float)(a >> 8) / 8388608.0f - 1.0f) * 3e-3f, ((float)(b >> 8) / 8388608.0f - 1.0f) * 3e-3f);
    }
    const float special[] = {0.0f, -0.0f, INFINITY, -INFINITY, NAN, 1.0f, -1.0f, 1e-45f, 3e38f, 1e-20f, 1e20f};
    for (float y : special)
        for (float x : special) pair(y, x);
    for (float k : {0x1p60f, 0x1p61f, 0x1p62f, 0x1p-60f, 0x1p-61f, 0x1p-62f}) {
        pair(k, 1.5f);
        pair(-k, -1.5f);
        pair(1.5f, -1.5f * k);
    }
    while (xs.size() % 4) pair(0.5f, 0.25f);
    for (size_t i = 0; i < xs.size(); i += 4) {
        const V4f r = v4_atan2(v4_load(&ys[i]), v4_load(&xs[i]));
        for (int l = 0; l < 4; l++) {
            const float lib = atan2f(ys[i + l], xs[i + l]);
            ASSERT_EQ(fm_bits(r[l]), fm_bits(lib)) << "atan2f(" << ys[i + l] << ", " << xs[i + l] << ")";
        }
    }
}

TEST(FastMath, PlainSineIsCoarserButBounded)
{
    double worst = 0;
    for (int i = -31416; i <= 31416; i++) {
        float x = (float)i * 1e-4f;
        worst = fmax(worst, fabs(fast_sin_plain(x) - sin((double)x)));
    }
    EXPECT_LT(worst, 1.2e-3);
    EXPECT_GT(worst, 4.5e-5); /* it is a different, coarser curve */
}

TEST(FastMath, RoundingWords)
{
    struct { float x; int round, trunc; } cases[] = {
        {2.5f, 3, 2}, {-2.5f, -3, -2}, {0.49999997f, 0, 0}, {-0.5f, -1, 0}, {1.5f, 2, 1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(fm_round(c.x), c.round) << c.x;
        EXPECT_EQ(fm_trunc(c.x), c.trunc) << c.x;
    }
    EXPECT_EQ(fm_round_d(-0.5), -1);
}

} // namespace test_fastmath_cpp
