/*
 * hanaresynth.h: overlap-add resynthesis of per-frame complex harmonic
 * amplitudes into a waveform.
 */
#ifndef LIRENTA_ANALYSIS_HANARESYNTH_H
#define LIRENTA_ANALYSIS_HANARESYNTH_H

/*
 * Returns a new float[nwave] (zero-filled, then added into) that the
 * caller frees. Frame f contributes when f0_norm[f] != 0 and nhar[f] > 0:
 * its window spans from the previous to the next frame position
 * (2 (pos[1] - pos[0]) for the first frame, 2 (pos[f] - pos[f-1]) for
 * the last, pos[f+1] - pos[f-1] otherwise), a symmetric Hann window
 * computed in double precision; harmonic k (0-based) is the sinusoid of
 * (k + 1 - half_offset / 2) f0_norm[f] cycles per sample with modulus
 * and argument of harm_re[f][k] + i harm_im[f][k], its phase taken at
 * frame_pos[f] (window sample win_len / 2). The windowed frame signal is
 * added into the result; samples outside [0, nwave) are dropped. There
 * is no normalisation by the window overlap.
 *
 * Guards (policy): a frame whose window would be shorter than 2 samples
 * (equal or descending positions) is skipped, and so is every frame when
 * nfrm is 1 (no spacing exists). nfrm <= 0 gives nwave zeros.
 * NULL when nwave < 0 or memory runs out.
 */
float* hana_resynthesize(float* const* harm_re, float* const* harm_im, const int* nhar,
                         int nfrm, const int* frame_pos, const float* f0_norm, int half_offset,
                         int nwave);

#endif
