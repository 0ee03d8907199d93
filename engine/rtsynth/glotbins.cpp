/* glotbins.cpp: one LF glottal pulse's spectrum on an FFT bin grid. */
#include "rtsynth/glotbins.h"

#include <math.h>
#include <stdlib.h>

#include "dsp/fastmath.h"
#include "dsp/fastvec.h"
#include "dsp/interp.h"
#include "model/conf.h"

static const double kPi = 3.141592653589793;
static const double kHalfPi = 1.5707963267948966;

// Returns -1 without writing curve or m0 in the following cases: F0, Rd or FRM_VSPHSE is absent,
// F0 is not positive, nhar is negative, there are fewer residual phases than nhar, fft_size is
// below 2, or an allocation fails. Otherwise it fills curve[0 .. fft_size/2] and sets m0 to the
// reference pulse magnitude at F0.
int rtsyn_glottal_frame_curve(const SlotContainer *frame, int32_t fft_size, const float *vt_phase,
                              int32_t nhar, const float *bin_freq, float *curve, float *m0)
{
    float f0, rd;
    const float *vs = (const float *)slots_get(frame, FRM_VSPHSE);
    if (!slots_get_float(frame, FRM_F0, &f0) || !slots_get_float(frame, FRM_RD, &rd) || !vs) return -1;
    // The negated comparison also rejects a NaN F0.
    if (!(f0 > 0.0f) || nhar < 0 || carr_length(vs) < nhar || fft_size < 2) return -1;
    const int32_t B = fft_size / 2 + 1;

    // Each array has nhar + 1 entries: index 0 is the 0 Hz anchor and 1 .. nhar are the harmonics,
    // so the interpolation starts at DC.
    float *h = (float *)malloc(((size_t)nhar + 1) * sizeof(float));
    float *C = (float *)malloc(((size_t)nhar + 1) * sizeof(float));
    float *S = (float *)malloc(((size_t)nhar + 1) * sizeof(float));
    float *phi = (float *)malloc(((size_t)nhar + 1) * sizeof(float));
    float *ci = NULL, *si = NULL, *mag = NULL;
    int rc = -1;
    if (!h || !C || !S || !phi) goto done;

    for (int32_t k = 0; k <= nhar; k++) h[k] = (float)k * f0;
    {
        // The reference pulse for this frame's Rd at period 1/f0. Only its phases phi[1 .. nhar]
        // at the harmonics are kept; the magnitudes are freed at once.
        LfParams ref = lfm_params_from_rd(rd, 1.0f / f0, 1.0f);
        if (nhar >= 1) {
            float *m = lfm_pulse_spectrum(ref, h + 1, nhar, phi + 1);
            if (!m) goto done;
            free(m);
        }
        /* theta_0 = 0 at 0 Hz; theta_k from the residual phase. */
        C[0] = dsp_fast_cos(0.0f);
        S[0] = dsp_fast_sin(0.0f);
        if (nhar >= 1) {
            // c is the per-harmonic linear phase that makes harmonic 1 come out at d = 0.
            // Subtracting k * c removes the same time shift from every harmonic.
            const float c = (float)((double)vs[0] + kHalfPi - (double)phi[1]);
            for (int32_t k = 1; k <= nhar; k++) {
                const float p = (float)((double)phi[k] - kHalfPi);
                const float d = (vs[k - 1] - p) - (float)k * c;
                // Wraps d by the nearest whole multiple of 2 pi. Example: d = 7.0 gives m =
                // round(1.114) = 1 and r = 0.717.
                const double m = round((double)d * 0.5 / kPi);
                const float r = (float)((double)d - 2.0 * kPi * m);
                // vt_phase must hold at least nhar values, one per harmonic.
                const float theta = r + vt_phase[k - 1];
                C[k] = dsp_fast_cos(theta);
                S[k] = dsp_fast_sin(theta);
            }
        }
        // Interpolating the cosine and sine instead of the angle avoids jumps where the angle
        // wraps between harmonics; atan2 recovers the angle at each bin.
        ci = dsp_interp1(h, C, nhar + 1, bin_freq, B);
        si = dsp_interp1(h, S, nhar + 1, bin_freq, B);
        mag = lfm_pulse_spectrum(ref, &f0, 1, NULL);
        if (!ci || !si || !mag) goto done;
        /* Above the last harmonic the interpolated pair is held: its arc
         * tangent is taken once. */
        int32_t end = B;
        // Bit patterns are compared so that only exactly equal trailing pairs are trimmed.
        // Example: if bins 40 .. B-1 all hold one pair, end becomes 41.
        while (end > 1 && fm_bits(si[end - 1]) == fm_bits(si[end - 2]) && fm_bits(ci[end - 1]) == fm_bits(ci[end - 2]))
            end--;
        int32_t j = 0;
        // Vector steps of four bins run first, and the remaining bins are done one by one.
        for (; j + 4 <= end; j += 4) v4_store(curve + j, v4_atan2(v4_load(si + j), v4_load(ci + j)));
        for (; j < end; j++) curve[j] = atan2f(si[j], ci[j]);
        for (; j < B; j++) curve[j] = curve[end - 1];
        *m0 = mag[0];
        rc = 0;
    }
// Every path ends here, and freeing a null pointer does nothing, so a partial allocation is
// released correctly.
done:
    free(h);
    free(C);
    free(S);
    free(phi);
    free(ci);
    free(si);
    free(mag);
    return rc;
}

// Bin 0 is not written, and the gain falls as 1/f. Example: fmax 8000, bin frequency 400 and m0 2
// give (8000 / 400) / 2 = 10.
void rtsyn_glottal_pulse_gains(float fmax, const float *bin_freq, float m0, int32_t fft_size, float *gain)
{
    const int32_t half = fft_size / 2;
    for (int32_t j = 1; j <= half; j++) gain[j] = (fmax / bin_freq[j]) / m0;
}

/* Bins 1 .. half of one pulse; scale is 1/N when that is exact (N a power
 * of two), so that the product rounds as the quotient by N would. Four
 * bins at a time, the last few one by one, each with the same operations. */
template <bool kExactScale>
static void add_bins(const float *gain, const float *mag, const float *phase, const float *curve, float shift,
                     int32_t fft_size, float *out_re, float *out_im)
{
    const int32_t half = fft_size / 2;
    const float two_shift = 2.0f * shift;
    const double n = (double)fft_size, scale = 1.0 / n;
    int32_t j = 1;
    for (; j + 3 <= half; j += 4) {
        const V4f jf = V4f{(float)j, (float)(j + 1), (float)(j + 2), (float)(j + 3)};
        // This is the linear phase 2 pi j shift / N, which moves the pulse by shift samples.
        // Example: N = 1024, shift = 256 and j = 1 give pi/2.
        const V4d lin = __builtin_convertvector(jf * two_shift, V4d) * kPi;
        const V4d d = kExactScale ? lin * scale : lin / n;
        // The sum is formed in double and rounded to float at each step, exactly as in the scalar
        // tail, so vector and scalar bins agree.
        const V4f psi1 = __builtin_convertvector(__builtin_convertvector(v4_load(phase + j), V4d) + d, V4f);
        const V4f psi = __builtin_convertvector(
            (__builtin_convertvector(psi1, V4d) - kHalfPi) + __builtin_convertvector(v4_load(curve + j), V4d), V4f);
        // Results are added to out_re and out_im, so several pulses can accumulate in the same
        // arrays.
        const V4f a = v4_load(gain + j) * v4_load(mag + j);
        v4_store(out_re + j, v4_load(out_re + j) + a * v4_fast_cos(psi));
        v4_store(out_im + j, v4_load(out_im + j) + a * v4_fast_sin(psi));
    }
    for (; j <= half; j++) {
        const float a = gain[j] * mag[j];
        const double lin = (double)((float)j * two_shift) * kPi;
        float psi = (float)((double)phase[j] + (kExactScale ? lin * scale : lin / n));
        psi = (float)(((double)psi - kHalfPi) + (double)curve[j]);
        out_re[j] += a * dsp_fast_cos(psi);
        out_im[j] += a * dsp_fast_sin(psi);
    }
}

void rtsyn_glottal_add_pulse_gains(const float *gain, const float *mag, const float *phase, const float *curve,
                                   float shift, int32_t fft_size, float *out_re, float *out_im)
{
    // x & (x - 1) clears the lowest set bit, so the result is zero only for powers of two.
    // Example: 1024 & 1023 = 0, but 768 & 767 = 512.
    if (fft_size > 0 && (fft_size & (fft_size - 1)) == 0)
        add_bins<true>(gain, mag, phase, curve, shift, fft_size, out_re, out_im);
    else
        add_bins<false>(gain, mag, phase, curve, shift, fft_size, out_re, out_im);
}

void rtsyn_glottal_add_pulse(const float *mag, const float *phase, const float *curve, float m0,
                             float shift, float fmax, int32_t fft_size, const float *bin_freq,
                             float *out_re, float *out_im)
{
    if (fft_size < 2) return;
    // If this scratch array cannot be allocated, the pulse is skipped and nothing is added.
    float *gain = (float *)malloc(((size_t)fft_size / 2 + 1) * sizeof(float));
    if (!gain) return;
    rtsyn_glottal_pulse_gains(fmax, bin_freq, m0, fft_size, gain);
    rtsyn_glottal_add_pulse_gains(gain, mag, phase, curve, shift, fft_size, out_re, out_im);
    free(gain);
}

void rtsyn_glottal_harmonics(const SlotContainer *frame, int32_t fft_size, const float *vt_phase,
                             LfParams pulse, float shift, float fmax, int32_t nhar,
                             const float *bin_freq, float *out_re, float *out_im)
{
    if (fft_size < 2) return;
    const int32_t B = fft_size / 2 + 1;
    float *curve = (float *)malloc((size_t)B * sizeof(float));
    float *ph = (float *)malloc((size_t)B * sizeof(float));
    float *mag = NULL;
    float m0 = 0.0f;
    // If the frame curve cannot be built, nothing is added to the output.
    if (curve && ph && rtsyn_glottal_frame_curve(frame, fft_size, vt_phase, nhar, bin_freq, curve, &m0) == 0) {
        // The spectrum of the given pulse is taken at every bin, with its phases in ph. This
        // pulse's parameters come from the caller, not from the reference pulse that shaped the
        // curve.
        mag = lfm_pulse_spectrum(pulse, bin_freq, B, ph);
        if (mag) rtsyn_glottal_add_pulse(mag, ph, curve, m0, shift, fmax, fft_size, bin_freq, out_re, out_im);
    }
    free(curve);
    free(ph);
    free(mag);
}
