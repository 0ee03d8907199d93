/*
 * unitwarp.cpp: the unit warping search.
 */
#include "frontend/unitwarp.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/fastmath.h"
#include "frameops/timemap.h"

static UnitWarpResult acp_warp_refused(void)
{
    UnitWarpResult r = {{ACP_WARP_REFUSED, ACP_WARP_REFUSED, ACP_WARP_REFUSED}, 0.0f};
    return r;
}

/* Length elements and weighted distances of the path of map T through D.
 * lambda_0 repeats lambda_1's difference (pos[1] - pos[0]). */
static void acp_path(const FloatMatrix* D, const TimeMap* T, float* lambda, float* weighted)
{
    const int32_t n = D->rows, m = D->cols;
    for (int32_t i = 0; i < n; i++) {
        // Each step's length is the hypotenuse of one row and the map's position change d, so
        // lambda is at least 1; the first row reuses the second step since it has no predecessor,
        // which needs n of at least 2.
        float d = (i == 0) ? T->pos[1] - T->pos[0] : T->pos[i] - T->pos[i - 1];
        float sq = d * d;
        lambda[i] = (float)sqrt((double)sq + 1.0);
        float f = floorf(T->pos[i]);
        // The column is floor(pos) clamped to 0 .. m - 1; a NaN position fails the first test and
        // takes column 0. D is stored column by column, at i + j * n.
        int32_t j = (f >= 0.0f) ? ((f < (float)m) ? (int32_t)f : m - 1) : 0;
        weighted[i] = D->data[i + (int64_t)j * n] * lambda[i];
    }
}

/* The search; false (and *out untouched) when it cannot be done. */
static bool acp_search(const FloatMatrix* D, UnitWarpResult* out)
{
    const int32_t n = D->rows, m = D->cols;
    // Fewer than 2 rows would leave row 0 without a second position to measure against.
    if (n < 2 || m < 1) return false;
    float* cand = (float*)malloc(50 * sizeof(float));
    float* lambda = (float*)malloc((size_t)n * sizeof(float));
    float* weighted = (float*)malloc((size_t)n * sizeof(float));
    if (!cand || !lambda || !weighted) {
        free(cand);
        free(lambda);
        free(weighted);
        return false;
    }
    const float recip = 1.0f / 49.0f;
    // Fifty evenly spaced curvatures from -0.4 (k = 0) to 0.4 (k = 49), in steps of 0.8 / 49.
    for (int k = 0; k < 50; k++) cand[k] = -0.4f + 0.8f * (float)k * recip;

    float best = 1e10f, wcoef = 0.0f;
    for (int k = 0; k < 50; k++) {
        TimeMap* T = tmap_raised_cosine(n, m, cand[k]);
        // A map that cannot be built is skipped; if no candidate beats the start value, wcoef
        // stays 0.
        if (!T) continue;
        acp_path(D, T, lambda, weighted);
        tmap_free(T);
        float sw = 0.0f, sl = 0.0f;
        for (int32_t i = 0; i < n; i++) {
            sw = sw + weighted[i];
            sl = sl + lambda[i];
        }
        float cost = sw / sl;
        if (cost < best) { /* ties keep the earlier candidate; NaN never wins */
            best = cost;
            wcoef = cand[k];
        }
    }
    free(cand);

    bool ok = false;
    TimeMap* T = tmap_raised_cosine(n, m, wcoef);
    float* L = (float*)malloc((size_t)n * sizeof(float));
    float* S = (float*)malloc((size_t)n * sizeof(float));
    if (T && L && S) {
        // The winner's path is recomputed so it can be split into three parts by cumulative
        // length.
        acp_path(D, T, lambda, weighted);
        float l = 0.0f, s = 0.0f;
        for (int32_t i = 0; i < n; i++) {
            l = l + lambda[i];
            s = s + weighted[i];
            L[i] = l;
            S[i] = s;
        }
        const float h = L[n - 1];
        // Example with every lambda 1 and n = 12: h = 12, thresholds 3.6 and 8.4, so a = 3 (L = 4)
        // and b = 8 (L = 9); the parts are rows 0-2, 3-7 and 8-11.
        int32_t a = 1;
        while (a < n && !((double)L[a] >= (double)h * 0.3)) a++;
        int32_t b = a;
        while (b < n && !((double)L[b] >= (double)h * 0.7)) b++;
        out->cost[0] = S[a - 1] / L[a - 1];
        // An empty middle (b == a) copies the first mean; an empty last part copies the middle
        // one.
        out->cost[1] = (b == a) ? out->cost[0] : (S[b - 1] - S[a - 1]) / (L[b - 1] - L[a - 1]);
        out->cost[2] = (b == n) ? out->cost[1] : (S[n - 1] - S[b - 1]) / (h - L[b - 1]);
        out->wcoef = wcoef;
        ok = true;
    }
    tmap_free(T);
    free(L);
    free(S);
    free(lambda);
    free(weighted);
    return ok;
}

UnitWarpResult acp_warp_search(const FloatMatrix* D)
{
    UnitWarpResult r = acp_warp_refused();
    acp_search(D, &r);
    return r;
}

/* First frame and frame count of a unit's span; false outside the limits. */
static bool acp_span(const AcousticParamMatrix* M, float t_begin, float t_end, int32_t* first,
                     int32_t* count)
{
    // A NaN hop or begin fails these comparisons and is refused.
    if (!(M->hop > 0.0f) || !(t_begin >= 0.0f) || isnan(t_end)) return false;
    float rows = (float)M->rows;
    float q0 = t_begin / M->hop, q1 = t_end / M->hop;
    // Both ends are capped at the matrix's row count. Example: hop 0.25, begin 0.5, end 1.75 gives
    // first 2, count 5; with only 5 rows the end caps at 5 and the count is 3.
    q0 = q0 < rows ? q0 : rows;
    q1 = q1 < rows ? q1 : rows;
    if (!(q1 >= 0.0f) || !(q0 >= 0.0f)) return false; /* NaN or negative end */
    // The count is negative when the end precedes the begin; acp_unit_warp rejects that through
    // its nA and nB limits.
    int32_t i0 = (int32_t)q0, i1 = (int32_t)q1;
    *first = i0;
    *count = i1 - i0;
    return true;
}

UnitWarpResult acp_unit_warp(const AcousticParamSet* set, float t_begin1, float t_end1,
                             int32_t idx1, float t_begin2, float t_end2, int32_t idx2)
{
    if (!set || idx1 < 0 || idx1 >= set->count || idx2 < 0 || idx2 >= set->count)
        return acp_warp_refused();
    const AcousticParamMatrix* MA = set->matrices[idx1];
    const AcousticParamMatrix* MB = set->matrices[idx2];
    if (!MA || !MB || MA->cols != MB->cols) return acp_warp_refused();
    int32_t a0, nA, b0, nB;
    if (!acp_span(MA, t_begin1, t_end1, &a0, &nA) || !acp_span(MB, t_begin2, t_end2, &b0, &nB) ||
        nA < 2 || nB < 1)
        return acp_warp_refused();

    FloatMatrix* D = fmat_new(nA, nB);
    if (!D) return acp_warp_refused();
    const int32_t K = MA->cols;
    for (int32_t i = 0; i < nA; i++) {
        const float* a = MA->values[a0 + i];
        for (int32_t j = 0; j < nB; j++) {
            const float* b = MB->values[b0 + j];
            float s = 0.0f;
            for (int32_t k = 0; k < K; k++) {
                /* the square root of |e^(a/4) - e^(b/4)| */
                float diff = fast_exp2(0.36067376f * a[k]) - fast_exp2(0.36067376f * b[k]);
                s = s + fast_exp2(0.5f * fast_log2(fabsf(diff)));
            }
            float q = s / (float)K;
            // Each cell is the square of the mean per-coefficient term.
            D->data[i + (int64_t)j * nA] = q * q;
        }
    }
    UnitWarpResult r = acp_warp_refused();
    bool ok = acp_search(D, &r);
    fmat_free(D);
    if (!ok) return r;

    /* Duration mismatch: (r - 1) x 0.02 / 3 on each part. */
    float d1 = t_end1 - t_begin1, d2 = t_end2 - t_begin2;
    // Example: durations 0.3 and 0.2 give ratio 1.5 and term 0.01, so about 0.0033 is added to
    // each of the three costs.
    float q1 = d1 / d2, q2 = d2 / d1;
    float ratio = (float)fmax((double)q1, (double)q2);
    float t = (float)((double)(ratio - 1.0f) * 0.02);
    double p = (double)t / 3.0;
    for (int k = 0; k < 3; k++) r.cost[k] = (float)((double)r.cost[k] + p);
    return r;
}
