/* modelconv.cpp: harmonic-plus-noise to source-filter conversion (see modelconv.h). */
#include "speech/modelconv.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "dsp/fastmath.h"
#include "dsp/interp.h"
#include "model/frame.h"
#include "model/frameutil.h"
#include "speech/harmenv.h"
#include "speech/lfmodel.h"
#include "speech/lipradiation.h"
#include "speech/minphase.h"
#include "speech/rdtable.h"

/* Rd candidates of the fit and the table's row length. */
#define RD_CANDIDATES 64
#define RD_TABLE_HARMONICS 80

/* The amplitudes that enter the Rd fit of a frame: the first
 * round(8000 / F0) harmonics, with the lip radiation divided out. Returns
 * the fitted Rd, or 0 when the frame offers nothing to fit. */
static float frame_rd_estimate(const SlotContainer* frame, float lipradius, const RdSpectrumTable* table)
{
    float f0;
    if (!slots_get_float(frame, FRM_F0, &f0) || !(f0 > 0.0f)) return 0.0f;
    const HarmonicRecord* hm = (const HarmonicRecord*)slots_get(frame, FRM_HM);
    if (!hm) return 0.0f;
    /* F0 above 16 kHz leaves no harmonic below 8 kHz to fit. */
    const double limit = 8000.0 / (double)f0;
    int n = hm->nhar;
    if (limit < (double)n) n = fm_round_d(limit);
    if (n < 1) return 0.0f;
    float* a = (float*)malloc((size_t)n * sizeof(float));
    if (!a) return 0.0f;
    memcpy(a, hm->ampl, (size_t)n * sizeof(float));
    smod_lip_radiation_polar(lipradius, f0, n, a, NULL, 1);
    const float rd = rdtab_fit(a, n, table);
    free(a);
    return rd;
}

float* smod_rd_track(const FrameSequence* seq)
{
    int32_t nfrm;
    float thop, lipradius;
    if (!seq || !slots_get_int(seq->conf, CONF_NFRM, &nfrm) || !slots_get_float(seq->conf, CONF_THOP, &thop) ||
        !slots_get_float(seq->conf, CONF_LIPRADIUS, &lipradius))
        return NULL;
    const int nf = fseq_nframes(seq);

    float cand[RD_CANDIDATES];
    for (int i = 0; i < RD_CANDIDATES; i++)
        cand[i] = (float)(0.02 + (double)i * (3.0 - 0.02) / (double)(RD_CANDIDATES - 1));
    RdSpectrumTable* table = rdtab_new(cand, RD_CANDIDATES, RD_TABLE_HARMONICS);
    float* est = (float*)calloc((size_t)nf + 1, sizeof(float));
    float* bridged = NULL;
    float* out = NULL;
    if (!table || !est) goto done;

    for (int i = 0; i < nf; i++)
        if (seq->frames[i]) est[i] = frame_rd_estimate(seq->frames[i], lipradius, table);

    /* Frames without an estimate take the line between their neighbours'
     * estimates over the frame index, the nearest one toward the ends. */
    bridged = dsp_fill_gaps(est, nf);
    if (!bridged) goto done;

    {
        /* A hop above 0.04 s rounds the window to nothing: no smoothing. */
        const double span = 0.02 / (double)thop;
        const int w = (span >= 0.5 && span < 2.0e9) ? fm_round_d(span) : 1;
        out = smod_smooth_track(bridged, nf, w);
    }

done:
    rdtab_free(table);
    free(est);
    free(bridged);
    return out;
}

void smod_frame_vocal_tract(SlotContainer* frame, int nfft, float lipradius, float fnyq)
{
    float rd, f0;
    if (!frame || !slots_get_float(frame, FRM_RD, &rd) || !slots_get_float(frame, FRM_F0, &f0)) return;
    const HarmonicRecord* hm = (const HarmonicRecord*)slots_get(frame, FRM_HM);
    if (!hm || !(f0 > 0.0f) || nfft < 2) return;
    const int nhar = hm->nhar;
    const int nspec = nfft / 2 + 1;
    if (nhar < 1) return;

    float* A = (float*)malloc((size_t)nhar * sizeof(float));
    float* B = (float*)malloc((size_t)nhar * sizeof(float));
    float* f = (float*)malloc((size_t)nhar * sizeof(float));
    float* G = NULL;
    float* M = NULL;
    float* E = NULL;
    float* vt = NULL;
    float* vs = NULL;
    if (!A || !B || !f) goto done;
    memcpy(A, hm->ampl, (size_t)nhar * sizeof(float));
    memcpy(B, hm->phase, (size_t)nhar * sizeof(float));
    for (int k = 0; k < nhar; k++) f[k] = (float)((double)(k + 1) * (double)f0);

    /* Glottal term: the flow's magnitude relative to the fundamental. */
    G = lfm_relative_harmonics(rd, f0, f, nhar);
    if (!G) goto done;

    smod_lip_radiation_polar(lipradius, f0, nhar, A, B, 1);
    for (int k = 0; k < nhar; k++) A[k] = A[k] / G[k];

    M = smod_min_phase(A, nhar);
    E = M ? smod_envelope_from_harmonics(A, nhar, f0 / (2.0f * fnyq), nfft) : NULL;
    if (!E) goto done;
    vt = carr_new(nspec);
    vs = carr_new(nhar);
    if (!vt || !vs) goto done;
    memcpy(vt, E, (size_t)nspec * sizeof(float));
    for (int k = 0; k < nhar; k++) vs[k] = B[k] - M[k];
    if (slots_attach(frame, FRM_VTMAGN, vt, carr_free, carr_copy) != 0) goto done;
    vt = NULL;
    if (slots_attach(frame, FRM_VSPHSE, vs, carr_free, carr_copy) != 0) {
        /* Keep the two slots in step: a spectrum without phases would
         * make a frame the synthesis cannot use. */
        slots_remove(frame, FRM_VTMAGN);
        goto done;
    }
    vs = NULL;

done:
    free(A);
    free(B);
    free(f);
    free(G);
    free(M);
    free(E);
    carr_free(vt);
    carr_free(vs);
}

void smod_hnm_to_sfm(FrameSequence* seq, int nfft)
{
    int32_t nfrm;
    float thop, fnyq, lipradius;
    if (!seq || !slots_get_int(seq->conf, CONF_NFRM, &nfrm) || !slots_get_float(seq->conf, CONF_THOP, &thop) ||
        !slots_get_float(seq->conf, CONF_FNYQ, &fnyq) || !slots_get_float(seq->conf, CONF_LIPRADIUS, &lipradius))
        return;
    /* The envelope estimator transforms nfft points: a power of two. */
    if (nfft < 2 || (nfft & (nfft - 1)) != 0) return;
    const int nf = fseq_nframes(seq);
    for (int i = 0; i < nf; i++)
        if (seq->frames[i] && frame_has_hnm(seq->frames[i]) != 1) return;

    /* The track reads nothing that is written below, so it is estimated
     * first: a failure then leaves the sequence untouched. */
    float* rd = smod_rd_track(seq);
    if (!rd) return;
    if (slots_set_int(seq->conf, CONF_NSPEC, nfft / 2 + 1) != 0) {
        free(rd);
        return;
    }
    for (int j = 0; j < nf; j++) {
        SlotContainer* frame = seq->frames[j];
        if (!frame) continue;
        float f0;
        slots_get_float(frame, FRM_F0, &f0);
        slots_set_float(frame, FRM_RD, rd[j]);
        if (f0 > 0.0f) smod_frame_vocal_tract(frame, nfft, lipradius, fnyq);
    }
    free(rd);
}
