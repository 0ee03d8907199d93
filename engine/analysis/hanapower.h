/*
 * hanapower.h: power of a waveform in a band around every harmonic of
 * every frame, averaged over neighbouring frames.
 */
#ifndef LIRENTA_ANALYSIS_HANAPOWER_H
#define LIRENTA_ANALYSIS_HANAPOWER_H

/*
 * For every frame f with f0_norm[f] != 0 and nhar[f] != 0: N = round(4 /
 * f0_norm[f]) samples (four periods, halves away from zero), M the power
 * of two at or above N; the N samples from frame_pos[f] - N/2 (0 outside
 * the waveform) times the periodic Blackman window, zero-padded to M,
 * unscaled M-point FFT; P[k] = re^2 + im^2 for k <= K = M/2; E = sum w^2.
 * Harmonic h + 1 (h < nhar[f]) gets the band from bin trunc(max(0, c - F))
 * to trunc(min(K, c + F)), F = f0_norm[f] * M (float), c = (h + 1) F
 * rounded to float, the edges in double precision; its value is
 * sum P / (bins * E): for white noise of variance v the expected value
 * is v. An empty band (lower edge above K) has no value.
 * Then, for every frame j and h < nhar[j]: r = smooth_halfwidth / s
 * (integer division, s the spacing from the previous frame, frame 0 the
 * first spacing), harm_out[j][h] = mean of the positive band values of
 * harmonic h + 1 over frames j - r .. j + r (clipped), 0 when none. Other
 * elements of harm_out keep their values. nfrm < 1: nothing happens.
 *
 * Guards (policy): a frame whose four-period window would be shorter than
 * one sample (f0_norm above 8, negative or NaN) or longer than 2^28
 * samples is skipped like an unvoiced frame; a missing spacing (one
 * frame) or a zero spacing (equal positions) gives r = 0, the frame's own
 * value. Returns 0, or -1 when memory runs out (then harm_out is not
 * written).
 */
int hana_harmonic_band_power(const float* wave, int nwave, const int* frame_pos,
                             const float* f0_norm, const int* nhar, int nfrm,
                             int smooth_halfwidth, float** harm_out);

/* Window length N (samples) of the band-power analysis for a normalised
 * F0, four periods rounded half away from zero; 0 when it is outside the
 * analysed range (see the guards above). */
int hana_band_power_window_length(float f0_norm);

/* Bin range lo .. hi (inclusive) of the band of harmonic h + 1 for a
 * normalised F0 and an M-point transform, edges as described above; the
 * band is empty when lo > hi. */
void hana_band_bins(float f0_norm, int M, int h, int* lo, int* hi);

#endif
