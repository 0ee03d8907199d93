/*
 * hanaframes.cpp: joint harmonic analysis over frames.
 */
#include "analysis/hanaframes.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "analysis/hanapower.h"
#include "analysis/hanaresynth.h"
#include "analysis/hanasplit.h"
#include "analysis/hanastats.h"
#include "analysis/hanawin.h"
#include "dsp/interp.h"

// Defaults: five passes, harmonic rather than midpoint analysis, statistics over five frames, and
// a 26 ms power-smoothing time.
void hana_default_options(HarmonicAnalysisOptions* opts)
{
    opts->niter = 5;
    opts->midpoints = 0;
    opts->statframes = 5;
    opts->tsmooth = 0.026f;
}

// Computes floor(0.5 / x) per element, clamped to the int range. 0 and NaN leave 0, x = 220/16000
// gives 36, and a negative x gives a negative result.
int* hana_half_reciprocal(const float* x, int n)
{
    if (n < 0) return NULL;
    int* out = (int*)calloc(n > 0 ? (size_t)n : 1, sizeof(int));
    if (!out) return NULL;
    for (int i = 0; i < n; i++) {
        if (x[i] == 0.0f || x[i] != x[i]) continue;
        double q = floor(0.5 / (double)x[i]);
        if (q >= (double)INT_MAX)
            out[i] = INT_MAX;
        else if (q <= (double)INT_MIN)
            out[i] = INT_MIN;
        else
            out[i] = (int)q;
    }
    return out;
}

double hana_noise_var(float band_power, float gain)
{
    float p = band_power * gain;
    return 0.5 * (double)p;
}

// The absolute difference keeps the result non-negative even when the measured variance is below
// the noise variance.
float hana_excess_var(float var, double noise_var)
{
    return (float)fabs((double)var - noise_var);
}

static float inv_weight(double v) { return (float)(1.0 / (v + 1e-12)); }

// Inverse-variance weighting of the smoothed value and the measurement: dev_var 1 and noise_var 3
// give weights 1 and 1/3, so the result is 0.75 smooth + 0.25 measured. The 1e-12 in inv_weight
// keeps a zero variance finite.
float hana_fuse(float smooth, float measured, float dev_var, double noise_var)
{
    float a = inv_weight((double)dev_var);
    float b = inv_weight(noise_var);
    float x = smooth * a;
    float y = measured * b;
    return (x + y) / (a + b);
}

/* ---- harmonic matrices ---- */

static void mat_free(float** m, int nrows)
{
    if (!m) return;
    for (int i = 0; i < nrows; i++) free(m[i]);
    free(m);
}

static float** mat_new(int nrows, int ncols)
{
    // Rows are zero-filled; if a row fails, the rows already made are freed and NULL is returned.
    float** m = (float**)calloc(nrows > 0 ? (size_t)nrows : 1, sizeof(float*));
    if (!m) return NULL;
    for (int i = 0; i < nrows; i++) {
        m[i] = (float*)calloc(ncols > 0 ? (size_t)ncols : 1, sizeof(float));
        if (!m[i]) {
            mat_free(m, i);
            return NULL;
        }
    }
    return m;
}

// Multiplies harmonic index h of frame i by a unit rotor: (c + is)^(h+1) normally, or (c +
// is)^(2h+1) with midpoints, because the step is then squared (angles theta, 3 theta, 5 theta and
// so on). align negates s, so a call with align 1 followed by one with align 0 restores the values
// up to rounding.
void hana_rotate(float** re, float** im, int nfrm, int maxharm, const float* pc,
                   const float* ps, int midpoints, int align)
{
    for (int i = 0; i < nfrm; i++) {
        float c = pc[i];
        float s = align ? -ps[i] : ps[i];
        float ur, ui;
        if (midpoints) {
            float cc = c * c, ss = s * s;
            ur = cc - ss;
            ui = (c + c) * s;
        } else {
            ur = c;
            ui = s;
        }
        float pr = c, pi = s;
        for (int h = 0; h < maxharm; h++) {
            float a = re[i][h], b = im[i][h];
            float t1 = pr * a, t2 = pi * b;
            float t3 = a * pi, t4 = b * pr;
            re[i][h] = t1 - t2;
            im[i][h] = t3 + t4;
            float n1 = pr * ur, n2 = pi * ui;
            float n3 = ui * pr, n4 = ur * pi;
            pr = n1 - n2;
            pi = n3 + n4;
        }
    }
}

// Slots of Work.m, each nfrm by maxharm: band power, measurements, estimates, trend, detrended
// mean, variance and smoothed variance, with separate real and imaginary parts where paired.
enum {
    M_BAND, M_RE, M_IM, M_EST_RE, M_EST_IM, M_MEAN_RE, M_MEAN_IM,
    M_DMEAN_RE, M_DMEAN_IM, M_VAR_RE, M_VAR_IM, M_VSM_RE, M_VSM_IM, M_COUNT
};

// Scratch state for hana_analyze_frames, zeroed first so that work_free can run at any failure
// point. residual is the returned signal, other is the complementary part during stage A, and pc
// and ps hold each frame's alignment rotor.
typedef struct {
    float** m[M_COUNT];
    float* f0n_filled;
    float* f0n_raw;
    float* gain;
    float* pc;
    float* ps;
    int* span1;
    int* span2;
    float* residual;
    float* other;
    int nfrm;
} Work;

static void work_free(Work* w, int keep_residual)
{
    // keep_residual leaves residual alive for a successful return.
    for (int k = 0; k < M_COUNT; k++) mat_free(w->m[k], w->nfrm);
    free(w->f0n_filled); free(w->f0n_raw); free(w->gain); free(w->pc); free(w->ps);
    free(w->span1); free(w->span2); free(w->other);
    if (!keep_residual) free(w->residual);
}

/* residual = signal - resynthesis of the current estimates. */
static int resynth_residual(Work* w, const float* signal, int nsample, const int* frame_pos,
                            const int* nharm, int nfrm, int midpoints)
{
    // Midpoint analysis resynthesises from the raw F0 with its zeros; harmonic analysis uses the
    // gap-filled track.
    float* syn = hana_resynthesize(w->m[M_EST_RE], w->m[M_EST_IM], nharm, nfrm, frame_pos,
                                   midpoints ? w->f0n_raw : w->f0n_filled, midpoints, nsample);
    if (!syn) return -1;
    for (int j = 0; j < nsample; j++) w->residual[j] = signal[j] - syn[j];
    free(syn);
    return 0;
}

/* The estimates from the detrended measurements, the detrended trend and
 * the variance of the estimates (matrices var_re and var_im). */
static void fuse_estimates(Work* w, int maxharm, int var_re, int var_im)
{
    // Each estimate fuses the detrended local mean with the detrended measurement, weighted by the
    // chosen variance and by the noise variance from the band power.
    for (int part = 0; part < 2; part++) {
        float** est = w->m[part ? M_EST_IM : M_EST_RE];
        float** dm = w->m[part ? M_DMEAN_IM : M_DMEAN_RE];
        float** x = w->m[part ? M_IM : M_RE];
        float** v = w->m[part ? var_im : var_re];
        for (int i = 0; i < w->nfrm; i++)
            for (int h = 0; h < maxharm; h++)
                est[i][h] = hana_fuse(dm[i][h], x[i][h], v[i][h],
                                      hana_noise_var(w->m[M_BAND][i][h], w->gain[i]));
    }
}

/* Puts the trend back on the estimates and the measurements. */
static void restore_trend(Work* w, int maxharm)
{
    for (int i = 0; i < w->nfrm; i++)
        for (int h = 0; h < maxharm; h++) {
            // The trend is added back to both estimates and measurements, because the next pass
            // subtracts a new trend from the measurements as well.
            w->m[M_EST_RE][i][h] = w->m[M_EST_RE][i][h] + w->m[M_MEAN_RE][i][h];
            w->m[M_EST_IM][i][h] = w->m[M_EST_IM][i][h] + w->m[M_MEAN_IM][i][h];
            w->m[M_RE][i][h] = w->m[M_RE][i][h] + w->m[M_MEAN_RE][i][h];
            w->m[M_IM][i][h] = w->m[M_IM][i][h] + w->m[M_MEAN_IM][i][h];
        }
}

// Samples in the power-smoothing span: 0.026 s at 16000 Hz gives 416. NaN gives 0 and results
// outside the int range saturate; 2147483520 is the largest float below 2^31.
int hana_power_span_samples(float tsmooth, int fs)
{
    float p = tsmooth * (float)fs;
    if (p != p) return 0;
    float r = roundf(p);
    if (r >= 2147483520.0f) return INT_MAX;
    if (r <= -2147483648.0f) return INT_MIN;
    return (int)r;
}

float* hana_analyze_frames(const float* signal, int nsample, const int* frame_pos, const float* f0,
                           const int* nharm, int nfrm, int fs, HarmonicAnalysisOptions opts,
                           float** out_re, float** out_im)
{
    /* ---- argument checks (see the header) ---- */
    if (nsample < 0 || nfrm < 0 || fs <= 0 || nfrm == 1) return NULL;
    if (nsample > 0 && !signal) return NULL;
    if (nfrm > 0 && (!frame_pos || !f0 || !nharm)) return NULL;
    if (opts.statframes < 1 || opts.midpoints < 0) return NULL;
    const float nyq = 0.5f * (float)fs;
    // F0 must lie in 0 .. fs/2, which NaN fails, and frame positions must increase strictly so
    // that every hop is positive.
    for (int i = 0; i < nfrm; i++) {
        if (!(f0[i] >= 0.0f && f0[i] <= nyq)) return NULL;
        if (i > 0 && frame_pos[i] <= frame_pos[i - 1]) return NULL;
    }

    const int mid = opts.midpoints;
    Work w;
    memset(&w, 0, sizeof w);
    w.nfrm = nfrm;

    /* ---- stage A: sizes, contours, signal split ---- */
    int maxharm = 0;
    for (int i = 0; i < nfrm; i++)
        if (nharm[i] > maxharm) maxharm = nharm[i];
    const int power_span_n = hana_power_span_samples(opts.tsmooth, fs);
    const float fsf = (float)fs;
    size_t nf1 = nfrm > 0 ? (size_t)nfrm : 1;

    // Gaps in F0 are filled for window lengths and phase tracking, while the raw copy keeps the
    // zeros; both are then divided by fs.
    w.f0n_filled = dsp_fill_gaps(f0, nfrm);
    w.f0n_raw = (float*)calloc(nf1, sizeof(float));
    w.residual = (float*)calloc(nsample > 0 ? (size_t)nsample : 1, sizeof(float));
    w.other = (float*)calloc(nsample > 0 ? (size_t)nsample : 1, sizeof(float));
    if (!w.f0n_filled || !w.f0n_raw || !w.residual || !w.other) goto fail;
    for (int i = 0; i < nfrm; i++) {
        w.f0n_filled[i] = w.f0n_filled[i] / fsf;
        w.f0n_raw[i] = f0[i] / fsf;
    }
    {
        /* The kept part: aperiodic for harmonics, periodic for midpoints. */
        float* aper = mid ? w.other : w.residual;
        float* per = mid ? w.residual : w.other;
        // hana_accumulate writes both parts, but only the kept one survives, as residual; other is
        // freed right away.
        if (hana_accumulate(signal, nsample, frame_pos, w.f0n_filled, nfrm, aper, per) != 0)
            goto fail;
        free(w.other);
        w.other = NULL;
    }

    /* ---- stage B: measurement and phase alignment ---- */
    for (int k = 0; k < M_COUNT; k++) {
        if (k == M_VSM_RE || k == M_VSM_IM) continue; /* stage C2 makes these */
        w.m[k] = mat_new(nfrm, maxharm);
        if (!w.m[k]) goto fail;
    }
    // Band power of the kept part per harmonic, smoothed over power_span_n samples, feeds the
    // noise variance.
    if (hana_harmonic_band_power(w.residual, nsample, frame_pos, w.f0n_filled, nharm, nfrm,
                                 power_span_n, w.m[M_BAND]) != 0)
        goto fail;
    // Measured harmonic values go to M_RE and M_IM; the returned per-frame gain scales the noise
    // variance.
    w.gain = hana_period_windows(signal, nsample, frame_pos, w.f0n_filled, nharm, nfrm, mid,
                                 w.m[M_RE], w.m[M_IM]);
    w.pc = (float*)calloc(nf1, sizeof(float));
    w.ps = (float*)calloc(nf1, sizeof(float));
    w.span1 = (int*)calloc(nf1, sizeof(int));
    w.span2 = (int*)calloc(nf1, sizeof(int));
    if (!w.gain || !w.pc || !w.ps || !w.span1 || !w.span2) goto fail;

    if (nfrm > 0) {
        const double c = mid ? 1.0 : 2.0;
        const double pi = 3.141592653589793;
        float theta = 0.0f;
        for (int i = 0; i < nfrm; i++) {
            // Frame 0 takes its hop from frame 1, which is why a single frame is refused at the
            // top.
            int hop = i == 0 ? frame_pos[1] - frame_pos[0] : frame_pos[i] - frame_pos[i - 1];
            // Phase advance of F0 over the hop is 2 pi f0n hop, or half that with midpoints; 200
            // Hz at 16000 Hz over 80 samples gives exactly 2 pi. theta accumulates it across
            // frames.
            double inc = (((double)w.f0n_filled[i] * pi) * (double)hop) * c;
            theta = i == 0 ? (float)inc : (float)((double)theta + inc);
            w.pc[i] = cosf(theta);
            w.ps[i] = sinf(theta);
        }
        // Rotating each harmonic back by its multiple of theta lines up a steady harmonic's phase
        // across frames before the statistics are taken.
        hana_rotate(w.m[M_RE], w.m[M_IM], nfrm, maxharm, w.pc, w.ps, mid, 1);
    }

    /* ---- stage C1: trend, residual, excess variance ---- */
    for (int i = 0; i < nfrm; i++) {
        // span1 = statframes (mid + 1) and span2 = 3 mid + 1, which give 5 and 1 with the
        // defaults.
        w.span1[i] = opts.statframes * mid + opts.statframes;
        w.span2[i] = 3 * mid + 1;
    }
    // The trend is taken and subtracted, then the mean and variance of the detrended values are
    // taken again; that second call overwrites the variance from the first.
    hana_mean_var(w.m[M_RE], maxharm, nfrm, w.span1, w.m[M_MEAN_RE], w.m[M_VAR_RE]);
    hana_mean_var(w.m[M_IM], maxharm, nfrm, w.span1, w.m[M_MEAN_IM], w.m[M_VAR_IM]);
    for (int i = 0; i < nfrm; i++)
        for (int h = 0; h < maxharm; h++) {
            w.m[M_RE][i][h] = w.m[M_RE][i][h] - w.m[M_MEAN_RE][i][h];
            w.m[M_IM][i][h] = w.m[M_IM][i][h] - w.m[M_MEAN_IM][i][h];
        }
    hana_mean_var(w.m[M_RE], maxharm, nfrm, w.span1, w.m[M_DMEAN_RE], w.m[M_VAR_RE]);
    hana_mean_var(w.m[M_IM], maxharm, nfrm, w.span1, w.m[M_DMEAN_IM], w.m[M_VAR_IM]);
    for (int i = 0; i < nfrm; i++)
        for (int h = 0; h < maxharm; h++) {
            double nv = hana_noise_var(w.m[M_BAND][i][h], w.gain[i]);
            // Keeps only the variance beyond what noise explains, as an absolute difference.
            w.m[M_VAR_RE][i][h] = hana_excess_var(w.m[M_VAR_RE][i][h], nv);
            w.m[M_VAR_IM][i][h] = hana_excess_var(w.m[M_VAR_IM][i][h], nv);
        }

    /* ---- stage C2: first-pass fusion ---- */
    w.m[M_VSM_RE] = mat_new(nfrm, maxharm);
    w.m[M_VSM_IM] = mat_new(nfrm, maxharm);
    if (!w.m[M_VSM_RE] || !w.m[M_VSM_IM]) goto fail;
    for (int h = 0; h < maxharm; h++)
        for (int i = 0; i < nfrm; i++) {
            // Excess variance is averaged over span2 frames on each side, clipped at the ends:
            // with span2 1, frame 0 averages frames 0 and 1.
            int lo = i - w.span2[i] < 0 ? 0 : i - w.span2[i];
            int hi = i + w.span2[i] > nfrm - 1 ? nfrm - 1 : i + w.span2[i];
            float cnt = 0.0f, sr = 0.0f, si = 0.0f;
            for (int j = lo; j <= hi; j++) {
                cnt = cnt + 1.0f;
                sr = sr + w.m[M_VAR_RE][j][h];
                si = si + w.m[M_VAR_IM][j][h];
            }
            w.m[M_VSM_RE][i][h] = sr / cnt;
            w.m[M_VSM_IM][i][h] = si / cnt;
        }
    fuse_estimates(&w, maxharm, M_VSM_RE, M_VSM_IM);
    // The smoothed variance is needed only for this fusion.
    mat_free(w.m[M_VSM_RE], nfrm);
    mat_free(w.m[M_VSM_IM], nfrm);
    w.m[M_VSM_RE] = w.m[M_VSM_IM] = NULL;
    restore_trend(&w, maxharm);
    // Estimates are rotated forward, back into signal phase, before resynthesis.
    hana_rotate(w.m[M_EST_RE], w.m[M_EST_IM], nfrm, maxharm, w.pc, w.ps, mid, 0);

    /* ---- stage D: resynthesis and refinement passes ---- */
    if (resynth_residual(&w, signal, nsample, frame_pos, nharm, nfrm, mid) != 0) goto fail;
    // Each further pass, niter - 1 in all, recomputes band power from the new residual and
    // realigns the estimates. It then takes trend and statistics from the estimates rather than
    // the measurements, detrends both, fuses with the unsmoothed variance and resynthesises. An
    // niter of 1 or less leaves the first pass as the result.
    for (int pass = 1; pass < opts.niter; pass++) {
        if (hana_harmonic_band_power(w.residual, nsample, frame_pos, w.f0n_filled, nharm, nfrm,
                                     power_span_n, w.m[M_BAND]) != 0)
            goto fail;
        hana_rotate(w.m[M_EST_RE], w.m[M_EST_IM], nfrm, maxharm, w.pc, w.ps, mid, 1);
        hana_mean_var(w.m[M_EST_RE], maxharm, nfrm, w.span1, w.m[M_MEAN_RE], w.m[M_VAR_RE]);
        hana_mean_var(w.m[M_EST_IM], maxharm, nfrm, w.span1, w.m[M_MEAN_IM], w.m[M_VAR_IM]);
        for (int i = 0; i < nfrm; i++)
            for (int h = 0; h < maxharm; h++) {
                w.m[M_EST_RE][i][h] = w.m[M_EST_RE][i][h] - w.m[M_MEAN_RE][i][h];
                w.m[M_EST_IM][i][h] = w.m[M_EST_IM][i][h] - w.m[M_MEAN_IM][i][h];
                w.m[M_RE][i][h] = w.m[M_RE][i][h] - w.m[M_MEAN_RE][i][h];
                w.m[M_IM][i][h] = w.m[M_IM][i][h] - w.m[M_MEAN_IM][i][h];
            }
        hana_mean_var(w.m[M_EST_RE], maxharm, nfrm, w.span1, w.m[M_DMEAN_RE], w.m[M_VAR_RE]);
        hana_mean_var(w.m[M_EST_IM], maxharm, nfrm, w.span1, w.m[M_DMEAN_IM], w.m[M_VAR_IM]);
        fuse_estimates(&w, maxharm, M_VAR_RE, M_VAR_IM);
        restore_trend(&w, maxharm);
        hana_rotate(w.m[M_EST_RE], w.m[M_EST_IM], nfrm, maxharm, w.pc, w.ps, mid, 0);
        if (resynth_residual(&w, signal, nsample, frame_pos, nharm, nfrm, mid) != 0) goto fail;
    }

    /* ---- results ---- */
    if (out_re && out_im && nfrm > 0)
        for (int i = 0; i < nfrm; i++)
            for (int h = 0; h < nharm[i]; h++) {
                // Only nharm[i] values per frame are copied, so each of the caller's rows must
                // hold that many.
                out_re[i][h] = w.m[M_EST_RE][i][h];
                out_im[i][h] = w.m[M_EST_IM][i][h];
            }
    work_free(&w, 1);
    // residual was kept by work_free and now belongs to the caller, who frees it.
    return w.residual;

fail:
    // Every pointer in w is either NULL or owned, since w was zeroed, so the shared cleanup works
    // from any stage.
    work_free(&w, 0);
    return NULL;
}
