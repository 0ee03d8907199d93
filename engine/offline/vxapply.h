/*
 * vxapply.h: the settings a voice-transform table gives for a pair of
 * source and target F0 (Hz).
 *
 * Every lookup chooses by the same two steps of model/vxform.h: the entry
 * nearest the source F0 on a log scale (vxf_select_nearest) and the two
 * targets around the target F0 with the weight w of the upper one
 * (vxf_target_position; at or above the last target F0 w is about 0.999,
 * never 1). The tables are only read.
 *
 * Input the table cannot serve is tolerated: when no entry is selected,
 * the entry has no list, or a chosen target has no transform, only the
 * global transform acts; a list of one target uses that target alone; an
 * Rd map without pairs passes Rd through; a table or transform that was
 * never regridded adds no filter.
 */
#ifndef LIRENTA_OFFLINE_VXAPPLY_H
#define LIRENTA_OFFLINE_VXAPPLY_H

#include "model/vxform.h"

/* rd through the global Rd map, then the blend (1 - w) a_k + w a_k+1 of
 * the two targets' maps at that value. */
float vxf_map_rd(const VoiceTransformTable *table, float source_f0, float target_f0, float rd);
/* Global formant scale (1 without a global transform) times the blended
 * scales of the two targets. */
float vxf_formant_scale(const VoiceTransformTable *table, float source_f0, float target_f0);
/* Adds to v[0 .. nspec-1] (vxf_apply_noise: v[0 .. npsd-1], the table's
 * lengths after vxf_table_regrid) the global filter at weight 1, then the
 * lower target's at 1 - w and the upper's at w, in that order, each
 * partial sum in single precision. No other element is touched. */
void vxf_apply_vt(const VoiceTransformTable *table, float source_f0, float target_f0, float *v);
void vxf_apply_noise(const VoiceTransformTable *table, float source_f0, float target_f0, float *v);

#endif
