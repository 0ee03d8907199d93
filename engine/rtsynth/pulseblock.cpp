/* pulseblock.cpp: harmonic sums and blocks of shaped glottal pulses. */
#include "rtsynth/pulseblock.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "dsp/dspfft.h"
#include "dsp/fastmath.h"
#include "dsp/harmonics.h"
#include "dsp/interp.h"
#include "model/conf.h"
#include "model/frame.h"
#include "rtsynth/glotbins.h"
#include "speech/lipradiation.h"
#include "speech/minphase.h"

float *rtsyn_sum_sinusoids(const RtSynthOptions *opts, const float *ampl, const float *phase, int32_t nhar,
                           float f0, int32_t nsamples)
{
    if (opts && opts->cost_switch) {
        const float c = fast_ln_coarse((float)nsamples) * opts->cost_slope;
        const float d = fast_ln_coarse((float)nhar) - opts->cost_offset;
        if (d > c) return dsp_harmonics_czt(ampl, phase, nhar, f0, nsamples);
    }
    return dsp_harmonics_osc(ampl, phase, nhar, f0, nsamples);
}

static int is_pow2(int32_t n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

/* Natural-log amplitudes of the vocal tract (V values on axis) at the
 * bins, with the low-frequency filter of the generator record applied
 * below its cut-off. */
static float *bin_envelope(const SlotContainer *frame, const float *vt, const float *axis, int32_t V,
                           const float *bin, int32_t P)
{
    float *env = dsp_interp1(axis, vt, V, bin, P);
    if (!env) return NULL;
    for (int32_t k = 0; k < P; k++) env[k] = (float)((double)env[k] * 0.115129255);
    const GlottalGenRecord *gg = (const GlottalGenRecord *)slots_get(frame, FRM_GGEN);
    if (gg && gg->filter_cutoff > 0.0f) {
        const float fc = gg->filter_cutoff;
        for (int32_t k = 0; k < P && bin[k] <= fc; k++) {
            const float q = gg->filter_slope * 0.6931472f * fast_log2(bin[k] / fc);
            env[k] = (float)((double)env[k] + (double)q * 0.1661);
        }
    }
    return env;
}

/* Vocal-tract minimum phases (V values on axis) at the frame's H
 * harmonics (NULL-free: an empty allocation for H = 0). */
static float *harmonic_min_phase(const float *vt, const float *axis, int32_t V, float f0, int32_t H)
{
    if (H <= 0) return (float *)calloc(1, sizeof(float));
    float *hf = (float *)malloc(((size_t)H + 1) * sizeof(float));
    float *amp = NULL, *mp = NULL;
    if (hf) {
        for (int32_t k = 0; k <= H; k++) hf[k] = (float)k * f0;
        amp = dsp_interp1(axis, vt, V, hf + 1, H);
        if (amp) {
            for (int32_t k = 0; k < H; k++) amp[k] = (float)exp((double)amp[k] / 20.0 * 2.3025851);
            mp = smod_min_phase(amp, H);
        }
    }
    free(hf);
    free(amp);
    return mp;
}

float *rtsyn_frame_harmonics(const SlotContainer *frame, const LfParams *pulses, const float *pulse_times,
                             int32_t npulse, int32_t lead_in, int32_t block_len, float fmax, float lip_radius,
                             float rate)
{
    const int32_t N = block_len;
    if (N < 1) return NULL;
    float *out = (float *)calloc((size_t)N, sizeof(float));
    if (!out) return NULL;

    float f0;
    const float *vt = (const float *)slots_get(frame, FRM_VTMAGN);
    const float *vs = (const float *)slots_get(frame, FRM_VSPHSE);
    if (npulse <= 0 || !is_pow2(N) || N < 2 || !vt || !vs || !slots_get_float(frame, FRM_F0, &f0) ||
        !(f0 > 0.0f) || lead_in < 0 || lead_in > N)
        return out;
    const int32_t V = carr_length(vt);
    const int32_t H = carr_length(vs);
    if (V < 2) return out;
    const int32_t P = N / 2 + 1;

    /* One block: transform work area (2N), bin axis, real and imaginary
     * parts. Only the spectrum, which the pulses add into, starts at 0: the
     * work area and the axis are written before they are read. */
    float *blk = (float *)malloc((size_t)N * 5 * sizeof(float));
    float *work = blk, *bin = blk ? blk + 2 * N : NULL, *re = blk ? blk + 3 * N : NULL;
    float *im = blk ? blk + 4 * N : NULL;
    if (blk) memset(re, 0, (size_t)N * 2 * sizeof(float));
    float *mp = NULL, *curve = NULL, *gain = NULL, *mag = NULL, *ph = NULL, *env = NULL;
    /* The vocal-tract axis: V points from 0 to fmax. */
    float *axis = (float *)malloc((size_t)V * sizeof(float));
    float m0 = 0.0f;
    if (!blk || !axis) goto done;
    for (int32_t k = 0; k < P; k++) bin[k] = (float)k * rate / (float)N;
    for (int32_t k = 0; k < V; k++) axis[k] = (float)k * fmax / (float)(V - 1);

    mp = harmonic_min_phase(vt, axis, V, f0, H);
    curve = (float *)malloc((size_t)P * sizeof(float));
    gain = (float *)malloc((size_t)P * sizeof(float));
    mag = NULL;
    ph = (float *)malloc((size_t)P * sizeof(float));
    if (!mp || !curve || !gain || !ph) goto done;
    if (rtsyn_glottal_frame_curve(frame, N, mp, H, bin, curve, &m0) != 0) goto done;
    rtsyn_glottal_pulse_gains(fmax, bin, m0, N, gain);
    {
        /* The frame part is shared by all pulses; a pulse's LF spectrum is
         * evaluated again only when its parameters differ from the pulse
         * before it. */
        LfParams last;
        for (int32_t i = 0; i < npulse; i++) {
            if (!mag || memcmp(&last, &pulses[i], sizeof(LfParams)) != 0) {
                free(mag);
                mag = lfm_pulse_spectrum(pulses[i], bin, P, ph);
                if (!mag) goto done;
                last = pulses[i];
            }
            const float shift = -pulse_times[i] - (float)lead_in;
            rtsyn_glottal_add_pulse_gains(gain, mag, ph, curve, shift, N, re, im);
        }
    }

    smod_lip_radiation_complex(lip_radius, rate / (float)N, P, re, im, 0);

    env = bin_envelope(frame, vt, axis, V, bin, P);
    if (!env) goto done;
    for (int32_t k = 0; k < P; k++) {
        const float g = fast_exp(env[k]);
        re[k] *= g;
        im[k] *= g;
    }

    if (N % 2 == 0) {
        re[N / 2] = re[N / 2 - 1];
        im[N / 2] = im[N / 2 - 1];
    }
    if (N >= 8) {
        /* The real path reads the lower half as the mirrored spectrum. */
        dsp_ifft_real(re, im, out, N, work);
    } else {
        for (int32_t k = P; k < N; k++) {
            re[k] = re[N - k];
            im[k] = -im[N - k];
        }
        dsp_fft(re, im, re, NULL, N, work, 1.0f);
        memcpy(out, re, (size_t)N * sizeof(float));
    }

    {
        const int32_t L1 = lead_in < 256 ? lead_in : 256;
        for (int32_t n = 0; n < L1; n++) out[n] *= (float)n / (float)L1;
        const int32_t L2 = N < 256 ? N : 256;
        for (int32_t n = N - L2; n < N; n++) out[n] *= (float)(N - n) / (float)L2;
    }
done:
    free(blk);
    free(axis);
    free(mp);
    free(curve);
    free(gain);
    free(mag);
    free(ph);
    free(env);
    return out;
}
