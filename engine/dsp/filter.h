/*
 * filter.h: recursions along a sequence: the difference-equation filter,
 * the Levinson-Durbin recursion and a scalar Kalman filter and smoother.
 * Results are new arrays that the caller frees; NULL when an argument is
 * outside the stated limits (debug builds assert) or memory runs out.
 */
#ifndef LIRENTA_DSP_FILTER_H
#define LIRENTA_DSP_FILTER_H

/*
 * y[i] = sum_k b[k] x[i-k] - sum_{k>=1} a[k] y[i-k] from rest (a[0] is
 * taken as 1 and not read), in single precision. The result has room for
 * nx + max(na, nb) - 1 values; the first nx are the output, the rest 0.
 * NULL unless na >= 1, nb >= 1 and nx >= max(na, nb).
 */
float* dsp_filter(const float* b, int nb, const float* a, int na, const float* x, int nx);

/*
 * Prediction-error filter A (A[0] = 1, n coefficients) from the
 * autocorrelation r[0..n-1], with r[0] raised by one part in a million.
 * NULL for n < 2.
 */
float* dsp_levinson(const float* r, int n);

/*
 * Scalar Kalman filter of a random walk s[t] = s[t-1] + w (variance Q[t])
 * observed as z[t] = s[t] + e (variance R[t]), starting exactly at x0.
 * Returns the n filtered states, writes their variances to P and, when
 * loglik is not NULL, the log-likelihood of the observations (0 for
 * n <= 0, which gives an array without values).
 */
float* dsp_kalman(const float* z, const float* Q, const float* R, int n, float x0, float* P,
                  float* loglik);

/* Fixed-interval (Rauch-Tung-Striebel) smoothing of dsp_kalman's output.
 * NULL for n < 1. */
float* dsp_kalman_smooth(const float* xf, const float* P, const float* Q, int n);

#endif
