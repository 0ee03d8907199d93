/*
 * unitwarp.h: the unit warping search.
 *
 * Two recorded units (time spans in entries of an AcousticParamSet) are
 * compared frame by frame; 50 raised-cosine time maps of the first span onto
 * the second (curvatures -0.4 .. 0.4) are tried, and the map whose path has
 * the least length-weighted mean distance wins. The result holds the mean
 * distance over the first 30 %, the middle and the last 30 % of that path,
 * each plus a duration-mismatch term, and the winning curvature.
 *
 * Script side (bridge built separately): `cmuw` reads "t_begin", "t_end" and
 * "idx" (truncated) of its two unit tables, calls acp_unit_warp and returns
 * {cost[0], cost[1], cost[2], wcoef = wcoef}.
 *
 * Inputs outside the search's limits (an index outside the set or naming a
 * file that failed to load, matrices of different orders, a hop that is not
 * above 0, a negative or NaN begin time, a NaN end time, span 1 shorter than 2 frames or
 * span 2 empty) give the refusal result: costs ACP_WARP_REFUSED, wcoef 0.
 */
#ifndef LIRENTA_FRONTEND_UNITWARP_H
#define LIRENTA_FRONTEND_UNITWARP_H

#include <stdint.h>

#include "frontend/acparams.h"
#include "frontend/fmatrix.h"

#define ACP_WARP_REFUSED 1e10f

typedef struct UnitWarpResult {
    float cost[3];
    float wcoef;
} UnitWarpResult;

/* Compares unit 1 (entry idx1 from t_begin1 to t_end1 seconds) with unit 2. */
UnitWarpResult acp_unit_warp(const AcousticParamSet* set, float t_begin1, float t_end1,
                             int32_t idx1, float t_begin2, float t_end2, int32_t idx2);

/* The search over a distance table D of nA rows and nB columns (the
 * distance of frame i of span 1 and frame j of span 2 at data[i + j * nA];
 * described row-major elsewhere as fmat_new(nA, nB) with cols nA); the three
 * raw part means and the winning curvature, without the duration term.
 * The refusal result when nA < 2, nB < 1 or memory runs out. */
UnitWarpResult acp_warp_search(const FloatMatrix* D);

#endif
