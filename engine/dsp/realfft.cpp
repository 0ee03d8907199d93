/* Cosine, sine and real-spectrum transforms around the complex FFT. */
#include "dsp/realfft.h"
#include "dsp/fft.h"

#include <math.h>

static const double k_pi = 3.141592653589793;
static const double k_sqrt_half = 0.7071067811865476;

/* One pair (p, q = n - p) of a real-spectrum step with twiddle (wr, wi);
 * conj selects the conjugate twiddle of the pre step. */
static inline void real_pair(float* a, int p, int q, float wr, float wi, int conj)
{
    // x = Z[p] - conj(Z[q]) for the complex values stored as (real, imaginary) at p and q; the
    // rotated y is subtracted from Z[p], and its conjugate is added to Z[q].
    float xr = a[p] - a[q];
    float xi = a[p + 1] + a[q + 1];
    float yr, yi;
    if (conj) {
        yr = wr * xr + wi * xi;
        yi = wr * xi - wi * xr;
    } else {
        yr = wr * xr - wi * xi;
        yi = wr * xi + wi * xr;
    }
    a[p] -= yr;
    a[p + 1] -= yi;
    a[q] += yr;
    a[q + 1] -= yi;
}

/* Pairs p = 2, 4, ..., n/2 - 2 with wr = 0.5 - 0.5 sin(pi p/n) and
 * wi = 0.5 cos(pi p/n), from a recurrence running down from the middle. */
static void real_step(int n, float* a, int conj)
{
    // With ec = pi / n, the seed wd = (sin^2 ec, sin ec cos ec) is the twiddle of p = n/2 - 2, and
    // wk = (0, 0) is that of p = n/2; ss = 2 sin(2 ec).
    float ec = (float)(k_pi / (double)n);
    float s = sinf(ec), c = cosf(ec);
    float wdr = s * s, wdi = c * s;
    float w1r = 1.0f - 2.0f * wdr, w1i = 2.0f * wdi;
    float ss = 2.0f * w1i;
    double ssd = (double)ss;
    float wkr = 0.0f, wki = 0.0f;
    int i = n / 2;
    for (;;) {
        // Blocks of at most 256 indices. Each j handles pair j + 2 with wd and pair j with wk, and
        // each update moves one twiddle down 4 in p using the other, which lies midway.
        int i0 = i - 256 > 4 ? i - 256 : 4;
        for (int j = i - 4; j >= i0; j -= 4) {
            real_pair(a, j + 2, n - (j + 2), wdr, wdi, conj);
            wkr = wkr + ss * wdi;
            wki = (float)((double)wki + ssd * (0.5 - (double)wdr));
            real_pair(a, j, n - j, wkr, wki, conj);
            wdr = wdr + ss * wki;
            wdi = (float)((double)wdi + ssd * (0.5 - (double)wkr));
        }
        if (i0 == 4) break;
        // Restarts the recurrence from exact values: wk at p = i0 and wd at p = i0 - 2, the state
        // the loop expects on entry.
        float x = (float)i0 * ec;
        wkr = (float)(0.5 * sin((double)x));
        wki = (float)(0.5 * cos((double)x));
        wdr = 0.5f - (wkr * w1r - wki * w1i);
        wdi = wkr * w1i + wki * w1r;
        wkr = 0.5f - wkr;
        i = i0;
    }
    // The last pair, p = 2, uses wd after it has stepped down to 2. For n = 16 the loop runs once,
    // for pairs 6 and 4; for n = 8 it does nothing, and the seed itself serves p = 2.
    real_pair(a, 2, n - 2, wdr, wdi, conj);
}

void fft_real_post(int n, float* a) { real_step(n, a, 0); }

void fft_real_pre(int n, float* a) { real_step(n, a, 1); }

/* Rotation of the pairs (p, n - p) for the cosine (sine = 0) or sine
 * (sine = 1) transforms, from a recurrence running up from p = 1. */
static void rotate(int n, float* a, int sine)
{
    // With ec = pi / (2n), wk = (0.5, 0.5) is the scaled rotation of p = 0 and wd that of p = 1.
    // Each j handles pair j - 1 with wd and pair j with wk, and each twiddle steps up 2 in p from
    // the other via ss = 2 sin ec.
    int m = n / 2;
    float ec = (float)((k_pi / 2.0) / (double)n);
    float w1r = cosf(ec), w1i = sinf(ec);
    float wdr = 0.5f * (w1r - w1i), wdi = 0.5f * (w1r + w1i);
    float ss = 2.0f * w1i;
    float wkr = 0.5f, wki = 0.5f;
    int i = 0;
    for (;;) {
        int i0 = i + 128 < m - 2 ? i + 128 : m - 2;
        for (int j = i + 2; j <= i0; j += 2) {
            int k = n - j;
            float xr, xi, yr, yi;
            if (sine) {
                xr = wdi * a[k + 1] - wdr * a[j - 1];
                xi = wdr * a[k + 1] + wdi * a[j - 1];
            } else {
                xr = wdi * a[j - 1] - wdr * a[k + 1];
                xi = wdr * a[j - 1] + wdi * a[k + 1];
            }
            wkr = wkr - ss * wdi;
            wki = wki + ss * wdr;
            if (sine) {
                yr = wki * a[k] - wkr * a[j];
                yi = wkr * a[k] + wki * a[j];
            } else {
                yr = wki * a[j] - wkr * a[k];
                yi = wkr * a[j] + wki * a[k];
            }
            wdr = wdr - ss * wki;
            wdi = wdi + ss * wkr;
            if (sine) {
                a[j - 1] = xr;
                a[j] = yr;
                a[k + 1] = xi;
                a[k] = yi;
            } else {
                a[k + 1] = xr;
                a[k] = yr;
                a[j - 1] = xi;
                a[j] = yi;
            }
        }
        if (i0 == m - 2) break;
        // wk is set to p = i0 from an exact cosine and sine, and wd = wk times e^(i ec) to p = i0
        // + 1.
        float x = (float)i0 * ec;
        float c = cosf(x), s = sinf(x);
        wkr = 0.5f * (c - s);
        wki = 0.5f * (c + s);
        wdr = wkr * w1r - wki * w1i;
        wdi = wkr * w1i + wki * w1r;
        i = i0;
    }
    // The pair (m - 1, m + 1) remains, rotated by wd, which now stands at p = m - 1. For n = 8 the
    // loop does pairs 1 and 2, this step pair 3, and then a[4] is scaled.
    float xr;
    if (sine) {
        xr = wdi * a[m + 1] - wdr * a[m - 1];
        a[m + 1] = wdr * a[m + 1] + wdi * a[m - 1];
        a[m - 1] = xr;
    } else {
        xr = wdi * a[m - 1] - wdr * a[m + 1];
        a[m - 1] = wdr * a[m - 1] + wdi * a[m + 1];
        a[m + 1] = xr;
    }
    a[m] = (float)((double)a[m] * k_sqrt_half);
}

void fft_dct_twiddle(int n, float* a) { rotate(n, a, 0); }

void fft_dst_twiddle(int n, float* a) { rotate(n, a, 1); }

/* The rotation inside fft_dct / fft_dst: general above 4 points, fixed
 * constants for 2 and 4. */
static void rotate_any(int n, float* a, int sine)
{
    if (n > 4) {
        rotate(n, a, sine);
        return;
    }
    int m = n / 2;
    // n = 4 has the single pair (1, 3); n = 2 has no pair and only scales a[1], its middle value.
    if (m == 2) {
        const float c = 0.27059805f, s = 0.65328145f;
        float a1 = a[1], a3 = a[3];
        if (sine) {
            a[1] = s * a3 - c * a1;
            a[3] = c * a3 + s * a1;
        } else {
            a[1] = c * a1 + s * a3;
            a[3] = s * a1 - c * a3;
        }
    }
    a[m] = a[m] * 0.70710677f;
}

static void dct_dst(int n, int sign, float* a, int sine)
{
    // Neighbours are combined from the top down, so each a[j - 1] is read before the next step
    // overwrites it; a[n - 1] is saved first because the first step writes it.
    if (sign < 0) {
        float t = a[n - 1];
        for (int j = n - 2; j >= 2; j -= 2) {
            if (sine) {
                a[j + 1] = -a[j] - a[j - 1];
                a[j] = a[j] - a[j - 1];
            } else {
                a[j + 1] = a[j] - a[j - 1];
                a[j] = a[j] + a[j - 1];
            }
        }
        if (sine) {
            a[1] = a[0] + t;
            a[0] = a[0] - t;
        } else {
            a[1] = a[0] - t;
            a[0] = a[0] + t;
        }
        // fft_real_pre needs n >= 8, so n = 4 goes straight to the complex FFT, and n = 2 uses no
        // FFT.
        if (n > 4) {
            fft_real_pre(n, a);
            fft_complex_forward(n, a);
        } else if (n == 4) {
            fft_complex_forward(n, a);
        }
        rotate_any(n, a, sine);
    } else {
        // These are the type II steps in reverse order; the closing loop runs bottom up once a[1]
        // has been folded into t and a[0], and t lands in a[n - 1].
        rotate_any(n, a, sine);
        if (n > 4) {
            fft_complex_inverse(n, a);
            fft_real_post(n, a);
        } else if (n == 4) {
            fft_complex_inverse(n, a);
        }
        float t = a[0] - a[1];
        a[0] = a[0] + a[1];
        for (int j = 2; j <= n - 2; j += 2) {
            if (sine) {
                a[j - 1] = -a[j] - a[j + 1];
                a[j] = a[j] - a[j + 1];
            } else {
                a[j - 1] = a[j] - a[j + 1];
                a[j] = a[j] + a[j + 1];
            }
        }
        a[n - 1] = sine ? -t : t;
    }
}

void fft_dct(int n, int sign, float* a) { dct_dst(n, sign, a, 0); }

void fft_dst(int n, int sign, float* a) { dct_dst(n, sign, a, 1); }

void fft_dct1(int n, float* a)
{
    int m = n / 2;
    // Folds a[j] and a[n - j] into their difference at j and their sum at n - j; j = 0 pairs a[0]
    // with a[n], whose sum is then carried in an, and a[n/2] stays as is.
    for (int j = 0; j < m; j++) {
        int k = n - j;
        float t = a[j] + a[k];
        a[j] = a[j] - a[k];
        a[k] = t;
    }
    float an = a[n];
    // Each pass applies a size-m type III cosine transform to a[0 .. m-1], bit-reversed when m >
    // 2, then halves m; n = 8 runs passes m = 4 and m = 2 before the final combine and the 8-point
    // reversal.
    while (m >= 2) {
        fft_dct(m, 1, a);
        if (m > 2) fft_bitrev_real(m, a);
        int mh = m / 2;
        float t = a[m];
        a[m] = a[0];
        a[0] = an - t;
        an = an + t;
        for (int j = 1; j < mh; j++) {
            int k = m - j;
            float xr = a[m + k], xi = a[m + j];
            a[m + j] = a[j];
            a[m + k] = a[k];
            a[j] = xr - xi;
            a[k] = xr + xi;
        }
        t = a[mh];
        a[mh] = a[m + mh];
        a[m + mh] = t;
        m = mh;
    }
    float t = a[1];
    a[1] = a[0];
    a[0] = an + t;
    a[n] = an - t;
    if (n > 2) fft_bitrev_real(n, a);
}

void fft_dst1(int n, float* a)
{
    int m = n / 2;
    for (int j = 1; j < m; j++) {
        int k = n - j;
        float t = a[j] - a[k];
        a[j] = a[j] + a[k];
        a[k] = t;
    }
    // fft_dst of size m reads its last term A[m] from a[0], so the middle value is moved there;
    // each pass then fills a[0] the same way for the next, half-sized pass.
    a[0] = a[m];
    while (m >= 2) {
        fft_dst(m, 1, a);
        if (m > 2) fft_bitrev_real(m, a);
        int mh = m / 2;
        for (int j = 1; j < mh; j++) {
            int k = m - j;
            float xr = a[m + k], xi = a[m + j];
            a[m + j] = a[j];
            a[m + k] = a[k];
            a[j] = xr + xi;
            a[k] = xr - xi;
        }
        a[m] = a[0];
        a[0] = a[m + mh];
        a[m + mh] = a[mh];
        m = mh;
    }
    a[1] = a[0];
    a[0] = 0.0f;
    if (n > 2) fft_bitrev_real(n, a);
}

void fft_bitrev_real(int n, float* a)
{
    /* j counts up while r counts up in reversed bit order (the carry
     * propagated from the top bit down by exclusive-or). */
    int r = 0;
    for (int j = 0; j < n; j++) {
        // Swapping only when j < r exchanges each pair once. For n = 8, r runs 0, 4, 2, 6, 1, 5,
        // 3, 7, so only (1, 4) and (3, 6) are swapped.
        if (j < r) {
            float t = a[j];
            a[j] = a[r];
            a[r] = t;
        }
        int bit = n >> 1;
        while (bit > 0 && (r & bit)) {
            r ^= bit;
            bit >>= 1;
        }
        r |= bit;
    }
}
