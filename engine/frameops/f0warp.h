/*
 * f0warp.h: the frequency warp of a linear-grid envelope for a change of F0.
 *
 * A broken line through (0, 0), (old F0 -> new F0), (h, h) and
 * (fnyq, fnyq), h = max(old F0, new F0) + 500 Hz: the envelope value that
 * stood at the old F0 comes to stand at the new F0, the stretch below it is
 * stretched or compressed in proportion, h and everything above stay in
 * place. Point i stands at i * fnyq / nspec.
 */
#ifndef LIRENTA_FRAMEOPS_F0WARP_H
#define LIRENTA_FRAMEOPS_F0WARP_H

/*
 * Returns a new array of nspec values (caller frees), the entry envelope env
 * (nspec values, only read) warped. Each of the three segments fills the
 * target points from trunc of its lower knot's position up to trunc of its
 * upper knot's, but never so far that the source position reaches the last
 * point; points after segment 2 hold its last value, so the last one or two
 * points repeat the one below them. Out-of-range knots (an F0 that is not
 * positive, h at or above fnyq) never read outside env. NULL when nspec < 1
 * or memory runs out.
 */
float* spmod_f0_warp(const float* env, int nspec, float fnyq, float old_f0, float new_f0);

#endif
