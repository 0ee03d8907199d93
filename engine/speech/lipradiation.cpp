/* lipradiation.cpp: lip radiation response (see lipradiation.h). */
#include "speech/lipradiation.h"

#include <math.h>

#define LIP_R 1.4410124f
#define LIP_PI_D 3.141592653589793
#define LIP_2PI_D 6.283185307179586

/* Response at harmonic i of f0: re/im of H. */
typedef struct LipResponse {
    float L, RL;
    double w0;
} LipResponse;

static LipResponse lip_setup(float radius, float f0)
{
    LipResponse r;
    /* L in seconds, evaluated in this order: radius * 8 / 100 / 3 / pi / 340. */
    r.L = (float)((double)radius * 8.0 / 100.0 / 3.0 / LIP_PI_D / 340.0);
    r.RL = LIP_R * r.L;
    r.w0 = LIP_2PI_D * (double)f0;
    return r;
}

static void lip_at(const LipResponse* r, int i, float* hr, float* hi)
{
    float w = (float)((double)(i + 1) * r->w0);
    float n = r->RL * w;
    float dr = LIP_R, di = w * r->L;
    float dd = dr * dr + di * di;
    float qr = (n * dr + 0.0f * di) / dd;
    float qi = (0.0f * dr - n * di) / dd;
    *hr = -qi;  /* H = j Q */
    *hi = qr;
}

void smod_lip_radiation_polar(float radius, float f0, int count,
                              float* magnitude, float* phase, int inverse)
{
    if (count <= 0 || (!magnitude && !phase)) return;
    LipResponse r = lip_setup(radius, f0);
    for (int i = 0; i < count; i++) {
        float hr, hi;
        lip_at(&r, i, &hr, &hi);
        if (magnitude) {
            float m = sqrtf(hr * hr + hi * hi);
            if (inverse) m = 1.0f / m;
            magnitude[i] = magnitude[i] * m;
        }
        if (phase) {
            float a = atan2f(hi, hr);
            phase[i] = inverse ? phase[i] - a : phase[i] + a;
        }
    }
}

void smod_lip_radiation_complex(float radius, float f0, int count,
                                float* re, float* im, int inverse)
{
    if (count <= 0) return;
    LipResponse r = lip_setup(radius, f0);
    for (int i = 0; i < count; i++) {
        float hr, hi;
        lip_at(&r, i, &hr, &hi);
        float xr = re[i], xi = im[i];
        if (!inverse) {
            re[i] = xr * hr - xi * hi;
            im[i] = hr * xi + xr * hi;
        } else {
            /* X conj(H) / |H|^2 */
            float hh = hr * hr + hi * hi;
            re[i] = (xr * hr + xi * hi) / hh;
            im[i] = (xi * hr - xr * hi) / hh;
        }
    }
}
