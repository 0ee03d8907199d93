#include "offline/vxjson.h"

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

static void warn_missing(const char *key)
{
    fprintf(stderr, "Warning: missing attribute \"%s\"\n", key);
}

/* Nearest single-precision value; magnitudes beyond the float range give
 * an infinity of the same sign (the plain conversion is undefined there). */
static float num(const cJSON *it)
{
    double d = it->valuedouble;
    if (d > FLT_MAX) return HUGE_VALF;
    if (d < -FLT_MAX) return -HUGE_VALF;
    return (float)d;
}

/* Member lookup without regard to case; cJSON takes no const item. */
static const cJSON *member(const cJSON *obj, const char *key)
{
    return cJSON_GetObjectItem(const_cast<cJSON *>(obj), key);
}

static int count(const cJSON *arr)
{
    return cJSON_GetArraySize(const_cast<cJSON *>(arr));
}

static const cJSON *item(const cJSON *arr, int i)
{
    return cJSON_GetArrayItem(const_cast<cJSON *>(arr), i);
}

/* Reads a flat pair array into new x and y arrays; 0 when memory runs out. */
static int read_pairs(const cJSON *arr, int32_t *n, float **x, float **y)
{
    int k = count(arr) / 2;
    *x = (float *)calloc(k > 0 ? (size_t)k : 1, sizeof(float));
    *y = (float *)calloc(k > 0 ? (size_t)k : 1, sizeof(float));
    if (!*x || !*y) return 0;
    /* Walk the children once: cJSON_GetArrayItem is linear per call. */
    const cJSON *c = arr->child;
    for (int p = 0; p < k && c; p++) {
        (*x)[p] = num(c);
        c = c->next;
        if (!c) break;
        (*y)[p] = num(c);
        c = c->next;
    }
    *n = k;
    return 1;
}

VoiceTransform *vxf_json_read_transform(const cJSON *object)
{
    VoiceTransform *v = (VoiceTransform *)calloc(1, sizeof(VoiceTransform));
    if (!v) return NULL;
    const cJSON *rd = member(object, "rd_map");
    const cJSON *noise = member(object, "noise_filter");
    const cJSON *vt = member(object, "vt_filter");
    const cJSON *fs = member(object, "formant_scale");
    if ((rd && !read_pairs(rd, &v->n_rd, &v->rd_x, &v->rd_y)) ||
        (noise && !read_pairs(noise, &v->n_noise, &v->noise_x, &v->noise_y)) ||
        (vt && !read_pairs(vt, &v->n_vt, &v->vt_x, &v->vt_y))) {
        vxf_free(v);
        return NULL;
    }
    v->formant_scale = fs ? num(fs) : 1.0f;
    return v;
}

/* Reads a targets list. *dropped is set when a target lacked a key (after
 * its warning); NULL is then returned as for no memory. */
static VoiceTransformTargets *read_targets(const cJSON *array, int *dropped)
{
    *dropped = 0;
    int m = count(array);
    VoiceTransformTargets *t = vxf_targets_new(m);
    if (!t) return NULL;
    const cJSON *c = array ? array->child : NULL;
    for (int j = 0; j < m && c; j++, c = c->next) {
        const cJSON *f0 = member(c, "target_f0");
        if (!f0) {
            warn_missing("target_f0");
            *dropped = 1;
            break;
        }
        t->target_f0[j] = num(f0);
        const cJSON *tr = member(c, "transform");
        if (!tr) {
            warn_missing("transform");
            *dropped = 1;
            break;
        }
        t->transforms[j] = vxf_json_read_transform(tr);
        if (!t->transforms[j]) break;
    }
    /* A list without a transform at every index is of no use downstream. */
    for (int j = 0; j < m; j++)
        if (!t->transforms[j]) {
            vxf_targets_free(t);
            return NULL;
        }
    return t;
}

VoiceTransformTargets *vxf_json_read_targets(const cJSON *array)
{
    int dropped;
    return read_targets(array, &dropped);
}

VoiceTransformTable *vxf_json_read_table(const cJSON *root)
{
    const cJSON *list = member(root, "transform_list");
    const cJSON *glob = member(root, "transform_global");
    VoiceTransform *g = NULL;
    if (glob && !(g = vxf_json_read_transform(glob))) return NULL;
    int n = list ? count(list) : 0;
    VoiceTransformTable *t = vxf_table_new(n);
    if (!t) {
        vxf_free(g);
        return NULL;
    }
    t->npsd = 0;
    t->global = g;
    const cJSON *c = list ? list->child : NULL;
    for (int i = 0; i < n && c; i++, c = c->next) {
        const cJSON *f0 = member(c, "source_f0");
        if (!f0) {
            warn_missing("source_f0");
            continue;
        }
        t->source_f0[i] = num(f0);
        const cJSON *tg = member(c, "targets");
        if (!tg) {
            warn_missing("targets");
            continue;
        }
        int dropped;
        t->targets[i] = read_targets(tg, &dropped);
        if (!t->targets[i] && !dropped) {
            vxf_table_free(t);
            return NULL;
        }
    }
    return t;
}
