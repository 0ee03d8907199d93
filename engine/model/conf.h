/*
 * conf.h: slot numbers of conf and frame containers, model parameters and
 * frame sequences.
 *
 * This header is the one place that fixes what every slot number holds;
 * the whole engine reads and writes slots by these names.
 */
#ifndef LIRENTA_MODEL_CONF_H
#define LIRENTA_MODEL_CONF_H

#include <stdint.h>

#include "model/slots.h"

/* Conf container slots. */
enum {
    CONF_NFRM = 0,       /* boxed int: frames of the sequence (= frames array length) */
    CONF_THOP = 1,       /* boxed float: frame hop in seconds */
    CONF_MAXNHAR = 2,    /* boxed int: maximum harmonics per frame */
    CONF_MAXNHARE = 3,   /* boxed int: maximum entries of a noise-channel envelope */
    CONF_NPSD = 4,       /* boxed int: noise PSD points */
    CONF_NOSWARP = 5,    /* boxed float: warping constant of the PSD axis in Hz */
    CONF_FNYQ = 6,       /* boxed float: Nyquist frequency in Hz */
    CONF_NCHANNEL = 7,   /* boxed int: noise channels */
    CONF_CHANFREQ = 8,   /* CountedArray of nchannel - 1 channel boundaries in Hz */
    CONF_NSPEC = 10,     /* boxed int: bins of the frame spectra */
    CONF_LIPRADIUS = 11, /* boxed float: lip radius of the radiation model */
    CONF_VXF = 15        /* voice-transform table */
};

/* Frame container slots. */
enum {
    FRM_F0 = 0,          /* boxed float: F0 in Hz, 0 = unvoiced */
    FRM_HM = 1,          /* HarmonicRecord */
    FRM_NM = 2,          /* NoiseRecord */
    FRM_TRS = 3,         /* WaveRecord */
    FRM_GGEN = 8,        /* GlottalGenRecord */
    FRM_GGEN_FLAG = 9,   /* boxed int: 1 with FRM_GGEN */
    FRM_RD = 10,         /* boxed float: Rd of the LF pulse */
    FRM_VTMAGN = 11,     /* CountedArray of CONF_NSPEC vocal-tract magnitudes in dB */
    FRM_VSPHSE = 12,     /* CountedArray: voice-source phase of each harmonic */
    FRM_F0DELTA = 15,    /* boxed float: F0 minus its local moving average, Hz */
    FRM_FHAREXT = 16,    /* boxed float: frequency step of FRM_VTHARMAGN, Hz */
    FRM_VTHARMAGN = 17,  /* CountedArray of 3 vocal-tract levels per harmonic, dB */
    FRM_GENV = 18        /* GlottalEnvelope */
};

/* The parameter set a conf container is built from. */
typedef struct ModelParams {
    float thop;            /* 0.005 */
    int32_t maxnhar;       /* 100 */
    int32_t maxnhare;      /* 4 */
    int32_t npsd;          /* 64 */
    int32_t nchannel;      /* 4 */
    float *chanfreq;       /* nchannel - 1 boundaries, owned: 2000, 4000, 8000 */
    float noswarp;         /* 15000 */
    float lipradius;       /* 1.5 */
    /* Options of the speech-model analysis; the conf builders ignore them. */
    int32_t opt_refine_f0;   /* 1 */
    int32_t opt_harm_method; /* 1 */
    int32_t opt_hana_pass;   /* 0 */
    int32_t opt_hana_1;      /* -1 */
    int32_t opt_hana_3;      /* -1 */
    float opt_hana_4;        /* -1.0 */
    float opt_peak_param;    /* 4.0 */
} ModelParams;

/* A speech model: the conf shared by all frames and one frame container
 * per frame hop. */
typedef struct FrameSequence {
    SlotContainer *conf;      /* owned */
    SlotContainer **frames;   /* CONF_NFRM entries, each owned or NULL; NULL
                                 when the conf has no CONF_NFRM */
    int32_t frames_len;       /* entries allocated in frames; code that
                                 changes CONF_NFRM must resize frames and
                                 this count with it */
} FrameSequence;

ModelParams *mparams_new_default(void);
void mparams_free(ModelParams *p);

/* New conf container of 12 slots: CONF_NFRM 0 and slots 1 to 8 and 11
 * from p, CONF_FNYQ = fnyq; CONF_NSPEC is the caller's to set. NULL when
 * p is NULL, p->nchannel < 1, or memory runs out. */
SlotContainer *conf_new_from_params(const ModelParams *p, float fnyq);

/* New sequence with its own copy of conf. NULL when conf has 7 slots or
 * fewer, lacks CONF_NPSD or CONF_NCHANNEL, holds a negative CONF_NFRM,
 * or memory runs out. With CONF_NFRM set there are nfrm entries: NULL,
 * or with fill non-zero frame_new(0, nchannel, 0, npsd) each. */
FrameSequence *fseq_new(const SlotContainer *conf, int fill);
/* Independent copy; empty entries stay empty. NULL as for fseq_new. */
FrameSequence *fseq_copy(const FrameSequence *s);
/* Releases every present frame, the conf, the frames array and the
 * record; NULL is ignored. */
void fseq_free(FrameSequence *s);
/* Number of frame entries that may be walked: CONF_NFRM (0 when absent or
 * negative), never more than the frames array holds. */
int32_t fseq_nframes(const FrameSequence *s);

#endif
