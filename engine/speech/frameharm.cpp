/*
 * Builds the harmonic model of one voiced frame: harmonic frequencies are multiples of F0, the LF
 * model gives each harmonic's glottal term from Rd, the vocal-tract dB spectrum is interpolated at
 * those frequencies and made linear, and its minimum phase plus the voice-source phase gives each
 * phase. Lip radiation then acts on both arrays before the record is attached as FRM_HM.
 * smod_seq_harmonics repeats this for each present frame of a sequence with that sequence's conf.
 */
#include "speech/frameharm.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/interp.h"
#include "model/frame.h"
#include "model/frameutil.h"
#include "speech/lfmodel.h"
#include "speech/lipradiation.h"
#include "speech/minphase.h"

void smod_frame_harmonics(SlotContainer* frame, const SlotContainer* conf)
{
    float fnyq, lipradius, f0, rd;
    int32_t nspec, maxnhar;
    if (!frame || !conf) return;
    if (!slots_get_float(conf, CONF_FNYQ, &fnyq) || !slots_get_float(conf, CONF_LIPRADIUS, &lipradius) ||
        !slots_get_int(conf, CONF_NSPEC, &nspec))
        return;
    if (frame_has_sfm(frame) != 1) return;
    slots_get_float(frame, FRM_F0, &f0);
    slots_get_float(frame, FRM_RD, &rd);
    /* Only a positive F0 is voiced; frame_has_sfm lets a negative or NaN F0
     * through without the spectrum and the phases. */
    if (!(f0 > 0.0f)) return;
    const float* vt = (const float*)slots_get(frame, FRM_VTMAGN);
    const float* vsphse = (const float*)slots_get(frame, FRM_VSPHSE);
    if (!vt || !vsphse || nspec < 1 || carr_length(vt) < nspec) return;

    int nhar = carr_length(vsphse);
    // CONF_MAXNHAR is optional and can only lower the count taken from FRM_VSPHSE.
    if (slots_get_int(conf, CONF_MAXNHAR, &maxnhar) && maxnhar < nhar) nhar = maxnhar;
    /* No harmonic: no fundamental for the glottal term, nothing to convert. */
    if (nhar <= 0) return;

    float* f = (float*)malloc((size_t)nhar * sizeof(float));
    float* x = (float*)malloc((size_t)nspec * sizeof(float));
    float* E = NULL;
    float* V = NULL;
    float* P = NULL;
    HarmonicRecord* hm = NULL;
    // Every exit goes through done, which frees each buffer; the harmonic record is kept only once
    // attached.
    if (!f || !x) goto done;

    for (int k = 0; k < nhar; k++) f[k] = (float)((double)(k + 1) * (double)f0);

    E = lfm_relative_harmonics(rd, f0, f, nhar);
    if (!E) goto done;

    // Bin i sits at i * fnyq / (nspec - 1): with fnyq 22050 and nspec 1025, bins are about 21.5 Hz
    // apart.
    for (int i = 0; i < nspec; i++) x[i] = ((float)i * fnyq) / (float)(nspec - 1);
    V = dsp_interp1(x, vt, nspec, f, nhar);
    if (!V) goto done;
    // dB to linear via exp(dB / 20 * ln 10): 6 dB gives about 1.995.
    for (int k = 0; k < nhar; k++) V[k] = (float)exp((double)V[k] / 20.0 * 2.3025851);

    P = smod_min_phase(V, nhar);
    hm = P ? harm_new(nhar) : NULL;
    if (!hm) goto done;
    for (int k = 0; k < nhar; k++) {
        hm->ampl[k] = V[k] * E[k];
        hm->phase[k] = P[k] + vsphse[k];
    }
    smod_lip_radiation_polar(lipradius, f0, nhar, hm->ampl, hm->phase, 0);
    // On success the frame owns hm; on failure it is freed here.
    if (slots_attach(frame, FRM_HM, hm, harm_free, harm_copy) != 0) harm_free(hm);

done:
    free(f);
    free(x);
    free(E);
    free(V);
    free(P);
}

void smod_seq_harmonics(FrameSequence* seq)
{
    int32_t nfrm;
    // Nothing is done unless conf gives a positive CONF_NFRM.
    if (!seq || !slots_get_int(seq->conf, CONF_NFRM, &nfrm) || nfrm <= 0) return;
    int32_t n = fseq_nframes(seq);
    for (int32_t i = 0; i < n; i++)
        if (seq->frames[i]) smod_frame_harmonics(seq->frames[i], seq->conf);
}
