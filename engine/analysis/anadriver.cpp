/*
 * Drives the whole analysis of one waveform. It checks the inputs, builds a configuration with
 * nfrm frames and a FrameSequence from it, and copies the F0 track into a cleaned working track,
 * refined when asked. From that track it stores F0 and the harmonic model, resynthesises the
 * periodic part, and forms or takes the residual, cleaned when asked. The noise PSD, channel
 * envelopes and noise analysis are then derived from that residual. Every failure after the
 * sequence exists jumps to fail, which releases all working buffers and the sequence.
 */
#include "analysis/anadriver.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "analysis/anaf0.h"
#include "analysis/anamodel.h"
#include "analysis/anatransient.h"
#include "analysis/hanaframes.h"
#include "dsp/bandavg.h"
#include "dsp/fastmath.h"
#include "dsp/periodogram.h"
#include "dsp/warpaxis.h"
#include "model/frame.h"
#include "model/slots.h"
#include "offline/osynth.h"

namespace {

// NaN fails both comparisons and is clamped to 1e9, as are huge products, so fm_round always gets
// a bounded value; i = 10 with a hop of 220.5 samples gives 2205.
int centre_of(int i, float hop)
{
    float t = (float)i * hop;
    if (!(t < 1e9f)) t = 1e9f;
    if (!(t > -1e9f)) t = -1e9f;
    return fm_round(t);
}

/* Removes leftover harmonics (every one below Nyquist) from the residual;
 * the residual is kept as it is when the analyser refuses. */
float* clean_residual(const ModelParams* p, float* residual, int nsamples, float rate, const float* f0, int nfrm)
{
    // Only positive parameters override the analyser's defaults; 0 keeps the default.
    HarmonicAnalysisOptions opts;
    hana_default_options(&opts);
    opts.midpoints = 1;
    if (p->opt_hana_1 > 0) opts.niter = p->opt_hana_1;
    if (p->opt_hana_3 > 0) opts.statframes = p->opt_hana_3;
    if (p->opt_hana_4 > 0.0f) opts.tsmooth = p->opt_hana_4;
    // At least one element is allocated, so nfrm = 0 still gets non-null buffers.
    int* counts = (int*)calloc((size_t)(nfrm > 0 ? nfrm : 1), sizeof(int));
    int* centres = (int*)calloc((size_t)(nfrm > 0 ? nfrm : 1), sizeof(int));
    float* hf = (float*)calloc((size_t)(nfrm > 0 ? nfrm : 1), sizeof(float));
    float* out = NULL;
    if (counts && centres && hf) {
        for (int i = 0; i < nfrm; i++) {
            centres[i] = centre_of(i, p->thop * rate);
            // The count is the number of harmonics up to Nyquist: 44100 Hz and F0 200 give 110.25,
            // stored as 110. Frames with F0 outside (0, Nyquist] keep count 0 and F0 0.
            if (f0[i] > 0.0f && f0[i] <= rate * 0.5f) {
                float c = (rate * 0.5f) / f0[i];
                counts[i] = c < 1e6f ? (int)c : 1000000;
                hf[i] = f0[i];
            }
        }
        out = hana_analyze_frames(residual, nsamples, centres, hf, counts, nfrm, (int)rate, opts, NULL, NULL);
    }
    free(counts);
    free(centres);
    free(hf);
    // On success the input buffer is freed and the new one returned, so the caller must replace
    // its pointer with the result.
    if (!out) return residual;
    free(residual);
    return out;
}

void noise_psd(const ModelParams* p, const float* residual, int nsamples, float rate, int nfrm, FrameSequence* fs)
{
    // The window spans four hops: thop 0.005 s at 44100 Hz gives W = 882 and F = 1024. The 2^24
    // limit keeps W exact as a float and an int.
    float Wf = roundf(4.0f * p->thop * rate);
    if (!(Wf >= 2.0f) || Wf > 16777216.0f || p->npsd < 1) return;
    const int W = (int)Wf;
    const int F = (int)pow(2.0, ceil(log2((double)W)));
    float* axis = dsp_warped_axis(0.0f, rate * 0.5f, p->npsd, p->noswarp);
    float* spec = (float*)calloc((size_t)F / 2 + 1, sizeof(float));
    float* seg = (float*)malloc((size_t)W * sizeof(float));
    if (axis && spec && seg) {
        const float hop = p->thop * rate;
        for (int i = 0; i < nfrm; i++) {
            SlotContainer* fr = fs->frames[i];
            NoiseRecord* nr = fr ? (NoiseRecord*)slots_get(fr, FRM_NM) : NULL;
            if (!nr) continue;
            // The segment is centred on the frame; samples outside the residual read 0.
            long long start = (long long)centre_of(i, hop) - W / 2;
            for (int j = 0; j < W; j++) {
                long long idx = start + j;
                seg[j] = (idx >= 0 && idx < nsamples) ? residual[idx] : 0.0f;
            }
            dsp_blackman_spectrum(seg, W, F, spec);
            float* P = dsp_interp_extrap(spec, F / 2, rate * 0.5f, axis, p->npsd);
            if (!P) continue;
            // Only as many bins as both the model and the record hold are written.
            int n = p->npsd < nr->npsd ? p->npsd : nr->npsd;
            // Power is scaled by 44100 / rate and stored in dB; the 1e-12 keeps log10 finite for
            // zero power.
            for (int k = 0; k < n; k++) nr->psd[k] = (float)(10.0 * log10(P[k] * 44100.0f / rate + 1e-12));
            free(P);
        }
    }
    free(axis);
    free(spec);
    free(seg);
}

} // namespace

FrameSequence* ana_analyze(const ModelParams* params, const float* wave, int nsamples, float rate, float* f0, int nfrm,
                           float** harmonic_out, float** residual_io)
{
    if (!params || nfrm < 0 || (nfrm > 0 && !f0) || !(rate > 0.0f) || !isfinite(rate)) return NULL;
    if (nsamples < 0) nsamples = 0;
    if (nsamples > 0 && !wave) return NULL;
    SlotContainer* conf = conf_new_from_params(params, rate * 0.5f);
    if (!conf) return NULL;
    // The frame count must be in the configuration before fseq_new. The check below matters
    // because every later loop indexes frames[i] for i < nfrm.
    if (slots_set_int(conf, CONF_NFRM, nfrm) != 0) {
        slots_free(conf);
        return NULL;
    }
    FrameSequence* fs = fseq_new(conf, 1);
    slots_free(conf);
    if (!fs) return NULL;
    if (fseq_nframes(fs) < nfrm) {
        fseq_free(fs);
        return NULL;
    }
    /* working track: anything but a finite positive value is unvoiced */
    float* cf = (float*)calloc((size_t)(nfrm > 0 ? nfrm : 1), sizeof(float));
    float* res = NULL;
    float* harm = NULL;
    if (!cf) goto fail;
    // Zero, negative, NaN and infinite entries become 0 in the working copy only; the caller's
    // array keeps them.
    for (int i = 0; i < nfrm; i++) cf[i] = (f0[i] > 0.0f && isfinite(f0[i])) ? f0[i] : 0.0f;
    if (params->opt_refine_f0) {
        ana_refine_f0(wave, nsamples, rate, cf, nfrm, params->thop);
        for (int i = 0; i < nfrm; i++)
            if (cf[i] != 0.0f) f0[i] = cf[i];
    }
    for (int i = 0; i < nfrm; i++) slots_set_float(fs->frames[i], FRM_F0, cf[i]);
    ana_harmonics(params, wave, nsamples, rate, cf, nfrm, fs);
    // The periodic part is resynthesised over the full nsamples, so it can be subtracted sample by
    // sample from wave.
    harm = osyn_plain_periodic(NULL, fs, cf, nfrm, params->thop, rate, nsamples);
    if (!harm) goto fail;
    {
        // A supplied residual is copied into res, so later steps never change the caller's buffer.
        const bool supplied = residual_io && *residual_io;
        res = (float*)malloc((size_t)(nsamples > 0 ? nsamples : 1) * sizeof(float));
        if (!res) goto fail;
        if (supplied)
            memcpy(res, *residual_io, (size_t)nsamples * sizeof(float));
        else
            for (int j = 0; j < nsamples; j++) res[j] = wave[j] - harm[j];
        // Only a computed residual is cleaned; the result replaces res, which clean_residual may
        // have freed.
        if (params->opt_hana_pass && !supplied) res = clean_residual(params, res, nsamples, rate, cf, nfrm);
        noise_psd(params, res, nsamples, rate, nfrm, fs);
        ana_channel_envelopes(params, wave, res, nsamples, rate, cf, nfrm, fs);
        ana_noise(params, res, nsamples, rate, cf, nfrm, fs);
        if (harmonic_out)
            *harmonic_out = harm;
        else
            free(harm);
        // Ownership passes to the caller only when it asked to receive the residual; otherwise res
        // is freed here.
        if (residual_io && !supplied)
            *residual_io = res;
        else
            free(res);
    }
    free(cf);
    return fs;
// Pointers still NULL at the jump are passed to free, which ignores them.
fail:
    free(cf);
    free(res);
    free(harm);
    fseq_free(fs);
    return NULL;
}
