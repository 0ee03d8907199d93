/*
 * fft.h: the engine's complex FFT.
 *
 * In-place transform of interleaved single-precision complex data
 * (re, im, re, im, ...) whose float count n is a power of two: N = n / 2
 * points, input and output in natural order, never scaled. Split-radix
 * decimation in frequency with twiddles made on the fly (one sine/cosine
 * per stage plus a recurrence), no tables, no heap and no state, so the
 * results are reproducible bit for bit.
 *
 * Sign convention: sign >= 0 computes X[k] = sum_j x[j] e^(+2 pi i jk/N),
 * which the engine uses as its inverse (synthesis) transform; sign < 0
 * computes the negative exponent, the forward (analysis) transform.
 *
 * Counts below 4 and the counts 5, 6 and 7 leave the data unchanged; any
 * other count that is not a power of two is refused (the data is left
 * unchanged; debug builds assert).
 */
#ifndef LIRENTA_DSP_FFT_H
#define LIRENTA_DSP_FFT_H

/* The entry: sign >= 0 runs fft_complex_inverse, sign < 0
 * fft_complex_forward. n counts floats (two per complex point). */
void fft_complex(int n, int sign, float* data);

/* Positive exponent, unscaled. */
void fft_complex_inverse(int n, float* data);

/* Negative exponent, unscaled; bit for bit conj(inverse(conj(x))). */
void fft_complex_forward(int n, float* data);

/*
 * The building steps, offered for the real, cosine and sine transforms.
 * Each takes the float count of the block it works on and the block's
 * first float. A "plain" block wants its DFT unchanged; a "pending" block
 * of M points wants the DFT of b[j] e^(+i pi j/M). After all stages and
 * kernels have run, the points are in bit-reversed order.
 */

/* One radix-4 stage on a plain block of at least 64 floats. */
void fft_stage1(int n, float* data);
/* fft_stage1 on the complex conjugate of the block. */
void fft_stage1_conj(int n, float* data);
/* One radix-4 stage on a pending block of at least 64 floats. */
void fft_stage2(int n, float* data);
/* The quarters of a 64- or 128-float block whose stage is done. */
void fft_leaf_small(int n, float* data);
/* The quarters of a 256- or 512-float block whose stage is done; flag 1
 * when quarter 3 is plain, 0 when it is pending. */
void fft_leaf(int n, int flag, float* data);
/* 8- and 16-point kernels (positive exponent, result bit-reversed); the
 * _pend forms transform x[j] e^(+i pi j/M). Blocks of 16 and 32 floats. */
void fft_kernel8(float* data);
void fft_kernel8_pend(float* data);
void fft_kernel16(float* data);
void fft_kernel16_pend(float* data);
/* Bit-reversal permutation of the n / 2 points; the _conj form also
 * negates every imaginary part. */
void fft_bitrev(int n, float* data);
void fft_bitrev_conj(int n, float* data);
/* The work order after the first stage for n >= 256 (for 256 and 512 it
 * is fft_leaf(n, 1, data)). */
void fft_recurse(int n, float* data);
/* The stages of block c (counted from the end, from 1) of m floats ending
 * at float e; returns the flag for fft_leaf on that block. */
int fft_recurse_step(int m, int e, int c, float* data);

#endif
