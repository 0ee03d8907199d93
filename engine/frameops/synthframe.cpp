/*
 * Builds synthesis frames and sequences of them, and converts a frame's vocal-tract magnitudes
 * between the compact per-harmonic levels and the full spectrum grid. fseq_frame_spectrum goes
 * from the compact levels to FRM_VTMAGN through spmod_harmonics_to_grid.
 * fseq_frame_sample_spectrum goes back by sampling that spectrum at thirds of F0, taking its
 * harmonic count from the harmonic model. fseq_drop_derived then removes the harmonic model and
 * the full spectrum.
 */
#include "frameops/synthframe.h"

#include <stdlib.h>
#include <string.h>

#include "dsp/interp.h"
#include "frameops/harmgrid.h"
#include "model/frame.h"

SlotContainer* fseq_frame_new(const SlotContainer* conf, int n)
{
    int32_t nchannel, maxnhare, npsd;
    if (!conf || n < 0) return NULL;
    if (!slots_get_int(conf, CONF_NCHANNEL, &nchannel) || !slots_get_int(conf, CONF_MAXNHARE, &maxnhare) ||
        !slots_get_int(conf, CONF_NPSD, &npsd))
        return NULL;
    SlotContainer* frame = frame_new(n, nchannel, maxnhare, npsd);
    if (!frame) return NULL;
    // The synthesis form keeps phases and levels in place of a harmonic model.
    slots_remove(frame, FRM_HM);

    float* phases = carr_new(n);
    float* levels = phases ? carr_new(3 * n) : NULL;
    int failed = !levels;
    if (!failed) failed |= slots_set_float(frame, FRM_RD, 1.0f) != 0;
    if (!failed) {
        failed |= slots_attach(frame, FRM_VSPHSE, phases, carr_free, carr_copy) != 0;
        // Each array passes to the frame on a successful attach and its local pointer is cleared.
        // The cleanup below therefore frees only arrays the frame does not own, while slots_free
        // releases the rest.
        if (!failed) phases = NULL;
    }
    if (!failed) failed |= slots_set_float(frame, FRM_F0DELTA, 0.0f) != 0;
    if (!failed) failed |= slots_set_float(frame, FRM_FHAREXT, 0.0f) != 0;
    if (!failed) {
        failed |= slots_attach(frame, FRM_VTHARMAGN, levels, carr_free, carr_copy) != 0;
        if (!failed) levels = NULL;
    }
    if (failed) {
        carr_free(phases);
        carr_free(levels);
        slots_free(frame);
        return NULL;
    }
    return frame;
}

FrameSequence* fseq_new_empty(const SlotContainer* conf, int fill)
{
    FrameSequence* seq = fseq_new(conf, 0);
    if (!seq || !fill) return seq;
    int32_t nfrm = fseq_nframes(seq);
    for (int32_t i = 0; i < nfrm; i++) {
        seq->frames[i] = fseq_frame_new(conf, 0);
        if (!seq->frames[i]) {
            fseq_free(seq);
            return NULL;
        }
    }
    return seq;
}

/* Harmonic count of a frame: the length of FRM_VSPHSE, else the count of
 * the harmonic model, else 0. */
static int frame_harmonic_count(const SlotContainer* frame)
{
    const float* ph = (const float*)slots_get(frame, FRM_VSPHSE);
    if (ph) return carr_length(ph);
    const HarmonicRecord* hm = (const HarmonicRecord*)slots_get(frame, FRM_HM);
    return hm ? hm->nhar : 0;
}

void fseq_frame_spectrum(SlotContainer* frame, const SlotContainer* conf)
{
    float f0, step, fnyq;
    int32_t nspec;
    if (!frame || !conf) return;
    if (!slots_get_float(frame, FRM_F0, &f0) || f0 == 0.0f) return;
    if (frame_harmonic_count(frame) <= 0) return;

    const float* levels = (const float*)slots_get(frame, FRM_VTHARMAGN);
    if (!levels || !slots_get_float(frame, FRM_FHAREXT, &step)) return;
    if (!slots_get_float(conf, CONF_FNYQ, &fnyq) || !slots_get_int(conf, CONF_NSPEC, &nspec)) return;
    int m = carr_length(levels);
    /* The cubics need three levels, a positive spacing and a positive top. */
    if (m < 3 || !(step > 0.0f) || !(fnyq > 0.0f) || nspec < 1) return;

    float* grid = spmod_harmonics_to_grid(step, levels, m, fnyq, nspec);
    float* spec = grid ? carr_new(nspec) : NULL;
    if (spec) {
        // The grid comes from calloc, so it is copied into a carr array that the slot can release
        // with carr_free. The grid itself is always freed.
        memcpy(spec, grid, (size_t)nspec * sizeof(float));
        if (slots_attach(frame, FRM_VTMAGN, spec, carr_free, carr_copy) != 0) carr_free(spec);
    }
    free(grid);
}

void fseq_frame_sample_spectrum(SlotContainer* frame, float fmax)
{
    float f0 = 0.0f;
    if (!frame) return;
    slots_get_float(frame, FRM_F0, &f0);
    const HarmonicRecord* hm = (const HarmonicRecord*)slots_get(frame, FRM_HM);
    int nh = hm && hm->nhar > 0 ? hm->nhar : 0;
    float s = f0 / 3.0f;
    // These two values are written on every frame, voiced or not, before the checks below.
    slots_set_float(frame, FRM_F0DELTA, 0.0f);
    slots_set_float(frame, FRM_FHAREXT, s);

    const float* spec = (const float*)slots_get(frame, FRM_VTMAGN);
    /* An empty spectrum has nothing to sample and is treated as absent. */
    if (!(f0 > 0.0f) || !spec || carr_length(spec) < 1) return;
    int len = carr_length(spec);
    int m = 3 * nh;

    float* levels = carr_new(m);
    if (!levels) return;
    if (m > 0) {
        /* m points from s to m * s, spread in single precision. */
        float* q = (float*)malloc((size_t)m * sizeof(float));
        float* v = NULL;
        if (q) {
            // For example, F0 120 gives s 40, and two harmonics give m 6 points at 40, 80, ...,
            // 240, so level j sits at (j + 1) * s. m is a multiple of 3, so m - 1 is never 0.
            for (int i = 0; i < m; i++) q[i] = (float)i * ((float)m * s - s) / (float)(m - 1) + s;
            v = dsp_interp1_uniform(0.0f, fmax, spec, len, q, m);
        }
        if (v) memcpy(levels, v, (size_t)m * sizeof(float));
        free(q);
        free(v);
        if (!v) {
            carr_free(levels);
            return;
        }
    }
    // With no harmonic model, m is 0 and an empty level array replaces any earlier levels.
    if (slots_attach(frame, FRM_VTHARMAGN, levels, carr_free, carr_copy) != 0) carr_free(levels);
}

void fseq_sample_spectrum(FrameSequence* seq)
{
    float fmax;
    if (!seq) return;
    if (!slots_get_float(seq->conf, CONF_FNYQ, &fmax)) fmax = 22050.0f;
    int32_t nfrm = fseq_nframes(seq);
    for (int32_t i = 0; i < nfrm; i++)
        if (seq->frames[i]) fseq_frame_sample_spectrum(seq->frames[i], fmax);
}

void fseq_drop_derived(FrameSequence* seq)
{
    int32_t nfrm = fseq_nframes(seq);
    for (int32_t i = 0; i < nfrm; i++) {
        if (!seq->frames[i]) continue;
        slots_remove(seq->frames[i], FRM_HM);
        slots_remove(seq->frames[i], FRM_VTMAGN);
    }
}
