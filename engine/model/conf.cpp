/*
 * conf.cpp: model parameters, conf containers and frame sequences.
 */
#include "model/conf.h"

#include <assert.h>
#include <stdlib.h>
#include <string.h>

#include "model/frame.h"

ModelParams *mparams_new_default(void)
{
    // calloc leaves every field not set below at 0.
    ModelParams *p = (ModelParams *)calloc(1, sizeof(ModelParams));
    if (!p) return NULL;
    // Three boundaries, matching the default nchannel of 4 (nchannel - 1 entries).
    p->chanfreq = (float *)malloc(3 * sizeof(float));
    if (!p->chanfreq) {
        free(p);
        return NULL;
    }
    p->chanfreq[0] = 2000.0f;
    p->chanfreq[1] = 4000.0f;
    p->chanfreq[2] = 8000.0f;
    p->thop = 0.005f;
    p->maxnhar = 100;
    p->maxnhare = 4;
    p->npsd = 64;
    p->nchannel = 4;
    p->noswarp = 15000.0f;
    p->lipradius = 1.5f;
    p->opt_refine_f0 = 1;
    p->opt_harm_method = 1;
    p->opt_hana_pass = 0;
    p->opt_hana_1 = -1;
    p->opt_hana_3 = -1;
    p->opt_hana_4 = -1.0f;
    p->opt_peak_param = 4.0f;
    return p;
}

void mparams_free(ModelParams *p)
{
    if (!p) return;
    free(p->chanfreq);
    free(p);
}

SlotContainer *conf_new_from_params(const ModelParams *p, float fnyq)
{
    // A single channel needs no boundaries, so chanfreq may then be NULL.
    if (!p || p->nchannel < 1 || (p->nchannel > 1 && !p->chanfreq)) return NULL;
    SlotContainer *c = slots_new(10);
    if (!c) return NULL;
    int err = 0;
    // Setter results are ORed; any nonzero result skips the boundary array and frees the
    // container.
    err |= slots_set_int(c, CONF_NFRM, 0);
    err |= slots_set_float(c, CONF_THOP, p->thop);
    err |= slots_set_int(c, CONF_MAXNHAR, p->maxnhar);
    err |= slots_set_int(c, CONF_MAXNHARE, p->maxnhare);
    err |= slots_set_int(c, CONF_NPSD, p->npsd);
    err |= slots_set_float(c, CONF_NOSWARP, p->noswarp);
    err |= slots_set_float(c, CONF_FNYQ, fnyq);
    err |= slots_set_int(c, CONF_NCHANNEL, p->nchannel);
    err |= slots_set_float(c, CONF_LIPRADIUS, p->lipradius);
    // With nchannel 1 the array has 0 entries and nothing is copied into it.
    float *chanfreq = err ? NULL : carr_new(p->nchannel - 1);
    if (!chanfreq) {
        slots_free(c);
        return NULL;
    }
    if (p->nchannel > 1) memcpy(chanfreq, p->chanfreq, (size_t)(p->nchannel - 1) * sizeof(float));
    // Ownership passes to the container only when attaching succeeds; otherwise the array is freed
    // here.
    if (slots_attach(c, CONF_CHANFREQ, chanfreq, carr_free, carr_copy) != 0) {
        carr_free(chanfreq);
        slots_free(c);
        return NULL;
    }
    return c;
}

/* A conf can make frames when it has more than 7 slots and holds
 * CONF_NPSD and CONF_NCHANNEL. */
static int conf_complete(const SlotContainer *c)
{
    return c && c->count > 7 && slots_get(c, CONF_NPSD) && slots_get(c, CONF_NCHANNEL);
}

/* A sequence holding a copy of conf and, when conf has CONF_NFRM, an
 * array of nfrm empty entries. NULL for a negative CONF_NFRM. */
static FrameSequence *fseq_alloc(const SlotContainer *conf)
{
    int32_t nfrm = 0;
    int has_nfrm = slots_get_int(conf, CONF_NFRM, &nfrm);
    if (has_nfrm && nfrm < 0) return NULL;
    FrameSequence *s = (FrameSequence *)calloc(1, sizeof(FrameSequence));
    if (!s) return NULL;
    s->conf = slots_copy(conf);
    if (!s->conf) {
        free(s);
        return NULL;
    }
    if (has_nfrm) {
        // At least one entry is allocated, so a conf with CONF_NFRM 0 still gets a non-NULL array;
        // frames stays NULL only when the slot is absent.
        s->frames = (SlotContainer **)calloc(nfrm > 0 ? (size_t)nfrm : 1, sizeof(SlotContainer *));
        if (!s->frames) {
            slots_free(s->conf);
            free(s);
            return NULL;
        }
        s->frames_len = nfrm;
    }
    return s;
}

FrameSequence *fseq_new(const SlotContainer *conf, int fill)
{
    if (!conf_complete(conf)) return NULL;
    FrameSequence *s = fseq_alloc(conf);
    if (!s || !fill) return s;
    // Both slots exist, as conf_complete checked.
    int32_t nchannel = box_int(slots_get(conf, CONF_NCHANNEL));
    int32_t npsd = box_int(slots_get(conf, CONF_NPSD));
    // If a frame cannot be made, fseq_free releases the earlier ones; the later entries are still
    // NULL from calloc.
    for (int32_t i = 0; i < s->frames_len; i++) {
        s->frames[i] = frame_new(0, nchannel, 0, npsd);
        if (!s->frames[i]) {
            fseq_free(s);
            return NULL;
        }
    }
    return s;
}

FrameSequence *fseq_copy(const FrameSequence *s)
{
    if (!s || !conf_complete(s->conf)) return NULL;
    FrameSequence *d = fseq_alloc(s->conf);
    if (!d) return NULL;
    int32_t n = fseq_nframes(s);
    // Never more entries than the new array holds.
    if (n > d->frames_len) n = d->frames_len;
    for (int32_t i = 0; i < n; i++) {
        // Empty source entries stay NULL from calloc.
        if (!s->frames[i]) continue;
        d->frames[i] = slots_copy(s->frames[i]);
        if (!d->frames[i]) {
            fseq_free(d);
            return NULL;
        }
    }
    return d;
}

int32_t fseq_nframes(const FrameSequence *s)
{
    if (!s) return 0;
    int32_t nfrm = 0;
    if (!slots_get_int(s->conf, CONF_NFRM, &nfrm) || nfrm < 0) nfrm = 0;
    int32_t len = s->frames ? s->frames_len : 0;
    // In builds without NDEBUG a mismatch aborts; otherwise the smaller of the two counts is used.
    assert(nfrm == len && "CONF_NFRM changed without resizing the frames array");
    return nfrm < len ? nfrm : len;
}

void fseq_free(FrameSequence *s)
{
    if (!s) return;
    (void)fseq_nframes(s); /* checks that CONF_NFRM still matches the array */
    /* Every allocated entry is released, whatever CONF_NFRM says now. */
    if (s->frames) {
        for (int32_t i = 0; i < s->frames_len; i++) slots_free(s->frames[i]);
    }
    slots_free(s->conf);
    free(s->frames);
    free(s);
}
