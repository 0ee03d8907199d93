/*
 * anachirp.h: amplitudes and phases of the harmonics of one frame of known
 * F0, measured by a single chirp-z transform.
 */
#ifndef LIRENTA_ANALYSIS_ANACHIRP_H
#define LIRENTA_ANALYSIS_ANACHIRP_H

/*
 * Weights frame[0..n-1] with the periodic Blackman window (divisor n),
 * evaluates its spectrum at k*f0 Hz (k = 0 .. n-1) with one chirp-z
 * transform and, for h = 1 .. nhar, writes the amplitude of harmonic h to
 * ampl[h-1] (scaled by 2 / sum(window), so a cosine of amplitude A reads
 * A) and its phase, referred to sample n/2 (integer division), to
 * phase[h-1] (atan2, single precision). The phase is stored after the
 * amplitude, so with ampl == phase the phases remain. Harmonics h >= n lie
 * beyond the transform and read 0 (amplitude 0, phase 0 or +-pi).
 * nhar <= 0 writes nothing; n < 1 or an allocation failure writes nothing.
 * The frame is left unchanged.
 */
void ana_czt_harmonics(const float* frame, int n, float f0, float fs, int nhar, float* ampl, float* phase);

#endif
