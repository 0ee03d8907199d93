/*
 * anaharm.h: harmonic amplitudes and phases of every voiced frame of a
 * waveform, by chirp-z transform or by spectral peaks.
 */
#ifndef LIRENTA_ANALYSIS_ANAHARM_H
#define LIRENTA_ANALYSIS_ANAHARM_H

/*
 * Frame i lies at sample round(i * thop * fs) and is voiced when f0[i] > 0
 * (Hz). A voiced frame gets a Blackman window of
 * L = 2 round(fs / f0 * nperiod / 2) samples centred on it, and
 * K = min(floor(fs / f0 / 2), maxnhar) harmonics: nhar[i] = K and ampl[i],
 * phase[i] receive new zero-filled float[K] (the caller frees them; their
 * previous contents are not looked at), harmonic h at index h - 1, phases
 * referred to the frame's centre sample. use_czt != 0 measures each frame
 * with ana_czt_harmonics; use_czt == 0 takes the strongest log-magnitude
 * peak within +-0.3 F0 of each harmonic in FFT spectra of one common
 * size, refined parabolically. Unvoiced frames (0, negative, NaN F0) keep
 * their entries.
 *
 * Guards (policy): a frame whose window would exceed 2^24 samples (F0
 * tiny or fs absurd) or whose F0 is infinite is treated as unvoiced; a
 * harmonic search range that would reach the last bin is clipped to the
 * bins that have two neighbours. An allocation failure stops the work:
 * frames already given arrays keep them, the rest are not touched.
 */
void ana_stft_peaks_harmonics(const float* signal, int nsample, float fs, const float* f0, int nfrm, float thop,
                              float nperiod, int maxnhar, int use_czt, int* nhar, float** ampl, float** phase);

#endif
