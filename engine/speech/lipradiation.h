/*
 * lipradiation.h: the radiation of sound from the lips.
 *
 * The mouth opening is modelled as a piston in an infinite baffle whose
 * radiation impedance is a resistance R = 128/(9 pi^2) in parallel with an
 * inductance L = 8a/(3 pi c) (a the lip radius in metres, c = 340 m/s):
 *   H(w) = j w L R / (R + j w L).
 * It differentiates below the corner frequency R/(2 pi L) and flattens to R
 * above it. Both functions work in place on harmonic arrays whose element i
 * belongs to (i + 1) f0; inverse != 0 divides the response out.
 */
#ifndef LIRENTA_SPEECH_LIPRADIATION_H
#define LIRENTA_SPEECH_LIPRADIATION_H

/* Magnitude/phase form: magnitude[i] *= |H|, phase[i] += arg H (or the
 * inverse). Either array may be NULL. Phases are not wrapped. */
void smod_lip_radiation_polar(float radius, float f0, int count,
                              float* magnitude, float* phase, int inverse);

/* Real/imaginary form: re[i] + j im[i] is multiplied by H (or divided). */
void smod_lip_radiation_complex(float radius, float f0, int count,
                                float* re, float* im, int inverse);

#endif
