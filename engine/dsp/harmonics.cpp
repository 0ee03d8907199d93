#include "dsp/harmonics.h"

#include <limits.h>
#include <math.h>
#include <stdlib.h>

#include "dsp/czt.h"

#include "dsp/fastmath.h"
#include "dsp/sinusoid.h"

float* dsp_harmonics_osc(const float* harmonic_amplitudes, const float* harmonic_phases,
                         int harmonic_count, float fundamental, int sample_count)
{
    if (sample_count < 2) return NULL;
    int count = harmonic_count > 0 ? harmonic_count : 0;
    float* freqs = (float*)calloc(count > 0 ? (size_t)count : 1, sizeof(float));
    if (!freqs) return NULL;
    for (int k = 0; k < count; k++) freqs[k] = (float)((k + 1.0) * (double)fundamental);
    float* out = dsp_sinusoid_bank(freqs, harmonic_amplitudes, harmonic_phases, count, 1, sample_count);
    free(freqs);
    return out;
}

float* dsp_harmonics_czt(const float* harmonic_amplitudes, const float* harmonic_phases,
                         int harmonic_count, float fundamental, int sample_count)
{
    /* The chirp-z transform takes at most 2^27 points. */
    if (sample_count < 1 || sample_count > (1 << 27)) return NULL;
    /* Zero-filled, so that a transform that cannot run leaves silence. */
    float* out = (float*)calloc((size_t)sample_count, sizeof(float));
    /* The transform reads x[0 .. sample_count-1] only, so harmonics from
     * sample_count on are neither prepared nor stored. */
    float* x = (float*)calloc((size_t)sample_count * 2, sizeof(float));
    if (!out || !x) {
        free(out);
        free(x);
        return NULL;
    }
    float* xr = x;
    float* xi = x + sample_count;

    float w = (float)(6.283185307179586 * (double)fundamental);
    double e = (double)(sample_count / 2) * (double)w;
    int used = harmonic_count < sample_count - 1 ? harmonic_count : sample_count - 1;
    for (int k = 0; k < used; k++) {
        /* The harmonic's phase at sample 0. */
        float g = (float)((double)harmonic_phases[k] - (k + 1.0) * e);
        float a = harmonic_amplitudes[k];
        xr[k + 1] = a * dsp_fast_cos(g);
        xi[k + 1] = a * dsp_fast_sin(g);
    }
    dsp_czt(xr, xi, out, NULL, -w, sample_count);
    free(x);
    return out;
}

int dsp_f0_fft_size(const float* f0_track, int track_length, float rate, float periods)
{
    if (!(rate >= 0.0f) || !(periods >= 0.0f)) return 0;
    float m = 1000.0f;
    for (int i = 0; i < track_length; i++) {
        float v = f0_track[i];
        if (v > 0.0f && v < m) m = v;
    }
    float half = (0.5f * periods) * (rate / m);
    double length = 2.0 * round((double)half);
    /* The power of two must fit an int: 2^30 at most. */
    if (!(length <= 1073741824.0)) return 0;
    int ilen = (int)length;
    return (int)exp2(ceil(log2((double)ilen)));
}
