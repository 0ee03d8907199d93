/*
 * anashorttime.h: frame means, window-normalised short-time spectra and
 * harmonic peak picking for the speech-model analysis.
 */
#ifndef LIRENTA_ANALYSIS_ANASHORTTIME_H
#define LIRENTA_ANALYSIS_ANASHORTTIME_H

/*
 * means[i] = mean of x over the lengths[i] samples starting at
 * centres[i] - lengths[i]/2 (zeros outside 0 .. n-1). A frame whose length
 * is below 1 gets 0.
 */
void ana_frame_means(const float* x, int n, const int* centres, const int* lengths, int nframes, float* means);

/*
 * spec_stft over the frames (window `window`, no mean removal, window
 * option 2) into magnitudes[i] and phases[i] (nfft/2 + 1 floats each,
 * caller-owned), then frame i's magnitudes scaled by (1024 / (S/2)) /
 * lengths[i], S the sum of the 1024-point window: a sinusoid of amplitude
 * A peaks at about A whatever the window length. Nothing is written when
 * nframes < 1 or spec_stft refuses the frames.
 */
void ana_stft_normalized(const float* wave, int nsamples, const int* centres, const int* lengths, int nframes,
                         int nfft, const char* window, float** magnitudes, float** phases);

/*
 * For each harmonic h = 1 .. nhar of f0 (Hz) in an nfft-point spectrum at
 * `rate`: the strongest strict local maximum of logmag (natural-log
 * magnitudes, nfft/2 + 1 values) within round((h -+ 0.3) f0 / rate nfft),
 * clipped to bins 1 .. nfft/2 - 1, refined parabolically;
 * amplitudes[h-1] = e^peak and values[h-1] = `second` interpolated
 * linearly at the refined position. nfft below 4 writes nothing.
 */
void ana_harmonic_peaks(const float* logmag, const float* second, int nfft, float rate, int nhar, float f0,
                        float* amplitudes, float* values);

#endif
