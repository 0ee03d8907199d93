/*
 * realfft.h: transforms of real data on top of the complex FFT: cosine
 * and sine transforms of types I, II and III, the real-spectrum steps
 * that turn a complex FFT of n/2 points into the transform of n real
 * values, the rotation steps and the real bit reversal.
 *
 * Everything works in place on a caller's array of floats whose size n is
 * a power of two (the smallest size of each operation is given below),
 * without tables or allocation; nothing is scaled. Twiddles come from one
 * sine/cosine per call plus recurrences reseeded every 256 (real-spectrum
 * steps) or 128 (rotation steps) indices.
 */
#ifndef LIRENTA_DSP_REALFFT_H
#define LIRENTA_DSP_REALFFT_H

/* n >= 2. sign >= 0, type III: a[k] <- sum_{j=0}^{n-1} a[j] cos(pi j (k + 1/2) / n)
 * (the j = 0 term not halved). sign < 0, type II:
 * a[k] <- sum_j a[j] cos(pi (j + 1/2) k / n). */
void fft_dct(int n, int sign, float* a);

/* n >= 2. sign >= 0, type III: with A[j] = a[j] (1 <= j < n) and
 * A[n] = a[0], a[k] <- sum_{j=1}^{n} A[j] sin(pi j (k + 1/2) / n).
 * sign < 0, type II: S[k] = sum_j a[j] sin(pi (j + 1/2) k / n) for
 * k = 1..n; a[k] <- S[k] for 1 <= k < n and a[0] <- S[n]. */
void fft_dst(int n, int sign, float* a);

/* n >= 2, n + 1 values: a[k] <- sum_{j=0}^{n} a[j] cos(pi j k / n). */
void fft_dct1(int n, float* a);

/* n >= 2: a[k] <- sum_{j=1}^{n-1} a[j] sin(pi j k / n) for 1 <= k < n;
 * a[0] is work space on entry and ends 0. */
void fft_dst1(int n, float* a);

/* n >= 8. After the positive-exponent complex FFT of the n/2 points
 * x[2m] + i x[2m+1]: a[2k] + i a[2k+1] becomes X[k] = sum_t x[t] e^(+2 pi i t k / n)
 * for 1 <= k < n/2, with X[0] = a[0] + a[1] and X[n/2] = a[0] - a[1]. */
void fft_real_post(int n, float* a);

/* n >= 8. The converse: with a[2k], a[2k+1] = X[k] (1 <= k < n/2),
 * a[0] = (X[0] + X[n/2]) / 2 and a[1] = (X[0] - X[n/2]) / 2, this step
 * followed by the negative-exponent complex FFT yields n/2 times x. */
void fft_real_pre(int n, float* a);

/* n >= 4. Rotation of each pair (p, n - p), p = 1..n/2-1, by
 * pi/4 + pi p / (2n), scaled by 1/sqrt(2); a[n/2] times sqrt(1/2). */
void fft_dct_twiddle(int n, float* a);
void fft_dst_twiddle(int n, float* a);

/* n >= 2: exchanges a[j] and a[rev(j)], rev reversing the log2(n) bits. */
void fft_bitrev_real(int n, float* a);

#endif
