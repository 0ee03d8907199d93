/* Parabolic peak interpolation. */
#include "dsp/peak.h"

#include <math.h>

float spec_parabolic_peak(const float* x, int k, float* position)
{
    const float l = x[k - 1], c = x[k], r = x[k + 1];
    // With p(d) = a d^2 + b d + c, p(-1) = l and p(1) = r; the vertex lies at -b / (2a), and a = 0
    // gives an infinity or NaN that the range test rejects.
    const float a = (float)(0.5 * (double)(l + r) - (double)c);
    const float b = (r - c) - a;
    float d = (-b / a) * 0.5f;
    if (!(fabsf(d) < 1.0f)) d = 0.0f;
    *position = (float)k + d;
    const float h = (a * d + b) * d + c;
    const double cap = (double)c + 0.2;
    if (cap < (double)h) return (float)cap;
    return h;
}
