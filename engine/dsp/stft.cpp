/* Short-time Fourier analysis. */
#include "dsp/stft.h"
#include "dsp/fft.h"
#include "dsp/namedwindow.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

void spec_stft(const float* signal, int signal_length, const int* centres, const int* lengths, int frame_count,
               int fft_size, const char* window_name, int remove_mean, int accuracy, float* hop_window_sum,
               float* window_sum, float** magnitudes, float** phases)
{
    const int nfft = fft_size;
    // fft_size must be a power of two from 1 to 2^28.
    if (nfft < 1 || nfft > (1 << 28) || (nfft & (nfft - 1)) != 0) return;
    const int shared = hop_window_sum != NULL || window_sum != NULL;
    if (hop_window_sum && (frame_count < 2 || centres[1] <= centres[0])) return;
    for (int i = 0; i < frame_count; i++) {
        const int n = lengths[i];
        // For odd n, n/2 rounds down, so with fft_size 8 a 9-point window passes (2 * 4 = 8).
        if (n > 0 && 2 * (n / 2) > nfft) return;
        // The shared window holds only lengths[0] points, so no frame may be longer when it is
        // used.
        if (shared && n > lengths[0]) return;
    }

    float* sw = NULL; /* the shared window */
    if (shared) {
        sw = spec_window(window_name, lengths[0], accuracy);
        if (!sw) return;
    }
    // The 5N floats are split as 2N for the interleaved transform plus N each for b, re and im.
    float* work = (float*)calloc((size_t)5 * (size_t)nfft, sizeof(float));
    if (!work) {
        free(sw);
        return;
    }
    if (window_sum) {
        float s = 0.0f;
        for (int j = 0; j < lengths[0]; j++) s += sw[j];
        *window_sum = s;
    }
    if (hop_window_sum) {
        const int64_t d = (int64_t)centres[1] - centres[0];
        float s = 0.0f;
        // With lengths[0] = 8 and a hop of 3, this sums sw[0] + sw[3] + sw[6].
        for (int64_t j = 0; j < lengths[0]; j += d) s += sw[j];
        *hop_window_sum = s;
    }

    float* buf = work;         /* 2N: interleaved transform */
    float* b = work + 2 * nfft; /* N: zero-phase frame */
    float* re = b + nfft;       /* N */
    float* im = re + nfft;      /* N */
    const int half = nfft / 2;
    for (int i = 0; i < frame_count; i++) {
        const int64_t c = centres[i];
        // A negative length is treated as an empty frame, which transforms to all zeros.
        const int n = lengths[i] > 0 ? lengths[i] : 0;
        const int h = n / 2;
        float* w = sw;
        if (!shared) {
            w = spec_window(window_name, n, accuracy);
            // A failure stops the loop; the frames before it have already been written.
            if (!w) break;
        }
        float* f = (float*)malloc((size_t)(n > 0 ? n : 1) * sizeof(float));
        if (!f) {
            if (!shared) free(w);
            break;
        }
        for (int k = 0; k < n; k++) {
            // 64-bit arithmetic keeps c - h + k from overflowing near the ends of the int range.
            const int64_t pos = c - h + k;
            f[k] = (pos >= 0 && pos < signal_length) ? signal[pos] : 0.0f;
        }
        // The mean is taken over the raw samples, before windowing.
        if (remove_mean && n > 0) {
            float m = 0.0f;
            for (int k = 0; k < n; k++) m += f[k];
            m = m / (float)n;
            for (int k = 0; k < n; k++) f[k] = (f[k] - m) * w[k];
        } else {
            for (int k = 0; k < n; k++) f[k] = f[k] * w[k];
        }
        memset(b, 0, (size_t)nfft * sizeof(float));
        // For n = 4 and fft_size 8, b becomes f2 f3 0 0 0 0 f0 f1, with the zeros as padding.
        for (int k = 0; k < h; k++) {
            b[k] = f[h + k];
            b[nfft - h + k] = f[k];
        }
        free(f);
        if (!shared) free(w);

        for (int k = 0; k < nfft; k++) {
            buf[2 * k] = b[k];
            buf[2 * k + 1] = 0.0f;
        }
        // The buffer holds fft_size (re, im) pairs, which is 2N floats.
        fft_complex(2 * nfft, -1, buf);
        for (int k = 0; k < nfft; k++) {
            re[k] = buf[2 * k];
            im[k] = buf[2 * k + 1];
        }
        // For real input the upper bins mirror the lower ones, so only 0 .. N/2 are kept.
        if (magnitudes)
            for (int k = 0; k <= half; k++) magnitudes[i][k] = sqrtf(re[k] * re[k] + im[k] * im[k]);
        if (phases)
            for (int k = 0; k <= half; k++) phases[i][k] = atan2f(im[k], re[k]);
    }
    free(work);
    free(sw);
}
