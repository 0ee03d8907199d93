#include "frameops/timemap.h"

#include <math.h>
#include <stdlib.h>

#include "frameops/knotresample.h"

void tmap_free(TimeMap* map)
{
    if (!map) return;
    free(map->pos);
    free(map);
}

/* A map with a zero-filled array (at least one element, so that a map of
 * length 0 still has a pointer that can be freed). */
static TimeMap* tmap_alloc(int length, int source_length)
{
    TimeMap* map = (TimeMap*)malloc(sizeof(TimeMap));
    if (!map) return NULL;
    map->pos = (float*)calloc(length > 0 ? (size_t)length : 1u, sizeof(float));
    if (!map->pos) {
        free(map);
        return NULL;
    }
    map->length = length;
    map->source_length = source_length;
    return map;
}

/* Index grid 0, 1, 2, ... as single-precision values. */
static float* index_grid(int n)
{
    float* g = (float*)malloc((n > 0 ? (size_t)n : 1u) * sizeof(float));
    if (!g) return NULL;
    for (int i = 0; i < n; i++) g[i] = (float)i;
    return g;
}

/*
 * Piecewise-linear lookup of nq ascending queries in the table (X, Y) of cnt
 * >= 1 pairs, X ascending. One cursor moves forward over table and queries
 * together; queries outside the table follow its first or last segment.
 * The quotient is formed in double, with 1e-15 keeping coincident X defined.
 */
static void table_lookup(const float* X, const float* Y, int cnt, const float* q, int nq, float* out)
{
    int k = 0;
    for (int i = 0; i < nq; i++) {
        float x = q[i];
        while (k + 1 < cnt && x > X[k + 1]) k++;
        int lo, hi;
        if (cnt == 1) {
            out[i] = Y[0];
            continue;
        }
        if (k == cnt - 1) {
            lo = cnt - 2;
            hi = cnt - 1;
        } else {
            lo = k;
            hi = k + 1;
        }
        float num = (Y[hi] - Y[lo]) * (x - X[lo]);
        float dx = X[hi] - X[lo];
        out[i] = (float)((double)Y[lo] + (double)num / ((double)dx + 1e-15));
    }
}

TimeMap* tmap_linear(int n, int m)
{
    TimeMap* map = tmap_alloc(n, m);
    if (!map) return NULL;
    for (int i = 0; i < n; i++) map->pos[i] = ((float)i / (float)n) * (float)m;
    return map;
}

TimeMap* tmap_identity(int n) { return tmap_linear(n, n); }

TimeMap* tmap_raised_cosine(int n, int m, float curvature)
{
    TimeMap* map = tmap_alloc(n, m);
    if (!map) return NULL;
    if (n <= 0) return map;
    float* w = (float*)calloc((size_t)n, sizeof(float));
    if (!w) {
        tmap_free(map);
        return NULL;
    }
    /* Hann weights; one point has weight 0. */
    if (n > 1)
        for (int i = 0; i < n; i++)
            w[i] = (float)(0.5 * (1.0 - cos(((double)i * (2.0 * M_PI)) / (double)(n - 1))));

    double c = (double)exp2f(curvature);
    float top = (float)(m - 1);
    for (int i = 0; i < n; i++) {
        double t = (double)((float)i / (float)n);
        float a = (float)pow((double)w[i], 0.3);
        float g = (float)pow(1.0 - pow(1.0 - t, c), 1.0 / c);
        float p = g * a;
        p = (float)((double)p + (1.0 - (double)a) * t);
        p = p * (float)m;
        map->pos[i] = (p < top) ? p : top; /* NaN takes the clamp too */
    }
    free(w);
    return map;
}

/* Weight index of a knot: its whole source frames after the first knot,
 * limited to the m cells. */
static int knot_cell(float src, float first, int m)
{
    float d = src - first;
    if (!(d > 0.0f)) return 0;
    if (d >= (float)m) return m - 1;
    int c = (int)d;
    return c < m ? c : m - 1;
}

TimeMap* tmap_from_knot_arrays(const float* src, const float* out, int count, int n, int m, int smooth)
{
    if (count < 1 || !src || !out || (smooth && m < 1)) return NULL;
    TimeMap* map = tmap_alloc(n, m);
    if (!map) return NULL;
    float* q = index_grid(n);
    if (!q) {
        tmap_free(map);
        return NULL;
    }
    if (!smooth) {
        table_lookup(out, src, count, q, n, map->pos);
        free(q);
        return map;
    }

    float* w = (float*)malloc((size_t)m * sizeof(float));
    float* A = (float*)calloc((size_t)m, sizeof(float));
    float* B = (float*)calloc((size_t)m, sizeof(float));
    if (!w || !A || !B) {
        free(w);
        free(A);
        free(B);
        free(q);
        tmap_free(map);
        return NULL;
    }
    /* Weight 1 at every knot's source frame over a floor of 0.01, spread by
     * 4 dB per frame: frames near a knot keep about their own length. */
    for (int j = 0; j < m; j++) w[j] = 0.01f;
    for (int j = 0; j < count; j++) w[knot_cell(src[j], src[0], m)] = 1.0f;
    tmap_smooth(w, m, 0.63095737f);
    tmap_resample_linear(src, out, count, w, m, 1.0f, A, B);

    /* Source frames that no knot interval reached (zeros at the end) drop
     * out of the table. */
    int mm = m;
    while (mm > 0 && A[mm - 1] == 0.0f) mm--;
    if (mm > 0)
        table_lookup(B, A, mm, q, n, map->pos);
    else
        table_lookup(out, src, 1, q, n, map->pos); /* no interval covered a frame */

    free(w);
    free(A);
    free(B);
    free(q);
    return map;
}

TimeMap* tmap_from_knots(const HarmonicRecord* knots, int n, int m, int smooth)
{
    if (!knots) return NULL;
    return tmap_from_knot_arrays(knots->ampl, knots->phase, knots->nhar, n, m, smooth);
}

void tmap_scale_knots(HarmonicRecord* knots, float factor)
{
    if (!knots) return;
    for (int k = 0; k < knots->nhar; k++) {
        knots->ampl[k] *= factor;
        knots->phase[k] *= factor;
    }
}

TimeMap* tmap_concat(const TimeMap* a, const TimeMap* b)
{
    int la = a->length > 0 ? a->length : 0;
    int lb = b->length > 0 ? b->length : 0;
    TimeMap* map = tmap_alloc(la + lb, a->source_length + b->source_length);
    if (!map) return NULL;
    float shift = (float)a->source_length;
    for (int i = 0; i < la; i++) map->pos[i] = a->pos[i];
    for (int i = 0; i < lb; i++) map->pos[la + i] = b->pos[i] + shift;
    return map;
}

TimeMap* tmap_compose(const TimeMap* a, const TimeMap* b)
{
    if (b->length < 1) return NULL;
    TimeMap* map = tmap_alloc(a->length, b->source_length);
    if (!map) return NULL;
    float* x = index_grid(b->length);
    if (!x) {
        tmap_free(map);
        return NULL;
    }
    table_lookup(x, b->pos, b->length, a->pos, a->length, map->pos);
    free(x);
    return map;
}

TimeMap* tmap_invert(const TimeMap* a)
{
    if (a->length < 1) return NULL;
    TimeMap* map = tmap_alloc(a->source_length, a->length);
    if (!map) return NULL;
    float* y = index_grid(a->length);
    float* q = index_grid(a->source_length);
    if (!y || !q) {
        free(y);
        free(q);
        tmap_free(map);
        return NULL;
    }
    table_lookup(a->pos, y, a->length, q, a->source_length, map->pos);
    free(y);
    free(q);
    return map;
}

TimeMap* tmap_sqrt(const TimeMap* a)
{
    TimeMap* r = tmap_identity(a->length);
    if (!r || a->length < 1) return r;
    for (int pass = 0; pass < 5; pass++) {
        TimeMap* v = tmap_invert(r);
        TimeMap* u = v ? tmap_compose(v, a) : NULL;
        if (!u) {
            tmap_free(v);
            tmap_free(r);
            return NULL;
        }
        for (int i = 0; i < a->length; i++) r->pos[i] = (u->pos[i] + r->pos[i]) * 0.5f;
        tmap_free(v);
        tmap_free(u);
    }
    return r;
}
