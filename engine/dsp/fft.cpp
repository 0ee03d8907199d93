/*
 * fft.cpp: split-radix complex FFT on interleaved floats.
 *
 * Every block of M points is either plain (its DFT is wanted) or pending
 * (the DFT of b[j] e^(+i pi j/M) is wanted). A radix-4 stage splits a
 * block into quarters: quarter 0 plain, quarter 1 pending, quarter 2
 * plain, quarter 3 pending exactly when the block is. Blocks of 8 and 16
 * points are finished by straight-line kernels; a final bit reversal puts
 * the points into natural order. The rounding order of every operation is
 * fixed, so do not reorder the arithmetic below.
 *
 * For speed the same operations run on several points at once: the stage
 * loops take two neighbouring points per 4-float vector (four per 8-float
 * vector with AVX2, chosen at run time), and the kernels run two (four)
 * independent blocks side by side, one per pair of lanes. Each lane does
 * exactly what the scalar formulas do, so every path gives the same bits;
 * the FFT tests check digests of the output bits.
 */
#include "dsp/fft.h"

#include <assert.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#define R2 0.70710677f   /* sqrt(1/2) */
#define C8 0.9238795f    /* cos(pi/8) */
#define S8 0.38268343f   /* sin(pi/8) */
#define C16 0.98078525f  /* cos(pi/16) */
#define S16 0.19509032f  /* sin(pi/16) */
#define C316 0.8314696f  /* cos(3pi/16) */
#define S316 0.55557024f /* sin(3pi/16) */

/* Small helpers are forced inline so that the AVX2 stage loops below get
 * them compiled for their own target. */
#define FFT_AI inline __attribute__((always_inline))

namespace {

struct cpx {
    float re, im;
};

static FFT_AI cpx ld(const float* p, bool conj)
{
    cpx z = {p[0], conj ? -p[1] : p[1]};
    return z;
}
static FFT_AI void st(float* p, cpx z)
{
    p[0] = z.re;
    p[1] = z.im;
}
/* w x with every product rounded before the sum. */
static FFT_AI cpx mul(cpx w, cpx x)
{
    cpx z = {w.re * x.re - w.im * x.im, w.re * x.im + w.im * x.re};
    return z;
}
static FFT_AI cpx add(cpx a, cpx b)
{
    cpx z = {a.re + b.re, a.im + b.im};
    return z;
}
static FFT_AI cpx sub(cpx a, cpx b)
{
    cpx z = {a.re - b.re, a.im - b.im};
    return z;
}
/* a + i b and a - i b */
static FFT_AI cpx addi(cpx a, cpx b)
{
    cpx z = {a.re - b.im, a.im + b.re};
    return z;
}
static FFT_AI cpx subi(cpx a, cpx b)
{
    cpx z = {a.re + b.im, a.im - b.re};
    return z;
}
/* e^(i pi/4) x as sqrt(1/2) (re - im, re + im) */
static FFT_AI cpx rot45(cpx x)
{
    cpx z = {R2 * (x.re - x.im), R2 * (x.im + x.re)};
    return z;
}

/* ---- butterflies; d is the block, q the quarter length in points ---- */

/* Plain butterfly at k = 0: no multiplication. */
static FFT_AI void bf_plain0(float* d, int q, bool conj)
{
    float* pa = d;
    float* pb = pa + 2 * q;
    float* pc = pb + 2 * q;
    float* pd = pc + 2 * q;
    cpx a = ld(pa, conj), b = ld(pb, conj), c = ld(pc, conj), e = ld(pd, conj);
    cpx x0 = add(a, c), x1 = sub(a, c), x2 = add(b, e), x3 = sub(b, e);
    st(pa, add(x0, x2));
    st(pb, sub(x0, x2));
    st(pc, addi(x1, x3));
    st(pd, subi(x1, x3));
}

/* Plain butterfly at k = Q/2: e^(i pi/4) and e^(i 3pi/4) by sqrt(1/2). */
static FFT_AI void bf_plainh(float* d, int q, bool conj)
{
    float* pa = d + 2 * (q / 2);
    float* pb = pa + 2 * q;
    float* pc = pb + 2 * q;
    float* pd = pc + 2 * q;
    cpx a = ld(pa, conj), b = ld(pb, conj), c = ld(pc, conj), e = ld(pd, conj);
    cpx x0 = add(a, c), x1 = sub(a, c), x2 = add(b, e), x3 = sub(b, e);
    st(pa, add(x0, x2));
    st(pb, sub(x0, x2));
    cpx y2 = addi(x1, x3), y3 = subi(x1, x3);
    st(pc, rot45(y2));
    cpx z3 = {-R2 * (y3.re + y3.im), -R2 * (y3.im - y3.re)};
    st(pd, z3);
}

/* Pending butterfly at k = 0. */
static FFT_AI void bf_pend0(float* d, int q)
{
    float* pa = d;
    float* pb = pa + 2 * q;
    float* pc = pb + 2 * q;
    float* pd = pc + 2 * q;
    cpx a = ld(pa, false), b = ld(pb, false), c = ld(pc, false), e = ld(pd, false);
    cpx x0 = addi(a, c), x1 = subi(a, c), x2 = addi(b, e), x3 = subi(b, e);
    cpx r = rot45(x2);
    cpx y = rot45(x3);
    st(pa, add(x0, r));
    st(pb, sub(x0, r));
    st(pc, addi(x1, y));
    st(pd, subi(x1, y));
}

/* Pending butterfly at k = Q/2. */
static FFT_AI void bf_pendh(float* d, int q)
{
    const cpx z1 = {C8, S8}, u1 = {S8, C8};
    float* pa = d + 2 * (q / 2);
    float* pb = pa + 2 * q;
    float* pc = pb + 2 * q;
    float* pd = pc + 2 * q;
    cpx a = ld(pa, false), b = ld(pb, false), c = ld(pc, false), e = ld(pd, false);
    cpx x0 = addi(a, c), x1 = subi(a, c), x2 = addi(b, e), x3 = subi(b, e);
    cpx p = mul(z1, x0), r = mul(u1, x2);
    cpx s = mul(u1, x1), t = mul(z1, x3);
    st(pa, add(p, r));
    st(pb, sub(p, r));
    st(pc, sub(s, t));
    st(pd, add(s, t));
}

/* Twiddles for Q - k from those of k. */
static FFT_AI cpx xch_pos(cpx w) /* i conj(w) */
{
    cpx z = {w.im, w.re};
    return z;
}
static FFT_AI cpx xch_neg(cpx w) /* -i conj(w) */
{
    cpx z = {-w.im, -w.re};
    return z;
}

/* (cos x, sin x) from one single-precision sine-and-cosine call. */
static FFT_AI cpx sin_cos(float x)
{
    cpx z;
    sincosf(x, &z.im, &z.re);
    return z;
}

/* Triple angle from (c, s): cos 3t = c - s t4, sin 3t = -(s - t4 c) with
 * t4 = 4 s c formed as ((s + s) + (s + s)) c. */
static FFT_AI cpx triple(cpx w)
{
    float t = ((w.im + w.im) + (w.im + w.im)) * w.re;
    cpx z = {w.re - w.im * t, -(w.im - t * w.re)};
    return z;
}
/* e^(i pi/4) w and e^(i 3pi/4) w of the starting values. */
static FFT_AI cpx rot1(cpx w)
{
    cpx z = {(w.re - w.im) * R2, (w.re + w.im) * R2};
    return z;
}
static FFT_AI cpx rot3(cpx w)
{
    cpx z = {-((w.re + w.im) * R2), (w.re - w.im) * R2};
    return z;
}
/* ---- two points at a time ----
 * The stage loops work on pairs of neighbouring points held in one 4-float
 * vector (re, im, re, im). Every lane does exactly the operations of the
 * scalar butterflies above, in the same order, so the results are the
 * same bit for bit; a - b is written as a + (-b), which IEEE arithmetic
 * defines to be the same thing. */
typedef float v4 __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));
typedef uint64_t v2u_t __attribute__((vector_size(16)));

static FFT_AI v4 vld(const float* p)
{
    v4 v;
    memcpy(&v, p, sizeof v);
    return v;
}
static FFT_AI void vst(float* p, v4 v) { memcpy(p, &v, sizeof v); }
static FFT_AI v4 vswap(v4 v) { return __builtin_shufflevector(v, v, 1, 0, 3, 2); }
static FFT_AI v4 vneg_re(v4 v)
{
    const v4i m = {INT32_MIN, 0, INT32_MIN, 0};
    return (v4)((v4i)v ^ m);
}
static FFT_AI v4 vneg_im(v4 v)
{
    const v4i m = {0, INT32_MIN, 0, INT32_MIN};
    return (v4)((v4i)v ^ m);
}
/* a + i b = (a.re - b.im, a.im + b.re); a - i b = (a.re + b.im, a.im - b.re) */
static FFT_AI v4 vaddi(v4 a, v4 b) { return a + vneg_re(vswap(b)); }
static FFT_AI v4 vsubi(v4 a, v4 b) { return a + vneg_im(vswap(b)); }
/* w x = (wr xr - wi xi, wr xi + wi xr), wr and wi given per lane */
static FFT_AI v4 vmul(v4 wr, v4 wi, v4 x) { return wr * x + vneg_re(wi * vswap(x)); }

/* Twiddles of the two points of a pair as lane vectors. */
struct tw2 {
    v4 re, im;
};

/* Twiddle state: two twiddles of one k in one vector (re, im, re, im),
 * w1 and w3 of a plain stage, (z1, z3) or (u1, u3) of a pending one. */
static FFT_AI v4 tw_state(cpx a, cpx b)
{
    v4 v = {a.re, a.im, b.re, b.im};
    return v;
}
/* The recurrence prev + i g cur for both twiddles at once. */
static FFT_AI v4 tw_recur(v4 prev, v4 cur, v4 g) { return prev + vneg_re(g * vswap(cur)); }
/* Lane vectors for the pair (k, k + 1) from the states at k and k + 1:
 * first or second twiddle, as is (w), as i conj(w), or as -i conj(w). */
template <int T>
static FFT_AI tw2 tw_plainv(v4 sk, v4 sk1)
{
    tw2 t = {__builtin_shufflevector(sk, sk1, 2 * T, 2 * T, 2 * T + 4, 2 * T + 4),
             __builtin_shufflevector(sk, sk1, 2 * T + 1, 2 * T + 1, 2 * T + 5, 2 * T + 5)};
    return t;
}
/* For the partner pair (Q - k - 1, Q - k), lanes take k + 1 then k. */
template <int T>
static FFT_AI tw2 tw_xpos(v4 sk, v4 sk1)
{
    tw2 t = {__builtin_shufflevector(sk1, sk, 2 * T + 1, 2 * T + 1, 2 * T + 5, 2 * T + 5),
             __builtin_shufflevector(sk1, sk, 2 * T, 2 * T, 2 * T + 4, 2 * T + 4)};
    return t;
}
template <int T>
static FFT_AI tw2 tw_xneg(v4 sk, v4 sk1)
{
    const v4i m = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    tw2 t = tw_xpos<T>(sk, sk1);
    t.re = (v4)((v4i)t.re ^ m);
    t.im = (v4)((v4i)t.im ^ m);
    return t;
}

/* Lane vectors for a point k (lanes 0-1) and its partner Q - k (lanes
 * 2-3) from the states x and y: lanes 0-1 take x[A0] and x[A1] as re and
 * im, lanes 2-3 take lanes B0 and B1 of (x, y), negated when NEG. */
template <int A0, int B0, int A1, int B1, bool NEG>
static FFT_AI tw2 tw_mix(v4 x, v4 y)
{
    const v4i m = {0, 0, NEG ? INT32_MIN : 0, NEG ? INT32_MIN : 0};
    tw2 t = {(v4)((v4i)__builtin_shufflevector(x, y, A0, A0, B0, B0) ^ m),
             (v4)((v4i)__builtin_shufflevector(x, y, A1, A1, B1, B1) ^ m)};
    return t;
}

/* Two points per vector: the pair at pa (contiguous) or the points at pa
 * and pa2 (lanes 0-1 and 2-3). */
template <bool CONTIG>
static FFT_AI v4 ld2(const float* pa, const float* pa2)
{
    if (CONTIG) return vld(pa);
    uint64_t a, b;
    memcpy(&a, pa, 8);
    memcpy(&b, pa2, 8);
    v2u_t u = {a, b};
    return (v4)u;
}
template <bool CONTIG>
static FFT_AI void st2(float* pa, float* pa2, v4 v)
{
    if (CONTIG) {
        vst(pa, v);
        return;
    }
    v2u_t u = (v2u_t)v;
    uint64_t a = u[0], b = u[1];
    memcpy(pa, &a, 8);
    memcpy(pa2, &b, 8);
}

template <bool CONJ, bool CONTIG>
static FFT_AI void bfv_plain(float* pa, float* pa2, int q2, tw2 w1, tw2 w3)
{
    v4 a = ld2<CONTIG>(pa, pa2), b = ld2<CONTIG>(pa + q2, pa2 + q2);
    v4 c = ld2<CONTIG>(pa + 2 * q2, pa2 + 2 * q2), e = ld2<CONTIG>(pa + 3 * q2, pa2 + 3 * q2);
    if (CONJ) {
        a = vneg_im(a);
        b = vneg_im(b);
        c = vneg_im(c);
        e = vneg_im(e);
    }
    v4 x0 = a + c, x1 = a - c, x2 = b + e, x3 = b - e;
    st2<CONTIG>(pa, pa2, x0 + x2);
    st2<CONTIG>(pa + q2, pa2 + q2, x0 - x2);
    st2<CONTIG>(pa + 2 * q2, pa2 + 2 * q2, vmul(w1.re, w1.im, vaddi(x1, x3)));
    st2<CONTIG>(pa + 3 * q2, pa2 + 3 * q2, vmul(w3.re, w3.im, vsubi(x1, x3)));
}

template <bool CONTIG>
static FFT_AI void bfv_pend(float* pa, float* pa2, int q2, tw2 z1, tw2 u1, tw2 z3, tw2 u3)
{
    v4 a = ld2<CONTIG>(pa, pa2), b = ld2<CONTIG>(pa + q2, pa2 + q2);
    v4 c = ld2<CONTIG>(pa + 2 * q2, pa2 + 2 * q2), e = ld2<CONTIG>(pa + 3 * q2, pa2 + 3 * q2);
    v4 x0 = vaddi(a, c), x1 = vsubi(a, c), x2 = vaddi(b, e), x3 = vsubi(b, e);
    v4 p = vmul(z1.re, z1.im, x0), r = vmul(u1.re, u1.im, x2);
    v4 s = vmul(z3.re, z3.im, x1), t = vmul(u3.re, u3.im, x3);
    st2<CONTIG>(pa, pa2, p + r);
    st2<CONTIG>(pa + q2, pa2 + q2, p - r);
    st2<CONTIG>(pa + 2 * q2, pa2 + 2 * q2, s + t);
    st2<CONTIG>(pa + 3 * q2, pa2 + 3 * q2, s - t);
}

/* Radix-4 stage on a plain block of b >= 64 floats, twiddles made on the
 * fly: (s, c) of theta = 2 pi / M from one sine/cosine call, then the
 * recurrence, reseeded every 64 butterflies (after the butterfly at a
 * multiple of 64, the values there and one further are recomputed). Each
 * pass handles k, k + 1 and their partners Q - k - 1, Q - k; the last k
 * below Q/2 goes with its partner Q - k in one vector. p and c are the
 * twiddle states at k - 1 and k. */
template <bool CONJ>
static FFT_AI void plain_pairs(float* d, int q, int k, float e, cpx w, v4 g, v4 p, v4 c)
{
    const int h = q / 2;
    const int q2 = 2 * q;
    for (; k + 1 < h; k += 2) {
        const v4 n = tw_recur(p, c, g);
        bfv_plain<CONJ, true>(d + 2 * k, nullptr, q2, tw_plainv<0>(c, n), tw_plainv<1>(c, n));
        bfv_plain<CONJ, true>(d + 2 * (q - k - 1), nullptr, q2, tw_xpos<0>(c, n), tw_xneg<1>(c, n));
        if (((k + 1) & 63) == 0) {
            const float a = (float)(2 * (k + 1)) * e;
            const cpx r = sin_cos(a);
            const cpx r1 = mul(r, w);
            p = tw_state(r, triple(r));
            c = tw_state(r1, triple(r1));
        } else {
            const v4 m = tw_recur(c, n, g);
            p = n;
            c = m;
        }
    }
    /* k = h - 1 with Q - k = h + 1 */
    bfv_plain<CONJ, false>(d + 2 * k, d + 2 * (q - k), q2, tw_mix<0, 1, 1, 0, false>(c, c),
                           tw_mix<2, 3, 3, 2, true>(c, c));
}

/* The start of a plain stage: twiddle seeds and the butterflies at 0 and
 * Q/2; returns theta's angle unit and fills w, g, p, c. */
template <bool CONJ>
static FFT_AI float plain_start(int b, float* d, cpx* w, v4* g, v4* p, v4* c)
{
    const int q = b / 8;
    const float e = (float)(1.5707963267948966 / (double)(b / 4));
    const float th = e + e;
    *w = sin_cos(th);
    const cpx w3 = triple(*w);
    const v4 gg = {w->im + w->im, w->im + w->im, w3.im + w3.im, w3.im + w3.im};
    *g = gg;
    bf_plain0(d, q, CONJ);
    bf_plainh(d, q, CONJ);
    const cpx one = {1.0f, 0.0f};
    *p = tw_state(one, one);
    *c = tw_state(*w, w3);
    return e;
}

template <bool CONJ>
static void stage_plain_t(int b, float* d)
{
    cpx w;
    v4 g, p, c;
    const float e = plain_start<CONJ>(b, d, &w, &g, &p, &c);
    plain_pairs<CONJ>(d, b / 8, 1, e, w, g, p, c);
}

/* Radix-4 stage on a pending block of b >= 64 floats; pz, cz hold (z1, z3)
 * and pu, cu hold (u1, u3) at k - 1 and k. */
static FFT_AI void pend_pairs(float* d, int q, int k, float e, cpx w, v4 g, v4 pz, v4 cz, v4 pu,
                              v4 cu)
{
    const int h = q / 2;
    const int q2 = 2 * q;
    for (; k + 1 < h; k += 2) {
        const v4 nz = tw_recur(pz, cz, g), nu = tw_recur(pu, cu, g);
        bfv_pend<true>(d + 2 * k, nullptr, q2, tw_plainv<0>(cz, nz), tw_plainv<0>(cu, nu),
                       tw_plainv<1>(cz, nz), tw_plainv<1>(cu, nu));
        bfv_pend<true>(d + 2 * (q - k - 1), nullptr, q2, tw_xpos<0>(cu, nu), tw_xpos<0>(cz, nz),
                       tw_xneg<1>(cu, nu), tw_xneg<1>(cz, nz));
        if (((k + 1) & 63) == 0) {
            const float a = (float)(2 * (k + 1)) * e;
            const cpx r = sin_cos(a);
            const cpx r1 = mul(r, w);
            const cpx r3 = triple(r), r13 = triple(r1);
            pz = tw_state(r, r3);
            cz = tw_state(r1, r13);
            pu = tw_state(rot1(r), rot3(r3));
            cu = tw_state(rot1(r1), rot3(r13));
        } else {
            const v4 mz = tw_recur(cz, nz, g), mu = tw_recur(cu, nu, g);
            pz = nz;
            cz = mz;
            pu = nu;
            cu = mu;
        }
    }
    /* k = h - 1 with Q - k = h + 1 */
    bfv_pend<false>(d + 2 * k, d + 2 * (q - k), q2, tw_mix<0, 5, 1, 4, false>(cz, cu),
                    tw_mix<0, 5, 1, 4, false>(cu, cz), tw_mix<2, 7, 3, 6, true>(cz, cu),
                    tw_mix<2, 7, 3, 6, true>(cu, cz));
}

static FFT_AI float pend_start(int b, float* d, cpx* w, v4* g, v4* pz, v4* cz, v4* pu, v4* cu)
{
    const int q = b / 8;
    const float e = (float)(1.5707963267948966 / (double)(b / 2));
    const float th = e + e;
    *w = sin_cos(th);
    const cpx w3 = triple(*w);
    const v4 gg = {w->im + w->im, w->im + w->im, w3.im + w3.im, w3.im + w3.im};
    *g = gg;
    bf_pend0(d, q);
    bf_pendh(d, q);
    const cpx one = {1.0f, 0.0f}, u10 = {R2, R2}, u30 = {-R2, R2};
    *pz = tw_state(one, one);
    *pu = tw_state(u10, u30);
    *cz = tw_state(*w, w3);
    *cu = tw_state(rot1(*w), rot3(w3));
    return e;
}

static void stage_pend_sse(int b, float* d)
{
    cpx w;
    v4 g, pz, cz, pu, cu;
    const float e = pend_start(b, d, &w, &g, &pz, &cz, &pu, &cu);
    pend_pairs(d, b / 8, 1, e, w, g, pz, cz, pu, cu);
}

#if (defined(__x86_64__) || defined(__i386__)) && !defined(LIRENTA_FFT_NO_AVX)
#define FFT_HAVE_AVX_PATH 1
/* ---- four points at a time on processors with AVX2 ----
 * The same lane-wise operations on 8-float vectors: point k .. k + 3 of a
 * quarter per vector, their twiddles from four steps of the same
 * recurrence. Only the vector width differs, so the results are the same
 * bit for bit on every processor. */
/* Helpers on 8-float vectors are plain inline functions: they are only
 * ever inlined into the AVX2 entry points (FFT_AVX2), which compile them
 * for that target, so the compiler's ABI note on returning such vectors
 * does not apply and is silenced for this file. */
#pragma GCC diagnostic ignored "-Wpsabi"
#define FFT_AVX2 __attribute__((target("avx2")))
typedef float v8 __attribute__((vector_size(32)));
typedef int32_t v8i __attribute__((vector_size(32)));

static FFT_AI v8 cat8(v4 lo, v4 hi) { return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7); }
static FFT_AI v8 vld8(const float* p)
{
    v8 v;
    memcpy(&v, p, sizeof v);
    return v;
}
static FFT_AI void vst8(float* p, v8 v) { memcpy(p, &v, sizeof v); }
static FFT_AI v8 vswap8(v8 v) { return __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6); }
static FFT_AI v8 vneg_re8(v8 v)
{
    const v8i m = {INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0};
    return (v8)((v8i)v ^ m);
}
static FFT_AI v8 vneg_im8(v8 v)
{
    const v8i m = {0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN};
    return (v8)((v8i)v ^ m);
}
static FFT_AI v8 vaddi8(v8 a, v8 b) { return a + vneg_re8(vswap8(b)); }
static FFT_AI v8 vsubi8(v8 a, v8 b) { return a + vneg_im8(vswap8(b)); }
static FFT_AI v8 vmul8(v8 wr, v8 wi, v8 x) { return wr * x + vneg_re8(wi * vswap8(x)); }

struct tw4 {
    v8 re, im;
};
static FFT_AI tw4 cat_tw(tw2 lo, tw2 hi)
{
    tw4 t = {cat8(lo.re, hi.re), cat8(lo.im, hi.im)};
    return t;
}

/* Point operations of the kernels on four blocks at once. */
static FFT_AI v8 add(v8 a, v8 b) { return a + b; }
static FFT_AI v8 sub(v8 a, v8 b) { return a - b; }
static FFT_AI v8 addi(v8 a, v8 b) { return vaddi8(a, b); }
static FFT_AI v8 subi(v8 a, v8 b) { return vsubi8(a, b); }
static FFT_AI v8 mul(cpx w, v8 x)
{
    const v8 wr = {w.re, w.re, w.re, w.re, w.re, w.re, w.re, w.re};
    const v8 wi = {w.im, w.im, w.im, w.im, w.im, w.im, w.im, w.im};
    return vmul8(wr, wi, x);
}
static FFT_AI v8 rot45(v8 x) { return R2 * (x + vneg_re8(vswap8(x))); }
static FFT_AI v8 rot135(v8 y) { return -R2 * (y + vneg_im8(vswap8(y))); }

template <bool CONJ>
static FFT_AI void bf8_plain(float* pa, int q2, const tw4& w1, const tw4& w3)
{
    v8 a = vld8(pa), b = vld8(pa + q2), c = vld8(pa + 2 * q2), e = vld8(pa + 3 * q2);
    if (CONJ) {
        a = vneg_im8(a);
        b = vneg_im8(b);
        c = vneg_im8(c);
        e = vneg_im8(e);
    }
    v8 x0 = a + c, x1 = a - c, x2 = b + e, x3 = b - e;
    vst8(pa, x0 + x2);
    vst8(pa + q2, x0 - x2);
    vst8(pa + 2 * q2, vmul8(w1.re, w1.im, vaddi8(x1, x3)));
    vst8(pa + 3 * q2, vmul8(w3.re, w3.im, vsubi8(x1, x3)));
}

static FFT_AI void bf8_pend(float* pa, int q2, const tw4& z1, const tw4& u1, const tw4& z3,
                             const tw4& u3)
{
    v8 a = vld8(pa), b = vld8(pa + q2), c = vld8(pa + 2 * q2), e = vld8(pa + 3 * q2);
    v8 x0 = vaddi8(a, c), x1 = vsubi8(a, c), x2 = vaddi8(b, e), x3 = vsubi8(b, e);
    v8 p = vmul8(z1.re, z1.im, x0), r = vmul8(u1.re, u1.im, x2);
    v8 s = vmul8(z3.re, z3.im, x1), t = vmul8(u3.re, u3.im, x3);
    vst8(pa, p + r);
    vst8(pa + q2, p - r);
    vst8(pa + 2 * q2, s + t);
    vst8(pa + 3 * q2, s - t);
}

/* Quads k .. k + 3 (k = 1, 5, ...) with partners Q - k - 3 .. Q - k, then
 * the pairs as above; reseeding falls on k + 3. */
template <bool CONJ>
FFT_AVX2 static void stage_plain_avx(int b, float* d)
{
    cpx w;
    v4 g, p, c;
    const float e = plain_start<CONJ>(b, d, &w, &g, &p, &c);
    const int q = b / 8, h = q / 2, q2 = 2 * q;
    int k = 1;
    for (; k + 3 < h; k += 4) {
        const v4 n1 = tw_recur(p, c, g), n2 = tw_recur(c, n1, g), n3 = tw_recur(n1, n2, g);
        bf8_plain<CONJ>(d + 2 * k, q2, cat_tw(tw_plainv<0>(c, n1), tw_plainv<0>(n2, n3)),
                        cat_tw(tw_plainv<1>(c, n1), tw_plainv<1>(n2, n3)));
        bf8_plain<CONJ>(d + 2 * (q - k - 3), q2, cat_tw(tw_xpos<0>(n2, n3), tw_xpos<0>(c, n1)),
                        cat_tw(tw_xneg<1>(n2, n3), tw_xneg<1>(c, n1)));
        if (((k + 3) & 63) == 0) {
            const float a = (float)(2 * (k + 3)) * e;
            const cpx r = sin_cos(a);
            const cpx r1 = mul(r, w);
            p = tw_state(r, triple(r));
            c = tw_state(r1, triple(r1));
        } else {
            const v4 m = tw_recur(n2, n3, g);
            p = n3;
            c = m;
        }
    }
    plain_pairs<CONJ>(d, q, k, e, w, g, p, c);
}

FFT_AVX2 static void stage_pend_avx(int b, float* d)
{
    cpx w;
    v4 g, pz, cz, pu, cu;
    const float e = pend_start(b, d, &w, &g, &pz, &cz, &pu, &cu);
    const int q = b / 8, h = q / 2, q2 = 2 * q;
    int k = 1;
    for (; k + 3 < h; k += 4) {
        const v4 z1 = tw_recur(pz, cz, g), z2 = tw_recur(cz, z1, g), z3 = tw_recur(z1, z2, g);
        const v4 u1 = tw_recur(pu, cu, g), u2 = tw_recur(cu, u1, g), u3 = tw_recur(u1, u2, g);
        bf8_pend(d + 2 * k, q2, cat_tw(tw_plainv<0>(cz, z1), tw_plainv<0>(z2, z3)),
                 cat_tw(tw_plainv<0>(cu, u1), tw_plainv<0>(u2, u3)),
                 cat_tw(tw_plainv<1>(cz, z1), tw_plainv<1>(z2, z3)),
                 cat_tw(tw_plainv<1>(cu, u1), tw_plainv<1>(u2, u3)));
        bf8_pend(d + 2 * (q - k - 3), q2, cat_tw(tw_xpos<0>(u2, u3), tw_xpos<0>(cu, u1)),
                 cat_tw(tw_xpos<0>(z2, z3), tw_xpos<0>(cz, z1)),
                 cat_tw(tw_xneg<1>(u2, u3), tw_xneg<1>(cu, u1)),
                 cat_tw(tw_xneg<1>(z2, z3), tw_xneg<1>(cz, z1)));
        if (((k + 3) & 63) == 0) {
            const float a = (float)(2 * (k + 3)) * e;
            const cpx r = sin_cos(a);
            const cpx r1 = mul(r, w);
            const cpx r3 = triple(r), r13 = triple(r1);
            pz = tw_state(r, r3);
            cz = tw_state(r1, r13);
            pu = tw_state(rot1(r), rot3(r3));
            cu = tw_state(rot1(r1), rot3(r13));
        } else {
            const v4 mz = tw_recur(z2, z3, g), mu = tw_recur(u2, u3, g);
            pz = z3;
            cz = mz;
            pu = u3;
            cu = mu;
        }
    }
    pend_pairs(d, q, k, e, w, g, pz, cz, pu, cu);
}

static bool have_avx2(void)
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

/* Stages on blocks of 128 floats or more take four points at a time where
 * the processor allows. */
static void stage_plain(int b, float* d, bool conj)
{
#ifdef FFT_HAVE_AVX_PATH
    if (b >= 128 && have_avx2()) {
        if (conj)
            stage_plain_avx<true>(b, d);
        else
            stage_plain_avx<false>(b, d);
        return;
    }
#endif
    if (conj)
        stage_plain_t<true>(b, d);
    else
        stage_plain_t<false>(b, d);
}

static void stage_pend(int b, float* d)
{
#ifdef FFT_HAVE_AVX_PATH
    if (b >= 128 && have_avx2()) {
        stage_pend_avx(b, d);
        return;
    }
#endif
    stage_pend_sse(b, d);
}

/* ---- the kernels: blocks of 2 to 16 points held in registers ----
 * Written once for a point type T: cpx (one block) or v4 (two blocks side
 * by side, block one in lanes 0-1 and block two in lanes 2-3). Both run
 * the same operations in the same order on every point. */
static FFT_AI v4 add(v4 a, v4 b) { return a + b; }
static FFT_AI v4 sub(v4 a, v4 b) { return a - b; }
static FFT_AI v4 addi(v4 a, v4 b) { return vaddi(a, b); }
static FFT_AI v4 subi(v4 a, v4 b) { return vsubi(a, b); }
static FFT_AI v4 mul(cpx w, v4 x)
{
    const v4 wr = {w.re, w.re, w.re, w.re}, wi = {w.im, w.im, w.im, w.im};
    return vmul(wr, wi, x);
}
static FFT_AI v4 rot45(v4 x) { return R2 * (x + vneg_re(vswap(x))); }
/* e^(i 3pi/4) x as -sqrt(1/2) (re + im, im - re) */
static FFT_AI cpx rot135(cpx y)
{
    cpx z = {-R2 * (y.re + y.im), -R2 * (y.im - y.re)};
    return z;
}
static FFT_AI v4 rot135(v4 y) { return -R2 * (y + vneg_im(vswap(y))); }

template <class T>
static FFT_AI void kb_plain(T* v, int q, int k, cpx w1, cpx w3)
{
    T x0 = add(v[k], v[k + 2 * q]), x1 = sub(v[k], v[k + 2 * q]);
    T x2 = add(v[k + q], v[k + 3 * q]), x3 = sub(v[k + q], v[k + 3 * q]);
    v[k] = add(x0, x2);
    v[k + q] = sub(x0, x2);
    v[k + 2 * q] = mul(w1, addi(x1, x3));
    v[k + 3 * q] = mul(w3, subi(x1, x3));
}
template <class T>
static FFT_AI void kb_plain0(T* v, int q)
{
    T x0 = add(v[0], v[2 * q]), x1 = sub(v[0], v[2 * q]);
    T x2 = add(v[q], v[3 * q]), x3 = sub(v[q], v[3 * q]);
    v[0] = add(x0, x2);
    v[q] = sub(x0, x2);
    v[2 * q] = addi(x1, x3);
    v[3 * q] = subi(x1, x3);
}
template <class T>
static FFT_AI void kb_plainh(T* v, int q)
{
    const int k = q / 2;
    T x0 = add(v[k], v[k + 2 * q]), x1 = sub(v[k], v[k + 2 * q]);
    T x2 = add(v[k + q], v[k + 3 * q]), x3 = sub(v[k + q], v[k + 3 * q]);
    v[k] = add(x0, x2);
    v[k + q] = sub(x0, x2);
    v[k + 2 * q] = rot45(addi(x1, x3));
    v[k + 3 * q] = rot135(subi(x1, x3));
}
template <class T>
static FFT_AI void kb_pend(T* v, int q, int k, cpx z1, cpx u1, cpx z3, cpx u3)
{
    T x0 = addi(v[k], v[k + 2 * q]), x1 = subi(v[k], v[k + 2 * q]);
    T x2 = addi(v[k + q], v[k + 3 * q]), x3 = subi(v[k + q], v[k + 3 * q]);
    T p = mul(z1, x0), r = mul(u1, x2), s = mul(z3, x1), t = mul(u3, x3);
    v[k] = add(p, r);
    v[k + q] = sub(p, r);
    v[k + 2 * q] = add(s, t);
    v[k + 3 * q] = sub(s, t);
}
template <class T>
static FFT_AI void kb_pend0(T* v, int q)
{
    T x0 = addi(v[0], v[2 * q]), x1 = subi(v[0], v[2 * q]);
    T x2 = addi(v[q], v[3 * q]), x3 = subi(v[q], v[3 * q]);
    T r = rot45(x2), y = rot45(x3);
    v[0] = add(x0, r);
    v[q] = sub(x0, r);
    v[2 * q] = addi(x1, y);
    v[3 * q] = subi(x1, y);
}
template <class T>
static FFT_AI void kb_pendh(T* v, int q)
{
    const cpx z1 = {C8, S8}, u1 = {S8, C8};
    const int k = q / 2;
    T x0 = addi(v[k], v[k + 2 * q]), x1 = subi(v[k], v[k + 2 * q]);
    T x2 = addi(v[k + q], v[k + 3 * q]), x3 = subi(v[k + q], v[k + 3 * q]);
    T p = mul(z1, x0), r = mul(u1, x2), s = mul(u1, x1), t = mul(z1, x3);
    v[k] = add(p, r);
    v[k + q] = sub(p, r);
    v[k + 2 * q] = sub(s, t);
    v[k + 3 * q] = add(s, t);
}

/* The whole rule on a block of M <= 16 points: its stage (constant
 * twiddles), then its quarters. */
template <int M, bool PEND>
struct kblock {
    template <class T>
    static FFT_AI void run(T* v)
    {
        const int q = M / 4;
        if (!PEND) {
            kb_plain0(v, q);
            if (M >= 8) kb_plainh(v, q);
            if (M == 16) {
                const cpx w1 = {C8, S8}, w3 = {S8, C8};
                kb_plain(v, q, 1, w1, w3);
                kb_plain(v, q, 3, xch_pos(w1), xch_neg(w3));
            }
        } else {
            kb_pend0(v, q);
            if (M >= 8) kb_pendh(v, q);
            if (M == 16) {
                const cpx z1 = {C16, S16}, u1 = {S316, C316}, z3 = {C316, S316}, u3 = {-C16, S16};
                kb_pend(v, q, 1, z1, u1, z3, u3);
                kb_pend(v, q, 3, xch_pos(u1), xch_pos(z1), xch_neg(u3), xch_neg(z3));
            }
        }
        kblock<M / 4, false>::run(v);
        kblock<M / 4, true>::run(v + q);
        kblock<M / 4, false>::run(v + 2 * q);
        kblock<M / 4, PEND>::run(v + 3 * q);
    }
};
template <bool PEND>
struct kblock<2, PEND> {
    template <class T>
    static FFT_AI void run(T* v)
    {
        T b0 = v[0], b1 = v[1];
        v[0] = PEND ? addi(b0, b1) : add(b0, b1);
        v[1] = PEND ? subi(b0, b1) : sub(b0, b1);
    }
};
template <bool PEND>
struct kblock<1, PEND> {
    template <class T>
    static FFT_AI void run(T*) {}
};

/* Two blocks of M points in place, side by side in the vector lanes. */
template <int M, bool PEND>
static FFT_AI void kernel2(float* d1, float* d2)
{
    v4 v[M];
    for (int i = 0; i < M; i++) {
        uint64_t a, b;
        memcpy(&a, d1 + 2 * i, 8);
        memcpy(&b, d2 + 2 * i, 8);
        v2u_t u = {a, b};
        v[i] = (v4)u;
    }
    kblock<M, PEND>::run(v);
    for (int i = 0; i < M; i++) {
        v2u_t u = (v2u_t)v[i];
        uint64_t a = u[0], b = u[1];
        memcpy(d1 + 2 * i, &a, 8);
        memcpy(d2 + 2 * i, &b, 8);
    }
}

/* One block alone runs in both lane pairs: all values are loaded before
 * any is stored, so both lanes store the same results. */
template <int M, bool PEND>
static FFT_AI void kernel1(float* d)
{
    kernel2<M, PEND>(d, d);
}

/* Kernels on a list of blocks, two at a time. */
template <int M, bool PEND>
static FFT_AI void kernels(float* const* blocks, int count)
{
    int i = 0;
    for (; i + 1 < count; i += 2) kernel2<M, PEND>(blocks[i], blocks[i + 1]);
    if (i < count) kernel1<M, PEND>(blocks[i]);
}


#ifdef FFT_HAVE_AVX_PATH
/* Four blocks side by side (lanes 0-1, 2-3, 4-5, 6-7) on processors with
 * AVX2: the same operations per lane as one block alone. */
static FFT_AI v4 lo4(v8 v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
static FFT_AI v4 hi4(v8 v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }

template <int M, bool PEND>
static FFT_AI void kernel4(float* const* d)
{
    v8 v[M];
    for (int i = 0; i < M; i += 2) {
        v4 a = vld(d[0] + 2 * i), b = vld(d[1] + 2 * i), c = vld(d[2] + 2 * i), e = vld(d[3] + 2 * i);
        v[i] = cat8(__builtin_shufflevector(a, b, 0, 1, 4, 5), __builtin_shufflevector(c, e, 0, 1, 4, 5));
        v[i + 1] = cat8(__builtin_shufflevector(a, b, 2, 3, 6, 7), __builtin_shufflevector(c, e, 2, 3, 6, 7));
    }
    kblock<M, PEND>::run(v);
    for (int i = 0; i < M; i += 2) {
        v4 l0 = lo4(v[i]), l1 = lo4(v[i + 1]), h0 = hi4(v[i]), h1 = hi4(v[i + 1]);
        vst(d[0] + 2 * i, __builtin_shufflevector(l0, l1, 0, 1, 4, 5));
        vst(d[1] + 2 * i, __builtin_shufflevector(l0, l1, 2, 3, 6, 7));
        vst(d[2] + 2 * i, __builtin_shufflevector(h0, h1, 0, 1, 4, 5));
        vst(d[3] + 2 * i, __builtin_shufflevector(h0, h1, 2, 3, 6, 7));
    }
}

template <int M, bool PEND>
FFT_AVX2 static void kernels_avx(float* const* blocks, int count)
{
    int i = 0;
    for (; i + 3 < count; i += 4) kernel4<M, PEND>(blocks + i);
    if (count - i == 3) {
        /* the last block runs twice, in lanes 4-5 and 6-7 */
        float* last[4] = {blocks[i], blocks[i + 1], blocks[i + 2], blocks[i + 2]};
        kernel4<M, PEND>(last);
    } else if (count - i == 2) {
        kernel2<M, PEND>(blocks[i], blocks[i + 1]);
    } else if (count - i == 1) {
        kernel1<M, PEND>(blocks[i]);
    }
}
#endif

/* Kernels on a list of blocks, as many at a time as the processor allows. */
template <int M, bool PEND>
static void kernels_any(float* const* blocks, int count)
{
#ifdef FFT_HAVE_AVX_PATH
    if (have_avx2()) {
        kernels_avx<M, PEND>(blocks, count);
        return;
    }
#endif
    kernels<M, PEND>(blocks, count);
}

/* Reversal of the h low bits of x from rev8 (reversals in tb bits, tb =
 * min(h, 8)); above 8 bits the two parts are reversed separately. */
template <bool SPLIT>
static inline int rev_bits(const unsigned char* rev8, int x, int rest)
{
    if (!SPLIT) return rev8[x];
    return ((int)rev8[x & 255] << rest) | ((int)rev8[x >> 8] >> (8 - rest));
}

template <bool CONJ>
static inline v4 conj_if(v4 v)
{
    return CONJ ? vneg_im(v) : v;
}

/* Bit reversal of N = 2^b points by exchanges; conj also negates every
 * imaginary part. A point index is split into its top h bits a, a middle
 * bit when b is odd, and its low h bits c; its reverse is (rev c, middle,
 * rev a). With H = 2^(h-1), the four points (a0 or a0 + H, c0 or c0 + 1)
 * for a0 < H and even c0 lie in two adjacent pairs, and their reverses
 * form the group of (rev c0, rev a0) in the same way, so the two groups
 * are exchanged by one 2 x 2 transpose of pairs; each group pair is taken
 * once, from the group with a0 < rev c0. A group that is its own reverse
 * (a0 = rev c0) exchanges its two off-diagonal points. */
template <bool CONJ, bool ODD, bool SPLIT>
static void bitrev_rows(float* d, int h, int hi, const unsigned char* rev8, int rest)
{
    const int down = 2 * ((1 << (h - 1)) << hi); /* floats from a0 to a0 + H */
    const int mid = 2 << h;                       /* floats to the middle bit */
    for (int c0 = 0; c0 < (1 << h); c0 += 2) {
        const int rc = rev_bits<SPLIT>(rev8, c0, rest);
        for (int m = 0; m < (ODD ? 2 : 1); m++) {
            float* k1 = d + 2 * c0 + m * mid;
            float* const j0 = d + 2 * (rc << hi) + m * mid;
            for (int a0 = 0; a0 < rc; a0++, k1 += 2 << hi) {
                float* j1 = j0 + 2 * rev_bits<SPLIT>(rev8, a0, rest);
                v4 K1 = vld(k1), K2 = vld(k1 + down), J1 = vld(j1), J2 = vld(j1 + down);
                vst(k1, conj_if<CONJ>(__builtin_shufflevector(J1, J2, 0, 1, 4, 5)));
                vst(k1 + down, conj_if<CONJ>(__builtin_shufflevector(J1, J2, 2, 3, 6, 7)));
                vst(j1, conj_if<CONJ>(__builtin_shufflevector(K1, K2, 0, 1, 4, 5)));
                vst(j1 + down, conj_if<CONJ>(__builtin_shufflevector(K1, K2, 2, 3, 6, 7)));
            }
            /* a0 = rc: the group is its own reverse */
            v4 K1 = vld(k1), K2 = vld(k1 + down);
            vst(k1, conj_if<CONJ>(__builtin_shufflevector(K1, K2, 0, 1, 4, 5)));
            vst(k1 + down, conj_if<CONJ>(__builtin_shufflevector(K1, K2, 2, 3, 6, 7)));
        }
    }
}

template <bool CONJ>
static void bitrev_t(int n, float* d)
{
    const int np = n / 2;
    int b = 0;
    while ((1 << b) < np) b++;
    const int h = b / 2;
    const int hi = b - h; /* shift of the top bits */
    if (h == 0) {
        if (CONJ)
            for (int k = 0; k < np; k++) d[2 * k + 1] = -d[2 * k + 1];
        return;
    }
    const int tb = h < 8 ? h : 8;
    unsigned char rev8[256];
    rev8[0] = 0;
    for (int x = 1; x < (1 << tb); x++)
        rev8[x] = (unsigned char)((rev8[x >> 1] >> 1) | ((x & 1) << (tb - 1)));
    const int rest = h - tb; /* at most 7 for any int count */
    const bool odd = (b & 1) != 0;
    if (rest == 0) {
        if (odd)
            bitrev_rows<CONJ, true, false>(d, h, hi, rev8, 0);
        else
            bitrev_rows<CONJ, false, false>(d, h, hi, rev8, 0);
    } else {
        if (odd)
            bitrev_rows<CONJ, true, true>(d, h, hi, rev8, rest);
        else
            bitrev_rows<CONJ, false, true>(d, h, hi, rev8, rest);
    }
}

static void bitrev(int n, float* d, bool conj)
{
    if (conj)
        bitrev_t<true>(n, d);
    else
        bitrev_t<false>(n, d);
}

static inline bool is_pow2(int n) { return n > 0 && (n & (n - 1)) == 0; }

/* The small sizes (n <= 32 floats) of the positive-exponent transform; when
 * mirror is set, point k of the result is stored at (N - k) mod N, which
 * gives the negative-exponent transform. */
static void small_sizes(int n, float* d, bool mirror)
{
    if (n == 4) {
        cpx x0 = {d[0], d[1]}, x1 = {d[2], d[3]};
        st(d, add(x0, x1));
        st(d + 2, sub(x0, x1));
        return;
    }
    if (n == 8) {
        cpx x0 = {d[0], d[1]}, x1 = {d[2], d[3]}, x2 = {d[4], d[5]}, x3 = {d[6], d[7]};
        cpx s0 = add(x0, x2), d0 = sub(x0, x2), s1 = add(x1, x3), d1 = sub(x1, x3);
        st(d, add(s0, s1));
        st(d + 4, sub(s0, s1));
        st(d + (mirror ? 6 : 2), addi(d0, d1));
        st(d + (mirror ? 2 : 6), subi(d0, d1));
        return;
    }
    if (n == 16)
        kernel1<8, false>(d);
    else
        kernel1<16, false>(d);
    /* bit-reversed kernel output -> natural (or mirrored) order */
    const int np = n / 2;
    const int bits = (np == 8) ? 3 : 4;
    float t[32];
    for (int p = 0; p < np; p++) {
        int r = 0;
        for (int b = 0; b < bits; b++)
            if (p & (1 << b)) r |= 1 << (bits - 1 - b);
        /* position p holds point r */
        int dst = mirror ? (np - r) & (np - 1) : r;
        t[2 * dst] = d[2 * p];
        t[2 * dst + 1] = d[2 * p + 1];
    }
    for (int i = 0; i < n; i++) d[i] = t[i];
}

/* The common body of both directions for n > 32 floats, after the first
 * stage: everything up to the bit reversal. */
static void body_after_first_stage(int n, float* d)
{
    if (n > 512)
        fft_recurse(n, d);
    else if (n > 128)
        fft_leaf(n, 1, d);
    else
        fft_leaf_small(n, d);
}

} // namespace

void fft_stage1(int n, float* data)
{
    assert(is_pow2(n) && n >= 64);
    if (!is_pow2(n) || n < 64) return;
    stage_plain(n, data, false);
}

void fft_stage1_conj(int n, float* data)
{
    assert(is_pow2(n) && n >= 64);
    if (!is_pow2(n) || n < 64) return;
    stage_plain(n, data, true);
}

void fft_stage2(int n, float* data)
{
    assert(is_pow2(n) && n >= 64);
    if (!is_pow2(n) || n < 64) return;
    stage_pend(n, data);
}

void fft_kernel8(float* data) { kernel1<8, false>(data); }
void fft_kernel8_pend(float* data) { kernel1<8, true>(data); }
void fft_kernel16(float* data) { kernel1<16, false>(data); }
void fft_kernel16_pend(float* data) { kernel1<16, true>(data); }

void fft_leaf_small(int n, float* data)
{
    assert(n == 64 || n == 128);
    const int s = n / 4;
    float* plain[2] = {data, data + 2 * s};
    if (n == 64) {
        kernels<8, false>(plain, 2);
        kernel1<8, false>(data + 3 * s);
        kernel1<8, true>(data + s);
    } else if (n == 128) {
        kernels<16, false>(plain, 2);
        kernel1<16, false>(data + 3 * s);
        kernel1<16, true>(data + s);
    }
}

namespace {
/* A 256- or 512-float block whose own stage is done: the stages of its
 * quarters, then the kernels of their sub-blocks (K floats each), two by
 * two. Every block still gets its stage before its kernel. */
template <int K>
static void leaf_body(int flag, float* d)
{
    const int q = 4 * K;
    float* d1 = d + q;
    float* d2 = d + 2 * q;
    float* d3 = d + 3 * q;
    stage_plain(q, d, false);
    stage_pend(q, d1);
    stage_plain(q, d2, false);
    if (flag)
        stage_plain(q, d3, false);
    else
        stage_pend(q, d3);
    float* plain[11] = {d, d + 2 * K, d + 3 * K, d1, d1 + 2 * K, d2, d2 + 2 * K, d2 + 3 * K, d3, d3 + 2 * K};
    float* pend[6] = {d + K, d1 + K, d1 + 3 * K, d2 + K, d3 + K};
    int np = 10, nd = 5;
    if (flag)
        plain[np++] = d3 + 3 * K;
    else
        pend[nd++] = d3 + 3 * K;
    kernels_any<K / 2, false>(plain, np);
    kernels_any<K / 2, true>(pend, nd);
}
} // namespace

void fft_leaf(int n, int flag, float* data)
{
    assert(n == 256 || n == 512);
    if (n == 512)
        leaf_body<32>(flag, data);
    else if (n == 256)
        leaf_body<16>(flag, data);
}

int fft_recurse_step(int m, int e, int c, float* data)
{
    int flag;
    if (c % 4 != 0) {
        flag = c % 2;
        if (flag)
            stage_plain(m, data + e - m, false);
        else
            stage_pend(m, data + e - m);
    } else {
        int len = m, dd = c;
        do {
            dd /= 4;
            len *= 4;
        } while (dd % 4 == 0);
        flag = dd % 2;
        while (len > 128) {
            if (flag)
                stage_plain(len, data + e - len, false);
            else
                stage_pend(len, data + e - len);
            len /= 4;
        }
    }
    return flag;
}

void fft_recurse(int n, float* data)
{
    assert(is_pow2(n) && n >= 256);
    if (!is_pow2(n) || n < 256) return;
    int m = n;
    while (m > 512) {
        m /= 4;
        stage_plain(m, data + n - m, false);
    }
    fft_leaf(m, 1, data + n - m);
    int c = 0;
    for (int e = n - m; e > 0; e -= m) {
        c++;
        int flag = fft_recurse_step(m, e, c, data);
        fft_leaf(m, flag, data + e - m);
    }
}

void fft_bitrev(int n, float* data)
{
    if (n < 2) return;
    bitrev(n, data, false);
}

void fft_bitrev_conj(int n, float* data)
{
    if (n < 2) return;
    bitrev(n, data, true);
}

/* Counts that are neither powers of two nor one of the small no-op counts
 * would reach past the data; they are refused. */
static bool fft_count_ok(int n)
{
    if (n < 8 || is_pow2(n)) return true;
    assert(!"fft_complex: float count is not a power of two");
    return false;
}

void fft_complex_inverse(int n, float* data)
{
    if (!fft_count_ok(n)) return;
    if (n > 32) {
        stage_plain(n, data, false);
        body_after_first_stage(n, data);
        bitrev(n, data, false);
    } else if (n == 32 || n == 16 || n == 8 || n == 4) {
        small_sizes(n, data, false);
    }
}

void fft_complex_forward(int n, float* data)
{
    if (!fft_count_ok(n)) return;
    if (n > 32) {
        stage_plain(n, data, true);
        body_after_first_stage(n, data);
        bitrev(n, data, true);
    } else if (n == 32 || n == 16 || n == 8 || n == 4) {
        small_sizes(n, data, true);
    }
}

void fft_complex(int n, int sign, float* data)
{
    if (sign >= 0)
        fft_complex_inverse(n, data);
    else
        fft_complex_forward(n, data);
}
