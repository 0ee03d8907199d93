/*
 * vxform.cpp: voice-transform records, table reader, copies.
 */
#include "model/vxform.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "dsp/interp.h"
#include "dsp/warpaxis.h"
#include "model/binio.h"
#include "model/conf.h"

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

// Builds the copy through vxf_new, so its arrays match the source counts and its resampled arrays
// are NULL. A copy must go through vxf_regrid before vxf_add_vt or vxf_add_noise add anything from
// it.
VoiceTransform *vxf_copy(const VoiceTransform *vt)
{
    if (!vt) return NULL;
    VoiceTransform *c = vxf_new(vt->n_rd, vt->n_noise, vt->n_vt);
    if (!c) return NULL;
    c->formant_scale = vt->formant_scale;
    size_t f = sizeof(float);
    /* A part without pairs may have no arrays at all (tables read from
     * JSON); there is nothing to copy then. */
    if (vt->n_rd > 0) {
        memcpy(c->rd_x, vt->rd_x, (size_t)vt->n_rd * f);
        memcpy(c->rd_y, vt->rd_y, (size_t)vt->n_rd * f);
    }
    if (vt->n_noise > 0) {
        memcpy(c->noise_x, vt->noise_x, (size_t)vt->n_noise * f);
        memcpy(c->noise_y, vt->noise_y, (size_t)vt->n_noise * f);
    }
    if (vt->n_vt > 0) {
        memcpy(c->vt_x, vt->vt_x, (size_t)vt->n_vt * f);
        memcpy(c->vt_y, vt->vt_y, (size_t)vt->n_vt * f);
    }
    return c;
}

/* Reads n interleaved (x, y) pairs in one read. */
static int read_pairs(FILE *fp, float *x, float *y, int32_t n)
{
    // An empty list reads no bytes, so a transform with zero pairs in a list takes no space in the
    // stream.
    if (n == 0) return 1;
    // Each pair takes 8 bytes, x first and then y. For example, pair k = 2 takes its x from bytes
    // 16..19 and its y from bytes 20..23.
    unsigned char *buf = (unsigned char *)malloc((size_t)n * 8);
    if (!buf) return 0;
    // The whole list is fetched in one read. On a short read, x and y keep the zeros from vxf_new
    // and 0 is returned.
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

// Reads the three counts, checks them against the stream, then reads the lists in their on-disk
// order. Any failure frees the partly filled record and returns NULL.
VoiceTransform *vxf_read(FILE *fp)
{
    uint32_t n[3];
    for (int i = 0; i < 3; i++)
        if (!bin_read_u32(fp, &n[i])) return NULL;
    /* The pairs and formant_scale must fit in what is left of the stream. */
    int64_t left = bin_bytes_left(fp);
    // The counts are summed in 64 bits: three values below 2^32, times 8, cannot overflow. For
    // example, counts {2, 3, 4} need 8 * 9 + 4 = 76 bytes. A negative left means the stream size
    // is unknown, and the check is skipped.
    uint64_t need = 8 * ((uint64_t)n[0] + n[1] + n[2]) + 4;
    // Counts above INT32_MAX are refused because vxf_new and every loop here take int32_t counts.
    if (n[0] > INT32_MAX || n[1] > INT32_MAX || n[2] > INT32_MAX || (left >= 0 && need > (uint64_t)left))
        return NULL;
    VoiceTransform *v = vxf_new((int32_t)n[0], (int32_t)n[1], (int32_t)n[2]);
    if (!v) return NULL;
    // The short-circuit stops at the first failed read. The order rd, noise, vt, then
    // formant_scale must match the on-disk layout.
    if (!read_pairs(fp, v->rd_x, v->rd_y, v->n_rd) || !read_pairs(fp, v->noise_x, v->noise_y, v->n_noise) ||
        !read_pairs(fp, v->vt_x, v->vt_y, v->n_vt) || !bin_read_f32(fp, &v->formant_scale)) {
        vxf_free(v);
        return NULL;
    }
    return v;
}

// calloc leaves every transform slot NULL. A list that is only partly read can therefore be
// released by vxf_targets_free.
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

// Walks only the first n slots, so n must never exceed the allocated length; table_prepare lowers
// n after compacting.
void vxf_targets_free(VoiceTransformTargets *t)
{
    if (!t) return;
    for (int32_t j = 0; j < t->n; j++) vxf_free(t->transforms[j]);
    free(t->transforms);
    free(t->target_f0);
    free(t);
}

// calloc leaves npsd at 0 and global at NULL. The target lists start NULL until the reader or
// copier stores them.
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

// Takes void * so it can serve as the slot free function. Every one of the n list slots is passed
// to vxf_targets_free, which skips NULL ones.
void vxf_table_free(void *table)
{
    VoiceTransformTable *t = (VoiceTransformTable *)table;
    if (!t) return;
    free(t->source_f0);
    if (t->targets)
        for (int32_t i = 0; i < t->n; i++) vxf_targets_free(t->targets[i]);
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
    // A global transform with any empty list is dropped, as the entries' transforms are below.
    if (t->global && !usable(t->global)) {
        vxf_free(t->global);
        t->global = NULL;
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < t->n; i++) {
        VoiceTransformTargets *tg = t->targets[i];
        float f0 = t->source_f0[i];
        // Slot i is cleared before its list is either moved to slot kept (kept <= i) or freed. No
        // list is then owned by two slots or left dangling when an allocation fails further on.
        t->targets[i] = NULL;
        int32_t m = 0;
        // Compacts in place: m <= j, so writing slot m never overwrites an unexamined transform.
        // For example, [A, empty, B] becomes A at 0 and B at 1 with n = 2. Slot 2 still points to
        // B, but it lies beyond n, so no free reaches it twice.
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
        // !(f0 > 0) also rejects NaN, and isfinite rejects infinities. The whole entry is then
        // dropped with its transforms.
        if (m == 0 || !(f0 > 0.0f) || !isfinite(f0)) {
            vxf_targets_free(tg);
            continue;
        }
        if (m == 1) {
            /* The blend always takes two neighbouring targets: a lone target
             * is given twice, so that it always weighs 1 in total. */
            VoiceTransformTargets *two = vxf_targets_new(2);
            VoiceTransform *dup = vxf_copy(tg->transforms[0]);
            if (!two || !dup) {
                vxf_targets_free(two);
                vxf_free(dup);
                /* Slots kept..i-1 are empty now: the table, with tg put
                 * back, still frees cleanly with its old count. */
                t->targets[i] = tg;
                return -1;
            }
            // The original transform moves into slot 0 of the new list. tg->n is set to 0 before
            // freeing, so only tg's arrays are released and not the moved transform.
            two->target_f0[0] = two->target_f0[1] = tg->target_f0[0];
            two->transforms[0] = tg->transforms[0];
            two->transforms[1] = dup;
            tg->n = 0;
            vxf_targets_free(tg);
            tg = two;
        }
        // kept <= i, so slot kept is either slot i itself or an earlier slot already cleared.
        t->source_f0[kept] = f0;
        t->targets[kept++] = tg;
    }
    // The count shrinks to the kept entries. The slots beyond it are NULL and the arrays keep
    // their old length.
    t->n = kept;
    return 0;
}

// Reads the flag, the optional global transform, the source count and then each entry. Once the
// table exists, every failure goes through fail, so vxf_table_free also releases global and any
// lists read so far.
VoiceTransformTable *vxf_table_read(FILE *fp)
{
    uint8_t flag;
    if (!bin_read_u8(fp, &flag)) return NULL;
    VoiceTransform *global = NULL;
    // Any non-zero flag means a global transform follows.
    if (flag != 0 && !(global = vxf_read(fp))) return NULL;
    uint32_t nsource;
    int64_t left;
    if (!bin_read_u32(fp, &nsource) || nsource > INT32_MAX) {
        vxf_free(global);
        return NULL;
    }
    /* A source entry takes at least 8 bytes: its F0 and target count. */
    left = bin_bytes_left(fp);
    // Dividing left avoids any overflow in the product. For example, 100 bytes left allow at most
    // 12 source entries.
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
        // 20 bytes = 4 for the F0, 12 for three zero counts and 4 for formant_scale. With 100
        // bytes left, at most 5 targets pass.
        if (left >= 0 && (int64_t)ntarget > left / 20) goto fail;
        VoiceTransformTargets *tg = vxf_targets_new((int32_t)ntarget);
        if (!tg) goto fail;
        // The list is stored before its transforms are read. A failure inside the list is then
        // freed through the table.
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

// Deep copy. NULL lists and NULL transforms stay NULL, and vxf_table_new resets nspec to 1025 and
// npsd to 0. A negative source count is copied as an empty table.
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
    // The global transform is copied last. If it fails, the entries already copied go with the
    // table through vxf_table_free.
    if (s->global && !(t->global = vxf_copy(s->global))) goto fail;
    return t;
fail:
    vxf_table_free(t);
    return NULL;
}

// A missing or empty pair list, or an empty grid, skips dsp_interp1 and gives zeros. An empty grid
// still yields a one-element zero array from zeros.
static float *filter_on_grid(const float *x, const float *y, int32_t n, const float *grid, int32_t ngrid)
{
    if (n < 1 || !x || !y || ngrid < 1) return zeros(ngrid);
    return dsp_interp1(x, y, n, grid, ngrid);
}

// Both new arrays are built before either old one is freed, so on failure the transform keeps its
// former arrays. A NULL transform counts as success so callers can pass absent slots.
int vxf_regrid(VoiceTransform *v, const float *vt_grid, int32_t nvt, const float *noise_grid, int32_t nnoise)
{
    if (!v) return 1;
    float *noise = filter_on_grid(v->noise_x, v->noise_y, v->n_noise, noise_grid, nnoise);
    float *vt = filter_on_grid(v->vt_x, v->vt_y, v->n_vt, vt_grid, nvt);
    if (!noise || !vt) {
        free(noise);
        free(vt);
        return 0;
    }
    free(v->noise_on_grid);
    free(v->vt_on_grid);
    v->noise_on_grid = noise;
    v->vt_on_grid = vt;
    return 1;
}

/* Resamples both filters of a transform onto the state's grids. */
static int resample(VoiceTransform *v, const VoiceTransformState *st)
{
    return vxf_regrid(v, st->lin_grid, st->nspec, st->psd_grid, st->npsd);
}

VoiceTransformTargets *vxf_targets_copy(const VoiceTransformTargets *s)
{
    if (!s) return NULL;
    VoiceTransformTargets *t = vxf_targets_new(s->n > 0 ? s->n : 0);
    if (!t) return NULL;
    if (t->n > 0) memcpy(t->target_f0, s->target_f0, (size_t)t->n * sizeof(float));
    for (int32_t j = 0; j < t->n; j++) {
        if (!s->transforms[j]) continue;
        t->transforms[j] = vxf_copy(s->transforms[j]);
        if (!t->transforms[j]) {
            vxf_targets_free(t);
            return NULL;
        }
    }
    return t;
}

// Stops at the first failure. The transforms before it are already on the new grids, and those
// after it keep their former arrays.
int vxf_targets_regrid(VoiceTransformTargets *t, const float *vt_grid, int32_t nvt, const float *noise_grid,
                       int32_t nnoise)
{
    if (!t) return 1;
    for (int32_t j = 0; j < t->n; j++)
        if (!vxf_regrid(t->transforms[j], vt_grid, nvt, noise_grid, nnoise)) return 0;
    return 1;
}

int vxf_table_regrid(VoiceTransformTable *t, const float *vt_grid, int32_t nvt, const float *noise_grid,
                     int32_t nnoise)
{
    if (!t) return 1;
    // The sizes are recorded before any transform is regridded. On a 0 return, the transforms not
    // reached keep arrays of their former lengths.
    t->nspec = nvt;
    t->npsd = nnoise;
    for (int32_t i = 0; i < t->n; i++)
        if (!vxf_targets_regrid(t->targets[i], vt_grid, nvt, noise_grid, nnoise)) return 0;
    return vxf_regrid(t->global, vt_grid, nvt, noise_grid, nnoise);
}

// Compares |ln(source) - ln(f0)| with logf computed once for the query. For example, f0 = 200 with
// sources 100 and 300 gives 0.693 and 0.405, so 300 wins. The strict < keeps the first of equal
// distances. dmin starts at 1e10, so any finite distance replaces it.
const VoiceTransformTargets *vxf_select_nearest(const VoiceTransformTable *table, float f0)
{
    if (!table || table->n < 1 || !table->source_f0 || !table->targets) return NULL;
    double q = (double)logf(f0);
    float dmin = 1e10f;
    const VoiceTransformTargets *sel = NULL;
    for (int32_t i = 0; i < table->n; i++) {
        float d = (float)fabs(log((double)table->source_f0[i]) - q);
        if (d < dmin) {
            dmin = d;
            sel = table->targets[i];
        }
    }
    return sel;
}

// Interpolates the ramp 0..m-1 over the target F0s to get a fractional index. For example, targets
// {100, 200, 400} and target 300 give p = 1.5, so k = 1 and w = 0.5. The clamp to m - 1.001 keeps
// k <= m - 2, so target k + 1 exists: a target of 400 gives k = 1 and w = 0.999.
int vxf_target_position(const VoiceTransformTargets *t, float target_f0, int32_t *k, float *w)
{
    if (!t || t->n < 1 || !t->target_f0) return 0;
    int32_t m = t->n;
    if (m == 1) {
        *k = 0;
        *w = 0.0f;
        return 1;
    }
    float *ramp = (float *)malloc((size_t)m * sizeof(float));
    if (!ramp) return 0;
    for (int32_t j = 0; j < m; j++) ramp[j] = (float)j;
    float *pv = dsp_interp1(t->target_f0, ramp, m, &target_f0, 1);
    free(ramp);
    if (!pv) return 0;
    float p = pv[0];
    free(pv);
    p = (float)fmax(0.0, (double)p);
    p = (float)fmin((double)m - 1.001, (double)p);
    int32_t i = (int32_t)p;
    *k = i;
    *w = p - (float)i;
    return 1;
}

// fnyq and nspec keep their defaults when the conf lacks them. CONF_NPSD and CONF_NOSWARP are
// required.
VoiceTransformState *vxf_state_new(const SlotContainer *conf)
{
    int32_t npsd, nspec = 1025;
    float noswarp, fnyq = 22050.0f;
    if (!slots_get_int(conf, CONF_NPSD, &npsd) || !slots_get_float(conf, CONF_NOSWARP, &noswarp)) return NULL;
    slots_get_float(conf, CONF_FNYQ, &fnyq);
    slots_get_int(conf, CONF_NSPEC, &nspec);
    /* The vocal-tract filters are read at the first nspec points of the
     * 2048-point linear grid. */
    if (npsd < 0 || nspec < 0 || nspec > 2048) return NULL;

    VoiceTransformState *st = (VoiceTransformState *)calloc(1, sizeof(VoiceTransformState));
    if (!st) return NULL;
    st->npsd = npsd;
    st->nspec = nspec;
    st->fnyq = fnyq;
    st->lin_grid = (float *)malloc(2048 * sizeof(float));
    st->psd_grid = dsp_warped_axis(0.0f, fnyq, npsd, noswarp);
    if (!st->lin_grid || !st->psd_grid) {
        vxf_state_free(st);
        return NULL;
    }
    // 0.00048828125 is 1/2048, so the step is fnyq / 1024. With fnyq = 22050 that is about 21.53
    // Hz, and point 1024 lies at 22050.
    float step = (fnyq + fnyq) * 0.00048828125f;
    for (int k = 0; k < 2048; k++) st->lin_grid[k] = (float)k * step;

    const VoiceTransformTable *src = (const VoiceTransformTable *)slots_get(conf, CONF_VXF);
    // A conf without a table gives a state with table NULL.
    if (!src) return st;
    VoiceTransformTable *t = (VoiceTransformTable *)vxf_table_copy(src);
    // The copy is stored in the state at once, so each failure below releases it through
    // vxf_state_free.
    st->table = t;
    if (!t) {
        vxf_state_free(st);
        return NULL;
    }
    t->nspec = nspec;
    t->npsd = npsd;
    for (int32_t i = 0; i < t->n; i++) {
        VoiceTransformTargets *tg = t->targets[i];
        for (int32_t j = 0; tg && j < tg->n; j++) {
            // A NULL transform in any list fails the whole state, as a resampling failure does.
            if (!tg->transforms[j] || !resample(tg->transforms[j], st)) {
                vxf_state_free(st);
                return NULL;
            }
        }
    }
    if (t->global && !resample(t->global, st)) {
        vxf_state_free(st);
        return NULL;
    }
    return st;
}

// Frees the state's own table copy, not the conf's table, together with both grids.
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
    // A transform that was never resampled adds nothing, and n <= 0 runs no iteration.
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
