/*
 * Blends a target frame toward a source frame in place, with a harmonic weight and a noise weight.
 * frame_blend skips weights near 0 and copies the whole source for weights near 1. Otherwise it
 * first handles the harmonic part by voicing case, either as phase-and-level arrays (FRM_VSPHSE,
 * FRM_VTHARMAGN) or as the harmonic model in FRM_HM, and then mixes the noise records.
 * spmod_interp_frames interpolates phases after unwrapping, the two mixes blend them through unit
 * phasors, and harmonics that only one frame has are taken from that frame.
 */
#include "frameops/frameinterp.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "dsp/fastmath.h"
#include "dsp/fastvec.h"
#include "model/conf.h"

#define TWO_PI_D (2.0 * 3.141592653589793)

// INTERP unwraps phases and mixes noise without the voicing gate; MIX blends phasors and gates the
// noise; MIX_HM works on FRM_HM instead of the phase and level arrays.
typedef enum { BLEND_INTERP, BLEND_MIX, BLEND_MIX_HM } BlendKind;

float spmod_phase_blend_unwrap(float pt, float ps, float w)
{
    /* round() keeps halves away from zero and, unlike a conversion to
     * int, stays defined for any distance. */
    if (pt > ps) {
        // n = round((pt - ps) / 2π) moves the lower phase by whole turns to within π of the other.
        // For example, pt = 6.0, ps = 0.2 and w = 0.5 give n = 1, ps = 6.483 and a result of 6.24,
        // which is not wrapped back into (-π, π].
        double n = round((double)((pt - ps) * 0.5f) / 3.141592653589793);
        ps = (float)((double)ps + TWO_PI_D * n);
    } else {
        double n = round((double)((ps - pt) * 0.5f) / 3.141592653589793);
        pt = (float)((double)pt + TWO_PI_D * n);
    }
    return pt + (ps - pt) * w;
}

float spmod_phase_blend_phasor(float pt, float ps, float w)
{
    float st = dsp_fast_sin(pt), ss = dsp_fast_sin(ps);
    // Cosines are taken as sines shifted by π/2. Blending the unit vectors and taking atan2 keeps
    // the result within [-π, π]: pt = 0, ps = π/2 and w = 0.5 give π/4.
    float ct = dsp_fast_sin(pt + 1.5707964f), cs = dsp_fast_sin(ps + 1.5707964f);
    float y = st + (ss - st) * w;
    float x = ct + (cs - ct) * w;
    return atan2f(y, x);
}

/* Grows a harmonic record's two arrays to n entries, keeping their
 * contents; 0 on success, -1 (record unchanged) when memory runs out. */
static int harm_grow(HarmonicRecord* h, int n)
{
    // At least one element, so a count of 0 or less still reallocates to a real block.
    size_t bytes = (size_t)(n > 0 ? n : 1) * sizeof(float);
    float* a = (float*)realloc(h->ampl, bytes);
    if (!a) return -1;
    h->ampl = a;
    float* p = (float*)realloc(h->phase, bytes);
    if (!p) return -1;
    h->phase = p;
    return 0;
}

NoiseRecord* spmod_log_mix(NoiseRecord* t, const NoiseRecord* s, int gate, float w, int t_voiced, int s_voiced)
{
    if (!t || !s) return t;
    int npsd = t->npsd < s->npsd ? t->npsd : s->npsd;
    /* Four points at a time, the rest one by one, each with the same
     * operations. */
    int i = 0;
    for (; i + 4 <= npsd; i += 4) {
        // Each value x becomes e^(x / 10) (as 2^(x / 10 · log2 e)), is mixed linearly, and goes
        // back as 10 ln r (as log2 r · 10 ln 2): x = 0 and x = 10 with w = 0.5 give about 6.2.
        const V4f et = v4_fast_pow2(v4_load(t->psd + i) / 10.0f * 1.442695f);
        const V4f es = v4_fast_pow2(v4_load(s->psd + i) / 10.0f * 1.442695f);
        const V4f r = et + (es - et) * w;
        v4_store(t->psd + i, v4_fast_log2(r) * 6.931472f);
    }
    for (; i < npsd; i++) {
        float et = fast_exp2(t->psd[i] / 10.0f * 1.442695f);
        float es = fast_exp2(s->psd[i] / 10.0f * 1.442695f);
        float r = et + (es - et) * w;
        t->psd[i] = fast_log2(r) * 6.931472f;
    }

    int nch = t->nchannel < s->nchannel ? t->nchannel : s->nchannel;
    for (int c = 0; c < nch; c++) {
        // Channel energy is mixed first, so the gate below compares the mixed target energy with
        // the source's energy.
        t->chan_energy[c] = t->chan_energy[c] + (s->chan_energy[c] - t->chan_energy[c]) * w;
        HarmonicRecord* et = t->chan_env[c];
        const HarmonicRecord* es = s->chan_env[c];
        if (!et || !es) continue;
        int nt = et->nhar > 0 ? et->nhar : 0, ns = es->nhar > 0 ? es->nhar : 0;
        int lo = nt < ns ? nt : ns, hi = nt > ns ? nt : ns;
        // When growing fails, the channel keeps its envelope unblended, though its energy is
        // already mixed.
        if (nt < hi && harm_grow(et, hi) != 0) continue;
        for (int j = 0; j < lo; j++) {
            et->ampl[j] = et->ampl[j] + (es->ampl[j] - et->ampl[j]) * w;
            et->phase[j] = spmod_phase_blend_unwrap(et->phase[j], es->phase[j], w);
        }
        // Only a source with more harmonics adds its extra ones; a target with more keeps its own.
        if (ns == hi && lo < hi) {
            memcpy(et->ampl + lo, es->ampl + lo, (size_t)(hi - lo) * sizeof(float));
            memcpy(et->phase + lo, es->phase + lo, (size_t)(hi - lo) * sizeof(float));
        }
        if (gate == 1) {
            double te = t->chan_energy[c], se = s->chan_energy[c];
            // An unvoiced side with more than twice the other's energy zeroes the shared
            // amplitudes. For example, a mixed target energy of 5 against a source energy of 2,
            // with the target unvoiced, zeroes them.
            if ((!t_voiced && te > 2.0 * se) || (!s_voiced && se > 2.0 * te)) {
                for (int j = 0; j < lo; j++) et->ampl[j] = 0.0f;
            }
        }
        et->nhar = hi;
    }
    return t;
}

/* ---- frame helpers ---------------------------------------------------- */

static float frame_f0(const SlotContainer* f)
{
    float v = 0.0f;
    // A missing F0 stays 0, so such a frame counts as unvoiced.
    slots_get_float(f, FRM_F0, &v);
    return v;
}

static int phase_count(const SlotContainer* f)
{
    const float* ph = (const float*)slots_get(f, FRM_VSPHSE);
    return ph ? carr_length(ph) : 0;
}

/* xt + (xs - xt) w into a new box, when both frames hold the slot. */
static void blend_scalar(SlotContainer* t, const SlotContainer* s, int slot, float w)
{
    float xt, xs;
    if (!slots_get_float(t, slot, &xt) || !slots_get_float(s, slot, &xs)) return;
    slots_set_float(t, slot, xt + (xs - xt) * w);
}

/* A copy of the source's member of slot into the target, stored with the
 * source slot's functions; a slot the source lacks is emptied. */
static void copy_member(SlotContainer* t, const SlotContainer* s, int slot)
{
    const void* m = slots_get(s, slot);
    if (!m) {
        slots_remove(t, slot);
        return;
    }
    // The duplicate keeps the source slot's free and copy functions, so the target can later free
    // and copy it the same way.
    SlotCopyFn cp = s->copies[slot];
    if (!cp) return; /* a borrowed member is not shared into another frame */
    void* dup = cp(m);
    if (!dup) return;
    // A failed attach leaves the duplicate here, where it is freed with the source's free
    // function.
    if (slots_attach(t, slot, dup, s->frees[slot], cp) != 0 && s->frees[slot]) s->frees[slot](dup);
}

/* 20 log10(max(1e-8, x)) with the fast logarithm. */
static float fade_db(double x)
{
    // The floor keeps a weight of 0 finite: it gives -160 dB instead of the log of zero.
    return fast_amp_to_db((float)fmax(1e-8, x));
}

/* Adds offset to the first 3n levels of the frame's level array, as many
 * of them as it holds. */
static void fade_levels(SlotContainer* f, int n, float offset)
{
    float* lv = (float*)slots_get(f, FRM_VTHARMAGN);
    if (!lv) return;
    int m = 3 * n, len = carr_length(lv);
    if (m > len) m = len;
    for (int k = 0; k < m; k++) lv[k] = lv[k] + offset;
}

/* Levels usable for a voiced frame of n harmonics: its array, when it
 * holds at least 3n values. */
static const float* frame_levels(const SlotContainer* f, int n)
{
    const float* lv = (const float*)slots_get(f, FRM_VTHARMAGN);
    if (!lv || carr_length(lv) < 3 * n) return NULL;
    return lv;
}

/* Both frames voiced, harmonic part in FRM_VSPHSE and FRM_VTHARMAGN. */
static void blend_voiced(SlotContainer* t, const SlotContainer* s, float wh, BlendKind kind)
{
    int nt = phase_count(t), ns = phase_count(s);
    int lo = nt < ns ? nt : ns, hi = nt > ns ? nt : ns;
    const float* pt = (const float*)slots_get(t, FRM_VSPHSE);
    const float* ps = (const float*)slots_get(s, FRM_VSPHSE);
    const float* lt = frame_levels(t, nt);
    const float* ls = frame_levels(s, ns);
    // Harmonics beyond the shorter frame come from the longer one; on a tie the target's arrays
    // are used, with nothing to copy.
    const float* pmore = nt < ns ? ps : pt;
    const float* lmore = nt < ns ? ls : lt;

    float* ph = carr_new(hi);
    // Levels are blended only when both frames hold three per harmonic; otherwise the target's
    // level slot stays as it is.
    float* lv = (lt && ls) ? carr_new(3 * hi) : NULL;
    // On allocation failure nothing in the target changes.
    if (!ph || (lt && ls && !lv)) {
        carr_free(ph);
        carr_free(lv);
        return;
    }
    for (int k = 0; k < lo; k++)
        ph[k] = kind == BLEND_INTERP ? spmod_phase_blend_unwrap(pt[k], ps[k], wh)
                                     : spmod_phase_blend_phasor(pt[k], ps[k], wh);
    if (hi > lo) memcpy(ph + lo, pmore + lo, (size_t)(hi - lo) * sizeof(float));
    if (lv) {
        for (int k = 0; k < 3 * lo; k++) lv[k] = lt[k] + (ls[k] - lt[k]) * wh;
        if (hi > lo) memcpy(lv + 3 * lo, lmore + 3 * lo, (size_t)(3 * (hi - lo)) * sizeof(float));
    }

    // The scalars are blended even when the levels are not, and each one only if both frames hold
    // it.
    blend_scalar(t, s, FRM_F0, wh);
    blend_scalar(t, s, FRM_RD, wh);
    blend_scalar(t, s, FRM_F0DELTA, wh);
    blend_scalar(t, s, FRM_FHAREXT, wh);
    if (slots_attach(t, FRM_VSPHSE, ph, carr_free, carr_copy) != 0) carr_free(ph);
    if (lv && slots_attach(t, FRM_VTHARMAGN, lv, carr_free, carr_copy) != 0) carr_free(lv);
}

/* Harmonic part of the phase-and-level frames, by voicing case. */
static void blend_harmonic_part(SlotContainer* t, const SlotContainer* s, float wh, int tv, int sv, BlendKind kind)
{
    if (tv && sv) {
        blend_voiced(t, s, wh, kind);
    } else if (tv) {
        // Only the target is voiced: its levels fade by 20 log10(1 - wh), so wh = 0.25 gives about
        // -2.5 dB.
        fade_levels(t, phase_count(t), fade_db(1.0 - (double)wh));
    } else if (sv) {
        // Only the source is voiced: its harmonic slots are copied in, slots it lacks are removed,
        // and the copies fade by 20 log10(wh).
        static const int taken[] = {FRM_F0, FRM_RD, FRM_F0DELTA, FRM_FHAREXT, FRM_VSPHSE, FRM_VTHARMAGN};
        for (size_t i = 0; i < sizeof taken / sizeof taken[0]; i++) copy_member(t, s, taken[i]);
        fade_levels(t, phase_count(t), fade_db((double)wh));
    } else {
        int nt = phase_count(t);
        // Neither is voiced: F0 0 and Rd 1 are set, and the target's levels fade as in the
        // target-only case.
        slots_set_float(t, FRM_F0, 0.0f);
        slots_set_float(t, FRM_RD, 1.0f);
        fade_levels(t, nt, fade_db(1.0 - (double)wh));
    }
}

/* Multiplies the first n amplitudes of the frame's harmonic model by g
 * (in double). */
static void scale_hm(SlotContainer* f, double g)
{
    HarmonicRecord* h = (HarmonicRecord*)slots_get(f, FRM_HM);
    if (!h) return;
    for (int k = 0; k < h->nhar; k++) h->ampl[k] = (float)((double)h->ampl[k] * g);
}

/* Harmonic part of frames in harmonic-model form, by voicing case. */
static void blend_hm_part(SlotContainer* t, const SlotContainer* s, float wh, int tv, int sv)
{
    if (tv && sv) {
        HarmonicRecord* ht = (HarmonicRecord*)slots_get(t, FRM_HM);
        const HarmonicRecord* hs = (const HarmonicRecord*)slots_get(s, FRM_HM);
        int ns = hs && hs->nhar > 0 ? hs->nhar : 0;
        // An empty record lets a target without FRM_HM take on the source's harmonics.
        if (!ht && ns > 0) {
            ht = harm_new(0);
            if (!ht) return;
            if (slots_attach(t, FRM_HM, ht, harm_free, harm_copy) != 0) {
                harm_free(ht);
                return;
            }
        }
        // F0 is blended even when neither frame holds a harmonic model.
        blend_scalar(t, s, FRM_F0, wh);
        if (!ht) return;
        int nt = ht->nhar > 0 ? ht->nhar : 0;
        int lo = nt < ns ? nt : ns;
        // If growing fails, F0 is already blended but the harmonics are left as they were.
        if (nt < ns && harm_grow(ht, ns) != 0) return;
        for (int k = 0; k < lo; k++) {
            ht->phase[k] = spmod_phase_blend_phasor(ht->phase[k], hs->phase[k], wh);
            ht->ampl[k] = ht->ampl[k] + (hs->ampl[k] - ht->ampl[k]) * wh;
        }
        if (nt < ns) {
            memcpy(ht->ampl + lo, hs->ampl + lo, (size_t)(ns - lo) * sizeof(float));
            memcpy(ht->phase + lo, hs->phase + lo, (size_t)(ns - lo) * sizeof(float));
            ht->nhar = ns;
        }
    } else if (tv) {
        scale_hm(t, 1.0 - (double)wh);
    } else if (sv) {
        copy_member(t, s, FRM_F0);
        const HarmonicRecord* hs = (const HarmonicRecord*)slots_get(s, FRM_HM);
        if (!hs) {
            slots_remove(t, FRM_HM);
            return;
        }
        HarmonicRecord* h = (HarmonicRecord*)harm_copy(hs);
        if (!h) return;
        // The source's harmonics enter scaled by wh, while its F0 is copied unchanged.
        for (int k = 0; k < h->nhar; k++) h->ampl[k] = (float)((double)h->ampl[k] * (double)wh);
        if (slots_attach(t, FRM_HM, h, harm_free, harm_copy) != 0) harm_free(h);
    } else {
        slots_set_float(t, FRM_F0, 0.0f);
        scale_hm(t, 1.0 - (double)wh);
    }
}

static void frame_blend(SlotContainer* t, const SlotContainer* s, float wh, float wn, BlendKind kind)
{
    if (!t || !s || t == s) return;
    // Both weights under 0.01 leave the target as it is, and both over 0.99 replace every slot
    // with the source's. Mixed weights, such as wh = 1 and wn = 0.5, take the full path.
    if ((double)wh < 0.01 && (double)wn < 0.01) return;
    if ((double)wh > 0.99 && (double)wn > 0.99) {
        slots_assign(t, s);
        return;
    }
    float ft = frame_f0(t), fs = frame_f0(s);
    // Voicing is read before the harmonic part changes F0; a NaN or missing F0 counts as unvoiced.
    int tv = ft > 0.0f, sv = fs > 0.0f;
    if (kind == BLEND_MIX_HM)
        blend_hm_part(t, s, wh, tv, sv);
    else
        blend_harmonic_part(t, s, wh, tv, sv, kind);

    NoiseRecord* nt = (NoiseRecord*)slots_get(t, FRM_NM);
    const NoiseRecord* ns = (const NoiseRecord*)slots_get(s, FRM_NM);
    // The noise uses wn and these voicing flags; the gate applies only to the two mixes.
    if (nt && ns) spmod_log_mix(nt, ns, kind == BLEND_INTERP ? 0 : 1, wn, tv, sv);
}

void spmod_interp_frames(SlotContainer* target, const SlotContainer* source, float w)
{
    frame_blend(target, source, w, w, BLEND_INTERP);
}

void spmod_mix_frames(SlotContainer* target, const SlotContainer* source, float wh, float wn)
{
    frame_blend(target, source, wh, wn, BLEND_MIX);
}

void spmod_mix_frames_hm(SlotContainer* target, const SlotContainer* source, float wh, float wn)
{
    frame_blend(target, source, wh, wn, BLEND_MIX_HM);
}
