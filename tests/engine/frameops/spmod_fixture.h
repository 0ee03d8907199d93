/*
 * spmod_fixture.h: synthesis frames and configurations shared by the tests
 * of the frame blends, the sequence operations and the envelope edit.
 */
#ifndef LIRENTA_TESTS_SPMOD_FIXTURE_H
#define LIRENTA_TESTS_SPMOD_FIXTURE_H

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <utility>
#include <vector>

#include "frameops/synthframe.h"
#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"
#include "model/vxform.h"

/* The default model configuration at 44.1 kHz with 1025 spectrum bins
 * (4 noise channels of 4-entry envelopes, 64 PSD points). */
static inline SlotContainer* spf_conf(int nfrm)
{
    ModelParams* p = mparams_new_default();
    SlotContainer* conf = conf_new_from_params(p, 22050.0f);
    mparams_free(p);
    slots_set_int(conf, CONF_NSPEC, 1025);
    slots_set_int(conf, CONF_NFRM, nfrm);
    return conf;
}

static inline float spf_get(const SlotContainer* f, int slot)
{
    float v = NAN;
    slots_get_float(f, slot, &v);
    return v;
}

static inline const float* spf_arr(const SlotContainer* f, int slot)
{
    return (const float*)slots_get(f, slot);
}

static inline int spf_len(const SlotContainer* f, int slot)
{
    const float* a = spf_arr(f, slot);
    return a ? carr_length(a) : -1;
}

static inline NoiseRecord* spf_noise(const SlotContainer* f)
{
    return (NoiseRecord*)slots_get(f, FRM_NM);
}

/* A synthesis frame of n harmonics at f0 (0 = unvoiced) with Rd rd, level
 * spacing f0 / 3, phase k = phase0 + 0.1 k and level j = level0 - 0.5 j. */
static inline SlotContainer* spf_frame(const SlotContainer* conf, int n, float f0, float rd = 1.0f,
                                       float phase0 = 0.0f, float level0 = -20.0f)
{
    SlotContainer* f = fseq_frame_new(conf, n);
    slots_set_float(f, FRM_F0, f0);
    slots_set_float(f, FRM_RD, rd);
    slots_set_float(f, FRM_FHAREXT, f0 / 3.0f);
    float* ph = (float*)slots_get(f, FRM_VSPHSE);
    float* lv = (float*)slots_get(f, FRM_VTHARMAGN);
    for (int k = 0; k < n; k++) ph[k] = phase0 + 0.1f * (float)k;
    for (int j = 0; j < 3 * n; j++) lv[j] = level0 - 0.5f * (float)j;
    return f;
}

/* Replaces a float counted-array slot with a copy of v. */
static inline void spf_set_arr(SlotContainer* f, int slot, const std::vector<float>& v)
{
    float* a = carr_new((int32_t)v.size());
    if (!v.empty()) memcpy(a, v.data(), v.size() * sizeof(float));
    slots_attach(f, slot, a, carr_free, carr_copy);
}

static inline std::vector<float> spf_vec(const float* a, int n)
{
    return std::vector<float>(a, a + n);
}

/* Bitwise equality of two frames' members in the slots both use here. */
static inline bool spf_same_bits(const void* a, const void* b, size_t n)
{
    return memcmp(a, b, n) == 0;
}

static inline void spf_expect_frames_equal(const SlotContainer* a, const SlotContainer* b)
{
    for (int slot : {FRM_F0, FRM_RD, FRM_F0DELTA, FRM_FHAREXT}) {
        float x = spf_get(a, slot), y = spf_get(b, slot);
        EXPECT_TRUE(spf_same_bits(&x, &y, 4)) << "slot " << slot << ": " << x << " vs " << y;
    }
    for (int slot : {FRM_VSPHSE, FRM_VTHARMAGN}) {
        ASSERT_EQ(spf_len(a, slot), spf_len(b, slot)) << "slot " << slot;
        if (spf_len(a, slot) > 0)
            EXPECT_TRUE(spf_same_bits(spf_arr(a, slot), spf_arr(b, slot), (size_t)spf_len(a, slot) * 4))
                << "slot " << slot;
    }
    const NoiseRecord* na = spf_noise(a);
    const NoiseRecord* nb = spf_noise(b);
    ASSERT_EQ(na == nullptr, nb == nullptr);
    if (!na) return;
    ASSERT_EQ(na->npsd, nb->npsd);
    ASSERT_EQ(na->nchannel, nb->nchannel);
    EXPECT_TRUE(spf_same_bits(na->psd, nb->psd, (size_t)na->npsd * 4));
    EXPECT_TRUE(spf_same_bits(na->chan_energy, nb->chan_energy, (size_t)na->nchannel * 4));
    for (int c = 0; c < na->nchannel; c++) {
        ASSERT_EQ(na->chan_env[c]->nhar, nb->chan_env[c]->nhar);
        EXPECT_TRUE(spf_same_bits(na->chan_env[c]->ampl, nb->chan_env[c]->ampl, (size_t)na->chan_env[c]->nhar * 4));
        EXPECT_TRUE(
            spf_same_bits(na->chan_env[c]->phase, nb->chan_env[c]->phase, (size_t)na->chan_env[c]->nhar * 4));
    }
}

/* A state made by hand: the default grids' sizes but PSD frequencies of the
 * caller's choosing, no table. Freed with vxf_state_free. */
static inline VoiceTransformState* spf_state(const std::vector<float>& psd_freq, int nspec = 1025,
                                             float fnyq = 22050.0f)
{
    VoiceTransformState* st = (VoiceTransformState*)calloc(1, sizeof(VoiceTransformState));
    st->npsd = (int)psd_freq.size();
    st->nspec = nspec;
    st->fnyq = fnyq;
    st->psd_grid = (float*)malloc((psd_freq.size() + 1) * sizeof(float));
    if (!psd_freq.empty()) memcpy(st->psd_grid, psd_freq.data(), psd_freq.size() * sizeof(float));
    st->lin_grid = (float*)malloc(2048 * sizeof(float));
    float step = (fnyq + fnyq) * 0.00048828125f;
    for (int k = 0; k < 2048; k++) st->lin_grid[k] = (float)k * step;
    return st;
}

/* A transform with constant filters (vt_db on the envelope, noise_db on
 * the noise), a formant scale and an Rd map of the given pairs. */
static inline VoiceTransform* spf_transform(float formant, float vt_db, float noise_db,
                                            const std::vector<std::pair<float, float>>& rd = {})
{
    VoiceTransform* v = vxf_new((int32_t)rd.size(), 1, 1);
    v->formant_scale = formant;
    for (size_t i = 0; i < rd.size(); i++) {
        v->rd_x[i] = rd[i].first;
        v->rd_y[i] = rd[i].second;
    }
    v->noise_x[0] = 1000.0f;
    v->noise_y[0] = noise_db;
    v->vt_x[0] = 1000.0f;
    v->vt_y[0] = vt_db;
    return v;
}

/* A table entry: source F0 with (target F0, transform) pairs. */
struct SpfEntry {
    float source_f0;
    std::vector<std::pair<float, VoiceTransform*>> targets;
};

/* Stores a table of the entries (and global transform, may be NULL) in the
 * configuration's CONF_VXF; the table takes the transforms. */
static inline void spf_set_table(SlotContainer* conf, const std::vector<SpfEntry>& entries, VoiceTransform* global)
{
    VoiceTransformTable* t = vxf_table_new((int32_t)entries.size());
    for (size_t e = 0; e < entries.size(); e++) {
        t->source_f0[e] = entries[e].source_f0;
        VoiceTransformTargets* tg = vxf_targets_new((int32_t)entries[e].targets.size());
        for (size_t j = 0; j < entries[e].targets.size(); j++) {
            tg->target_f0[j] = entries[e].targets[j].first;
            tg->transforms[j] = entries[e].targets[j].second;
        }
        t->targets[e] = tg;
    }
    t->global = global;
    slots_attach(conf, CONF_VXF, t, vxf_table_free, vxf_table_copy);
}

#endif
