#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/median.h"

namespace test_median_cpp
{

typedef float (*MedianNet)(float*);

struct NetCase {
    MedianNet fn;
    int k;
};
static const NetCase k_nets[] = {
    {dsp_median3, 3}, {dsp_median5, 5}, {dsp_median7, 7}, {dsp_median9, 9}, {dsp_median25, 25},
};

/* Reverse-ordered inputs: the result and the exact arrangement the
 * networks leave behind. */
TEST(MedianNetworks, DescendingInputsLeaveKnownArrangement)
{
    struct {
        MedianNet fn;
        std::vector<float> in, out;
        float result;
    } cases[] = {
        {dsp_median3, {3, 1, 2}, {1, 2, 3}, 2},
        {dsp_median3, {2, 2, 1}, {1, 2, 2}, 2},
        {dsp_median5, {5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}, 3},
        {dsp_median7, {7, 6, 5, 4, 3, 2, 1}, {1, 2, 3, 4, 5, 7, 6}, 4},
        {dsp_median9, {9, 8, 7, 6, 5, 4, 3, 2, 1}, {4, 2, 7, 1, 5, 9, 3, 8, 6}, 5},
        {dsp_median25, {}, {2, 5, 3, 4, 7, 6, 8, 11, 1, 10, 12, 9, 13, 17, 15, 16, 25, 14, 19, 20, 18, 22,
                            23, 21, 24}, 13},
    };
    for (auto& c : cases) {
        if (c.in.empty())
            for (int v = 25; v >= 1; v--) c.in.push_back((float)v);
        std::vector<float> a = c.in;
        EXPECT_EQ(c.fn(a.data()), c.result);
        EXPECT_EQ(a, c.out) << "size " << a.size();
    }
}

TEST(MedianNetworks, SignedZerosAreNeverSwapped)
{
    float a[3] = {0.0f, -0.0f, 1.0f};
    float r = dsp_median3(a);
    EXPECT_EQ(r, 0.0f);
    EXPECT_TRUE(std::signbit(r));
    EXPECT_FALSE(std::signbit(a[0]));
    EXPECT_TRUE(std::signbit(a[1]));
    EXPECT_EQ(a[2], 1.0f);
}

/* A NaN on either side of a step leaves both values where they are. */
TEST(MedianNetworks, NaNIsNeverSwapped)
{
    float a[3] = {NAN, 1.0f, 0.0f}; /* only step (1, 2) swaps */
    EXPECT_EQ(dsp_median3(a), 0.0f);
    EXPECT_TRUE(std::isnan(a[0]));
    EXPECT_EQ(a[1], 0.0f);
    EXPECT_EQ(a[2], 1.0f);
    float b[3] = {2.0f, NAN, 1.0f}; /* no step swaps */
    EXPECT_TRUE(std::isnan(dsp_median3(b)));
    EXPECT_EQ(b[0], 2.0f);
    EXPECT_EQ(b[2], 1.0f);
    float c[5] = {5, 4, NAN, 2, 1}; /* (0,1) (3,4) (0,3) (1,4) then only NaN steps */
    EXPECT_TRUE(std::isnan(dsp_median5(c)));
    EXPECT_EQ(std::vector<float>({c[0], c[1], c[3], c[4]}), std::vector<float>({1, 2, 4, 5}));
}

/* Every 0/1 input of the sizes 3 to 9, walked in Gray-code order so that
 * one value changes per step. */
TEST(MedianNetworks, AllZeroOneInputsSmallSizes)
{
    for (const NetCase& c : k_nets) {
        if (c.k > 9) continue;
        float src[9] = {0}, a[9];
        int ones = 0;
        uint32_t bad = 0;
        for (uint32_t step = 0; step < (1u << c.k); step++) {
            if (step) {
                int bit = __builtin_ctz(step);
                src[bit] = 1.0f - src[bit];
                ones += src[bit] != 0.0f ? 1 : -1;
            }
            memcpy(a, src, sizeof(float) * (size_t)c.k);
            if (c.fn(a) != (ones > c.k / 2 ? 1.0f : 0.0f)) bad++;
        }
        EXPECT_EQ(bad, 0u) << "size " << c.k;
    }
}

/*
 * All 0/1 inputs of k values, covered chain by chain. A compare-exchange
 * network commutes with every threshold map x -> [x >= t], so running it
 * once on an input whose thresholds form a chain of 0/1 vectors checks
 * every vector of that chain. The symmetric chain decomposition of the
 * subsets of k positions (parenthesis matching: a 0 opens, a 1 closes;
 * a chain fixes the matched pairs and walks its unmatched positions from
 * left to right) puts every 0/1 vector on exactly one chain, and every
 * chain passes through weight k/2, so enumerating the vectors of weight
 * k/2 enumerates the chains: C(25,12) runs instead of 2^25.
 * Returns the number of chains on which the network's result is wrong.
 */
static long chains_failing(MedianNet fn, int k, long* chains = nullptr)
{
    const int half = k / 2;
    long bad = 0;
    float v[32], a[32];
    int unmatched[32], stack[32];
    uint32_t u = (1u << half) - 1u;
    const uint32_t limit = 1u << k;
    while (u < limit) {
        int nu = 0, sp = 0, closers = 0;
        for (int i = 0; i < k; i++) {
            if (!((u >> i) & 1u)) {
                stack[sp++] = i;
                v[i] = 0.0f; /* matched openers stay 0 on the whole chain */
            } else if (sp > 0) {
                sp--;
                v[i] = 1000.0f; /* matched closers are 1 on the whole chain */
            } else {
                unmatched[nu++] = i;
                closers++;
            }
        }
        for (int i = 0; i < sp; i++) unmatched[nu++] = stack[i];
        /* Unmatched positions turn 1 from left to right as t falls. */
        for (int i = 0; i < nu; i++) v[unmatched[i]] = (float)(nu - i);
        if (chains) ++*chains;
        memcpy(a, v, sizeof(float) * (size_t)k);
        /* The chain reaches weight half + 1 by turning its first unmatched
         * zero to one: that position's value is the median. */
        if (fn(a) != (float)(nu - closers)) bad++;
        uint32_t t = u | (u - 1u);
        u = (t + 1u) | (((~t & -~t) - 1u) >> (__builtin_ctz(u) + 1));
    }
    return bad;
}

TEST(MedianNetworks, AllZeroOneInputsBySymmetricChains)
{
    const long binom[] = {3, 10, 35, 126, 5200300}; /* C(k, k/2): one chain each */
    for (int i = 0; i < 5; i++) {
        long chains = 0;
        EXPECT_EQ(chains_failing(k_nets[i].fn, k_nets[i].k, &chains), 0) << "size " << k_nets[i].k;
        EXPECT_EQ(chains, binom[i]);
    }
    /* The check catches a wrong network: the 5th value of the first 8 of 9. */
    auto wrong9 = [](float* p) {
        std::sort(p, p + 8);
        return p[4];
    };
    EXPECT_GT(chains_failing(wrong9, 9), 0);
}

TEST(MedianNetworks, AllPermutationsOfDistinctValues)
{
    for (const NetCase& c : k_nets) {
        if (c.k > 7) continue;
        std::vector<float> p(c.k);
        for (int i = 0; i < c.k; i++) p[i] = (float)(i * 3 - 5);
        const float want = p[c.k / 2];
        do {
            std::vector<float> a = p;
            ASSERT_EQ(c.fn(a.data()), want);
            std::vector<float> sorted = a;
            std::sort(sorted.begin(), sorted.end());
            std::vector<float> ref = p;
            std::sort(ref.begin(), ref.end());
            ASSERT_EQ(sorted, ref) << "the network lost or duplicated a value";
        } while (std::next_permutation(p.begin(), p.end()));
    }
}

} // namespace test_median_cpp
