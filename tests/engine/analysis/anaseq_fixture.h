/*
 * anaseq_fixture.h: an empty frame sequence for the analysis tests, made
 * from the default model parameters at a given rate and hop.
 */
#ifndef LIRENTA_TESTS_ANASEQ_FIXTURE_H
#define LIRENTA_TESTS_ANASEQ_FIXTURE_H

#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"

struct Seq {
    ModelParams* p;
    FrameSequence* s = nullptr;
    Seq(int nfrm, float rate, float thop)
    {
        p = mparams_new_default();
        p->thop = thop;
        SlotContainer* c = conf_new_from_params(p, rate / 2);
        slots_set_int(c, CONF_NFRM, nfrm);
        s = fseq_new(c, 1);
        slots_free(c);
    }
    ~Seq()
    {
        fseq_free(s);
        mparams_free(p);
    }
    Seq(const Seq&) = delete;
    Seq& operator=(const Seq&) = delete;
    HarmonicRecord* hm(int i) { return (HarmonicRecord*)slots_get(s->frames[i], FRM_HM); }
    NoiseRecord* nm(int i) { return (NoiseRecord*)slots_get(s->frames[i], FRM_NM); }
    WaveRecord* trs(int i) { return (WaveRecord*)slots_get(s->frames[i], FRM_TRS); }
};

#endif
