/*
 * Tests spec_window, which returns a heap buffer of n window values for a name and an accuracy
 * level. The helper win copies that buffer into a vector. The tests pin exact values at each level
 * and check that an unrecognised name gives all ones. They also check that levels 3 and up, and
 * levels 2 and below, each produce one result, and that level 3 equals dsp_window. Against scipy,
 * level 3 must be within 2e-7 and level 2 within 2e-5 of level 3.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "dsp/namedwindow.h"
#include "dsp/window.h"
#include "support/pyref.h"

namespace test_namedwindow_cpp
{

// Copies n values, or none when n is zero or negative, then releases the buffer with free. The
// buffer must therefore come from malloc even when it holds no values.
static std::vector<float> win(const char* name, int n, int acc)
{
    float* w = spec_window(name, n, acc);
    std::vector<float> v(w, w + (n > 0 ? n : 0));
    free(w);
    return v;
}

TEST(AnalysisWindow, KnownValues)
{
    // At level 3 the five-point Hann is symmetric and exact: 0.5 - 0.5 cos(2 pi i / 4) gives 0,
    // 0.5, 1, 0.5, 0.
    EXPECT_EQ(win("hanning", 5, 3), (std::vector<float>{0, 0.5f, 1, 0.5f, 0}));
    EXPECT_EQ(win("hamming", 5, 3), (std::vector<float>{0.0799999982f, 0.540000021f, 1, 0.540000021f, 0.0799999982f}));
    // At level 2 the values drift by a few millionths and the two ends differ, so exact floats are
    // pinned for both levels.
    EXPECT_EQ(win("hanning", 5, 2),
              (std::vector<float>{6.78747892e-06f, 0.5f, 0.999993265f, 0.5f, 6.75022602e-06f}));
    EXPECT_EQ(win("hamming", 5, 2),
              (std::vector<float>{0.0800062492f, 0.540000021f, 0.999993742f, 0.540000021f, 0.0800061971f}));
    // The eight-point Blackman peaks at index n/2 = 4, where 0.42 + 0.5 + 0.08 = 1. It mirrors
    // around that point, so b[1] equals b[7] and b[3] equals b[5], but b[0] has no partner.
    std::vector<float> b = win("blackman", 8, 3);
    EXPECT_EQ(b[4], 1.0f);
    EXPECT_EQ(b[1], 0.0664465949f);
    EXPECT_EQ(b[7], 0.0664465949f);
    EXPECT_EQ(b[3], 0.773553371f);
    EXPECT_EQ(b[5], 0.773553371f);
    EXPECT_NE(b[7], b[0]);
    // One point is i = 0, where 0.42 - 0.5 + 0.08 leaves only rounding residue. Level 0 yields the
    // same residue as level 3.
    EXPECT_EQ(win("blackman", 1, 3)[0], -1.4901161e-08f);
    EXPECT_EQ(win("blackman", 1, 0)[0], -1.4901161e-08f);
    // Unlike Blackman, the one-point Blackman-Harris value differs between levels 3 and 2.
    EXPECT_EQ(win("blackman_harris", 1, 3)[0], 5.99687919e-05f);
    EXPECT_EQ(win("blackman_harris", 1, 2)[0], 6.48507848e-05f);
    // At level 2 the peak falls just short of 1; level 3 reaches it exactly.
    EXPECT_EQ(win("blackman_harris", 8, 2)[4], 0.999991298f);
    EXPECT_EQ(win("blackman_harris", 8, 3)[4], 1.0f);
    /* One point of a symmetric window: the divisor is 0; it is 1. */
    EXPECT_EQ(win("hanning", 1, 3)[0], 1.0f);
    EXPECT_EQ(win("hamming", 1, 0)[0], 1.0f);
    // A zero-point request still returns a non-null buffer that the caller must free.
    float* empty = spec_window("hanning", 0, 3);
    ASSERT_NE(empty, nullptr);
    free(empty);
}

TEST(AnalysisWindow, NamesAndLevels)
{
    // Names must match exactly. A different case, a trailing space, a missing underscore, an alias
    // or an empty string all give a window of ones.
    for (const char* other : {"Hanning", "", "hann", "hanning ", "blackmanharris", "rect"}) {
        std::vector<float> w = win(other, 7, 2);
        for (float v : w) EXPECT_EQ(v, 1.0f) << "'" << other << "'";
    }
    // Every level of 3 or more gives the same values, and so does every level of 2 or less,
    // including 0 and negative levels.
    for (const char* name : {"hanning", "hamming", "blackman", "blackman_harris"}) {
        EXPECT_EQ(win(name, 33, 3), win(name, 33, 100)) << name;
        EXPECT_EQ(win(name, 33, 2), win(name, 33, 0)) << name;
        EXPECT_EQ(win(name, 33, 2), win(name, 33, -1)) << name;
        /* The exact level is the toolkit's window, value for value. */
        float* d = dsp_window(name, 33);
        EXPECT_EQ(win(name, 33, 3), std::vector<float>(d, d + 33)) << name;
        free(d);
    }
    // At 64 points the low level of Blackman gives exactly the level-3 values.
    EXPECT_EQ(win("blackman", 64, 0), win("blackman", 64, 3));
}

/* Exact windows against scipy.signal.get_window (symmetric Hann and
 * Hamming, periodic Blackman and Blackman-Harris); the fast ones within
 * 2e-5 of the exact ones up to 1024 points. */
TEST(AnalysisWindow, MatchesScipyAndFastIsClose)
{
    // Symmetric (fftbins=False) for Hann and Hamming, periodic for the two Blackman windows,
    // matching the shapes checked above.
    auto ref = pyref_run("from scipy.signal import get_window\nn = 1000\n"
                         "outputs = [get_window('hann', n, fftbins=False), get_window('hamming', n, fftbins=False),\n"
                         "           get_window('blackman', n, fftbins=True), get_window('blackmanharris', n, fftbins=True)]\n",
                         {});
    ASSERT_EQ(ref.size(), 4u);
    const char* names[4] = {"hanning", "hamming", "blackman", "blackman_harris"};
    for (int t = 0; t < 4; t++) {
        std::vector<float> w = win(names[t], 1000, 3);
        for (int i = 0; i < 1000; i++) ASSERT_NEAR(w[i], ref[t][i], 2e-7) << names[t] << " " << i;
    }
    // The sizes mix even, odd, tiny and power-of-two lengths, so both window symmetries and the
    // smallest divisors are covered.
    for (int n : {2, 3, 16, 255, 1024})
        for (const char* name : names) {
            std::vector<float> a = win(name, n, 3), f = win(name, n, 2);
            for (int i = 0; i < n; i++) ASSERT_NEAR(f[i], a[i], 2e-5) << name << " n=" << n << " i=" << i;
        }
}

} // namespace test_namedwindow_cpp
