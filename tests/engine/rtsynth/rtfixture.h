/*
 * rtfixture.h: configurations and synthetic frames for the real-time
 * synthesiser tests.
 */
#ifndef LIRENTA_TESTS_RTFIXTURE_H
#define LIRENTA_TESTS_RTFIXTURE_H

#include <math.h>
#include <stdlib.h>

#include <vector>

#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"
#include "rtsynth/framedrv.h"
#include "rtsynth/rtsynth.h"

typedef std::vector<float> Vec;

static const int kNspec = 1025;

/* Default model configuration (4 channels at 2, 4, 8 kHz, 64 PSD points,
 * lip radius 1.5) with the given frame period and Nyquist frequency. */
static inline SlotContainer* rt_conf(float thop, float fnyq = 22050.0f)
{
    ModelParams* p = mparams_new_default();
    SlotContainer* conf = conf_new_from_params(p, fnyq);
    mparams_free(p);
    slots_set_float(conf, CONF_THOP, thop);
    slots_set_int(conf, CONF_NSPEC, kNspec);
    return conf;
}

/* A synthesiser at rate with the frame period thop; glottal way on/off. */
static inline RtSynth* rt_make(float rate, float thop, int glottal, int out_size = 88200)
{
    SlotContainer* conf = rt_conf(thop, 22050.0f);
    RtSynthOptions* o = rtsyn_options_new(rate);
    o->glottal = glottal;
    RtSynth* rt = rtsyn_new(o, conf, out_size);
    ggen_free(o);
    slots_free(conf);
    return rt;
}

/* A frame with only F0 and a harmonic model of n harmonics of amplitude
 * ampl(k) and phase phase(k). */
template <class A, class P>
static inline SlotContainer* harm_frame(float f0, int n, A ampl, P phase)
{
    SlotContainer* f = slots_new(4);
    slots_set_float(f, FRM_F0, f0);
    HarmonicRecord* hm = harm_new(n);
    for (int k = 0; k < n; k++) {
        hm->ampl[k] = ampl(k);
        hm->phase[k] = phase(k);
    }
    slots_attach(f, FRM_HM, hm, harm_free, harm_copy);
    return f;
}

/* A source-filter frame for the glottal way: F0, Rd, a vocal tract of
 * vt_db(f) dB on kNspec points to fnyq, n source phases (first v0, the
 * others 0) and the glottal flag when flag is set. */
template <class Fn>
static inline SlotContainer* sf_frame(float f0, float rd, int n, float v0, int flag, Fn vt_db,
                                      float fnyq = 22050.0f)
{
    SlotContainer* f = slots_new(13);
    slots_set_float(f, FRM_F0, f0);
    slots_set_float(f, FRM_RD, rd);
    float* vt = carr_new(kNspec);
    for (int i = 0; i < kNspec; i++) vt[i] = vt_db((double)i * fnyq / (kNspec - 1));
    slots_attach(f, FRM_VTMAGN, vt, carr_free, carr_copy);
    float* vs = carr_new(n);
    if (n > 0) vs[0] = v0;
    slots_attach(f, FRM_VSPHSE, vs, carr_free, carr_copy);
    if (flag) slots_set_int(f, FRM_GGEN_FLAG, 1);
    return f;
}

/* A vowel-like vocal tract: three resonances over a gentle tilt, in dB. */
static inline float vowel_db(double f)
{
    const double F[3] = {700.0, 1200.0, 2600.0};
    const double B[3] = {130.0, 150.0, 200.0};
    double g = 0.0;
    for (int i = 0; i < 3; i++) g += 18.0 * exp(-0.5 * pow((f - F[i]) / B[i], 2.0));
    return (float)(g - 6.0 * log2(1.0 + f / 1000.0));
}

/* A noise record of nchannel channels with flat energies e and a flat PSD
 * of psd_db at every point. */
static inline NoiseRecord* flat_noise(int nchannel, int npsd, float e, float psd_db)
{
    NoiseRecord* nr = noise_new(nchannel, 0, npsd);
    for (int c = 0; c < nchannel; c++) nr->chan_energy[c] = e;
    for (int i = 0; i < npsd; i++) nr->psd[i] = psd_db;
    return nr;
}

/* Takes every available sample (unlocked or locked alike). */
static inline Vec rt_drain(RtSynth* rt)
{
    Vec out;
    float x;
    while (rtsyn_pop_sample(rt, &x)) out.push_back(x);
    return out;
}

/* Runs frames made by make(i) for i = 0 .. count-1 and returns the output. */
template <class Make>
static inline Vec rt_render(RtSynth* rt, int count, Make make)
{
    Vec out;
    for (int i = 0; i < count; i++) {
        SlotContainer* f = make(i);
        rtsyn_process_frame(rt, f);
        slots_free(f);
        Vec part = rt_drain(rt);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

#endif
