/*
 * testarrays.h: small helpers shared by the engine tests: an owner for
 * arrays the engine returns with malloc, and reproducible uniform noise.
 */
#ifndef LIRENTA_TESTS_TESTARRAYS_H
#define LIRENTA_TESTS_TESTARRAYS_H

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dsp/rng.h"

/* Frees an engine-returned array when it goes out of scope. */
struct Arr {
    float* p;
    explicit Arr(float* q) : p(q) {}
    ~Arr() { free(p); }
    Arr(const Arr&) = delete;
    Arr& operator=(const Arr&) = delete;
    float operator[](int i) const { return p[i]; }
};

/* n values uniform in [-1, 1) from the engine's generator seeded with seed. */
inline std::vector<float> noise(int n, uint32_t seed)
{
    rng_srand(seed);
    std::vector<float> v(n);
    for (auto& x : v) x = (float)rng_rand() / 16384.0f - 1.0f;
    return v;
}

#endif
