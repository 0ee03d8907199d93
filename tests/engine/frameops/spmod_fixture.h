/*
 * spmod_fixture.h: synthesis frames and configurations shared by the tests
 * of the frame blends, the sequence operations and the envelope edit.
 */
#ifndef LIRENTA_TESTS_SPMOD_FIXTURE_H
#define LIRENTA_TESTS_SPMOD_FIXTURE_H

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "frameops/synthframe.h"
#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"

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

#endif
