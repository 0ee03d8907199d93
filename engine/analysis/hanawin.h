/*
 * hanawin.h: complex amplitudes at the harmonics of F0 (or at the
 * midpoints between them) through pitch-adaptive Hann windows.
 */
#ifndef LIRENTA_ANALYSIS_HANAWIN_H
#define LIRENTA_ANALYSIS_HANAWIN_H

/*
 * Frame k is measured when f0[k] != 0 and nhar[k] != 0 (f0 in cycles per
 * sample). Its window: N = round(P / f0[k]) samples (P = 3 periods, or 6
 * with midpoints = 1; halves up), H = N / 2, samples frame_pos[k] - H ..
 * frame_pos[k] - H + N - 1 (0 outside [0, n)), symmetric Hann window in
 * double precision. Point h (h < nhar[k]) is the component at
 * (h + d) f0[k], d = 1 - midpoints / 2, measured by one chirp-z transform
 * of step 2 pi f0[k] (with midpoints the windowed segment is first
 * modulated by e^(+i pi f0 t)), its phase moved to frame_pos[k] and
 * scaled by 2 / sum(w): a cosine of amplitude A and phase theta at
 * frame_pos[k] measures A e^(i theta). Real and imaginary parts go to
 * amp_re[k][h] and amp_im[k][h]; unmeasured frames are not written.
 * Returns a new zero-filled float[nf] (caller frees): for each measured
 * frame 4 sum(w^2) / sum(w)^2, the expected squared magnitude of a point
 * for unit-variance white noise.
 *
 * Guards (policy): a frame whose f0 is negative, NaN or above 0.5, or
 * whose window would exceed 2^28 samples, is skipped like an unvoiced
 * one; points h >= N - 1 (beyond the window's transform) are written as
 * 0. NULL when nf < 0 or memory runs out.
 */
float* hana_period_windows(const float* x, int n, const int* frame_pos, const float* f0,
                           const int* nhar, int nf, int midpoints, float** amp_re,
                           float** amp_im);

#endif
