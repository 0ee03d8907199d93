/*
 * Checks dsp_sort, its comparator, dsp_select, dsp_median and the median filter dsp_medfilt
 * against hand-worked cases and against numpy or scipy. dsp_sort returns a new sorted buffer and
 * can also report, for each output position, the input index it came from. to_vec copies a
 * returned buffer into a vector and frees it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "dsp/rng.h"
#include "dsp/sort.h"
#include "support/pyref.h"

namespace test_sort_cpp
{

// Takes ownership of p: it is freed once its n values are copied.
static std::vector<float> to_vec(float* p, int n)
{
    std::vector<float> v(p, p + n);
    free(p);
    return v;
}

TEST(Sort, SortedCopyWithOrder)
{
    const float in[3] = {3, 1, 2};
    int order[3] = {-1, -1, -1};
    EXPECT_EQ(to_vec(dsp_sort(in, 3, order), 3), (std::vector<float>{1, 2, 3}));
    // order[i] is the input index of the i-th sorted value: 1 sits at index 1, 2 at index 2 and 3
    // at index 0.
    EXPECT_EQ(std::vector<int>(order, order + 3), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(to_vec(dsp_sort(in, 3, NULL), 3), (std::vector<float>{1, 2, 3}));
    int untouched = 77;
    // A count of 0 still returns a freeable non-null buffer and leaves the order array unwritten.
    float* empty = dsp_sort(in, 0, &untouched);
    ASSERT_NE(empty, nullptr);
    free(empty);
    EXPECT_EQ(untouched, 77);
}

/* The comparator is a consistent total order (qsort needs one): NaN sorts
 * last, equal values compare 0, and antisymmetry holds for every pair. */
TEST(Sort, CompareIsConsistentWithNaNLast)
{
    // Signed zeros, both infinities and two NaNs are included. Only antisymmetry is required
    // between them, not a particular order.
    const float v[] = {-INFINITY, -1.0f, -0.0f, 0.0f, 2.0f, INFINITY, NAN, -NAN};
    for (float a : v)
        for (float b : v) {
            int ab = dsp_sort_compare(&a, &b), ba = dsp_sort_compare(&b, &a);
            EXPECT_EQ(ab, -ba) << a << " vs " << b;
            // Any NaN against a non-NaN compares 1, which is what sends NaNs to the end.
            if (std::isnan(a) && !std::isnan(b)) EXPECT_EQ(ab, 1);
        }
    float a = 1.0f, b = 1.0f;
    EXPECT_EQ(dsp_sort_compare(&a, &b), 0);

    std::vector<float> in = {3, NAN, -1, NAN, 7, 0, NAN, 2};
    int order[8];
    std::vector<float> s = to_vec(dsp_sort(in.data(), 8, order), 8);
    for (int i = 0; i < 5; i++) EXPECT_EQ(s[i], (std::vector<float>{-1, 0, 2, 3, 7})[i]);
    for (int i = 5; i < 8; i++) EXPECT_TRUE(std::isnan(s[i]));
    for (int i = 0; i < 8; i++)
        EXPECT_TRUE(std::isnan(s[i]) ? std::isnan(in[order[i]]) : in[order[i]] == s[i]);
}

TEST(Sort, SelectRanks)
{
    float a[3] = {3, 1, 2};
    // dsp_select rearranges its input in place. For this particular input, selecting rank 0 leaves
    // the whole array sorted.
    EXPECT_EQ(dsp_select(a, 3, 0), 1.0f);
    EXPECT_EQ(std::vector<float>(a, a + 3), (std::vector<float>{1, 2, 3}));
    float b[3] = {3, 1, 2};
    EXPECT_EQ(dsp_select(b, 3, 2), 3.0f);

    rng_srand(7);
    for (int trial = 0; trial < 50; trial++) {
        int n = 1 + rng_rand() % 40;
        std::vector<float> x(n);
        // Values drawn from only 10 levels make ties common, which exercises selection with
        // duplicates.
        for (float& v : x) v = (float)(rng_rand() % 10); /* many ties */
        std::vector<float> sorted = x;
        std::sort(sorted.begin(), sorted.end());
        for (int k = 0; k < n; k++) {
            std::vector<float> w = x;
            float r = dsp_select(w.data(), n, k);
            ASSERT_EQ(r, sorted[k]);
            // The partition rule: the chosen value sits at index k, nothing before it is larger
            // and nothing after it is smaller.
            ASSERT_EQ(w[k], r);
            for (int i = 0; i < k; i++) ASSERT_LE(w[i], r);
            for (int i = k + 1; i < n; i++) ASSERT_GE(w[i], r);
        }
    }
}

TEST(Sort, MedianRule)
{
    struct {
        std::vector<float> in;
        float want;
    } cases[] = {{{2, 1}, 1.5f}, {{1, 2, 3, 4}, 2.5f}, {{42}, 42.0f}, {{5, 1, 4}, 4.0f},
                 {{3.0e38f, 3.0e38f}, INFINITY}};
    // An even count averages the two middle values, e.g. (2 + 3) / 2 = 2.5. The INFINITY case
    // shows the two middles are added before halving: 3e38 + 3e38 overflows float. The input must
    // come back unchanged.
    for (auto& c : cases) {
        std::vector<float> keep = c.in;
        EXPECT_EQ(dsp_median(c.in.data(), (int)c.in.size()), c.want);
        EXPECT_EQ(c.in, keep);
    }
}

TEST(Sort, MedianFilterKnownValues)
{
    struct {
        std::vector<float> in;
        int w;
        std::vector<float> want;
    } cases[] = {
        {{5, 1, 4, 2, 3}, 3, {5, 4, 2, 3, 3}},
        {{5, 1, 4, 2, 3, 9, 0}, 5, {5, 3, 3, 3, 3, 4.5f, 0}},
        {{1, 2, 3, 4, 5, 6}, 4, {1, 1.5f, 2.5f, 3.5f, 5.5f, 6}},
        {{7, 1, 5, 3, 9, 2, 8}, 2, {7, 4, 3, 4, 6, 5.5f, 8}},
        {{7, 1, 5, 3, 9, 2, 8}, 1, {7, 1, 5, 3, 9, 2, 8}},
        {{3, 1, 2}, 3, {3, 2, 2}},
        {{4, 1, 3, 2}, 4, {4, 2.5f, 2.5f, 2}},
    };
    // The edges use one-sided windows that shrink. For w = 3 on {5,1,4,2,3}, position 0 sees only
    // {5} and position 4 only {3}, while position 1 sees {5,1,4}, whose median is 4. An even
    // window w = 4 at position 1 sees {1,2}, giving 1.5.
    for (auto& c : cases) {
        std::vector<float> keep = c.in;
        int n = (int)c.in.size();
        EXPECT_EQ(to_vec(dsp_medfilt(c.in.data(), n, c.w), n), c.want) << "window " << c.w;
        EXPECT_EQ(c.in, keep);
    }
}

TEST(Sort, MedianFilterRefusesWindowOutsideSignal)
{
    const float x[4] = {1, 2, 3, 4};
    // Refused cases: a window of 0, a window longer than the signal (5 > 4), and an empty signal.
    EXPECT_EQ(dsp_medfilt(x, 4, 0), nullptr);
    EXPECT_EQ(dsp_medfilt(x, 4, 5), nullptr);
    EXPECT_EQ(dsp_medfilt(x, 0, 1), nullptr);
}

/* Middle outputs against scipy.signal.medfilt (odd windows, networks and
 * selection alike) and against numpy's median of each window (even
 * windows); the one-sided edges against numpy on the shrinking windows. */
TEST(Sort, MedianFilterMatchesScipy)
{
    const int n = 300;
    rng_srand(11);
    std::vector<float> x(n);
    for (float& v : x) v = (float)(rng_rand() - 16384) / 1024.0f;
    // The order must match the Python list so that ref[wi] belongs to windows[wi].
    const int windows[] = {3, 5, 7, 9, 25, 11, 31, 2, 6, 24};
    std::vector<PyArray> in = {pyref_from_floats(x.data(), n)};
    // The even-window median is rounded in float32 at each step so the comparison can be exact.
    // The assert inside checks this Python rule against scipy's medfilt on the middle outputs for
    // odd windows.
    std::string code =
        "import numpy as np\nfrom scipy.signal import medfilt\n"
        "x = inputs[0].astype(np.float32)\noutputs = []\n"
        "for w in [3, 5, 7, 9, 25, 11, 31, 2, 6, 24]:\n"
        "    h = w // 2\n"
        "    y = np.empty(len(x), np.float32)\n"
        "    for i in range(len(x)):\n"
        "        if i < h: win = x[:i+1]\n"
        "        elif i >= len(x) - h: win = x[i:]\n"
        "        else: win = x[i-h:i-h+w]\n"
        "        s = np.sort(win); m = len(s)\n"
        "        y[i] = s[m//2] if m % 2 else np.float32(np.float32(s[m//2-1] + s[m//2]) * np.float32(0.5))\n"
        "    if w % 2:\n"
        "        ref = medfilt(x, w)\n"
        "        assert np.array_equal(ref[h:len(x)-h], y[h:len(x)-h])\n"
        "    outputs.append(y)\n";
    std::vector<PyArray> ref = pyref_run(code, in);
    ASSERT_EQ(ref.size(), 10u);
    for (int wi = 0; wi < 10; wi++) {
        std::vector<float> y = to_vec(dsp_medfilt(x.data(), n, windows[wi]), n);
        // Exact equality relies on dsp_medfilt rounding the same way as the float32 reference.
        for (int i = 0; i < n; i++) ASSERT_EQ(y[i], (float)ref[wi][i]) << "window " << windows[wi] << " i " << i;
    }
}

} // namespace test_sort_cpp
