/* filter.cpp: difference-equation filter, Levinson-Durbin, Kalman. */
#include "dsp/filter.h"

#include <assert.h>
#include <stdlib.h>

#include "dsp/fastmath.h"

float* dsp_filter(const float* b, int nb, const float* a, int na, const float* x, int nx)
{
    const int m = na > nb ? na : nb;
    // The upper bound keeps nx + m - 1, the number of floats allocated, below 2^30, so the size
    // cannot overflow int.
    if (na < 1 || nb < 1 || nx < m || nx > (1 << 30) - m) {
        assert(!"dsp_filter: sizes outside the filter's limits");
        return NULL;
    }
    // calloc zeroes the buffer, so the m - 1 floats after the nx outputs stay 0.
    float* y = (float*)calloc((size_t)(nx + m - 1), sizeof(float));
    if (!y) return NULL;
    /* start-up: terms before the first sample are left out */
    for (int i = 0; i < m - 1; i++) {
        float ff = 0.0f, fb = 0.0f;
        // The condition k <= i drops the terms that would read x or y before index 0, which is the
        // same as assuming zero history.
        for (int k = 0; k < nb && k <= i; k++) ff += b[k] * x[i - k];
        for (int k = 1; k < na && k <= i; k++) fb += a[k] * y[i - k];
        y[i] = ff - fb;
    }
    // From index m - 1 on, every tap has a full history, so the bounds checks are no longer
    // needed.
    for (int i = m - 1; i < nx; i++) {
        float ff = 0.0f, fb = 0.0f;
        for (int k = 0; k < nb; k++) ff += b[k] * x[i - k];
        for (int k = 1; k < na; k++) fb += a[k] * y[i - k];
        y[i] = ff - fb;
    }
    return y;
}

float* dsp_levinson(const float* r, int n)
{
    if (n < 2) {
        assert(!"dsp_levinson: n < 2");
        return NULL;
    }
    float* A = (float*)calloc((size_t)n, sizeof(float));
    float* T = (float*)calloc((size_t)n, sizeof(float));
    if (!A || !T) {
        free(A);
        free(T);
        return NULL;
    }
    A[0] = 1.0f;
    // The zero-lag term is raised in double precision, and the first reflection coefficient is
    // computed from it. For r = {1, 0.5}, k is about -0.5 and e is about 0.75.
    const double e0 = 1.000001 * (double)r[0];
    float k = (float)(-(double)r[1] / e0);
    A[1] = k;
    float e = (float)(e0 * (double)(1.0f - k * k));
    for (int p = 2; p < n; p++) {
        float acc = r[p];
        // acc is r[p] plus the current predictor's correlation with the earlier lags; k then
        // follows from the error e.
        for (int j = 1; j < p; j++) acc += r[j] * A[p - j];
        k = -acc / e;
        // The update reads A[p - j] while A[j] changes, so the new coefficients go to T first;
        // updating in place would mix old and new values.
        for (int j = 1; j < p; j++) T[j] = A[j] + k * A[p - j];
        for (int j = 1; j < p; j++) A[j] = T[j];
        A[p] = k;
        e = (float)((double)e * (1.0 - (double)(k * k)));
    }
    free(T);
    return A;
}

float* dsp_kalman(const float* z, const float* Q, const float* R, int n, float x0, float* P,
                  float* loglik)
{
    float* xf = (float*)calloc((size_t)(n > 0 ? n : 1), sizeof(float));
    if (!xf) return NULL;
    float L = 0.0f;
    float pm = x0;
    for (int t = 0; t < n; t++) {
        // Because the filter starts exactly at x0, there is no prior variance, and the first
        // prediction's variance is Q[0] alone.
        const float M = (t == 0) ? Q[0] : P[t - 1] + Q[t];
        const float d = z[t] - pm;
        const float S = R[t] + M;
        const float K = M / S;
        xf[t] = pm + d * K;
        P[t] = M - K * M;
        const float ts = (float)(6.283185307179586 * (double)S);
        // Each step adds -d^2/(2S) - ln(2 pi S)/2, the Gaussian log-density of the innovation d
        // with variance S.
        L = (float)((double)L - ((double)d * (0.5 * (double)d)) / (double)S -
                    0.5 * (double)fast_ln(ts));
        // For a random walk the prediction equals the last filtered state.
        pm = xf[t];
    }
    if (loglik) *loglik = L;
    return xf;
}

float* dsp_kalman_smooth(const float* xf, const float* P, const float* Q, int n)
{
    if (n < 1) {
        assert(!"dsp_kalman_smooth: n < 1");
        return NULL;
    }
    float* s = (float*)calloc((size_t)n, sizeof(float));
    if (!s) return NULL;
    s[n - 1] = xf[n - 1];
    for (int t = n - 2; t >= 0; t--) {
        // The gain compares the filtered variance with the next step's predicted variance P[t] +
        // Q[t+1].
        const float G = P[t] / (P[t] + Q[t + 1]);
        s[t] = xf[t] + G * (s[t + 1] - xf[t]);
    }
    return s;
}
