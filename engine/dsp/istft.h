/*
 * istft.h: inverse short-time Fourier transform by tapered overlap-add.
 */
#ifndef LIRENTA_DSP_ISTFT_H
#define LIRENTA_DSP_ISTFT_H

/*
 * Rebuilds a waveform from frame_count frames of magnitudes and phases of
 * bins 0 .. N/2 of N-point spectra, N = hop * size_factor1 * size_factor2
 * (a power of two). Frame l is centred at output index offset + l * hop
 * (its phases measured from that centre, as spec_stft delivers them).
 * Each frame: conjugate-symmetric spectrum (the Nyquist bin takes the
 * value of the bin below it when N is even), positive-exponent FFT
 * divided by N, circular shift by N/2, half-Hann ramps of taper_len
 * samples at both ends (0 = none), division by divisor, and addition into
 * the output; samples outside the output are dropped. No normalisation by
 * the overlapping windows.
 *
 * Returns a new array of offset + hop * frame_count samples and stores
 * that length in *out_len. Returns NULL (and stores 0) when that length
 * would be negative or beyond int, when frame_count < 0, when N is not a
 * power of two, when taper_len lies outside 0 .. N, and when memory runs
 * out.
 */
float* spec_istft(float* const* mag, float* const* phase, int hop, int frame_count, int offset,
                  int size_factor1, int size_factor2, int taper_len, float divisor, int* out_len);

#endif
