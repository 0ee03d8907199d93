/*
 * glotbins.h: the spectrum of one LF glottal pulse on an FFT bin grid.
 *
 * Bin j (frequency f_j) of a block of N points receives
 *   (fmax / M0) * X(f_j) / (i f_j) * exp(i (2 pi j shift / N + P(f_j)))
 * where X is the pulse's LF spectrum, M0 the magnitude of the frame's
 * reference pulse (its Rd, T0 = 1/F0, Ee = 1) at F0, and P the frame's
 * phase curve: per harmonic the stored voice-source phase minus the
 * reference pulse's phase (its linear part removed so that harmonic 1's
 * difference is 0, wrapped to [-pi, pi]) plus vt_phase, interpolated
 * between harmonics on the unit circle. Only bins 1 .. N/2 are added to.
 *
 * The frame part (phase curve and M0) and the pulse part are offered
 * separately so that a block of several pulses of one frame builds the
 * frame part once; rtsyn_glottal_harmonics is the two together.
 */
#ifndef LIRENTA_RTSYNTH_GLOTBINS_H
#define LIRENTA_RTSYNTH_GLOTBINS_H

#include <stdint.h>

#include "model/slots.h"
#include "speech/lfmodel.h"

/*
 * Adds one pulse's spectrum to out_re / out_im (bins 1 .. fft_size/2).
 * frame holds FRM_F0 (> 0), FRM_RD and FRM_VSPHSE with at least nhar
 * values; vt_phase holds nhar phases (harmonic k at k - 1); bin_freq the
 * fft_size/2 + 1 ascending bin frequencies from 0. Nothing is added when
 * a slot is missing, F0 is not positive, FRM_VSPHSE is too short or
 * scratch memory cannot be had.
 */
void rtsyn_glottal_harmonics(const SlotContainer *frame, int32_t fft_size, const float *vt_phase,
                             LfParams pulse, float shift, float fmax, int32_t nhar,
                             const float *bin_freq, float *out_re, float *out_im);

/*
 * The frame part: curve[0 .. fft_size/2] receives the phase curve P at the
 * bins and *m0 the reference magnitude. Returns 0, or -1 (nothing
 * written) under the conditions in which rtsyn_glottal_harmonics adds
 * nothing.
 */
int rtsyn_glottal_frame_curve(const SlotContainer *frame, int32_t fft_size, const float *vt_phase,
                              int32_t nhar, const float *bin_freq, float *curve, float *m0);

/*
 * The pulse part with the pulse's LF spectrum already evaluated at the
 * bins (mag and phase, fft_size/2 + 1 values each, as lfm_pulse_spectrum
 * gives them): adds bins 1 .. fft_size/2.
 */
void rtsyn_glottal_add_pulse(const float *mag, const float *phase, const float *curve, float m0,
                             float shift, float fmax, int32_t fft_size, const float *bin_freq,
                             float *out_re, float *out_im);

/* The same in two steps, for the pulses of one block: the amplitude
 * factor (fmax / f_j) / M0 of each bin j = 1 .. fft_size/2 into
 * gain[1 .. fft_size/2] (once per frame), then the pulses with it. The
 * results are those of rtsyn_glottal_add_pulse, bit for bit. */
void rtsyn_glottal_pulse_gains(float fmax, const float *bin_freq, float m0, int32_t fft_size, float *gain);
void rtsyn_glottal_add_pulse_gains(const float *gain, const float *mag, const float *phase, const float *curve,
                                   float shift, int32_t fft_size, float *out_re, float *out_im);

#endif
