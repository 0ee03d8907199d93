/*
 * rng.h: the engine's pseudo-random generator.
 *
 * Every random draw of the engine (noise tables, per-pulse variation,
 * phoneme-set building, the script's math.random) goes through here.
 * Results are 15-bit integers 0..RNG_MAX; the state is kept per thread and
 * every thread starts from seed 1, so a thread's sequence depends only on
 * its own seeding and draws.
 */
#ifndef LIRENTA_DSP_RNG_H
#define LIRENTA_DSP_RNG_H

#include <stdint.h>

#define RNG_MAX 32767

/* Next value of the calling thread's sequence, 0..RNG_MAX. */
int rng_rand(void);

/* Restarts the calling thread's sequence from seed. */
void rng_srand(uint32_t seed);

/* The calling thread's whole state, to save and restore a sequence. */
uint32_t rng_get_state(void);
void rng_set_state(uint32_t state);

#endif
