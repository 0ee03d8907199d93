/*
 * timemap.h: time maps, which say for every output frame which fractional
 * source frame plays there.
 *
 * Every operation returns a new map that the caller releases with
 * tmap_free and leaves its arguments alone. Positions are not confined to
 * the source: knot maps and compositions extend straight lines beyond their
 * ends, only the raised-cosine map clamps; the consumer clamps what it reads.
 */
#ifndef LIRENTA_FRAMEOPS_TIMEMAP_H
#define LIRENTA_FRAMEOPS_TIMEMAP_H

#include "model/frame.h"

typedef struct TimeMap {
    float* pos;        /* length entries: source position of output frame i */
    int length;        /* number of output frames */
    int source_length; /* number of source frames addressed */
} TimeMap;

/* Frees pos and the record; NULL is ignored. */
void tmap_free(TimeMap* map);

/* Entry i = (i / n) * n in single precision (i to within an ulp). */
TimeMap* tmap_identity(int n);
/* Entry i = (i / n) * m: the last entry is (n - 1)/n * m, not m - 1. */
TimeMap* tmap_linear(int n, int m);
/* A path from 0 toward m bent by 2^curvature inside a Hann-weighted middle,
 * each entry limited to m - 1 (a NaN curvature gives m - 1 everywhere). */
TimeMap* tmap_raised_cosine(int n, int m, float curvature);

/*
 * The knots' path at output frames 0 .. n-1. Knot k is (src[k], out[k]) in
 * frames, both coordinates ascending, no source position before src[0].
 * With smooth != 0 the stretching of each knot interval falls mostly on the
 * source frames far from its knots (m source frames of weights). Returns
 * NULL for no knot, and for smoothing without a source frame (m < 1); a
 * smoothed map whose knot intervals cover no source frame follows the
 * first knot.
 */
TimeMap* tmap_from_knot_arrays(const float* src, const float* out, int count, int n, int m, int smooth);

/* The same from a knot list: amplitude k is knot k's source position,
 * phase k its output position, nhar the number of knots. */
TimeMap* tmap_from_knots(const HarmonicRecord* knots, int n, int m, int smooth);
/* Multiplies both coordinates of every knot by factor, in place. */
void tmap_scale_knots(HarmonicRecord* knots, float factor);

/* a's entries, then b's shifted by a's source length; lengths add. */
TimeMap* tmap_concat(const TimeMap* a, const TimeMap* b);
/* Entry i = b evaluated at a.pos[i] (straight lines beyond b's ends).
 * NULL when b has no entry. */
TimeMap* tmap_compose(const TimeMap* a, const TimeMap* b);
/* Entry j = the output position at which a reaches source frame j; a.pos
 * must ascend. NULL when a has no entry. */
TimeMap* tmap_invert(const TimeMap* a);
/* A map r with r(r(i)) close to a(i), by five averaging refinements. */
TimeMap* tmap_sqrt(const TimeMap* a);

#endif
