/*
 * frameutil.cpp: phase operations, validity tests and the F0 track.
 */
#include "model/frameutil.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/bandavg.h"
#include "dsp/warpaxis.h"
#include "model/frame.h"
#include "speech/harmenv.h"

void frame_shift_phase(SlotContainer *frame, float x)
{
    HarmonicRecord *hm = (HarmonicRecord *)slots_get(frame, FRM_HM);
    if (hm) frame_wrap_phases(hm->phase, hm->nhar, x);
    NoiseRecord *nm = (NoiseRecord *)slots_get(frame, FRM_NM);
    if (nm) {
        for (int32_t c = 0; c < nm->nchannel; c++) {
            HarmonicRecord *env = nm->chan_env[c];
            frame_wrap_phases(env->phase, env->nhar, x);
        }
    }
    float *vs = (float *)slots_get(frame, FRM_VSPHSE);
    // FRM_VSPHSE is a CountedArray, so its length comes from carr_length rather than a stored
    // count.
    if (vs) frame_wrap_phases(vs, carr_length(vs), x);
}

void frame_normalize_phase(SlotContainer *frame, int use_vsphse)
{
    float ref = 0.0f;
    const float *vs = (const float *)slots_get(frame, FRM_VSPHSE);
    const HarmonicRecord *hm = (const HarmonicRecord *)slots_get(frame, FRM_HM);
    // Example: FRM_HM phases 1.2 and 0.5 with no FRM_VSPHSE give ref = 1.2; the shift of -1.2 sets
    // phase 0 to 0 and phase 1 to 0.5 - 2 * 1.2 = -1.9.
    if (use_vsphse && vs && carr_length(vs) >= 1)
        ref = vs[0];
    else if (hm && hm->nhar >= 1)
        ref = hm->phase[0];
    frame_shift_phase(frame, -ref);
}

int frame_has_hnm(const SlotContainer *frame)
{
    float f0;
    if (!slots_get_float(frame, FRM_F0, &f0) || !slots_get(frame, FRM_NM)) return 0;
    if (f0 == 0.0f) return 1;
    return slots_get(frame, FRM_HM) != NULL;
}

int frame_has_sfm(const SlotContainer *frame)
{
    float f0;
    if (!slots_get_float(frame, FRM_F0, &f0) || !slots_get(frame, FRM_RD) || !slots_get(frame, FRM_NM))
        return 0;
    // The negated test also sends a negative or NaN F0 down this path, whereas frame_has_hnm
    // exempts only an F0 of exactly 0.
    if (!(f0 > 0.0f)) return 1;
    return slots_get(frame, FRM_VTMAGN) != NULL && slots_get(frame, FRM_VSPHSE) != NULL;
}

float *fseq_f0_array(const FrameSequence *s, int32_t *count)
{
    int32_t nfrm;
    if (!s || !slots_get_int(s->conf, CONF_NFRM, &nfrm)) return NULL;
    if (nfrm < 0) nfrm = 0;
    // calloc leaves 0 for each frame whose F0 cannot be read, and one element is allocated for
    // nfrm = 0 so that NULL only means failure.
    float *f0 = (float *)calloc(nfrm > 0 ? (size_t)nfrm : 1, sizeof(float));
    if (!f0) return NULL;
    if (count) *count = nfrm;
    int32_t n = fseq_nframes(s);
    for (int32_t i = 0; i < n; i++) {
        float v;
        if (slots_get_float(s->frames[i], FRM_F0, &v)) f0[i] = v;
    }
    return f0;
}

void fseq_normalize_phase(FrameSequence *s, int use_vsphse)
{
    int32_t n = fseq_nframes(s);
    for (int32_t i = 0; i < n; i++) {
        if (s->frames[i]) frame_normalize_phase(s->frames[i], use_vsphse);
    }
}

void fseq_propagate_phase(FrameSequence *s, int direction)
{
    int32_t nfrm = 0;
    float *f0 = fseq_f0_array(s, &nfrm);
    if (!f0) return;
    float thop;
    if (!slots_get_float(s->conf, CONF_THOP, &thop)) {
        free(f0);
        return;
    }
    const float step = thop * (float)direction;
    int32_t n = fseq_nframes(s);
    float sum = 0.0f;
    for (int32_t i = 0; i < n; i++) {
        // Running sum of F0. Example: thop = 0.005, direction 1 and F0 of 100 and 100 give x = 2 *
        // pi * 0.005 * 100 = pi for frame 0 and 2 * pi, a whole turn, for frame 1.
        sum = (i == 0) ? f0[0] : sum + f0[i];
        float x = (float)((double)sum * (double)step * 2.0 * M_PI);
        if (s->frames[i]) frame_shift_phase(s->frames[i], x);
    }
    free(f0);
}

float *frame_noise_ratio(const SlotContainer *frame, const SlotContainer *conf, int mode)
{
    float f0, fnyq, noswarp;
    const HarmonicRecord *hm = (const HarmonicRecord *)slots_get(frame, FRM_HM);
    const NoiseRecord *nm = (const NoiseRecord *)slots_get(frame, FRM_NM);
    if (!slots_get_float(frame, FRM_F0, &f0) || !hm || !nm || !slots_get_float(conf, CONF_FNYQ, &fnyq) ||
        !slots_get_float(conf, CONF_NOSWARP, &noswarp))
        return NULL;

    // Example: nhar = 20 gives log2 20 = 4.32, plus 2 is 6.32, rounded up to 7, so nfft = 128 and
    // nbin = 65; nhar = 16 gives exactly 64, and fewer harmonics fall to the 64-point floor.
    int nfft = (int)pow(2.0, ceil(log2((double)hm->nhar) + 2.0));
    if (nfft < 64) nfft = 64;
    const int nbin = nfft / 2 + 1;
    // The second argument is F0 divided by twice fnyq. The envelope comes back in dB per bin and
    // is turned into power 0.5 * a^2 below; 20 dB gives a = 10 and power 50.
    float *env = smod_envelope_from_harmonics(hm->ampl, hm->nhar, 0.5f * f0 / fnyq, nfft);
    if (!env) return NULL;
    for (int k = 0; k < nbin; k++) {
        double a = pow(10.0, (double)env[k] / 20.0);
        env[k] = (float)(0.5 * a * a);
    }
    float *axis = dsp_warped_axis(0.0f, fnyq, nm->npsd, noswarp);
    float *h = axis ? dsp_interp_extrap(env, nbin, fnyq, axis, nm->npsd) : NULL;
    free(axis);
    free(env);
    if (!h) return NULL;
    for (int32_t i = 0; i < nm->npsd; i++) {
        if (mode == 0) {
            h[i] = (float)(10.0 * log10((double)h[i]) - (double)nm->psd[i]);
        } else {
            // Example: harmonic power 1 against a PSD of 0 dB (noise power 1) gives r = 1 and a
            // noise share of 0.5.
            double p = pow(10.0, (double)nm->psd[i] / 10.0);
            float r = (float)((double)h[i] / p);
            h[i] = 1.0f / (1.0f + r);
        }
    }
    return h;
}
