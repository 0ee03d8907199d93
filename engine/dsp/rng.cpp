/* rng.cpp: per-thread linear congruential generator with 15-bit output. */
#include "dsp/rng.h"

static thread_local uint32_t rng_state = 1u;

int rng_rand(void)
{
    rng_state = rng_state * 1103515245u + 12345u;
    return (int)((rng_state >> 16) & 0x7FFFu);
}

void rng_srand(uint32_t seed) { rng_state = seed; }

uint32_t rng_get_state(void) { return rng_state; }

void rng_set_state(uint32_t state) { rng_state = state; }
