/* hopstage.cpp: the spectral stage of a hop. */
#include "rtsynth/hopstage.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "dsp/bandavg.h"
#include "dsp/dspfft.h"
#include "dsp/fastmath.h"
#include "dsp/periodogram.h"
#include "model/conf.h"

void rtsyn_spectral_hop(RtSynth *rt)
{
    const int32_t N = rt->fft_size;
    const int32_t h = rt->hop;
    const float fs = rt->rate;
    const float *w = rt->window;
    float *re = rt->fft_work, *im = rt->fft_work + N, *work = rt->fft_work + 2 * N;

    float E = 0.0f;
    for (int32_t i = 0; i < 2 * h; i++) E += w[i] * w[i];
    int32_t npsd = 0;
    slots_get_int(rt->conf, CONF_NPSD, &npsd);
    const NoiseRecord *nr = rt->prev_noise;
    if (!nr || npsd < 1 || nr->npsd < npsd || !(E > 0.0f)) return;

    float m = nr->psd[0];
    for (int32_t i = 1; i < npsd; i++)
        if (nr->psd[i] > m) m = nr->psd[i];
    if (m < -100.0f) return;

    /* The newest two hops, oldest first, windowed and centred at N/2. */
    memset(re, 0, (size_t)N * sizeof(float));
    memset(im, 0, (size_t)N * sizeof(float));
    ring_read(rt->noise_ring, -2 * h, re + N / 2 - h, 2 * h);
    for (int32_t i = 0; i < 2 * h; i++) re[N / 2 - h + i] *= w[i];

    /* A real block: the real path gives bins 0 .. N/2, all that is used. */
    dsp_fft_real(re, re, im, N, work);
    dsp_power_spectrum(re, im, N, E, rt->spec_power);
    float *g = dsp_interp_extrap(rt->spec_power, N / 2 + 1, fs / 2.0f, rt->psd_axis, npsd);
    if (!g) return;
    for (int32_t i = 0; i < npsd; i++) {
        const float x = (float)((double)nr->psd[i] / 20.0 * 2.3025851);
        const float a = fast_pow2(x * 1.442695f);
        const float q = g[i] * 44100.0f / fs;
        g[i] = (float)((double)a / sqrt((double)q + 1e-8));
    }
    float *G = dsp_interp_to_grid(rt->psd_axis, g, npsd, N / 2, fs / 2.0f);
    free(g);
    if (!G) return;
    for (int32_t k = 0; k < N / 2; k++) {
        re[k] *= G[k];
        im[k] *= G[k];
    }
    free(G);
    /* The spectrum completed for a real result: the Nyquist bin takes the
     * one below it, the upper half mirrors the lower one. The real path's
     * synthesis reads the lower half as that completion. */
    re[N / 2] = re[N / 2 - 1];
    im[N / 2] = im[N / 2 - 1];
    dsp_ifft_real(re, im, re, N, work);

    re[0] = 0.0f;
    for (int32_t k = 1; k < 16; k++) re[k] *= (float)k / 16.0f;
    for (int32_t j = 1; j < 16; j++) re[N - 1 - j] *= (float)(16 - j) / 16.0f;

    ring_add(rt->shaped_ring, -N, re, N);
}
