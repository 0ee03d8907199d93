/*
 * anaf0.h: refinement of a given F0 track from the instantaneous
 * frequencies of its first three harmonics.
 */
#ifndef LIRENTA_ANALYSIS_ANAF0_H
#define LIRENTA_ANALYSIS_ANAF0_H

/*
 * For each frame i (centre round(i * (thop * rate))) with F0 f0[i] Hz:
 * the instantaneous frequency of harmonic k = 1, 2, 3 is measured over a
 * segment of four periods around the centre (zeros outside the wave);
 * each nu_k / k within 10 % of the frame's entry F0 is a candidate, and
 * f0[i] becomes rate times the mean of the candidates (unchanged when
 * there is none). Frames with F0 0, negative, NaN, infinite, or so low
 * that four periods exceed 2^24 samples are left alone.
 */
void ana_refine_f0(const float* wave, int nsamples, float rate, float* f0, int nframes, float thop);

#endif
