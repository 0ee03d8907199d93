/*
 * Blends the settings a voice-transform table gives for a source and target F0. pick finds the
 * entry nearest the source F0, the two targets around the target F0 and the upper weight w. Each
 * public function first applies the global transform and then the weighted pair. When pick fails,
 * only the global part acts. Rd passes through the global map before the target maps, formant
 * scales multiply, and filters are added into the caller's array in global, lower, upper order.
 */
#include "offline/vxapply.h"

#include <stdlib.h>

#include "dsp/interp.h"

/* The two transforms to blend and the weight of the upper one; 0 when the
 * table selects nothing usable. */
static int pick(const VoiceTransformTable *table, float source_f0, float target_f0, const VoiceTransform **lo,
                const VoiceTransform **hi, float *w)
{
    const VoiceTransformTargets *t = vxf_select_nearest(table, source_f0);
    int32_t k;
    if (!t || !t->transforms || !vxf_target_position(t, target_f0, &k, w)) return 0;
    *lo = t->transforms[k];
    *hi = t->n == 1 ? t->transforms[k] : t->transforms[k + 1];
    // A null transform at either end makes the pick fail, so the caller keeps its global-only
    // result.
    return *lo && *hi;
}

/* One point of an Rd map; a map without pairs passes rd through. */
static float map_at(const VoiceTransform *v, float rd)
{
    if (v->n_rd < 1 || !v->rd_x || !v->rd_y) return rd;
    // The result is a new one-element array that is freed here; if it cannot be made, rd passes
    // through unchanged.
    float *r = dsp_interp1(v->rd_x, v->rd_y, v->n_rd, &rd, 1);
    if (!r) return rd;
    float out = r[0];
    free(r);
    return out;
}

float vxf_map_rd(const VoiceTransformTable *table, float source_f0, float target_f0, float rd)
{
    if (!table) return rd;
    float v = table->global ? map_at(table->global, rd) : rd;
    const VoiceTransform *lo, *hi;
    float w;
    if (!pick(table, source_f0, target_f0, &lo, &hi, &w)) return v;
    float a = map_at(lo, v);
    float b = map_at(hi, v);
    // Example: a = 0.6, b = 1.0 and w = 0.25 give 0.75 * 0.6 + 0.25 * 1.0 = 0.7.
    return (1.0f - w) * a + w * b;
}

float vxf_formant_scale(const VoiceTransformTable *table, float source_f0, float target_f0)
{
    if (!table) return 1.0f;
    float g = table->global ? table->global->formant_scale : 1.0f;
    const VoiceTransform *lo, *hi;
    float w;
    if (!pick(table, source_f0, target_f0, &lo, &hi, &w)) return g;
    return g * ((1.0f - w) * lo->formant_scale + w * hi->formant_scale);
}

void vxf_apply_vt(const VoiceTransformTable *table, float source_f0, float target_f0, float *v)
{
    if (!table) return;
    int32_t n = table->nspec;
    vxf_add_vt(table->global, v, n, 1.0f);
    const VoiceTransform *lo, *hi;
    float w;
    if (!pick(table, source_f0, target_f0, &lo, &hi, &w)) return;
    float wl = 1.0f - w;
    vxf_add_vt(lo, v, n, wl);
    vxf_add_vt(hi, v, n, w);
}

void vxf_apply_noise(const VoiceTransformTable *table, float source_f0, float target_f0, float *v)
{
    if (!table) return;
    int32_t n = table->npsd;
    vxf_add_noise(table->global, v, n, 1.0f);
    const VoiceTransform *lo, *hi;
    float w;
    if (!pick(table, source_f0, target_f0, &lo, &hi, &w)) return;
    float wl = 1.0f - w;
    vxf_add_noise(lo, v, n, wl);
    vxf_add_noise(hi, v, n, w);
}
