/*
 * fastvec.h: four lanes of the engine's fast sine and cosine (fastmath.h)
 * and of the C library's single-precision arc tangent, for the loops that
 * evaluate them bin by bin. Every lane runs the very operations of the
 * scalar function, in the same order and precision, so that a loop that
 * takes four bins at a time gives the bits the scalar loop gives. Written
 * with GCC's vector extensions: no particular instruction set, no fused
 * operations (the engine is built without contraction).
 */
#ifndef LIRENTA_DSP_FASTVEC_H
#define LIRENTA_DSP_FASTVEC_H

#include <math.h>
#include <stdint.h>
#include <string.h>

typedef float V4f __attribute__((vector_size(16)));
typedef int32_t V4i __attribute__((vector_size(16)));
typedef double V4d __attribute__((vector_size(32)));

static inline V4f v4_splat(float x)
{
    return V4f{x, x, x, x};
}

static inline V4f v4_load(const float *p)
{
    V4f v;
    memcpy(&v, p, sizeof v);
    return v;
}

static inline void v4_store(float *p, V4f v)
{
    memcpy(p, &v, sizeof v);
}

static inline V4f v4_abs(V4f x)
{
    return (V4f)((V4i)x & V4i{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff});
}

/* sqrtf, lane by lane (correctly rounded either way). */
static inline V4f v4_sqrt(V4f x)
{
#if defined(__SSE__)
    return __builtin_ia32_sqrtps(x);
#else
    return V4f{sqrtf(x[0]), sqrtf(x[1]), sqrtf(x[2]), sqrtf(x[3])};
#endif
}

/* Lanes holding a finite value. */
static inline V4i v4_isfinite(V4f x)
{
    const V4i e = V4i{0x7f800000, 0x7f800000, 0x7f800000, 0x7f800000};
    return ((V4i)x & e) != e;
}

/* fm_trunc_turns, lane by lane. */
static inline V4f v4_trunc_turns(V4f q)
{
    const V4i ok = v4_abs(q) < v4_splat(2147483520.0f);
    const V4f safe = ok ? q : v4_splat(0.0f);
    const V4f t = __builtin_convertvector(__builtin_convertvector(safe, V4i), V4f);
    return ok ? t : q;
}

/* fm_sin_refine (fm_sin_parabola (y), y). */
static inline V4f v4_sin_of_reduced(V4f y)
{
    const V4f a = (v4_splat(1.2732395f) - v4_abs(y) * 0.40528473f) * y;
    const V4f g = ((V4i)y < V4i{0, 0, 0, 0}) ? v4_splat(-1.0f) : v4_splat(1.0f);
    const V4f q = a * a;
    return a * 0.78444487f + q * (((-g * 0.0032225901f) * q + g * 0.015124941f) * q + g * 0.20363937f);
}

/* dsp_fast_sin, lane by lane. */
static inline V4f v4_fast_sin(V4f x)
{
    const V4f n = v4_trunc_turns(x * 0.15915494f);
    const V4f s = (x < v4_splat(0.0f)) ? v4_splat(-0.5f) : v4_splat(0.5f);
    return v4_sin_of_reduced((n + s) * 6.2831855f - x);
}

/* dsp_fast_cos, lane by lane. */
static inline V4f v4_fast_cos(V4f x)
{
    const V4f u = x + 1.5707964f;
    const V4f n = v4_trunc_turns(u * 0.15915494f);
    const V4f s = (u < v4_splat(0.0f)) ? v4_splat(-0.5f) : v4_splat(0.5f);
    return v4_sin_of_reduced(((n + s) * 6.2831855f - 1.5707964f) - x);
}

typedef uint32_t V4u __attribute__((vector_size(16)));

/* fast_log2, lane by lane. */
static inline V4f v4_fast_log2(V4f x)
{
    const V4u b = (V4u)x;
    const V4f m = (V4f)((b & 0x007FFFFFu) | 0x3F000000u);
    const V4f y = __builtin_convertvector(b, V4f) * 1.1920929e-7f;
    return ((y - 124.22552f) - 1.4980303f * m) - 1.72588f / (m + 0.35208872f);
}

/* fm_to_u32, lane by lane. */
static inline V4u v4_to_u32(V4f v)
{
    const V4i pos = v > v4_splat(0.0f), ge32 = v >= v4_splat(4294967296.0f);
    const V4i ge31 = v >= v4_splat(2147483648.0f);
    V4f a = ge31 ? v - 2147483648.0f : v;
    a = (pos & ~ge32) ? a : v4_splat(0.0f);
    V4u u = (V4u)__builtin_convertvector(a, V4i);
    u = ge31 ? (u | 0x80000000u) : u;
    u = ge32 ? V4u{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu} : u;
    return pos ? u : V4u{0, 0, 0, 0};
}

/* fast_pow2, lane by lane. */
static inline V4f v4_fast_pow2(V4f p)
{
    const V4f o = p < v4_splat(0.0f) ? v4_splat(1.0f) : v4_splat(0.0f);
    const V4f c = p < v4_splat(-126.0f) ? v4_splat(-126.0f) : p;
    const V4f w = v4_trunc_turns(c);
    const V4f den = ((4.8425255f - c) + w) - o;
    const V4f num = ((121.274055f + c) + 27.728024f / den) - 1.4901291f * ((c - w) + o);
    const V4f r = (V4f)v4_to_u32(num * 8388608.0f);
    return p >= v4_splat(128.0f) ? v4_splat(3.40282347e38f) : r;
}

/* The arc tangent of t = |y / x| as the C library's atanf evaluates it
 * (GNU libm, single precision): t is taken to one of five intervals (below
 * 7/16 as it is, then around 1/2, 1, 3/2 and infinity by one quotient
 * each), an odd polynomial of eleven terms in the reduced value, and the
 * interval's arc tangent in two parts added back. t is finite and
 * positive; below 2^-29 the result is t, from 2^25 on pi/2. The constants
 * are written in hexadecimal: they are the library's own bits. */
static inline V4f v4_atan_of_ratio(V4f t)
{
    const V4i it = (V4i)t;
    const V4i r0 = it >= 0x3ee00000, r1 = it >= 0x3f300000, r2 = it >= 0x3f980000, r3 = it >= 0x401c0000;
    const V4f one = v4_splat(1.0f), zero = v4_splat(0.0f);
    V4f num = r0 ? (t + t) - 1.0f : t, den = r0 ? t + 2.0f : one;
    num = r1 ? t - 1.0f : num;
    den = r1 ? t + 1.0f : den;
    num = r2 ? t - 1.5f : num;
    den = r2 ? t * 1.5f + 1.0f : den;
    num = r3 ? v4_splat(-1.0f) : num;
    den = r3 ? t : den;
    const V4f x = num / den; /* t itself below 7/16 */
    const V4f z = x * x, w = z * z;
    const V4f s1 = z * (0x1.555556p-2f + w * (0x1.24924ap-3f + w * (0x1.745cdcp-4f + w * (0x1.10d66ap-4f
                   + w * (0x1.97b4b2p-5f + w * 0x1.0ad3aep-6f)))));
    const V4f s2 = w * (-0x1.99999ap-3f + w * (-0x1.c71c70p-4f + w * (-0x1.3b0f2ap-4f + w * (-0x1.dde2d6p-5f
                   + w * -0x1.2b4442p-5f))));
    const V4f p = x * (s1 + s2);
    /* The interval's arc tangent in a high and a low part. */
    V4f hi = r0 ? v4_splat(0x1.dac670p-2f) : zero, lo = r0 ? v4_splat(0x1.586ed2p-28f) : zero;
    hi = r1 ? v4_splat(0x1.921fb4p-1f) : hi;
    lo = r1 ? v4_splat(0x1.4442d0p-25f) : lo;
    hi = r2 ? v4_splat(0x1.f730bcp-1f) : hi;
    lo = r2 ? v4_splat(0x1.281f68p-25f) : lo;
    hi = r3 ? v4_splat(0x1.921fb4p+0f) : hi;
    lo = r3 ? v4_splat(0x1.4442d0p-24f) : lo;
    V4f a = r0 ? hi - ((p - lo) - x) : x - p;
    a = it < 0x31000000 ? t : a;
    return it >= 0x4c000000 ? v4_splat(0x1.921fb4p+0f) + 0x1.4442d0p-24f : a;
}

/* atan2f (y, x) of the C library, lane by lane and bit for bit. Lanes with
 * a zero, infinite or NaN operand, x = 1, or a quotient beyond 2^60 or
 * below 2^-60 (the library's own special cases) are handed to atan2f
 * itself. */
static inline V4f v4_atan2(V4f y, V4f x)
{
    const V4i hx = (V4i)x, hy = (V4i)y;
    const V4i mask = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    const V4i ix = hx & mask, iy = hy & mask, d = iy - ix;
    const V4i special = (ix == 0) | (iy == 0) | (ix >= 0x7f800000) | (iy >= 0x7f800000) | (hx == 0x3f800000)
                        | (d >= 0x1e800000) | (d < -0x1e000000);
    const V4f z = v4_atan_of_ratio(v4_abs(y / x));
    const V4f zneg = (V4f)((V4i)z ^ V4i{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN});
    const V4f zlo = z + 0x1.777a5cp-24f; /* z less the low part of pi */
    const V4f pi = v4_splat(0x1.921fb6p+1f);
    const V4f left_up = pi - zlo, left_down = zlo - pi;
    V4f r = hx < 0 ? (hy < 0 ? left_down : left_up) : (hy < 0 ? zneg : z);
    if (special[0] | special[1] | special[2] | special[3])
        for (int l = 0; l < 4; l++)
            if (special[l]) r[l] = atan2f(y[l], x[l]);
    return r;
}

#endif
