/*
 * testarrays.h: small helpers shared by the engine tests: an owner for
 * arrays the engine returns with malloc, a matrix with the row pointers the
 * engine takes, and reproducible uniform noise.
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

/* r rows of c values, all v, and a pointer to each row (p.data() is the
 * float** the engine takes). */
struct Rows {
    std::vector<std::vector<float>> d;
    std::vector<float*> p;
    Rows(int r, int c, float v = 0.0f) : d(r, std::vector<float>(c, v)), p(r)
    {
        for (int i = 0; i < r; i++) p[i] = d[i].data();
    }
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
