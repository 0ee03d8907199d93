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
 */
#include "dsp/fft.h"

#include <assert.h>
#include <math.h>

#define R2 0.70710677f   /* sqrt(1/2) */
#define C8 0.9238795f    /* cos(pi/8) */
#define S8 0.38268343f   /* sin(pi/8) */
#define C16 0.98078525f  /* cos(pi/16) */
#define S16 0.19509032f  /* sin(pi/16) */
#define C316 0.8314696f  /* cos(3pi/16) */
#define S316 0.55557024f /* sin(3pi/16) */

namespace {

struct cpx {
    float re, im;
};

static inline cpx ld(const float* p, bool conj)
{
    cpx z = {p[0], conj ? -p[1] : p[1]};
    return z;
}
static inline void st(float* p, cpx z)
{
    p[0] = z.re;
    p[1] = z.im;
}
/* w x with every product rounded before the sum. */
static inline cpx mul(cpx w, cpx x)
{
    cpx z = {w.re * x.re - w.im * x.im, w.re * x.im + w.im * x.re};
    return z;
}
static inline cpx add(cpx a, cpx b)
{
    cpx z = {a.re + b.re, a.im + b.im};
    return z;
}
static inline cpx sub(cpx a, cpx b)
{
    cpx z = {a.re - b.re, a.im - b.im};
    return z;
}
/* a + i b and a - i b */
static inline cpx addi(cpx a, cpx b)
{
    cpx z = {a.re - b.im, a.im + b.re};
    return z;
}
static inline cpx subi(cpx a, cpx b)
{
    cpx z = {a.re + b.im, a.im - b.re};
    return z;
}
/* e^(i pi/4) x as sqrt(1/2) (re - im, re + im) */
static inline cpx rot45(cpx x)
{
    cpx z = {R2 * (x.re - x.im), R2 * (x.im + x.re)};
    return z;
}

/* ---- butterflies; d is the block, q the quarter length in points ---- */

/* Plain butterfly at k with twiddles w1, w3. */
static inline void bf_plain(float* d, int q, int k, cpx w1, cpx w3, bool conj)
{
    float* pa = d + 2 * k;
    float* pb = pa + 2 * q;
    float* pc = pb + 2 * q;
    float* pd = pc + 2 * q;
    cpx a = ld(pa, conj), b = ld(pb, conj), c = ld(pc, conj), e = ld(pd, conj);
    cpx x0 = add(a, c), x1 = sub(a, c), x2 = add(b, e), x3 = sub(b, e);
    st(pa, add(x0, x2));
    st(pb, sub(x0, x2));
    st(pc, mul(w1, addi(x1, x3)));
    st(pd, mul(w3, subi(x1, x3)));
}

/* Plain butterfly at k = 0: no multiplication. */
static inline void bf_plain0(float* d, int q, bool conj)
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
static inline void bf_plainh(float* d, int q, bool conj)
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

/* Pending butterfly at k with twiddles z1, u1, z3, u3. */
static inline void bf_pend(float* d, int q, int k, cpx z1, cpx u1, cpx z3, cpx u3)
{
    float* pa = d + 2 * k;
    float* pb = pa + 2 * q;
    float* pc = pb + 2 * q;
    float* pd = pc + 2 * q;
    cpx a = ld(pa, false), b = ld(pb, false), c = ld(pc, false), e = ld(pd, false);
    cpx x0 = addi(a, c), x1 = subi(a, c), x2 = addi(b, e), x3 = subi(b, e);
    cpx p = mul(z1, x0), r = mul(u1, x2);
    cpx s = mul(z3, x1), t = mul(u3, x3);
    st(pa, add(p, r));
    st(pb, sub(p, r));
    st(pc, add(s, t));
    st(pd, sub(s, t));
}

/* Pending butterfly at k = 0. */
static inline void bf_pend0(float* d, int q)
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
static inline void bf_pendh(float* d, int q)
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
static inline cpx xch_pos(cpx w) /* i conj(w) */
{
    cpx z = {w.im, w.re};
    return z;
}
static inline cpx xch_neg(cpx w) /* -i conj(w) */
{
    cpx z = {-w.im, -w.re};
    return z;
}

/* Triple angle from (c, s): cos 3t = c - s t4, sin 3t = -(s - t4 c) with
 * t4 = 4 s c formed as ((s + s) + (s + s)) c. */
static inline cpx triple(cpx w)
{
    float t = ((w.im + w.im) + (w.im + w.im)) * w.re;
    cpx z = {w.re - w.im * t, -(w.im - t * w.re)};
    return z;
}
/* e^(i pi/4) w and e^(i 3pi/4) w of the starting values. */
static inline cpx rot1(cpx w)
{
    cpx z = {(w.re - w.im) * R2, (w.re + w.im) * R2};
    return z;
}
static inline cpx rot3(cpx w)
{
    cpx z = {-((w.re + w.im) * R2), (w.re - w.im) * R2};
    return z;
}
/* One step of the three-term recurrence: prev + i g cur. */
static inline cpx recur(cpx prev, cpx cur, float g)
{
    cpx z = {prev.re - g * cur.im, prev.im + g * cur.re};
    return z;
}

/* Radix-4 stage on a plain block of b >= 64 floats, twiddles made on the
 * fly: (s, c) of theta = 2 pi / M from one sine/cosine call, then the
 * recurrence, reseeded every 64 butterflies. */
static void stage_plain(int b, float* d, bool conj)
{
    const int q = b / 8;
    const int h = q / 2;
    const float e = (float)(1.5707963267948966 / (double)(b / 4));
    const float th = e + e;
    const cpx w = {cosf(th), sinf(th)};
    const cpx w3 = triple(w);
    const float g1 = w.im + w.im, g3 = w3.im + w3.im;

    bf_plain0(d, q, conj);
    bf_plainh(d, q, conj);
    cpx p1 = {1.0f, 0.0f}, p3 = {1.0f, 0.0f};
    cpx c1 = w, c3 = w3;
    for (int k = 1; k < h; k++) {
        bf_plain(d, q, k, c1, c3, conj);
        bf_plain(d, q, q - k, xch_pos(c1), xch_neg(c3), conj);
        if ((k & 63) == 0) {
            float a = (float)(2 * k) * e;
            p1.re = cosf(a);
            p1.im = sinf(a);
            c1 = mul(p1, w);
            p3 = triple(p1);
            c3 = triple(c1);
        } else {
            cpx n1 = recur(p1, c1, g1), n3 = recur(p3, c3, g3);
            p1 = c1;
            c1 = n1;
            p3 = c3;
            c3 = n3;
        }
    }
}

/* Radix-4 stage on a pending block of b >= 64 floats. */
static void stage_pend(int b, float* d)
{
    const int q = b / 8;
    const int h = q / 2;
    const float e = (float)(1.5707963267948966 / (double)(b / 2));
    const float th = e + e;
    const cpx w = {cosf(th), sinf(th)};
    const cpx w3 = triple(w);
    const float g1 = w.im + w.im, g3 = w3.im + w3.im;

    bf_pend0(d, q);
    bf_pendh(d, q);
    cpx pz1 = {1.0f, 0.0f}, pz3 = {1.0f, 0.0f};
    cpx pu1 = {R2, R2}, pu3 = {-R2, R2};
    cpx cz1 = w, cz3 = w3, cu1 = rot1(w), cu3 = rot3(w3);
    for (int k = 1; k < h; k++) {
        bf_pend(d, q, k, cz1, cu1, cz3, cu3);
        bf_pend(d, q, q - k, xch_pos(cu1), xch_pos(cz1), xch_neg(cu3), xch_neg(cz3));
        if ((k & 63) == 0) {
            float a = (float)(2 * k) * e;
            pz1.re = cosf(a);
            pz1.im = sinf(a);
            cz1 = mul(pz1, w);
            pz3 = triple(pz1);
            cz3 = triple(cz1);
            pu1 = rot1(pz1);
            cu1 = rot1(cz1);
            pu3 = rot3(pz3);
            cu3 = rot3(cz3);
        } else {
            cpx nz1 = recur(pz1, cz1, g1), nz3 = recur(pz3, cz3, g3);
            cpx nu1 = recur(pu1, cu1, g1), nu3 = recur(pu3, cu3, g3);
            pz1 = cz1;
            cz1 = nz1;
            pz3 = cz3;
            cz3 = nz3;
            pu1 = cu1;
            cu1 = nu1;
            pu3 = cu3;
            cu3 = nu3;
        }
    }
}

/* Stages on the small blocks (M = 4, 8, 16 points) with constant twiddles. */
template <int M, bool PEND>
static inline void stage_small(float* d)
{
    const int q = M / 4;
    if (!PEND) {
        bf_plain0(d, q, false);
        if (M >= 8) bf_plainh(d, q, false);
        if (M == 16) {
            const cpx w1 = {C8, S8}, w3 = {S8, C8};
            bf_plain(d, q, 1, w1, w3, false);
            bf_plain(d, q, 3, xch_pos(w1), xch_neg(w3), false);
        }
    } else {
        bf_pend0(d, q);
        if (M >= 8) bf_pendh(d, q);
        if (M == 16) {
            const cpx z1 = {C16, S16}, u1 = {S316, C316}, z3 = {C316, S316}, u3 = {-C16, S16};
            bf_pend(d, q, 1, z1, u1, z3, u3);
            bf_pend(d, q, 3, xch_pos(u1), xch_pos(z1), xch_neg(u3), xch_neg(z3));
        }
    }
}

/* The whole rule on a small block: its stage, then its quarters. */
template <int M, bool PEND>
struct small_block {
    static inline void run(float* d)
    {
        stage_small<M, PEND>(d);
        small_block<M / 4, false>::run(d);
        small_block<M / 4, true>::run(d + M / 2);
        small_block<M / 4, false>::run(d + M);
        small_block<M / 4, PEND>::run(d + 3 * M / 2);
    }
};
template <bool PEND>
struct small_block<2, PEND> {
    static inline void run(float* d)
    {
        cpx b0 = {d[0], d[1]}, b1 = {d[2], d[3]};
        if (PEND) {
            st(d, addi(b0, b1));
            st(d + 2, subi(b0, b1));
        } else {
            st(d, add(b0, b1));
            st(d + 2, sub(b0, b1));
        }
    }
};
template <bool PEND>
struct small_block<1, PEND> {
    static inline void run(float*) {}
};

/* Bit reversal of N points by exchanges; conj negates every imaginary part. */
static void bitrev(int n, float* d, bool conj)
{
    const int np = n / 2;
    int j = 0;
    for (int k = 0; k < np; k++) {
        if (k < j) {
            float re = d[2 * k], im = d[2 * k + 1];
            d[2 * k] = d[2 * j];
            d[2 * k + 1] = conj ? -d[2 * j + 1] : d[2 * j + 1];
            d[2 * j] = re;
            d[2 * j + 1] = conj ? -im : im;
        } else if (k == j && conj) {
            d[2 * k + 1] = -d[2 * k + 1];
        }
        int bit = np >> 1;
        while (j & bit) {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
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
        small_block<8, false>::run(d);
    else
        small_block<16, false>::run(d);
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

void fft_kernel8(float* data) { small_block<8, false>::run(data); }
void fft_kernel8_pend(float* data) { small_block<8, true>::run(data); }
void fft_kernel16(float* data) { small_block<16, false>::run(data); }
void fft_kernel16_pend(float* data) { small_block<16, true>::run(data); }

void fft_leaf_small(int n, float* data)
{
    assert(n == 64 || n == 128);
    const int s = n / 4;
    if (n == 64) {
        small_block<8, false>::run(data);
        small_block<8, true>::run(data + s);
        small_block<8, false>::run(data + 2 * s);
        small_block<8, false>::run(data + 3 * s);
    } else if (n == 128) {
        small_block<16, false>::run(data);
        small_block<16, true>::run(data + s);
        small_block<16, false>::run(data + 2 * s);
        small_block<16, false>::run(data + 3 * s);
    }
}

namespace {
template <int K>
static void leaf_body(int flag, float* d)
{
    /* L = 16 K floats; quarters of 4 K floats; sub-blocks of K floats */
    const int q = 4 * K;
    typedef small_block<K / 2, false> Kp;
    typedef small_block<K / 2, true> Pp;
    stage_plain(q, d, false);
    Kp::run(d);
    Pp::run(d + K);
    Kp::run(d + 2 * K);
    Kp::run(d + 3 * K);
    float* d1 = d + q;
    stage_pend(q, d1);
    Kp::run(d1);
    Pp::run(d1 + K);
    Kp::run(d1 + 2 * K);
    Pp::run(d1 + 3 * K);
    float* d2 = d + 2 * q;
    stage_plain(q, d2, false);
    Kp::run(d2);
    Pp::run(d2 + K);
    Kp::run(d2 + 2 * K);
    Kp::run(d2 + 3 * K);
    float* d3 = d + 3 * q;
    if (flag) {
        stage_plain(q, d3, false);
        Kp::run(d3 + 3 * K);
    } else {
        stage_pend(q, d3);
        Pp::run(d3 + 3 * K);
    }
    Kp::run(d3);
    Pp::run(d3 + K);
    Kp::run(d3 + 2 * K);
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
