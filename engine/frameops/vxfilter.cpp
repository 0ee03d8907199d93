/*
 * Adds the voice-transform filters to a frame. spmod_vx_select picks two targets and a weight w.
 * Their vocal-tract filters go into env with weights 1 - w and w, and the global and blended
 * target noise filters go into the noise PSD, each over the shorter of the two lengths.
 */
#include "frameops/vxfilter.h"

#include "frameops/vxselect.h"

void spmod_vx_filters(const VoiceTransformState* state, float old_f0, float new_f0, float* env, NoiseRecord* noise)
{
    const VoiceTransformTable* table = state->table;
    if (!table) return;
    VxSelection sel;
    const VoiceTransform* lo = NULL;
    const VoiceTransform* hi = NULL;
    float w = 0.0f;
    if (spmod_vx_select(table, old_f0, new_f0, &sel)) {
        lo = sel.targets->transforms[sel.lower];
        hi = sel.targets->transforms[sel.upper];
        w = sel.w;
    }
    // With w = 0.25 the lower target weighs 0.75; without a selection lo and hi stay NULL and only
    // the global noise filter is added.
    float a = 1.0f - w;

    if (env && lo && hi) {
        int n = table->nspec < state->nspec ? table->nspec : state->nspec;
        vxf_add_vt(lo, env, n, a);
        vxf_add_vt(hi, env, n, w);
    }
    if (noise) {
        int p = table->npsd < noise->npsd ? table->npsd : noise->npsd;
        if (table->global) vxf_add_noise(table->global, noise->psd, p, 1.0f);
        if (lo && hi) {
            vxf_add_noise(lo, noise->psd, p, a);
            vxf_add_noise(hi, noise->psd, p, w);
        }
    }
}
