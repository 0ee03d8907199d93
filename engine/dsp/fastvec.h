/*
 * fastvec.h: four lanes of the engine's fast sine and cosine (fastmath.h),
 * for the loops that evaluate them bin by bin. Every lane runs the very
 * operations of the scalar function, in the same order and precision, so
 * that a loop that takes four bins at a time gives the bits the scalar
 * loop gives. Written with GCC's vector extensions: no particular
 * instruction set, no fused operations (the engine is built without
 * contraction).
 */
#ifndef LIRENTA_DSP_FASTVEC_H
#define LIRENTA_DSP_FASTVEC_H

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

#endif
