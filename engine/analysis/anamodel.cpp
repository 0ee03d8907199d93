/*
 * Turns an F0 track and a waveform into per-frame harmonic records. ana_harmonics measures the
 * harmonics of the waveform and attaches them to each voiced frame's FRM_HM slot.
 * ana_channel_envelopes splits the signal into noise bands and stores each band's mean power and
 * harmonic envelope in the frames' existing FRM_NM records. Both run the F0 track through
 * clean_f0, use frame_centre for frame positions, and collect results in count, amplitude and
 * phase arrays that are freed row by row before returning. Measurement goes to
 * ana_stft_peaks_harmonics or, for method 2, to the iterative analyser in hanaframes.
 */
#include "analysis/anamodel.h"

#include <math.h>
#include <stdlib.h>

#include "analysis/anaharm.h"
#include "analysis/anashorttime.h"
#include "analysis/hanaframes.h"
#include "dsp/bandfilter.h"
#include "dsp/fastmath.h"
#include "model/frame.h"
#include "model/slots.h"

namespace {

/* A copy of the F0 track with every value that is not a finite
 * non-negative number set to 0 (unvoiced). */
float* clean_f0(const float* f0, int nfrm)
{
    // At least one element is allocated, so an nfrm of 0 never asks calloc for zero bytes.
    float* c = (float*)calloc((size_t)(nfrm > 0 ? nfrm : 1), sizeof(float));
    if (!c) return NULL;
    // NaN fails the comparison and infinity fails isfinite, so both end as 0, like negative
    // values.
    for (int i = 0; i < nfrm; i++) c[i] = (f0[i] > 0.0f && isfinite(f0[i])) ? f0[i] : 0.0f;
    return c;
}

// Sample index of frame i, round(i * rate * thop): frame 10 at 16000 Hz with a 0.005 s hop lands
// on sample 800. The time is clamped to +-1e9 before rounding, and a NaN product fails the first
// test and becomes 1e9.
int frame_centre(int i, float rate, float thop)
{
    float t = (float)i * (rate * thop);
    if (!(t < 1e9f)) t = 1e9f;
    if (!(t > -1e9f)) t = -1e9f;
    return fm_round(t);
}

// Each row is freed and set to NULL, so a later call on the same array, or a later test of a row,
// sees it as empty; the row array itself is kept.
void free_rows(float** rows, int n)
{
    if (!rows) return;
    for (int i = 0; i < n; i++) {
        free(rows[i]);
        rows[i] = NULL;
    }
}

/* A new record holding count amplitudes and phases; NULL on failure. */
HarmonicRecord* make_record(int count, const float* ampl, const float* phase)
{
    HarmonicRecord* r = harm_new(count);
    if (!r) return NULL;
    for (int k = 0; k < count; k++) {
        r->ampl[k] = ampl[k];
        r->phase[k] = phase[k];
    }
    return r;
}

/* Fills counts, amplitudes and phases through the iterative analyser. */
void iterative_harmonics(const ModelParams* p, const float* wave, int nsamples, float rate, const float* f0, int nfrm,
                         int* counts, float** ampl, float** phase)
{
    // Options start from the analyser defaults, and only positive ModelParams values override
    // them, so a 0 leaves the default in place.
    HarmonicAnalysisOptions opts;
    hana_default_options(&opts);
    if (p->opt_hana_1 > 0) opts.niter = p->opt_hana_1;
    if (p->opt_hana_3 > 0) opts.statframes = p->opt_hana_3;
    if (p->opt_hana_4 > 0.0f) opts.tsmooth = p->opt_hana_4;
    // centre holds frame sample positions, fn holds F0 as a fraction of the rate, hf holds the F0
    // handed to the analyser; re and im receive its complex harmonic estimates.
    int* centre = (int*)calloc((size_t)nfrm, sizeof(int));
    float* fn = (float*)calloc((size_t)nfrm, sizeof(float));
    float* hf = (float*)calloc((size_t)nfrm, sizeof(float));
    float** re = (float**)calloc((size_t)nfrm, sizeof(float*));
    float** im = (float**)calloc((size_t)nfrm, sizeof(float*));
    int* nh = NULL;
    bool ok = centre && fn && hf && re && im;
    if (ok) {
        for (int i = 0; i < nfrm; i++) {
            centre[i] = frame_centre(i, rate, p->thop);
            fn[i] = f0[i] / rate;
            /* F0 above Nyquist carries no harmonic; the analyser refuses it */
            hf[i] = f0[i] <= rate * 0.5f ? f0[i] : 0.0f;
        }
        // floor(0.5 / fn) = floor(rate / (2 F0)) harmonics below Nyquist: 220 Hz at 16000 Hz gives
        // floor(36.36) = 36, and unvoiced frames (fn 0) get 0.
        nh = hana_half_reciprocal(fn, nfrm);
        ok = nh != NULL;
    }
    int M = 0;
    if (ok) {
        for (int i = 0; i < nfrm; i++) {
            // Counts are capped at maxnhar and floored at 0; M, the largest count, sizes every
            // re/im row so that any row can hold any frame's harmonics.
            counts[i] = nh[i] < p->maxnhar ? nh[i] : p->maxnhar;
            if (counts[i] < 0) counts[i] = 0;
            if (counts[i] > M) M = counts[i];
        }
        for (int i = 0; ok && i < nfrm; i++) {
            re[i] = (float*)calloc((size_t)(M > 0 ? M : 1), sizeof(float));
            im[i] = (float*)calloc((size_t)(M > 0 ? M : 1), sizeof(float));
            ok = re[i] && im[i];
        }
    }
    if (ok) {
        // The analyser writes counts[i] complex values per frame into re and im; the buffer it
        // returns is not used here and is only freed.
        float* synth = hana_analyze_frames(wave, nsamples, centre, hf, counts, nfrm, (int)rate, opts, re, im);
        if (synth) {
            free(synth);
            for (int i = 0; i < nfrm; i++) {
                ampl[i] = (float*)calloc((size_t)(counts[i] > 0 ? counts[i] : 1), sizeof(float));
                phase[i] = (float*)calloc((size_t)(counts[i] > 0 ? counts[i] : 1), sizeof(float));
                // On an allocation failure the loop stops, and later frames keep NULL rows, which
                // ana_harmonics then skips.
                if (!ampl[i] || !phase[i]) break;
                for (int k = 0; k < counts[i]; k++) {
                    // The magnitude and angle of each complex estimate give the amplitude and the
                    // phase.
                    ampl[i][k] = sqrtf(re[i][k] * re[i][k] + im[i][k] * im[i][k]);
                    phase[i][k] = atan2f(im[i][k], re[i][k]);
                }
            }
        } else {
            /* refused: nothing measured */
            for (int i = 0; i < nfrm; i++) counts[i] = -1;
        }
    } else {
        // A count of -1 marks every frame as unmeasured, here and in the refused branch above;
        // ana_harmonics skips negative counts.
        for (int i = 0; i < nfrm; i++) counts[i] = -1;
    }
    // re and im rows are freed only when the row arrays exist; counts, ampl and phase stay with
    // the caller.
    free_rows(re, re ? nfrm : 0);
    free_rows(im, im ? nfrm : 0);
    free(re);
    free(im);
    free(centre);
    free(fn);
    free(hf);
    free(nh);
}

} // namespace

void ana_harmonics(const ModelParams* params, const float* wave, int nsamples, float rate, const float* f0, int nfrm,
                   FrameSequence* fseq)
{
    // The frame count is cut to the sequence's length so that fseq->frames[i] stays in range.
    if (!params || !f0 || !fseq || nfrm < 1) return;
    if (nfrm > fseq_nframes(fseq)) nfrm = fseq_nframes(fseq);
    if (nfrm < 1) return;
    float* cf = clean_f0(f0, nfrm);
    int* counts = (int*)calloc((size_t)nfrm, sizeof(int));
    float** ampl = (float**)calloc((size_t)nfrm, sizeof(float*));
    float** phase = (float**)calloc((size_t)nfrm, sizeof(float*));
    // If any of the four buffers is missing, nothing is measured and only the cleanup runs.
    if (cf && counts && ampl && phase) {
        // Method 2 takes the iterative analyser. Any other value goes to ana_stft_peaks_harmonics
        // as use_czt, so 0 picks spectral peaks and every other value picks chirp-z.
        if (params->opt_harm_method != 2)
            ana_stft_peaks_harmonics(wave, nsamples, rate, cf, nfrm, params->thop, params->opt_peak_param,
                                     params->maxnhar, params->opt_harm_method, counts, ampl, phase);
        else
            iterative_harmonics(params, wave, nsamples, rate, cf, nfrm, counts, ampl, phase);
        for (int i = 0; i < nfrm; i++) {
            SlotContainer* fr = fseq->frames[i];
            // No record is made for unvoiced frames, missing frames, rows left NULL by an
            // allocation failure, or counts of -1 from a refused analysis.
            if (cf[i] == 0.0f || !fr || !ampl[i] || !phase[i] || counts[i] < 0) continue;
            HarmonicRecord* r = make_record(counts[i], ampl[i], phase[i]);
            // A record accepted by slots_attach goes to the frame's slot along with harm_free and
            // harm_copy; a refused one is freed here so it does not leak.
            if (r && slots_attach(fr, FRM_HM, r, harm_free, harm_copy) != 0) harm_free(r);
        }
    }
    if (ampl) free_rows(ampl, nfrm);
    if (phase) free_rows(phase, nfrm);
    free(ampl);
    free(phase);
    free(counts);
    free(cf);
}

void ana_channel_envelopes(const ModelParams* params, const float* wave, const float* residual, int nsamples,
                           float rate, const float* f0, int nfrm, FrameSequence* fseq)
{
    // Nothing is done without channels, and a negative sample count is treated as an empty signal.
    if (!params || !f0 || !fseq || nfrm < 1 || params->nchannel < 1) return;
    if (nfrm > fseq_nframes(fseq)) nfrm = fseq_nframes(fseq);
    if (nfrm < 1) return;
    if (nsamples < 0) nsamples = 0;
    float* cf = clean_f0(f0, nfrm);
    int* counts = (int*)calloc((size_t)nfrm, sizeof(int));
    float** ampl = (float**)calloc((size_t)nfrm, sizeof(float*));
    float** phase = (float**)calloc((size_t)nfrm, sizeof(float*));
    float* energies = (float*)calloc((size_t)nfrm, sizeof(float));
    int* centres = (int*)calloc((size_t)nfrm, sizeof(int));
    int* lengths = (int*)calloc((size_t)nfrm, sizeof(int));
    if (cf && counts && ampl && phase && energies && centres && lengths) {
        for (int i = 0; i < nfrm; i++) {
            centres[i] = frame_centre(i, rate, params->thop);
            // The energy window is two periods when voiced and two hops when unvoiced. round(16000
            // * 2 / 200) = 160 samples at 200 Hz, and round(16000 * 2 * 0.005) = 160 for a 5 ms
            // hop. It is then clamped to 1 .. 2^24.
            double L = cf[i] != 0.0f ? round((double)rate * 2.0 / (double)cf[i])
                                     : round((double)rate * 2.0 * (double)params->thop);
            lengths[i] = L < 16777216.0 ? (L > 1.0 ? (int)L : 1) : 16777216;
        }
        for (int ch = 0; ch < params->nchannel; ch++) {
            // Channel ch spans chanfreq[ch-1] .. chanfreq[ch], with the first channel starting at
            // 0 and the last ending at rate / 2.
            float lo = ch == 0 ? 0.0f : params->chanfreq[ch - 1];
            float hi = ch == params->nchannel - 1 ? rate / 2.0f : params->chanfreq[ch];
            const float* src = lo > 6000.0f ? wave : residual;
            // A missing source is tolerated only for an empty signal.
            if (!src && nsamples > 0) continue;
            // Band edges are passed as fractions of the rate; the returned band power is freed at
            // the end of each channel.
            float* p = dsp_band_power(src, nsamples, lo / rate, hi / rate);
            if (!p) continue;
            // The band power is analysed as a signal of its own with the same F0, which gives its
            // harmonic envelope; counts, ampl and phase are reused for every channel.
            ana_stft_peaks_harmonics(p, nsamples, rate, cf, nfrm, params->thop, params->opt_peak_param,
                                     params->maxnhare, params->opt_harm_method, counts, ampl, phase);
            ana_frame_means(p, nsamples, centres, lengths, nfrm, energies);
            for (int i = 0; i < nfrm; i++) {
                SlotContainer* fr = fseq->frames[i];
                NoiseRecord* nr = fr ? (NoiseRecord*)slots_get(fr, FRM_NM) : NULL;
                // Frames without an FRM_NM record, or whose record has fewer channels than ch + 1,
                // are left alone.
                if (!nr || ch >= nr->nchannel) continue;
                nr->chan_energy[ch] = energies[i];
                if (cf[i] == 0.0f || !ampl[i] || !phase[i] || !nr->chan_env[ch]) continue;
                HarmonicRecord* r = make_record(counts[i], ampl[i], phase[i]);
                if (r) {
                    // The envelope is copied into the record's existing chan_env slot, so the
                    // temporary record is freed right after.
                    harm_copy_into(nr->chan_env[ch], r);
                    harm_free(r);
                }
            }
            // Rows are released after every channel because ana_stft_peaks_harmonics allocates new
            // arrays without freeing old ones. Setting them to NULL also lets the next channel's
            // skip test see frames it did not fill.
            free_rows(ampl, nfrm);
            free_rows(phase, nfrm);
            free(p);
        }
    }
    if (ampl) free_rows(ampl, nfrm);
    if (phase) free_rows(phase, nfrm);
    free(ampl);
    free(phase);
    free(counts);
    free(energies);
    free(centres);
    free(lengths);
    free(cf);
}
