/*
 * model_fixture.h: small speech models with known values for the tests of
 * model files and voice data files.
 */
#ifndef LIRENTA_TESTS_MODEL_FIXTURE_H
#define LIRENTA_TESTS_MODEL_FIXTURE_H

#include <cmath>
#include <cstring>

#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"

/* Conf of nchannel channels (boundaries 1000, 2000, ...) and npsd PSD
 * points, thop 0.005, fnyq 22050, nspec 1025. */
static inline SlotContainer *fixture_conf(int nchannel = 3, int npsd = 8)
{
    ModelParams *p = mparams_new_default();
    free(p->chanfreq);
    p->chanfreq = (float *)malloc(sizeof(float) * (size_t)(nchannel > 1 ? nchannel - 1 : 1));
    for (int c = 0; c < nchannel - 1; c++) p->chanfreq[c] = 1000.0f * (float)(c + 1);
    p->nchannel = nchannel;
    p->npsd = npsd;
    p->maxnhare = 4;
    p->maxnhar = 60;
    SlotContainer *conf = conf_new_from_params(p, 22050.0f);
    mparams_free(p);
    slots_set_int(conf, CONF_NSPEC, 1025);
    return conf;
}

static inline float *fixture_carr(int n, float (*f)(int, int), int seed)
{
    float *a = carr_new(n);
    for (int i = 0; i < n; i++) a[i] = f(i, seed);
    return a;
}

static inline float fixture_level(int i, int seed)
{
    return -20.0f - 0.7f * (float)i + 6.0f * std::sin(0.3f * (float)(i + seed));
}

static inline float fixture_phase(int i, int seed)
{
    return std::fmod(0.9f * (float)(i * (seed + 3)), 6.0f) - 3.0f;
}

/* A frame with every slot that voice data files carry: nhar harmonics
 * (levels and phases), noise with channel envelopes of chan_size entries,
 * a waveform of nwave samples (none for 0) and an F0 delta. */
static inline SlotContainer *fixture_frame(const SlotContainer *conf, int seed, int nhar, int chan_size,
                                           int nwave)
{
    int32_t nchannel = box_int(slots_get(conf, CONF_NCHANNEL));
    int32_t npsd = box_int(slots_get(conf, CONF_NPSD));
    SlotContainer *f = slots_new(1);
    slots_set_float(f, FRM_F0, nhar > 0 ? 100.0f + 3.0f * (float)seed : 0.0f);
    slots_set_float(f, FRM_RD, 0.5f + 0.01f * (float)seed);
    slots_set_float(f, FRM_F0DELTA, 0.25f * (float)(seed % 5) - 0.5f);
    slots_attach(f, FRM_VTHARMAGN, fixture_carr(3 * nhar, fixture_level, seed), carr_free, carr_copy);
    slots_attach(f, FRM_VSPHSE, fixture_carr(nhar, fixture_phase, seed), carr_free, carr_copy);
    NoiseRecord *nm = noise_new(nchannel, chan_size, npsd);
    for (int i = 0; i < npsd; i++) nm->psd[i] = -40.0f - 2.5f * (float)i + (float)(seed % 7);
    for (int c = 0; c < nchannel; c++) {
        nm->chan_energy[c] = 0.1f * (float)(c + 1) + 0.01f * (float)seed;
        for (int k = 0; k < chan_size; k++) {
            nm->chan_env[c]->ampl[k] = 0.05f * (float)(k + 1);
            nm->chan_env[c]->phase[k] = fixture_phase(k + c, seed);
        }
    }
    slots_attach(f, FRM_NM, nm, noise_free, noise_copy);
    if (nwave > 0) {
        float *s = (float *)malloc(sizeof(float) * (size_t)nwave);
        for (int i = 0; i < nwave; i++) s[i] = 0.3f * std::sin(0.2f * (float)(i + seed));
        WaveRecord *w = wave_new(s, nwave, 16000.0f);
        free(s);
        w->t_offset = -0.001f * (float)seed;
        slots_attach(f, FRM_TRS, w, wave_free, wave_copy);
    }
    return f;
}

/* A sequence of nfrm fixture frames (seed = first_seed + index). */
static inline FrameSequence *fixture_seq(const SlotContainer *conf, int nfrm, int first_seed, int nhar = 5,
                                         int chan_size = 2, int nwave = 0)
{
    SlotContainer *c = slots_copy(conf);
    slots_set_int(c, CONF_NFRM, nfrm);
    FrameSequence *s = fseq_new(c, 0);
    slots_free(c);
    for (int i = 0; i < nfrm; i++) s->frames[i] = fixture_frame(conf, first_seed + i, nhar, chan_size, nwave);
    return s;
}

#endif
