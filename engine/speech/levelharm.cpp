/* levelharm.cpp: harmonic model from per-harmonic vocal-tract levels (see levelharm.h). */
#include "speech/levelharm.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "model/frame.h"
#include "speech/lfmodel.h"
#include "speech/lipradiation.h"
#include "speech/minphase.h"

/* Harmonic count: the voice-source phases, else the harmonic model. */
static int frame_harmonic_count(const SlotContainer* frame)
{
    const float* vs = (const float*)slots_get(frame, FRM_VSPHSE);
    if (vs) return carr_length(vs);
    const HarmonicRecord* hm = (const HarmonicRecord*)slots_get(frame, FRM_HM);
    return hm ? hm->nhar : 0;
}

float* fseq_harmonic_amplitudes(const SlotContainer* frame, const SlotContainer* conf, float* phases)
{
    float lipradius, fnyq, f0, rd;
    if (!frame || !conf || !slots_get_float(conf, CONF_LIPRADIUS, &lipradius) ||
        !slots_get_float(conf, CONF_FNYQ, &fnyq) || !slots_get_float(frame, FRM_F0, &f0) ||
        !slots_get_float(frame, FRM_RD, &rd))
        return NULL;
    /* Only a positive F0 is voiced: a negative one would put the cap's
     * first index below 0. */
    if (!(f0 > 0.0f)) return NULL;
    const float* vsphse = (const float*)slots_get(frame, FRM_VSPHSE);
    const float* L = (const float*)slots_get(frame, FRM_VTHARMAGN);
    const int n = frame_harmonic_count(frame);
    if (n <= 0) return (float*)calloc(1, sizeof(float));
    if (!L || carr_length(L) / 3 < n) return NULL;

    float* f = (float*)malloc((size_t)n * sizeof(float));
    float* A = (float*)calloc((size_t)n, sizeof(float));
    float* G = NULL;
    float* P = NULL;
    if (!f || !A) goto fail;
    for (int k = 0; k < n; k++) f[k] = (float)((double)(k + 1) * (double)f0);

    G = lfm_relative_harmonics(rd, f0, f, n);
    if (!G) goto fail;

    for (int k = 0; k < n; k++) A[k] = (float)exp((double)L[3 * k + 2] / 20.0 * 2.3025851);

    if (phases) {
        /* Minimum phase of the vocal tract alone, before the glottal term. */
        P = smod_min_phase(A, n);
        if (!P) goto fail;
        if (vsphse)
            for (int k = 0; k < n; k++) P[k] += vsphse[k];
    }
    for (int k = 0; k < n; k++) A[k] = A[k] * G[k];
    smod_lip_radiation_polar(lipradius, f0, n, A, P, 0);
    free(f);
    free(G);
    if (P) {
        memcpy(phases, P, (size_t)n * sizeof(float));
        free(P);
    }

    {
        /* Cap above half the Nyquist frequency relative to the first
         * harmonic: a0 from index lo, falling to 0.3 a0 at index hi. */
        const float a0 = A[0];
        const double g = (double)(fnyq / f0);
        const double glo = 0.5 * g, ghi = 0.6 * g;
        /* An index beyond the harmonics caps nothing (also for huge or
         * NaN quotients, which int cannot hold). */
        const int lo = glo < (double)n ? (glo > 0.0 ? (int)glo : 0) : n;
        const int hi = ghi < (double)n ? (ghi > 0.0 ? (int)ghi : 0) : n;
        for (int k = lo; k < n; k++) {
            float c;
            if (k < hi) {
                const float ratio = (float)(k - lo) / (float)(hi - lo);
                c = (float)(1.0 + (double)(-0.7f) * (double)ratio);
            } else {
                c = 0.3f;
            }
            const float cap = c * a0;
            if (!(A[k] <= cap)) A[k] = cap;
        }
    }
    return A;

fail:
    free(f);
    free(A);
    free(G);
    free(P);
    return NULL;
}

void fseq_frame_harmonics(SlotContainer* frame, const SlotContainer* conf)
{
    float f0;
    if (!frame || !slots_get_float(frame, FRM_F0, &f0) || f0 == 0.0f) return;
    const int n = frame_harmonic_count(frame);
    if (n <= 0) return;
    HarmonicRecord* rec = harm_new(n);
    if (!rec) return;
    float* A = fseq_harmonic_amplitudes(frame, conf, rec->phase);
    if (!A) {
        harm_free(rec);
        return;
    }
    memcpy(rec->ampl, A, (size_t)n * sizeof(float));
    free(A);
    if (slots_attach(frame, FRM_HM, rec, harm_free, harm_copy) != 0) harm_free(rec);
}

void fseq_harmonics(FrameSequence* seq)
{
    int32_t nfrm;
    if (!seq || !slots_get_int(seq->conf, CONF_NFRM, &nfrm) || nfrm <= 0) return;
    const int32_t n = fseq_nframes(seq);
    for (int32_t i = 0; i < n; i++)
        if (seq->frames[i]) fseq_frame_harmonics(seq->frames[i], seq->conf);
}
