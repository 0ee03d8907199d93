/*
 * fastmath.h: the engine's numeric core.
 *
 * Single-precision approximations of log2, 2^x, e^x, tanh, sine and cosine
 * and the rounding words used throughout the engine. Many stored and
 * audible results depend on these being evaluated exactly as written here
 * (operation order, single precision, no contraction into fused
 * multiply-adds), so the engine is compiled with -ffp-contract=off and
 * these bodies must not be "simplified".
 *
 * Aliases: fast_exp2 and dsp_fast_pow2 are fast_pow2; dsp_fast_log2 is
 * fast_log2; fast_sin_poly is dsp_fast_sin; fast_cos_poly is dsp_fast_cos.
 */
#ifndef LIRENTA_DSP_FASTMATH_H
#define LIRENTA_DSP_FASTMATH_H

#include <stdint.h>
#include <string.h>
#include <math.h>

static inline uint32_t fm_bits(float x) { uint32_t u; memcpy(&u, &x, 4); return u; }
static inline float fm_float(uint32_t u) { float x; memcpy(&x, &u, 4); return x; }

/* Rounding words: "round" takes halves away from zero, "trunc" goes toward
 * zero. Both are exact for values that fit in the result type. */
static inline int fm_round(float x) { return (int)roundf(x); }
static inline int fm_round_d(double x) { return (int)round(x); }
static inline int fm_trunc(float x) { return (int)x; }

/* log2 of x > 0 from the float's bits; fast_log2(0) = -127. */
static inline float fast_log2(float x)
{
    uint32_t b = fm_bits(x);
    float m = fm_float((b & 0x007FFFFFu) | 0x3F000000u);
    float y = (float)b * 1.1920929e-7f;
    return ((y - 124.22552f) - 1.4980303f * m) - 1.72588f / (m + 0.35208872f);
}

/* Natural logarithm: fast_log2 scaled by ln 2 in single precision. */
static inline float fast_ln(float x) { return fast_log2(x) * 0.6931472f; }

/* Coarse natural logarithm straight from the float's bits read as an
 * integer: (float)bits * ln 2 / 2^23 - 87.98997, error within about 0.04
 * for x > 0; fast_ln_coarse(0) = -87.98997. Used where only the rough size
 * of a count matters (choosing between two equivalent methods). */
static inline float fast_ln_coarse(float x)
{
    return (float)fm_bits(x) * 8.262958e-8f - 87.98997f;
}

/* Unsigned truncation of a float that also covers 2^31 and above, the way
 * a 32-bit unsigned conversion behaves; negative and NaN inputs give 0. */
static inline uint32_t fm_to_u32(float v)
{
    if (!(v > 0.0f)) return 0u;
    if (v >= 4294967296.0f) return 0xFFFFFFFFu;
    if (v >= 2147483648.0f) return (uint32_t)(int32_t)(v - 2147483648.0f) | 0x80000000u;
    return (uint32_t)(int32_t)v;
}

/* 2^p built directly as a float bit pattern. Exact at p = 0 and p = 1;
 * at or below -126 it gives about 1.1755e-38, never 0. From p = 128 on the
 * pattern would no longer be a finite float, so the largest finite float
 * is returned instead; a NaN p gives 0. */
static inline float fast_pow2(float p)
{
    if (p >= 128.0f) return 3.40282347e38f;
    float o = (p < 0.0f) ? 1.0f : 0.0f;
    float c = (p < -126.0f) ? -126.0f : p;
    /* Huge or NaN: no conversion at all (converting NaN is undefined). */
    float w = (c < 2147483520.0f) ? (float)(int32_t)c : c;
    float den = ((4.8425255f - c) + w) - o;
    float num = ((121.274055f + c) + 27.728024f / den) - 1.4901291f * ((c - w) + o);
    return fm_float(fm_to_u32(num * 8388608.0f));
}
#define fast_exp2 fast_pow2
#define dsp_fast_pow2 fast_pow2
#define dsp_fast_log2 fast_log2

/* e^x as fast_pow2 of x * log2(e), the product in single precision. */
static inline float fast_exp(float x) { return fast_pow2(1.442695f * x); }

/* tanh(x) = 2 / (2^(-2x log2 e) + 1) - 1; fast_tanh(0) is exactly 0. */
static inline float fast_tanh(float x)
{
    return 2.0f / (fast_pow2(x * -2.88539f) + 1.0f) + (-1.0f);
}

/* q truncated toward zero. Beyond the int range (where every float is a
 * whole number already) and for a NaN, q itself: no conversion that would
 * be undefined. */
static inline float fm_trunc_turns(float q)
{
    return fabsf(q) < 2147483520.0f ? (float)(int32_t)q : q;
}

/* Range reduction shared by the fast sines: y in [-pi, pi] with sin y = sin x
 * (a NaN or an angle beyond the int range of turns gives a meaningless y,
 * never undefined arithmetic). */
static inline float fm_sin_reduce(float x)
{
    float n = fm_trunc_turns(x * 0.15915494f);
    float s = (x < 0.0f) ? -0.5f : 0.5f;
    return (n + s) * 6.2831855f - x;
}

/* First term of the fast sine: a parabola through the reduced angle. */
static inline float fm_sin_parabola(float y)
{
    return (1.2732395f - fabsf(y) * 0.40528473f) * y;
}

/* The correction term of the fast sine for the parabola a of the reduced
 * angle y; the sine is a * 0.78444487 plus this term. */
static inline float fm_sin_refine_term(float a, float y)
{
    float g = signbit(y) ? -1.0f : 1.0f;
    float q = a * a;
    return q * (((-g * 0.0032225901f) * q + g * 0.015124941f) * q + g * 0.20363937f);
}

/* Polynomial refinement of the parabola a for the reduced angle y. */
static inline float fm_sin_refine(float a, float y)
{
    return a * 0.78444487f + fm_sin_refine_term(a, y);
}

/* Fast sine, error below about 4e-5; dsp_fast_sin(0) = -2.9378009e-7. */
static inline float dsp_fast_sin(float x)
{
    float y = fm_sin_reduce(x);
    return fm_sin_refine(fm_sin_parabola(y), y);
}

/* Reduced angle of the fast cosine in the shifted form: the reduction is
 * taken from x + pi/2, and pi/2 and x are subtracted one after the other. */
static inline float fm_cos_reduce(float x)
{
    float u = x + 1.5707964f;
    float n = fm_trunc_turns(u * 0.15915494f);
    float s = (u < 0.0f) ? -0.5f : 0.5f;
    return ((n + s) * 6.2831855f - 1.5707964f) - x;
}

/* Fast cosine: the fast sine at the shifted reduced angle. */
static inline float dsp_fast_cos(float x)
{
    float y = fm_cos_reduce(x);
    return fm_sin_refine(fm_sin_parabola(y), y);
}
#define fast_sin_poly dsp_fast_sin
#define fast_cos_poly dsp_fast_cos

/* The plain two-term fast sine: the parabola with one correction term. */
static inline float fast_sin_plain(float x)
{
    float y = fm_sin_reduce(x);
    float p = fm_sin_parabola(y);
    float s = signbit(y) ? -1.0f : 1.0f;
    return p * (0.77633023f + s * 0.2230851f * p);
}

/* Cosine form of the plain two-term sine: the reduction is taken from
 * t + pi/2, and pi/2 and t are subtracted one after the other. */
static inline float fast_cos_plain(float t)
{
    float u = 1.5707964f + t;
    float n = fm_trunc_turns(u * 0.15915494f);
    float h = (u < 0.0f) ? -0.5f : 0.5f;
    float y = (6.2831855f * (n + h) - 1.5707964f) - t;
    float p = fm_sin_parabola(y);
    float s = signbit(y) ? -1.0f : 1.0f;
    return p * (0.77633023f + s * 0.2230851f * p);
}

/* Decibels of an amplitude factor g: 8.685889611636938 (double) times
 * (0.6931472 * fast_log2(g)) (single), rounded to float. */
static inline float fast_amp_to_db(float g)
{
    float l = fast_log2(g) * 0.6931472f;
    return (float)((double)l * 8.685889611636938);
}

#endif
