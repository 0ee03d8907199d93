/*
 * genv.cpp: glottal-source parameter envelopes.
 */
#include "session/genv.h"

#include <stdlib.h>
#include <string.h>

// Builds, deep-copies and frees glottal envelopes: genv_new fills defaults, genv_copy takes the
// header by struct assignment and then gives the copy its own key-point array, and genv_free
// releases that array and the record, so a copy and its source can be freed in either order.
GlottalEnvelope *genv_new(int32_t n)
{
    if (n < 0) return NULL;
    GlottalEnvelope *e = (GlottalEnvelope *)calloc(1, sizeof(GlottalEnvelope));
    if (!e) return NULL;
    if (n > 0) {
        e->points = (GlottalKeyPoint *)calloc((size_t)n, sizeof(GlottalKeyPoint));
        if (!e->points) {
            free(e);
            return NULL;
        }
        for (int32_t i = 0; i < n; i++) e->points[i].amplitude_mean = 1.0f;
    }
    e->cycle = 1;
    e->point_count = n;
    e->filter_cutoff = 0.0f;
    e->filter_slope = 24.0f;
    e->low_freq_gain = 1.0f;
    return e;
}

void *genv_copy(const void *env)
{
    const GlottalEnvelope *s = (const GlottalEnvelope *)env;
    if (!s) return NULL;
    GlottalEnvelope *e = (GlottalEnvelope *)malloc(sizeof(GlottalEnvelope));
    if (!e) return NULL;
    *e = *s;
    // Cleared first so that a source with no points, or with a NULL array, leaves the copy without
    // points instead of sharing the source's array.
    e->points = NULL;
    if (s->point_count > 0 && s->points) {
        size_t bytes = (size_t)s->point_count * sizeof(GlottalKeyPoint);
        e->points = (GlottalKeyPoint *)malloc(bytes);
        if (!e->points) {
            free(e);
            return NULL;
        }
        memcpy(e->points, s->points, bytes);
    }
    return e;
}

void genv_free(void *env)
{
    GlottalEnvelope *e = (GlottalEnvelope *)env;
    if (!e) return;
    free(e->points);
    free(e);
}
