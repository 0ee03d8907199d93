/*
 * hanasplit.h: pitch-synchronous separation of a waveform into its
 * periodic (harmonic) and aperiodic (noise) parts.
 */
#ifndef LIRENTA_ANALYSIS_HANASPLIT_H
#define LIRENTA_ANALYSIS_HANASPLIT_H

/* Longest analysis window: four periods of the capped 2048-sample period. */
#define HANA_SPLIT_MAXLEN 8192

/*
 * Splits one voiced window of n = 4 P samples (n a multiple of 4, 4 to
 * 8192): seg is the plain segment, win its symmetric Hann window. work
 * holds twelve buffers of `stride` floats each (stride >= n), in this
 * order: seg_re, seg_im, wseg_re, wseg_im, aper_re, aper_im, per_re,
 * per_im, aper_pow, aper_mag, aper_wave, per_wave. The periodic spectrum
 * is twice the windowed segment's spectrum at the harmonic bins (every
 * fourth bin); the aperiodic one the plain spectrum minus it; at each
 * harmonic bin the aperiodic magnitude (from the neighbouring bins of the
 * windowed first aperiodic estimate) takes the share r of the bin,
 * g = sqrt(1 - r^2) stays periodic and r g moves to the aperiodic part.
 * On return the first n values of aper_wave (buffer 10) and per_wave
 * (buffer 11) hold the two parts in time, unwindowed, divided by n.
 */
void hana_split_window(const float* seg, const float* win, int n, float* work, int stride);

/*
 * Splits x[0..n) over Hann windows of four periods of the per-frame F0
 * contour (f0: cycles per sample, 0 = unvoiced; gaps filled linearly
 * between voiced frames, ends held), the period round(1 / F0) capped at
 * 2048 samples. The walk starts at sample 0 and belongs to the first
 * frame at or after its centre; a voiced window (frame's own f0 != 0) is
 * split by hana_split_window and advances by min(P, 256), an unvoiced one
 * goes whole to aper_out and advances by P. Both outputs are divided by
 * the window sum (which starts at 1e-10): samples no window reaches stay
 * 0. aper_out and per_out are distinct caller arrays of n floats, fully
 * overwritten when n >= 1 (untouched when n < 1); nf = 0 gives zeros.
 *
 * Returns 0, or -1 without a walk when an F0 value is negative, NaN or
 * above 2 (no period of at least one sample: the walk could not advance)
 * or when memory runs out; on -1 the outputs are zero when n >= 1.
 */
int hana_accumulate(const float* x, int n, const int* frame_pos, const float* f0, int nf,
                    float* aper_out, float* per_out);

#endif
