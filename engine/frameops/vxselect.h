/*
 * vxselect.h: choosing the voice transforms of a frame, and the Rd and
 * formant factor they give.
 *
 * Selection: the source entry whose F0 lies nearest to the frame's old F0
 * on a log scale (the first of equal distances; a distance that is not a
 * number is never chosen), and within its targets the two around the new
 * F0 with a blend weight: the position of the new F0 among the target F0s,
 * clamped to [0, m - 1.001], gives the lower index i (integer part) and the
 * weight w of the upper target (fraction). So the last target never
 * weighs 1; at or below the first target F0 the first weighs 1.
 */
#ifndef LIRENTA_FRAMEOPS_VXSELECT_H
#define LIRENTA_FRAMEOPS_VXSELECT_H

#include "model/vxform.h"

typedef struct VxSelection {
    const VoiceTransformTargets* targets; /* the chosen source entry's list */
    int lower;                            /* index of the lower target */
    int upper;                            /* lower + 1, or lower itself for a single target */
    float w;                              /* weight of the upper target; the lower weighs 1 - w */
} VxSelection;

/*
 * Fills *sel and returns 1, or returns 0 when the table offers nothing to
 * blend: no table, no source entry that can be chosen, or a chosen list
 * without targets. A list of one target selects it alone (lower = upper =
 * 0, w = 0) instead of reading a second one.
 */
int spmod_vx_select(const VoiceTransformTable* table, float old_f0, float new_f0, VxSelection* sel);

/*
 * The voice-transform step of a frame's edit. With a table: Rd goes through
 * the global transform's Rd map and then the two selected targets' maps,
 * blended by the weight; the formant factor is the global formant scale
 * (1 without a global transform) times the blended targets' scales; the
 * global vocal-tract filter is added to env (state->nspec values). An Rd
 * map without pairs passes Rd through; with nothing selected only the
 * global transform acts. Without a table: a lowered F0 moves Rd toward 3.0
 * by (1 - new F0 / old F0) / 2, the factor is 1 and env is left.
 * *rd is read and written; returns the formant factor.
 */
float spmod_vx_rd_formant(const VoiceTransformState* state, float old_f0, float new_f0, float* rd, float* env);

#endif
