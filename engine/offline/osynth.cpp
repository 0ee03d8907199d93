/*
 * Renders a frame sequence offline into a periodic signal, a shaped noise signal and their sum.
 * Frame i is centred near sample i * hop, and the output spans nfrm + 1 hops. osyn_synthesize
 * checks the conf and frames, gathers the F0s, and runs osyn_periodic, then osyn_noise_excitation,
 * then osyn_shape_noise on that excitation. It then blends each frame's stored waveform segment
 * into the noise and adds the two signals. The periodic part either overlap-adds Hann-windowed
 * harmonic blocks, or in glottal mode crossfades those blocks with pulse-based synthesis through a
 * per-sample gain.
 */
#include "offline/osynth.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "dsp/bandavg.h"
#include "dsp/dspfft.h"
#include "dsp/fastmath.h"
#include "dsp/periodogram.h"
#include "dsp/resample.h"
#include "dsp/warpaxis.h"
#include "model/frame.h"
#include "model/frameutil.h"
#include "model/slots.h"
#include "rtsynth/pulseblock.h"
#include "speech/frameharm.h"
#include "speech/lfmodel.h"
#include "speech/noise.h"


// Caps the harmonics summed per frame; the phases buffer is sized to this cap.
#define OSYN_MAXHAR 2048

static float *zeros(int32_t n)
{
    return (float *)calloc(n > 0 ? (size_t)n : 1, sizeof(float));
}

/* Symmetric Hann window of n points, 0 at both ends (n >= 2). */
static float *hann(int32_t n)
{
    float *w = zeros(n);
    if (!w) return NULL;
    for (int32_t k = 0; k < n; k++) w[k] = (float)(0.5 * (1.0 - cos(2.0 * M_PI * (double)k / (double)(n - 1))));
    return w;
}

// Builds the harmonic record on demand with smod_frame_harmonics and reads the slot again. The
// result can still be NULL, and callers then skip the frame.
static const HarmonicRecord *frame_hm(SlotContainer *frame, const SlotContainer *conf)
{
    const HarmonicRecord *hm = (const HarmonicRecord *)slots_get(frame, FRM_HM);
    if (!hm) {
        smod_frame_harmonics(frame, conf);
        hm = (const HarmonicRecord *)slots_get(frame, FRM_HM);
    }
    return hm;
}

/* Windowed harmonic block of n samples centred on sample p, added to out. */
static void add_harmonic_block(const RtSynthOptions *options, const HarmonicRecord *hm, const float *phases, float f0,
                               float rate, const float *w, int32_t n, int32_t p, float *out, int32_t nsample)
{
    int32_t nh = hm->nhar < OSYN_MAXHAR ? hm->nhar : OSYN_MAXHAR;
    if (n < 2) return;
    float *s = rtsyn_sum_sinusoids(options, hm->ampl, phases, nh, f0 / rate, n);
    if (!s) return;
    for (int32_t k = 0; k < n; k++) {
        // The block starts n / 2 samples before p, and samples outside the output are dropped. For
        // example, n = 10 and p = 3 cover -2..7, so the first two are lost.
        int64_t idx = (int64_t)p + k - n / 2;
        if (idx >= 0 && idx < nsample) out[idx] += s[k] * w[k];
    }
    free(s);
}

float *osyn_plain_periodic(const RtSynthOptions *options, FrameSequence *seq, const float *f0s, int32_t nfrm,
                           float thop, float rate, int32_t nsample)
{
    float hop = thop * rate;
    // The window is twice the rounded hop, so Hann windows spaced one hop apart overlap by half.
    // For example, thop = 0.005 at 16000 Hz gives hop 80 and n = 160.
    int32_t n = 2 * fm_round_d((double)hop);
    float *out = zeros(nsample);
    float *phases = zeros(OSYN_MAXHAR);
    // With n < 2 the one-element window is never read, because add_harmonic_block returns at once
    // and the output stays silent.
    float *w = n >= 2 ? hann(n) : zeros(1);
    if (!out || !phases || !w) {
        free(out);
        out = NULL;
        goto done;
    }
    for (int32_t i = 0; i < nfrm; i++) {
        float f0 = f0s[i];
        // Unvoiced frames, with F0 0, add nothing.
        if (f0 == 0.0f) continue;
        const HarmonicRecord *hm = frame_hm(seq->frames[i], seq->conf);
        if (!hm) continue;
        float t = (float)i * hop;
        int32_t p = fm_round(t);
        float delta = t - (float)p;
        // The block is centred on rounded p while the frame lies at fractional t. Each harmonic j
        // + 1 is therefore shifted back by (j + 1) * 2*pi*f0*delta/rate. For example, f0 = 200,
        // delta = 0.3 and rate 16000 give phi ≈ 0.0236.
        float phi = (float)((double)f0 * ((double)(2.0f * delta) * M_PI / (double)rate));
        int32_t nh = hm->nhar < OSYN_MAXHAR ? hm->nhar : OSYN_MAXHAR;
        for (int32_t j = 0; j < nh; j++) phases[j] = (float)((double)hm->phase[j] - (double)(j + 1) * (double)phi);
        add_harmonic_block(options, hm, phases, f0, rate, w, n, p, out, nsample);
    }
// Reached on failure with out NULL as well; freeing NULL buffers is harmless.
done:
    free(phases);
    free(w);
    return out;
}

/* Mixed mode: harmonic sum A, pulse sum B and the per-sample gain G. */
static float *mixed_periodic(const RtSynthOptions *options, FrameSequence *seq, const float *f0s, int32_t nfrm,
                             float thop, float rate, int32_t nsample)
{
    float hop = thop * rate;
    int32_t n = 2 * fm_round_d((double)hop);
    // A collects harmonic blocks, B collects pulse synthesis, and G holds the gain before it is
    // reused as the output.
    float *A = zeros(nsample), *B = zeros(nsample), *G = zeros(nsample);
    float *w = n >= 2 ? hann(n) : zeros(1);
    if (!A || !B || !G || !w) {
        free(A), free(B), free(G), free(w);
        return NULL;
    }
    float fnyq = 0.0f, lipradius = 0.0f;
    // Pulse synthesis needs both CONF_FNYQ and CONF_LIPRADIUS. Without them B stays zero.
    int have_conf = slots_get_float(seq->conf, CONF_FNYQ, &fnyq) && slots_get_float(seq->conf, CONF_LIPRADIUS, &lipradius);
    // q is the previous frame's pulse time t1, g the running gain, r the first sample not yet
    // given a gain, and c a pulse counter kept in 0..3.
    float q = 0.0f, g = 0.0f;
    int32_t r = 0, c = 0;

    for (int32_t i = 0; i < nfrm; i++) {
        float f0 = f0s[i];
        if (f0 == 0.0f) continue;
        SlotContainer *frame = seq->frames[i];
        int32_t p = fm_trunc((float)i * hop);
        const float *vsphse = (const float *)slots_get(frame, FRM_VSPHSE);
        const float *vtmagn = (const float *)slots_get(frame, FRM_VTMAGN);
        float rd;
        // Frames lacking phase, magnitude or Rd are skipped entirely: q, g, r and c stay unchanged
        // and no harmonic block is added.
        if (!vsphse || !vtmagn || !slots_get_float(frame, FRM_RD, &rd)) continue;
        if (carr_length(vsphse) < 1) continue;
        int32_t flag_v = 0;
        int f = slots_get_int(frame, FRM_GGEN_FLAG, &flag_v) && flag_v == 1;
        int32_t nspec = carr_length(vtmagn);
        float T = rate / f0;

        LfParams lf = lfm_params_from_rd(rd, 1.0f / f0, 1.0f);
        float ph = 0.0f;
        float *mag = lfm_pulse_spectrum(lf, &f0, 1, &ph);
        free(mag);
        // The first pulse time t1 comes from the LF pulse's phase at f0 (less pi/2) minus the
        // frame's first phase. phi0 is vsphse[0] wrapped to about [-pi, pi], and the difference is
        // taken modulo 2*pi. For example, dd = pi and T = 80 give t1 = p + 40.
        double psi = (double)ph - M_PI / 2.0;
        double v = (double)vsphse[0];
        double phi0 = v - 2.0 * M_PI * round(v / (2.0 * M_PI));
        double dd = fmod(psi - phi0, 2.0 * M_PI);
        if (dd < 0.0) dd += 2.0 * M_PI;
        // Adding 2*pi to a tiny negative remainder can round to exactly 2*pi; resetting it keeps
        // dd in [0, 2*pi).
        if (dd >= 2.0 * M_PI) dd = 0.0;
        float d = (float)dd;
        float t1 = (float)((double)p + ((double)d / (2.0 * M_PI)) * (double)T);

        /* The gap limit and pulse count in double, so that extreme F0s
         * cannot overflow an int. */
        double Ld = trunc(2.0 * (double)(T > hop ? T : hop));
        // NaN also fails the test, so Ld is then bounded as well.
        if (!(Ld < 1e9)) Ld = 1e9;
        float gap = t1 - q;
        // Limits the span since the last pulse to Ld by moving q forward. For example, T = hop =
        // 80 gives Ld = 160, and a gap of 500 becomes 160.
        if ((double)gap > Ld) {
            q = (float)((double)t1 - Ld);
            gap = t1 - q;
        }
        // The pulse count is the gap in whole periods, and sigma the spacing that fills it
        // exactly. For example, gap 170 and T = 80 give m = 2 and sigma = 85.
        double md = round((double)(gap / T));
        int32_t m = fabs(md) < 1e7 ? (int32_t)md : 0;
        /* m = 0: no pulse; the spacing would be infinite or undefined, and
         * the gain moves at 1 / hop for a gap >= 0 and not at all below. */
        float sigma = m != 0 ? gap / (float)m : 0.0f;

        // Pulses are synthesised when there is at least one pulse, and the frame is flagged or the
        // counter is still above 0.
        if (m >= 1 && (f || c > 0) && have_conf) {
            float mx = 2.0f * sigma > (float)nspec ? 2.0f * sigma : (float)nspec;
            // N is the smallest power of two at least max(2 * sigma, nspec). For example, sigma =
            // 85 and nspec = 513 give N = 1024. Lengths from 2^24 up leave N at 0, and synthesis
            // is skipped.
            double Nd = pow(2.0, ceil(log2((double)mx)));
            int32_t N = Nd < (double)(1 << 24) ? (int32_t)Nd : 0;
            float *times = (float *)calloc((size_t)m, sizeof(float));
            LfParams *pulses = (LfParams *)calloc((size_t)m, sizeof(LfParams));
            const GlottalGenRecord *gg = (const GlottalGenRecord *)slots_get(frame, FRM_GGEN);
            if (times && pulses && N > 0) {
                for (int32_t j = 0; j < m; j++) {
                    float o = 0.0f;
                    LfParams pl = lf;
                    if (gg && gg->gen) {
                        LfParams shape = lfm_timing_to_shape(lf);
                        // The generator may reshape each pulse and return a time offset o in
                        // seconds, which is added as o * rate samples.
                        gg->gen(&shape, &o, gg->state, frame);
                        pl = lfm_shape_to_timing(shape);
                    }
                    pulses[j] = pl;
                    times[j] = ((float)j * sigma + q) + o * rate;
                }
                // Times are made relative to base = trunc(times[0]), and the block is placed back
                // at base below.
                int32_t base = fm_trunc(times[0]);
                for (int32_t j = 0; j < m; j++) times[j] -= (float)base;
                float *b = rtsyn_frame_harmonics(frame, pulses, times, m, fm_trunc(sigma), N, fnyq, lipradius, rate);
                if (b) {
                    for (int32_t k = 0; k < N; k++) {
                        // Output bin k lands at sample base + k - sigma (truncated). Samples
                        // outside the output are dropped.
                        float x = (float)(base + k) - sigma;
                        if (!(x > -1.0f && x < (float)nsample)) continue;
                        int32_t idx = fm_trunc(x);
                        if (idx >= 0 && idx < nsample) B[idx] += b[k];
                    }
                    free(b);
                }
            }
            free(times);
            free(pulses);
            // Flagged frames raise c by m up to 3, and other frames lower it by m down to 0. For
            // example, c = 2 and m = 2 on a flagged frame give 3.
            if (f)
                c = c + m > 3 ? 3 : c + m;
            else
                c = c - m < 0 ? 0 : c - m;
        }
        q = t1;
        float lambda;
        // The gain moves by at most 1 / min(sigma, hop) per sample. For example, sigma 85 and hop
        // 80 ramp it from 0 to 1 in 80 samples.
        if (m != 0)
            lambda = 1.0f / (sigma < hop ? sigma : hop);
        else
            lambda = gap >= 0.0f ? 1.0f / hop : 0.0f;

        // Gains fill samples r..p-1, clipped to the output length.
        int32_t end = p < nsample ? p : nsample;
        int block;
        // A full counter on a flagged frame ramps g up, stopping once it reaches 1. The harmonic
        // block is added only if g was below 1 before the ramp and p > r. Otherwise, a flagged
        // frame or a non-zero counter holds g, and anything else ramps g down toward 0.
        if (f && c == 3) {
            block = 0;
            if (p > r) {
                block = g < 1.0f;
                for (int32_t x = r; x < end; x++) {
                    if (g < 1.0f) g = g + lambda;
                    G[x] = g;
                }
            }
        } else if (f || c != 0) {
            for (int32_t x = r; x < end; x++) G[x] = g;
            block = 1;
        } else {
            for (int32_t x = r; x < end; x++) {
                if (g > 0.0f) g = g - lambda;
                G[x] = g;
            }
            block = 1;
        }
        r = p;
        if (block) {
            const HarmonicRecord *hm = frame_hm(frame, seq->conf);
            if (hm) add_harmonic_block(options, hm, hm->phase, f0, rate, w, n, p, A, nsample);
        }
    }
    free(w);
    // Crossfade A*(1-G) + B*G written into G. Samples after the last gain segment keep G = 0 and
    // carry A alone.
    for (int32_t x = 0; x < nsample; x++)
        G[x] = (float)((double)A[x] * (1.0 - (double)G[x]) + (double)(B[x] * G[x]));
    free(A);
    free(B);
    return G;
}

float *osyn_periodic(const RtSynthOptions *options, FrameSequence *seq, const float *f0s, int32_t nfrm, float thop,
                     float rate, int32_t nsample)
{
    // The glottal option selects the mixed mode; without options the plain overlap-add is used.
    if (options && options->glottal) return mixed_periodic(options, seq, f0s, nfrm, thop, rate, nsample);
    return osyn_plain_periodic(options, seq, f0s, nfrm, thop, rate, nsample);
}

// Each channel's band noise is scaled by the square root of an envelope contour. The contour is
// overlap-added from Hann-windowed frame envelopes: the channel's harmonic envelope plus its
// energy. The channels are then summed into out.
float *osyn_noise_excitation(const RtSynthOptions *options, const FrameSequence *seq, const float *f0s,
                             int32_t nfrm, float thop, float rate, int32_t nsample)
{
    float *out = zeros(nsample);
    if (!out) return NULL;
    const float *chanfreq = (const float *)slots_get(seq->conf, CONF_CHANFREQ);
    int32_t nchannel = 0;
    slots_get_int(seq->conf, CONF_NCHANNEL, &nchannel);
    float hop = thop * rate;
    int32_t nwin = fm_round_d(2.0 * (double)thop * (double)rate);
    /* Without band noise, or with envelope blocks of fewer than two samples,
     * the excitation stays silent. */
    if (nchannel < 1 || nwin < 2) return out;
    int32_t nbound = chanfreq ? carr_length(chanfreq) : 0;
    // Unvoiced frames, and channels whose frame has no envelope, are summed from a record with no
    // harmonics, leaving the energy term.
    HarmonicRecord *empty = harm_new(0);
    float *w = hann(nwin);
    if (!empty || !w) {
        harm_free(empty), free(w), free(out);
        return NULL;
    }

    for (int32_t ch = 0; ch < nchannel; ch++) {
        /* Boundaries the conf does not hold end the channel list. */
        if (ch > 0 && ch - 1 >= nbound) break;
        if (ch < nchannel - 1 && ch >= nbound) break;
        float lo = ch == 0 ? 0.0f : chanfreq[ch - 1];
        float hi = ch == nchannel - 1 ? rate / 2.0f : chanfreq[ch];
        // A channel starting at or above half the rate ends the list.
        if ((double)lo >= (double)rate / 2.0) break;
        float *noise = smod_noise_table(nsample, lo / rate, hi / rate);
        float *contour = zeros(nsample);
        if (!noise || !contour) {
            free(noise), free(contour), harm_free(empty), free(w);
            free(out);
            return NULL;
        }
        for (int32_t fr = 0; fr < nfrm; fr++) {
            const NoiseRecord *nm = (const NoiseRecord *)slots_get(seq->frames[fr], FRM_NM);
            float e = nm->chan_energy[ch];
            const HarmonicRecord *env = f0s[fr] > 0.0f ? nm->chan_env[ch] : empty;
            if (!env) env = empty;
            float *s = rtsyn_sum_sinusoids(options, env->ampl, env->phase, env->nhar, f0s[fr] / rate, nwin);
            if (!s) continue;
            for (int32_t j = 0; j < nwin; j++) {
                float v = s[j] + e;
                // The comparison also catches NaN. The floor of 1e-8 keeps the square root below
                // real and positive.
                if (!((double)v >= 1e-8)) v = (float)1e-8;
                v = v * w[j];
                // Frame fr's window starts at (fr - 1) * hop, so a 2-hop window is centred on fr *
                // hop. For example, hop 80 and fr = 2 cover samples 80..239.
                int32_t p = fm_round((float)j + (float)(fr - 1) * hop);
                if (p >= 0 && p < nsample) contour[p] += v;
            }
            free(s);
        }
        for (int32_t i = 0; i < nsample; i++) {
            noise[i] = (float)((double)noise[i] * sqrt((double)contour[i]));
            out[i] += noise[i];
        }
        free(contour);
        free(noise);
    }
    harm_free(empty);
    free(w);
    return out;
}

// For each frame, the windowed excitation's power spectrum is mapped onto the warped PSD axis. The
// frame's PSD in dB is divided by the root of that power to form a gain, which is applied to the
// spectrum. The inverse FFT is tapered and overlap-added at the frame centre.
float *osyn_shape_noise(const FrameSequence *seq, int32_t nfrm, float thop, float rate, const float *excitation,
                        int32_t nsample)
{
    float *out = zeros(nsample);
    if (!out) return NULL;
    int32_t K = 0;
    float fnyq = 0.0f, noswarp = 0.0f;
    slots_get_int(seq->conf, CONF_NPSD, &K);
    slots_get_float(seq->conf, CONF_FNYQ, &fnyq);
    slots_get_float(seq->conf, CONF_NOSWARP, &noswarp);
    float h = thop * rate;
    int32_t L = fm_round((2.0f * thop) * rate);
    // Windows under two samples, PSDs under two points, or no frames give silence.
    if (L < 2 || K < 2 || nfrm < 1) return out;
    // N is the smallest power of two at least 1.2 * L + 32. For example, L = 160 gives 224, hence
    // 256. Lengths above 2^26 give silence.
    double Nd = pow(2.0, ceil(log2(1.2 * (double)L + 32.0)));
    if (!(Nd <= (double)(1 << 26))) return out;
    int32_t N = (int32_t)Nd;
    int32_t H = N / 2;

    float *w = hann(L);
    float *axis = dsp_warped_axis(0.0f, fnyq, K, noswarp);
    // One block holds re, im and a 2N work area.
    float *block = zeros(4 * N);
    float *P = zeros(H + 1);
    float *seg = zeros(L);
    if (!w || !axis || !block || !P || !seg) {
        free(w), free(axis), free(block), free(P), free(seg), free(out);
        return NULL;
    }
    float E = 0.0f;
    // E is the window's energy, passed to dsp_power_spectrum.
    for (int32_t j = 0; j < L; j++) E += w[j] * w[j];
    float *re = block, *im = block + N, *work = block + 2 * N;

    for (int32_t i = 0; i < nfrm; i++) {
        const NoiseRecord *nm = (const NoiseRecord *)slots_get(seq->frames[i], FRM_NM);
        const float *p = nm->psd;
        float pmax = p[0];
        for (int32_t m = 1; m < K; m++)
            if (p[m] > pmax) pmax = p[m];
        // Frames whose whole PSD lies below -100 dB add nothing.
        if (pmax < -100.0f) continue;
        int32_t c = fm_round((float)i * h);
        for (int32_t j = 0; j < L; j++) {
            int64_t idx = (int64_t)c - L / 2 + j;
            seg[j] = (idx >= 0 && idx < nsample) ? excitation[idx] * w[j] : 0.0f;
        }
        memset(re, 0, (size_t)N * sizeof(float));
        // The segment sits centred in the zero-padded buffer, starting at H - L/2.
        memcpy(re + H - L / 2, seg, (size_t)L * sizeof(float));
        dsp_fft_real(re, re, im, N, work);
        dsp_power_spectrum(re, im, N, E, P);
        float *B = dsp_interp_extrap(P, H + 1, rate / 2.0f, axis, K);
        if (!B) continue;
        for (int32_t m = 0; m < K; m++) {
            float bp = B[m] * 44100.0f / rate;
            // 2.3025851 is ln 10, so exp(p/20 * ln 10) = 10^(p/20). For example, -20 dB gives 0.1,
            // divided by the root of the measured power rescaled by 44100 / rate.
            B[m] = (float)(exp((double)p[m] / 20.0 * 2.3025851) / sqrt((double)bp + 1e-8));
        }
        float *G = dsp_interp_to_grid(axis, B, K, H, rate / 2.0f);
        free(B);
        if (!G) continue;
        for (int32_t k = 0; k < H; k++) {
            re[k] = re[k] * G[k];
            im[k] = im[k] * G[k];
        }
        free(G);
        // The gain covers bins 0..H-1 only, so bin H repeats bin H - 1.
        re[H] = re[H - 1];
        im[H] = im[H - 1];
        /* The upper half mirrors the lower one: the real path's synthesis. */
        dsp_ifft_real(re, im, re, N, work);
        // Linear ramps of 16 samples take both ends of the block to 0; sample k and sample N - 1 -
        // k are scaled by k / 16.
        for (int32_t k = 0; k < 16; k++) {
            re[k] = re[k] * ((float)k / 16.0f);
            re[N - 1 - k] = re[N - 1 - k] * ((float)k / 16.0f);
        }
        for (int32_t k = 0; k < N; k++) {
            // Buffer sample k lands at c - H + k, putting the buffer's centre H on the frame
            // centre.
            int64_t idx = (int64_t)c - H + k;
            if (idx >= 0 && idx < nsample) out[idx] += re[k];
        }
    }
    free(w), free(axis), free(block), free(P), free(seg);
    return out;
}

void osyn_result_free(OfflineSynthResult *r)
{
    if (!r) return;
    free(r->signal);
    free(r->periodic);
    free(r->noise);
    free(r);
}

// Returns NULL when a required conf slot is missing, a frame lacks a model, or a frame's noise
// record is smaller than the conf sizes. It also returns NULL when the sizes are degenerate or any
// stage fails. options must not be NULL, since the rate comes from it.
OfflineSynthResult *osyn_synthesize(const RtSynthOptions *options, FrameSequence *seq)
{
    const SlotContainer *conf = seq->conf;
    static const int32_t need[] = {CONF_NFRM, CONF_THOP, CONF_NPSD, CONF_NOSWARP, CONF_FNYQ, CONF_NCHANNEL, CONF_CHANFREQ};
    for (int32_t s : need)
        if (!slots_get(conf, s)) return NULL;
    int32_t nfrm = 0, npsd = 0, nchannel = 0;
    float thop = 0.0f, rate = options->rate;
    slots_get_int(conf, CONF_NFRM, &nfrm);
    slots_get_float(conf, CONF_THOP, &thop);
    slots_get_int(conf, CONF_NPSD, &npsd);
    slots_get_int(conf, CONF_NCHANNEL, &nchannel);
    // A negative frame count is treated as zero frames.
    if (nfrm < 0) nfrm = 0;
    if (nfrm > 0 && (!seq->frames || seq->frames_len < nfrm)) return NULL;
    /* Windows of fewer than two samples and PSDs of one point cannot be
     * analysed; the stages rely on both. */
    if (!(thop > 0.0f) || !(rate > 0.0f) || !((double)thop * (double)rate * 2.0 >= 1.5) || npsd < 2) return NULL;
    for (int32_t i = 0; i < nfrm; i++) {
        SlotContainer *fr = seq->frames[i];
        if (!fr || !(frame_has_hnm(fr) || frame_has_sfm(fr))) return NULL;
        const NoiseRecord *nm = (const NoiseRecord *)slots_get(fr, FRM_NM);
        /* The stages read nchannel channels and npsd PSD points of each frame. */
        if (nm->nchannel < nchannel || nm->npsd < npsd) return NULL;
    }
    float hopf = thop * rate;
    // One hop follows the last frame. For example, 100 frames at hop 80 give 8080 samples. The 2e9
    // bound keeps the rounded count within int32_t.
    float total = hopf * (float)(nfrm + 1);
    if (!(total < 2e9f)) return NULL;
    int32_t nsample = fm_round(total);

    float *f0s = zeros(nfrm);
    OfflineSynthResult *res = (OfflineSynthResult *)calloc(1, sizeof(OfflineSynthResult));
    if (!f0s || !res) {
        free(f0s), free(res);
        return NULL;
    }
    // A frame without FRM_F0 keeps 0 and counts as unvoiced in every stage.
    for (int32_t i = 0; i < nfrm; i++) slots_get_float(seq->frames[i], FRM_F0, &f0s[i]);
    res->nsample = nsample;
    res->rate = rate;
    res->periodic = osyn_periodic(options, seq, f0s, nfrm, thop, rate, nsample);
    float *exc = osyn_noise_excitation(options, seq, f0s, nfrm, thop, rate, nsample);
    res->noise = exc ? osyn_shape_noise(seq, nfrm, thop, rate, exc, nsample) : NULL;
    free(exc);
    res->signal = zeros(nsample);
    free(f0s);
    // If any stage failed, all three buffers are freed with the result.
    if (!res->periodic || !res->noise || !res->signal) {
        osyn_result_free(res);
        return NULL;
    }

    float *noise = res->noise;
    for (int32_t i = 0; i < nfrm; i++) {
        const WaveRecord *wr = (const WaveRecord *)slots_get(seq->frames[i], FRM_TRS);
        if (!wr || !wr->samples || wr->n < 1 || !(wr->rate > 0.0f)) continue;
        int32_t start = fm_round((float)i * hopf);
        float offf = wr->t_offset * rate;
        if (!(fabsf(offf) < 1e9f)) continue;
        int32_t offset = fm_round(offf);
        int32_t len = 0;
        float *seg = dsp_resample(wr->samples, wr->n, rate / wr->rate, &len);
        if (!seg) continue;
        for (int32_t j = 0; j < len; j++) {
            // Fades of 64 samples at both ends, the end fade taking precedence. For example, with
            // len = 200, j = 10 gives 10/64 and j = 150 gives 50/64.
            float r;
            if (j > len - 64)
                r = (float)(len - j) / 64.0f;
            else if (j < 64)
                r = (float)j / 64.0f;
            else
                r = 1.0f;
            float a = r * wr->gain;
            int64_t p = (int64_t)start + offset + j;
            // Crossfades the resampled segment into the noise with weight a = fade * gain. The
            // segment is placed at the frame start plus its own offset.
            if (p >= 0 && p < nsample) noise[p] = (float)((double)(seg[j] * a) + (1.0 - (double)a) * (double)noise[p]);
        }
        free(seg);
    }
    // The final signal is the periodic part plus the noise, with the segments blended in.
    for (int32_t k = 0; k < nsample; k++) res->signal[k] = res->periodic[k] + noise[k];
    return res;
}
