/*
 * Chooses a frame's voice transforms and derives its Rd and formant factor. spmod_vx_select finds
 * the source entry nearest the old F0 and the target pair around the new F0. spmod_vx_rd_formant
 * runs Rd through the global map, then through both selected maps, blending the results. It
 * multiplies the formant scales and adds the global vocal-tract filter to env.
 */
#include "frameops/vxselect.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/interp.h"

/* One point of a piecewise-linear map; a map without pairs passes x. */
static float map_at(const float* mx, const float* my, int n, float x)
{
    if (n < 1 || !mx || !my) return x;
    float* v = dsp_interp1(mx, my, n, &x, 1);
    if (!v) return x;
    float r = v[0];
    free(v);
    return r;
}

int spmod_vx_select(const VoiceTransformTable* table, float old_f0, float new_f0, VxSelection* sel)
{
    const VoiceTransformTargets* t = vxf_select_nearest(table, old_f0);
    if (!t || t->n < 1 || !t->target_f0 || !t->transforms) return 0;
    int32_t k;
    float w;
    if (!vxf_target_position(t, new_f0, &k, &w)) return 0;
    sel->targets = t;
    sel->lower = k;
    // With a single target, both pointers name the same transform, so any blend reduces to that
    // transform.
    sel->upper = t->n == 1 ? k : k + 1;
    sel->w = w;
    return 1;
}

float spmod_vx_rd_formant(const VoiceTransformState* state, float old_f0, float new_f0, float* rd, float* env)
{
    const VoiceTransformTable* table = state->table;
    if (!table) {
        if (new_f0 < old_f0) {
            float r = new_f0 / old_f0;
            // For example, old 200 Hz, new 100 Hz and Rd 1.0 give r = 0.5 and Rd = 1.0 + 0.5 * 0.5
            // * 2.0 = 1.5; a raised F0 leaves Rd.
            double v = (double)*rd + (1.0 - (double)r) * 0.5 * (3.0 - (double)*rd);
            *rd = (float)v;
        }
        return 1.0f;
    }

    const VoiceTransform* g = table->global;
    float rd_g = g ? map_at(g->rd_x, g->rd_y, g->n_rd, *rd) : *rd;
    float base = g ? g->formant_scale : 1.0f;
    float factor = base;

    VxSelection sel;
    const VoiceTransform* lo = NULL;
    const VoiceTransform* hi = NULL;
    if (spmod_vx_select(table, old_f0, new_f0, &sel)) {
        lo = sel.targets->transforms[sel.lower];
        hi = sel.targets->transforms[sel.upper];
    }
    if (lo && hi) {
        float w = sel.w;
        // Both target maps read the globally mapped Rd, not the frame's original value.
        float a = map_at(lo->rd_x, lo->rd_y, lo->n_rd, rd_g);
        float b = map_at(hi->rd_x, hi->rd_y, hi->n_rd, rd_g);
        *rd = (1.0f - w) * a + w * b;
        // For example, base 1.0, w = 0.25 and target scales 0.9 and 1.1 give 0.75 * 0.9 + 0.25 *
        // 1.1 = 0.95.
        factor = base * ((1.0f - w) * lo->formant_scale + w * hi->formant_scale);
    } else {
        *rd = rd_g;
    }

    if (g) {
        int n = table->nspec < state->nspec ? table->nspec : state->nspec;
        vxf_add_vt(g, env, n, 1.0f);
    }
    return factor;
}
