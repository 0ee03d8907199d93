/*
 * stft.h: short-time Fourier analysis on a caller's frame grid.
 */
#ifndef LIRENTA_DSP_STFT_H
#define LIRENTA_DSP_STFT_H

/*
 * For each frame i (centre centres[i], window length n = lengths[i],
 * h = n/2): the samples c - h .. c - h + n - 1 (zero outside the signal),
 * optionally less their mean, times the window spec_window(window_name,
 * n, accuracy), placed zero-phase in an fft_size-point buffer (the centre
 * sample at index 0, the h samples before it at the end; for odd n the
 * sample c + h is not used), transformed with the negative exponent and
 * no scaling. magnitudes[i] and phases[i] (each may be NULL, and then are
 * not written) receive bins 0 .. fft_size/2.
 *
 * window_sum, when not NULL, receives the sum of the window of lengths[0]
 * points; hop_window_sum, when not NULL, the sum of that window at every
 * (centres[1] - centres[0])-th point. When either is requested that one
 * window serves every frame.
 *
 * The call is refused, writing nothing, when fft_size is not a power of
 * two, when a window is longer than fft_size (an odd length of
 * fft_size + 1 fits), when a sum is requested and a frame is longer than
 * lengths[0], or when the hop sum is requested without two frames whose
 * centres increase; also when memory runs out.
 */
void spec_stft(const float* signal, int signal_length, const int* centres, const int* lengths, int frame_count,
               int fft_size, const char* window_name, int remove_mean, int accuracy, float* hop_window_sum,
               float* window_sum, float** magnitudes, float** phases);

#endif
