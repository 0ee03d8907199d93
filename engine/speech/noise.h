/*
 * noise.h: Gaussian draws and the band-limited noise tables of the noise
 * channels.
 *
 * All randomness comes from the engine's generator (dsp/rng.h), so the
 * numbers a table or a pulse receives depend on how many were drawn before
 * on the same thread.
 */
#ifndef LIRENTA_SPEECH_NOISE_H
#define LIRENTA_SPEECH_NOISE_H

/* Longest stretch of white noise drawn, and the overlap of the crossfade
 * with which longer tables repeat their block. */
#define SMOD_NOISE_BLOCK 20000
#define SMOD_NOISE_FADE 128

/* Cosine forms of a Gaussian draw: the noise tables take the cosine of the
 * angle in the shifted form (dsp_fast_cos), the per-pulse variation as the
 * sine of the angle plus pi/2. The two differ in the last bits. */
enum { SMOD_GAUSS_TABLE = 0, SMOD_GAUSS_PULSE = 1 };

/* One standard normal number from two successive rng_rand() draws
 * (Box-Muller: the first the radius, the second the angle). */
float smod_gaussian_draw(int cos_form);

/* n Gaussian samples; samples from SMOD_NOISE_BLOCK on repeat sample
 * j mod SMOD_NOISE_BLOCK. A new array (caller frees); n <= 0 gives an
 * empty allocation. */
float* smod_gaussian_noise(int n);

#endif
