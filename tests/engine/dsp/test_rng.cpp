/*
 * Tests rng_rand, a generator of values from 0 to RNG_MAX. rng_srand seeds it, and rng_get_state
 * and rng_set_state save and restore its 32-bit state. The state is per thread: a new thread
 * starts where seed 1 starts, and threads seeded alike produce identical sequences side by side.
 */
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "dsp/rng.h"

namespace test_rng_cpp
{

// Draws n consecutive values from the calling thread's generator.
static std::vector<int> draw(int n)
{
    std::vector<int> v(n);
    for (int& x : v) x = rng_rand();
    return v;
}

TEST(Rng, FifteenBitRangeAndCoverage)
{
    rng_srand(12345);
    int lo = RNG_MAX, hi = 0;
    double mean = 0;
    const int n = 200000;
    for (int i = 0; i < n; i++) {
        int r = rng_rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, RNG_MAX);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
        mean += r;
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, RNG_MAX);
    // Over 200000 draws the mean must lie within 150 of the midpoint.
    EXPECT_NEAR(mean / n, RNG_MAX / 2.0, 150.0);
}

TEST(Rng, SameSeedSameSequenceAndStateRoundTrip)
{
    rng_srand(7);
    std::vector<int> a = draw(100);
    rng_srand(7);
    EXPECT_EQ(draw(100), a);

    rng_srand(7);
    draw(40);
    // The state saved after 40 draws must reproduce the remaining 60 values of the seed-7
    // sequence.
    uint32_t saved = rng_get_state();
    std::vector<int> tail = draw(60);
    EXPECT_EQ(tail, std::vector<int>(a.begin() + 40, a.end()));
    rng_set_state(saved);
    EXPECT_EQ(draw(60), tail);

    rng_srand(8);
    EXPECT_NE(draw(100), a);
}

TEST(Rng, NewThreadStartsFromTheDefaultSeed)
{
    rng_srand(1);
    std::vector<int> expected = draw(50);
    rng_srand(999); /* this thread's state must not leak into a new one */
    std::vector<int> got;
    // The new thread draws without seeding, so it must start as if seeded with 1.
    std::thread t([&] { got = draw(50); });
    t.join();
    EXPECT_EQ(got, expected);
}

TEST(Rng, ThreadsDoNotDisturbEachOther)
{
    rng_srand(42);
    std::vector<int> reference = draw(20000);
    std::vector<std::vector<int>> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        // Each thread seeds itself and runs concurrently with the others; any shared state would
        // mix the four sequences.
        threads.emplace_back([&, t] {
            rng_srand(42);
            results[t] = draw(20000);
        });
    }
    for (auto& t : threads) t.join();
    for (auto& r : results) EXPECT_EQ(r, reference);
}

} // namespace test_rng_cpp
