/*
 * noise_standin.cpp: a weak stand-in for the band-limited noise tables
 * while the speech library does not provide them yet: plain white
 * Gaussian noise. The library's own definition, once linked, replaces it.
 */
#include "speech/noise.h"

int osyn_noise_standin_used = 0;

float* smod_noise_table(int count, float lo, float hi);

__attribute__((weak)) float* smod_noise_table(int count, float lo, float hi)
{
    (void)lo;
    (void)hi;
    osyn_noise_standin_used = 1;
    return smod_gaussian_noise(count);
}
