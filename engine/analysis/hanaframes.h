/*
 * hanaframes.h: joint harmonic analysis of a waveform frame by frame.
 *
 * hana_analyze_frames measures the complex amplitude of every harmonic of
 * every frame (hanawin.h), turns each back by the matching multiple of the
 * running phase of the fundamental so that a steady harmonic keeps a
 * nearly constant value, fuses every frame's measurement with the local
 * trend of its neighbours by inverse-variance weights (the measurement's
 * variance from the noise power near the harmonic, hanapower.h), and
 * refines the estimates over several passes of resynthesis
 * (hanaresynth.h) and re-measurement of the noise on the residual. It
 * returns the residual: the waveform minus the resynthesis of the final
 * estimates.
 *
 * Names used elsewhere for the same things:
 *   this module / services        other names
 *   opts.midpoints                half_harmonics, half_offset
 *   opts.statframes               smooth_span, mean_halfwidth
 *   opts.tsmooth                  power_span, smooth_seconds
 *   hana_harmonic_band_power      hana_harmonic_power, hana_band_power
 *   hana_resynthesize             hana_harmonic_polar
 *   noise scale (hanawin.h)       win_noise_gain, window_noise_gain
 *   band power matrix             harm_band_power, noise_power
 *
 * Harmonic matrices (outputs and work arrays): nfrm row pointers, row i a
 * float array; element [i][h] belongs to frame i and the component at
 * (h + 1) F0, or (h + 1/2) F0 with midpoints set.
 */
#ifndef LIRENTA_ANALYSIS_HANAFRAMES_H
#define LIRENTA_ANALYSIS_HANAFRAMES_H

/* The options, four 32-bit fields, passed by value. */
typedef struct HarmonicAnalysisOptions {
    int niter;      /* analysis passes; the first always runs (default 5) */
    int midpoints;  /* 0: harmonics k F0; 1: components (k - 1/2) F0 (default 0) */
    int statframes; /* half-width in frames of the trend windows, times
                       (1 + midpoints) (default 5) */
    float tsmooth;  /* half-width in seconds of the band-power averaging
                       across frames (default 0.026) */
} HarmonicAnalysisOptions;

/* Writes the defaults 5, 0, 5, 0.026f. */
void hana_default_options(HarmonicAnalysisOptions* opts);

/*
 * New int[n] (caller frees): floor(0.5 / x[i]) in double precision, the
 * number of harmonics below Nyquist for x = F0 / fs; 0 where x[i] is 0.
 * NaN gives 0 and quotients beyond the int range saturate at INT_MAX /
 * INT_MIN. NULL when n < 0 or memory runs out.
 */
int* hana_half_reciprocal(const float* x, int n);

/*
 * Analyses signal[0..nsample) at the frames frame_pos[0..nfrm) (sample
 * index of each frame's analysis instant), with F0 f0[i] in Hz (0 =
 * unvoiced) and nharm[i] components per frame, at sample rate fs.
 * Returns the residual, a new float[nsample] the caller frees. When
 * out_re and out_im are both non-NULL, row i of each (at least nharm[i]
 * floats) receives the final estimates of frame i for h < nharm[i]:
 * magnitude the sinusoid's amplitude, phase referred to frame_pos[i].
 * nfrm = 0 returns a copy of the signal; every nharm <= 0 likewise.
 *
 * Refused with NULL (nothing written), as the analysis is undefined
 * there:
 *  - nsample < 0, nfrm < 0, fs <= 0, a required pointer NULL;
 *  - an F0 that is negative, NaN, infinite or above fs / 2 (a period of
 *    less than one sample would stall the signal split);
 *  - frame positions that are not strictly ascending (a zero hop divides
 *    by zero and gives resynthesis windows shorter than 2 samples);
 *  - nfrm == 1 (no hop exists for the phase of the fundamental, and
 *    windows of one frame have no variance);
 *  - statframes < 1 or midpoints < 0 (trend windows of one frame or none).
 * NULL also when memory runs out (everything allocated is freed).
 */
float* hana_analyze_frames(const float* signal, int nsample, const int* frame_pos, const float* f0,
                           const int* nharm, int nfrm, int fs, HarmonicAnalysisOptions opts,
                           float** out_re, float** out_im);

/*
 * The two per-element rules of the fusion, exposed for testing.
 * hana_noise_var: 0.5 * (band_power * gain), the product in float, the
 * halving exact (double): the variance noise alone gives each of the real
 * and imaginary parts of a measured amplitude.
 * hana_excess_var: |var - noise_var| in double precision, stored as float:
 * the absolute value, not a clamp, so noise above the measured spread
 * still counts as spread (first pass).
 * hana_fuse: (smooth a + measured b) / (a + b), a = 1 / (dev_var + 1e-12),
 * b = 1 / (noise_var + 1e-12), each weight in double and rounded to float;
 * a negative dev_var is used as it is (refinement passes).
 */
/*
 * tsmooth seconds in samples: tsmooth * fs in float, rounded half away
 * from zero (1147 at 44100 Hz for 0.026 s); saturates at the int range,
 * NaN gives 0.
 */
int hana_power_span_samples(float tsmooth, int fs);

/*
 * Turns column h of each of the nfrm rows (maxharm columns) by
 * e^(-i k theta) when align != 0, e^(+i k theta) otherwise, with
 * k = h + 1, or 2h + 1 when midpoints != 0, theta the frame's phase given
 * as pc[i] = cos, ps[i] = sin. One phasor per frame advanced by complex
 * multiplication (its square with midpoints): no trigonometry per column.
 */
void hana_rotate(float** re, float** im, int nfrm, int maxharm, const float* pc, const float* ps,
                 int midpoints, int align);

double hana_noise_var(float band_power, float gain);
float hana_excess_var(float var, double noise_var);
float hana_fuse(float smooth, float measured, float dev_var, double noise_var);

#endif
