/* lipradiation.cpp: lip radiation response (see lipradiation.h). */
#include "speech/lipradiation.h"

#include <math.h>

#include "dsp/fastvec.h"

#define LIP_R 1.4410124f
#define LIP_PI_D 3.141592653589793
#define LIP_2PI_D 6.283185307179586

/* Response at harmonic i of f0: re/im of H. */
typedef struct LipResponse {
    // L is the inductance term in seconds, RL its product with R, and w0 the angular frequency of
    // f0.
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

/* H at the angular frequency w, written once for one harmonic (float) and
 * four (V4f), with the same operations. */
template <typename T>
static inline void lip_response(const LipResponse* r, T w, T* hr, T* hi)
{
    // Q = n / (R + j w L) with n = R L w real, so the j of the numerator is applied only at the
    // end; at the corner w = R/L, di = R, giving Q = (R/2, -R/2) and H = (R/2, R/2), magnitude
    // R/sqrt 2 at 45 degrees.
    T n = r->RL * w;
    const float dr = LIP_R;
    T di = w * r->L;
    T dd = dr * dr + di * di;
    T qr = (n * dr + 0.0f * di) / dd;
    T qi = (0.0f * dr - n * di) / dd;
    *hr = -qi;  /* H = j Q */
    *hi = qr;
}

static void lip_at(const LipResponse* r, int i, float* hr, float* hi)
{
    // Harmonic i lies at (i + 1) f0; the product is formed in double and rounded once, as the
    // four-lane path does, so both give the same frequencies.
    lip_response(r, (float)((double)(i + 1) * r->w0), hr, hi);
}

/* H at harmonics i + 1 .. i + 4. */
static void lip_at4(const LipResponse* r, int i, V4f* hr, V4f* hi)
{
    const V4d k = __builtin_convertvector(V4i{i + 1, i + 2, i + 3, i + 4}, V4d);
    lip_response(r, __builtin_convertvector(k * r->w0, V4f), hr, hi);
}

void smod_lip_radiation_polar(float radius, float f0, int count,
                              float* magnitude, float* phase, int inverse)
{
    // Unlike the complex form, either array may be absent; count <= 0 leaves everything untouched.
    if (count <= 0 || (!magnitude && !phase)) return;
    LipResponse r = lip_setup(radius, f0);
    int i = 0;
    // Four harmonics per vector pass; the loop below handles the remaining zero to three.
    for (; i + 4 <= count; i += 4) {
        V4f hr, hi;
        lip_at4(&r, i, &hr, &hi);
        if (magnitude) {
            for (int l = 0; l < 4; l++) {
                float m = sqrtf(hr[l] * hr[l] + hi[l] * hi[l]);
                // With f0 = 0 every |H| is 0, so the inverse gives an infinite factor.
                if (inverse) m = 1.0f / m;
                magnitude[i + l] = magnitude[i + l] * m;
            }
        }
        if (phase) {
            const V4f a = v4_atan2(hi, hr), p = v4_load(phase + i);
            // Phases accumulate without wrapping, so repeated calls can leave [-pi, pi].
            v4_store(phase + i, inverse ? p - a : p + a);
        }
    }
    for (; i < count; i++) {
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
    // Both re and im are read and written, so neither may be NULL.
    if (count <= 0) return;
    LipResponse r = lip_setup(radius, f0);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        V4f hr, hi;
        lip_at4(&r, i, &hr, &hi);
        const V4f xr = v4_load(re + i), xi = v4_load(im + i);
        if (!inverse) {
            v4_store(re + i, xr * hr - xi * hi);
            v4_store(im + i, hr * xi + xr * hi);
        } else {
            // Division is X conj(H) / |H|^2, lane by lane.
            const V4f hh = hr * hr + hi * hi;
            v4_store(re + i, (xr * hr + xi * hi) / hh);
            v4_store(im + i, (xi * hr - xr * hi) / hh);
        }
    }
    for (; i < count; i++) {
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
