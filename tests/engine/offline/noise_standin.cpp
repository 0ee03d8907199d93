/*
 * noise_standin.cpp: a weak stand-in for the band-limited noise tables
 * while the speech library does not provide them yet: plain white
 * Gaussian noise, with each request's band edges recorded. The library's
 * own definition, once linked, replaces it.
 */
#include <utility>
#include <vector>

#include "speech/noise.h"

std::vector<std::pair<float, float>> osyn_noise_standin_bands;

float* smod_noise_table(int count, float lo, float hi);

__attribute__((weak)) float* smod_noise_table(int count, float lo, float hi)
{
    osyn_noise_standin_bands.push_back({lo, hi});
    return smod_gaussian_noise(count);
}
