/*
 * vxform.h: voice-transform records, their on-disk form, and the state
 * that the frame operations build from them.
 *
 * A voice transform maps Rd (rd_map) and filters the noise spectrum
 * (noise_filter) and the vocal-tract spectrum (vt_filter), both gains in
 * dB over frequency in Hz given as (x, y) pairs with ascending x, and
 * scales formants by formant_scale. A table lists source F0s, each with
 * target F0s and one transform per target, plus an optional global
 * transform. A voice data file may carry a table; it lives in conf slot
 * CONF_VXF with vxf_table_free / vxf_table_copy.
 *
 * On disk (little-endian): a transform is u32 n_rd, u32 n_noise, u32 n_vt,
 * the three lists of interleaved f32 pairs, f32 formant_scale. A table is
 * u8 global flag, [global transform], u32 nsource, then per source
 * f32 source_f0, u32 ntarget, ntarget x (f32 target_f0, transform).
 *
 * A table as read is ready for use: transforms with an empty Rd map or
 * filter are dropped (the global one too), source entries whose F0 is not
 * positive and finite or that keep no target are dropped, and a source
 * entry with a single target gets it twice, so that every blend of two
 * neighbouring targets gives that target weight 1. A table may still have
 * no source entry at all; it then selects nothing.
 */
#ifndef LIRENTA_MODEL_VXFORM_H
#define LIRENTA_MODEL_VXFORM_H

#include <stdint.h>
#include <stdio.h>

#include "model/slots.h"

typedef struct VoiceTransform {
    int32_t n_rd;
    int32_t n_noise;
    int32_t n_vt;
    float formant_scale;
    float *rd_x, *rd_y;
    float *noise_x, *noise_y;
    float *vt_x, *vt_y;
    float *noise_on_grid;  /* npsd values once a state resampled it, else NULL */
    float *vt_on_grid;     /* nspec values once a state resampled it, else NULL */
} VoiceTransform;

typedef struct VoiceTransformTargets {
    int32_t n;
    float *target_f0;
    VoiceTransform **transforms;
} VoiceTransformTargets;

typedef struct VoiceTransformTable {
    int32_t n;        /* source entries */
    int32_t nspec;    /* 1025, or the state's nspec in a state's copy */
    int32_t npsd;     /* the state's npsd in a state's copy, else 0 */
    float *source_f0;
    VoiceTransformTargets **targets;
    VoiceTransform *global;  /* or NULL */
} VoiceTransformTable;

typedef struct VoiceTransformState {
    float *psd_grid;   /* npsd frequencies of the noise PSD points, Hz */
    float *lin_grid;   /* 2048 frequencies spaced fnyq / 1024 from 0 */
    VoiceTransformTable *table; /* resampled copy, or NULL */
    int32_t npsd;
    int32_t nspec;
    float fnyq;
} VoiceTransformState;

/* Zeroed arrays of the three sizes, no resampled arrays, formant_scale 0.
 * NULL for negative counts or when memory runs out. */
VoiceTransform *vxf_new(int32_t n_rd, int32_t n_noise, int32_t n_vt);
/* Counts, formant_scale and pairs copied; no resampled arrays. */
VoiceTransform *vxf_copy(const VoiceTransform *vt);
void vxf_free(VoiceTransform *vt);
/* Reads one on-disk transform at the stream's position. NULL on a short
 * read, counts the rest of the stream cannot hold, or no memory. */
VoiceTransform *vxf_read(FILE *fp);

/* n zero F0s and n NULL transforms; NULL for n < 0. */
VoiceTransformTargets *vxf_targets_new(int32_t n);
/* n zero source F0s, n NULL target lists, nspec 1025, npsd 0, no global. */
VoiceTransformTable *vxf_table_new(int32_t n);
/* Reads one on-disk table and makes it ready for use (see above). NULL
 * on a short read, impossible counts or no memory; nothing is left
 * allocated. */
VoiceTransformTable *vxf_table_read(FILE *fp);
/* Deep copy with nspec 1025 and no resampled arrays; the copy function
 * of CONF_VXF (slot function types). */
void *vxf_table_copy(const void *table);
/* Free function of CONF_VXF; NULL is ignored. */
void vxf_table_free(void *table);

/* Builds the state of a conf container: the linear grid (2048 points,
 * value k = k * ((fnyq + fnyq) * 0.00048828125) in single precision), the
 * PSD grid (dsp_warped_axis(0, fnyq, npsd, CONF_NOSWARP)) and, when the
 * conf holds a table in CONF_VXF, its copy with nspec and npsd set to the
 * state's and every transform's filters resampled (dsp_interp1) at the
 * npsd PSD-grid points and the first nspec linear-grid points. fnyq is
 * CONF_FNYQ or 22050, nspec CONF_NSPEC or 1025. NULL when the conf lacks
 * CONF_NPSD or CONF_NOSWARP, npsd is negative, nspec lies outside
 * 0..2048 (beyond the linear grid), a filter cannot be resampled, or
 * memory runs out. */
VoiceTransformState *vxf_state_new(const SlotContainer *conf);
void vxf_state_free(VoiceTransformState *state);

/* out[k] = vt_on_grid[k] * w + out[k] (vxf_add_noise: noise_on_grid) for
 * k < n, single precision; nothing when n <= 0 or the transform has not
 * been resampled. n must not exceed the resampled length. */
void vxf_add_vt(const VoiceTransform *vt, float *out, int32_t n, float w);
void vxf_add_noise(const VoiceTransform *vt, float *out, int32_t n, float w);

/* Resamples both filters of a transform (dsp_interp1 of the pairs) onto a
 * vt grid of nvt and a noise grid of nnoise ascending frequencies in Hz,
 * replacing any earlier vt_on_grid / noise_on_grid. A filter without pairs
 * gives an array of zeros (it adds nothing). Returns 1, or 0 when memory
 * runs out (the transform keeps its former arrays). */
int vxf_regrid(VoiceTransform *v, const float *vt_grid, int32_t nvt, const float *noise_grid, int32_t nnoise);

/* Deep copy of a targets list: F0s, counts, pairs and formant scales; the
 * copies carry no resampled arrays. An absent transform stays absent.
 * NULL for a NULL list or when memory runs out. */
VoiceTransformTargets *vxf_targets_copy(const VoiceTransformTargets *t);
/* Frees a list with its transforms; NULL lists and transforms are skipped. */
void vxf_targets_free(VoiceTransformTargets *t);
/* vxf_regrid on every transform of the list (absent ones skipped). The
 * grid lengths are recorded nowhere. Returns 1, or 0 when memory runs out. */
int vxf_targets_regrid(VoiceTransformTargets *t, const float *vt_grid, int32_t nvt, const float *noise_grid,
                       int32_t nnoise);
/* Sets the table's nspec = nvt and npsd = nnoise, then regrids every
 * listed transform and the global one (absent lists and transforms are
 * skipped). Returns 1, or 0 when memory runs out. */
int vxf_table_regrid(VoiceTransformTable *t, const float *vt_grid, int32_t nvt, const float *noise_grid,
                     int32_t nnoise);

/* The targets list of the entry whose source F0 lies nearest to f0 on a
 * natural-log scale (distance in single precision, the first of equal
 * distances wins, a distance that is not a number never wins). NULL when
 * no entry is selected (no entries, f0 not positive, no entry with a
 * positive source F0) or the selected entry has no list. */
const VoiceTransformTargets *vxf_select_nearest(const VoiceTransformTable *table, float f0);
/* Position of target F0 t among the list's target F0s (linear in Hz),
 * clamped to [0, m - 1.001]: *k its integer part, *w the fraction, the
 * weight of target k + 1 (target k weighs 1 - w). A list of one target
 * gives k = 0, w = 0 (the caller then uses that target alone). Returns 0
 * for a NULL or empty list or when memory runs out. */
int vxf_target_position(const VoiceTransformTargets *t, float target_f0, int32_t *k, float *w);

#endif
