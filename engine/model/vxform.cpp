/*
 * vxform.cpp: voice-transform records, table reader, copies.
 */
#include "model/vxform.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "model/binio.h"

static float *zeros(int32_t n)
{
    return (float *)calloc(n > 0 ? (size_t)n : 1, sizeof(float));
}

VoiceTransform *vxf_new(int32_t n_rd, int32_t n_noise, int32_t n_vt)
{
    if (n_rd < 0 || n_noise < 0 || n_vt < 0) return NULL;
    VoiceTransform *v = (VoiceTransform *)calloc(1, sizeof(VoiceTransform));
    if (!v) return NULL;
    v->n_rd = n_rd;
    v->n_noise = n_noise;
    v->n_vt = n_vt;
    v->rd_x = zeros(n_rd);
    v->rd_y = zeros(n_rd);
    v->noise_x = zeros(n_noise);
    v->noise_y = zeros(n_noise);
    v->vt_x = zeros(n_vt);
    v->vt_y = zeros(n_vt);
    if (!v->rd_x || !v->rd_y || !v->noise_x || !v->noise_y || !v->vt_x || !v->vt_y) {
        vxf_free(v);
        return NULL;
    }
    return v;
}

void vxf_free(VoiceTransform *vt)
{
    if (!vt) return;
    free(vt->rd_x);
    free(vt->rd_y);
    free(vt->noise_x);
    free(vt->noise_y);
    free(vt->vt_x);
    free(vt->vt_y);
    free(vt->noise_on_grid);
    free(vt->vt_on_grid);
    free(vt);
}

VoiceTransform *vxf_copy(const VoiceTransform *vt)
{
    if (!vt) return NULL;
    VoiceTransform *c = vxf_new(vt->n_rd, vt->n_noise, vt->n_vt);
    if (!c) return NULL;
    c->formant_scale = vt->formant_scale;
    size_t f = sizeof(float);
    memcpy(c->rd_x, vt->rd_x, (size_t)vt->n_rd * f);
    memcpy(c->rd_y, vt->rd_y, (size_t)vt->n_rd * f);
    memcpy(c->noise_x, vt->noise_x, (size_t)vt->n_noise * f);
    memcpy(c->noise_y, vt->noise_y, (size_t)vt->n_noise * f);
    memcpy(c->vt_x, vt->vt_x, (size_t)vt->n_vt * f);
    memcpy(c->vt_y, vt->vt_y, (size_t)vt->n_vt * f);
    return c;
}

/* Reads n interleaved (x, y) pairs in one read. */
static int read_pairs(FILE *fp, float *x, float *y, int32_t n)
{
    if (n == 0) return 1;
    unsigned char *buf = (unsigned char *)malloc((size_t)n * 8);
    if (!buf) return 0;
    int ok = bin_read_bytes(fp, buf, (size_t)n * 8);
    if (ok) {
        for (int32_t k = 0; k < n; k++) {
            x[k] = bin_get_f32(buf + 8 * (size_t)k);
            y[k] = bin_get_f32(buf + 8 * (size_t)k + 4);
        }
    }
    free(buf);
    return ok;
}

VoiceTransform *vxf_read(FILE *fp)
{
    uint32_t n[3];
    for (int i = 0; i < 3; i++)
        if (!bin_read_u32(fp, &n[i])) return NULL;
    /* The pairs and formant_scale must fit in what is left of the stream. */
    int64_t left = bin_bytes_left(fp);
    uint64_t need = 8 * ((uint64_t)n[0] + n[1] + n[2]) + 4;
    if (n[0] > INT32_MAX || n[1] > INT32_MAX || n[2] > INT32_MAX || (left >= 0 && need > (uint64_t)left))
        return NULL;
    VoiceTransform *v = vxf_new((int32_t)n[0], (int32_t)n[1], (int32_t)n[2]);
    if (!v) return NULL;
    if (!read_pairs(fp, v->rd_x, v->rd_y, v->n_rd) || !read_pairs(fp, v->noise_x, v->noise_y, v->n_noise) ||
        !read_pairs(fp, v->vt_x, v->vt_y, v->n_vt) || !bin_read_f32(fp, &v->formant_scale)) {
        vxf_free(v);
        return NULL;
    }
    return v;
}

VoiceTransformTargets *vxf_targets_new(int32_t n)
{
    if (n < 0) return NULL;
    VoiceTransformTargets *t = (VoiceTransformTargets *)calloc(1, sizeof(VoiceTransformTargets));
    if (!t) return NULL;
    t->n = n;
    t->target_f0 = zeros(n);
    t->transforms = (VoiceTransform **)calloc(n > 0 ? (size_t)n : 1, sizeof(VoiceTransform *));
    if (!t->target_f0 || !t->transforms) {
        free(t->target_f0);
        free(t->transforms);
        free(t);
        return NULL;
    }
    return t;
}

static void targets_free(VoiceTransformTargets *t)
{
    if (!t) return;
    for (int32_t j = 0; j < t->n; j++) vxf_free(t->transforms[j]);
    free(t->transforms);
    free(t->target_f0);
    free(t);
}

VoiceTransformTable *vxf_table_new(int32_t n)
{
    if (n < 0) return NULL;
    VoiceTransformTable *t = (VoiceTransformTable *)calloc(1, sizeof(VoiceTransformTable));
    if (!t) return NULL;
    t->n = n;
    t->nspec = 1025;
    t->source_f0 = zeros(n);
    t->targets = (VoiceTransformTargets **)calloc(n > 0 ? (size_t)n : 1, sizeof(VoiceTransformTargets *));
    if (!t->source_f0 || !t->targets) {
        free(t->source_f0);
        free(t->targets);
        free(t);
        return NULL;
    }
    return t;
}

void vxf_table_free(void *table)
{
    VoiceTransformTable *t = (VoiceTransformTable *)table;
    if (!t) return;
    free(t->source_f0);
    if (t->targets)
        for (int32_t i = 0; i < t->n; i++) targets_free(t->targets[i]);
    free(t->targets);
    vxf_free(t->global);
    free(t);
}

/* A transform that the frame operations can evaluate: each map and filter
 * has at least one pair. */
static int usable(const VoiceTransform *v)
{
    return v && v->n_rd > 0 && v->n_noise > 0 && v->n_vt > 0;
}

/* Makes a freshly read table ready for use (see vxform.h), compacting the
 * kept entries to the front. 0 on success, -1 when memory runs out (the
 * table then still frees cleanly with vxf_table_free). */
static int table_prepare(VoiceTransformTable *t)
{
    if (t->global && !usable(t->global)) {
        vxf_free(t->global);
        t->global = NULL;
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < t->n; i++) {
        VoiceTransformTargets *tg = t->targets[i];
        float f0 = t->source_f0[i];
        t->targets[i] = NULL;
        int32_t m = 0;
        for (int32_t j = 0; j < tg->n; j++) {
            VoiceTransform *v = tg->transforms[j];
            if (!usable(v)) {
                vxf_free(v);
                continue;
            }
            tg->target_f0[m] = tg->target_f0[j];
            tg->transforms[m++] = v;
        }
        tg->n = m;
        if (m == 0 || !(f0 > 0.0f) || !isfinite(f0)) {
            targets_free(tg);
            continue;
        }
        if (m == 1) {
            /* The blend always takes two neighbouring targets: a lone target
             * is given twice, so that it always weighs 1 in total. */
            VoiceTransformTargets *two = vxf_targets_new(2);
            VoiceTransform *dup = vxf_copy(tg->transforms[0]);
            if (!two || !dup) {
                targets_free(two);
                vxf_free(dup);
                /* Slots kept..i-1 are empty now: the table, with tg put
                 * back, still frees cleanly with its old count. */
                t->targets[i] = tg;
                return -1;
            }
            two->target_f0[0] = two->target_f0[1] = tg->target_f0[0];
            two->transforms[0] = tg->transforms[0];
            two->transforms[1] = dup;
            tg->n = 0;
            targets_free(tg);
            tg = two;
        }
        t->source_f0[kept] = f0;
        t->targets[kept++] = tg;
    }
    t->n = kept;
    return 0;
}

VoiceTransformTable *vxf_table_read(FILE *fp)
{
    uint8_t flag;
    if (!bin_read_u8(fp, &flag)) return NULL;
    VoiceTransform *global = NULL;
    if (flag != 0 && !(global = vxf_read(fp))) return NULL;
    uint32_t nsource;
    int64_t left;
    if (!bin_read_u32(fp, &nsource) || nsource > INT32_MAX) {
        vxf_free(global);
        return NULL;
    }
    /* A source entry takes at least 8 bytes: its F0 and target count. */
    left = bin_bytes_left(fp);
    if (left >= 0 && (int64_t)nsource > left / 8) {
        vxf_free(global);
        return NULL;
    }
    VoiceTransformTable *t = vxf_table_new((int32_t)nsource);
    if (!t) {
        vxf_free(global);
        return NULL;
    }
    t->global = global;
    for (int32_t i = 0; i < t->n; i++) {
        uint32_t ntarget;
        if (!bin_read_f32(fp, &t->source_f0[i]) || !bin_read_u32(fp, &ntarget) || ntarget > INT32_MAX)
            goto fail;
        /* A target takes at least 20 bytes: its F0 and an empty transform. */
        left = bin_bytes_left(fp);
        if (left >= 0 && (int64_t)ntarget > left / 20) goto fail;
        VoiceTransformTargets *tg = vxf_targets_new((int32_t)ntarget);
        if (!tg) goto fail;
        t->targets[i] = tg;
        for (int32_t j = 0; j < tg->n; j++) {
            if (!bin_read_f32(fp, &tg->target_f0[j])) goto fail;
            tg->transforms[j] = vxf_read(fp);
            if (!tg->transforms[j]) goto fail;
        }
    }
    /* Entries after a failure above are NULL, so the table frees cleanly. */
    if (table_prepare(t) != 0) goto fail;
    return t;
fail:
    vxf_table_free(t);
    return NULL;
}

void *vxf_table_copy(const void *table)
{
    const VoiceTransformTable *s = (const VoiceTransformTable *)table;
    if (!s) return NULL;
    VoiceTransformTable *t = vxf_table_new(s->n > 0 ? s->n : 0);
    if (!t) return NULL;
    if (s->n > 0) memcpy(t->source_f0, s->source_f0, (size_t)s->n * sizeof(float));
    for (int32_t i = 0; i < t->n; i++) {
        const VoiceTransformTargets *sg = s->targets[i];
        if (!sg) continue;
        VoiceTransformTargets *tg = vxf_targets_new(sg->n);
        if (!tg) goto fail;
        t->targets[i] = tg;
        if (sg->n > 0) memcpy(tg->target_f0, sg->target_f0, (size_t)sg->n * sizeof(float));
        for (int32_t j = 0; j < sg->n; j++) {
            if (!sg->transforms[j]) continue;
            tg->transforms[j] = vxf_copy(sg->transforms[j]);
            if (!tg->transforms[j]) goto fail;
        }
    }
    if (s->global && !(t->global = vxf_copy(s->global))) goto fail;
    return t;
fail:
    vxf_table_free(t);
    return NULL;
}

void vxf_state_free(VoiceTransformState *state)
{
    if (!state) return;
    vxf_table_free(state->table);
    free(state->lin_grid);
    free(state->psd_grid);
    free(state);
}

static void add_weighted(const float *src, float *out, int32_t n, float w)
{
    if (!src) return;
    for (int32_t k = 0; k < n; k++) out[k] = src[k] * w + out[k];
}

void vxf_add_vt(const VoiceTransform *vt, float *out, int32_t n, float w)
{
    if (vt) add_weighted(vt->vt_on_grid, out, n, w);
}

void vxf_add_noise(const VoiceTransform *vt, float *out, int32_t n, float w)
{
    if (vt) add_weighted(vt->noise_on_grid, out, n, w);
}
