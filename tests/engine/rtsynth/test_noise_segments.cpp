/* The spectral stage of a hop and the waveform segments. */
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "dsp/resample.h"
#include "dsp/rng.h"
#include "rtfixture.h"
#include "rtsynth/segments.h"
#include "rtsynth/hopstage.h"
#include "speech/noise.h"
#include "support/pyref.h"

namespace test_noise_segments_cpp
{

/* Fills the noise ring with Gaussian noise of standard deviation sd. */
static void fill_noise(RtSynth* rt, float sd)
{
    float* g = smod_gaussian_noise(rt->ring_len);
    for (int i = 0; i < rt->ring_len; i++) rt->noise_ring->data[i] = sd * g[i];
    free(g);
}

static Vec shaped_block(RtSynth* rt)
{
    Vec b(rt->fft_size);
    ring_read(rt->shaped_ring, -rt->fft_size, b.data(), rt->fft_size);
    return b;
}

static void set_prev_noise(RtSynth* rt, NoiseRecord* nr)
{
    noise_free(rt->prev_noise);
    rt->prev_noise = nr;
}

/* The whole stage against numpy: FFT, window-energy power, triangular band
 * averages on the warped axis, gains, interpolation to the bins, Nyquist
 * copy, inverse FFT, 16-step taper. */
TEST(RtSynthSpectral, MatchesNumpyReferenceIncludingTaperAndNyquistCopy)
{
    for (float rate : {44100.0f, 22050.0f}) {
        RtSynth* rt = rt_make(rate, 0.005f, 0);
        ASSERT_NE(rt, nullptr);
        rng_srand(7);
        fill_noise(rt, 0.3f);
        NoiseRecord* nr = flat_noise(4, 64, 0.0f, 0.0f);
        for (int i = 0; i < 64; i++) nr->psd[i] = -20.0f - 0.5f * i + 6.0f * sinf(0.4f * i);
        Vec psd(nr->psd, nr->psd + 64);
        set_prev_noise(rt, nr);
        rtsyn_spectral_hop(rt);
        Vec got = shaped_block(rt);
        const int h = rt->hop, N = rt->fft_size;
        Vec noise(2 * h);
        ring_read(rt->noise_ring, -2 * h, noise.data(), 2 * h);
        auto out = pyref_run(
            "import numpy as np\n"
            "x,w,psd,axis,par=inputs; N=int(par[0]); fs=par[1]; h=len(x)//2\n"
            "re=np.zeros(N); re[N//2-h:N//2+h]=x*w\n"
            "X=np.fft.fft(re); E=np.sum(w*w)\n"
            "p=np.abs(X[:N//2+1])**2/E\n"
            "n=N//2+1; xmax=fs/2; q=len(axis); B=np.zeros(q)\n"
            "for i in range(q):\n"
            "    prv=0.0 if i==0 else axis[i-1]\n"
            "    nxt=axis[i+1] if i<q-1 else 2*axis[i]-axis[i-1]\n"
            "    lo=min(max(int(prv/xmax*n),0),n-1); hi=min(max(int(nxt/xmax*n+1),0),n-1)\n"
            "    if i>0 and lo==hi: B[i]=B[i-1]; continue\n"
            "    c=int((lo+hi)*0.5); c=min(max(c,1),n-2); hw=max(1,c-lo)\n"
            "    j=np.arange(-hw,hw+1); B[i]=np.sum(p[c+j]*(hw+1-np.abs(j)))/(hw+1)**2\n"
            "a=10**(psd/20); g=a/np.sqrt(B*44100/fs+1e-8)\n"
            "grid=np.arange(N//2)*xmax/(N//2)\n"
            "G=np.interp(grid,axis,g)\n"
            "Y=np.zeros(N,complex); Y[:N//2]=X[:N//2]*G; Y[N//2]=Y[N//2-1]\n"
            "Y[N//2+1:]=np.conj(Y[1:N//2][::-1])\n"
            "y=np.real(np.fft.ifft(Y))\n"
            "t=np.ones(N); t[0]=0; t[1:16]=np.arange(1,16)/16\n"
            "for j in range(1,16): t[N-1-j]=(16-j)/16\n"
            "outputs=[y*t]\n",
            {pyref_from_floats(noise.data(), 2 * h), pyref_from_floats(rt->window, 2 * h),
             pyref_from_floats(psd.data(), 64), pyref_from_floats(rt->psd_axis, 64), PyArray{(double)N, rate}});
        ASSERT_EQ(out.size(), 1u);
        double peak = 0.0;
        for (double v : out[0]) peak = fmax(peak, fabs(v));
        ASSERT_GT(peak, 0.0);
        for (int i = 0; i < N; i++) ASSERT_NEAR(got[i], out[0][i], 2e-3 * peak) << rate << " " << i;
        EXPECT_EQ(got[0], 0.0f);
        rtsyn_free(rt);
    }
}

/* White noise under a flat PSD of L dB: the block's windowed power is
 * 10^(L/10) in every band at 44100 Hz and half that at 22050 Hz. */
TEST(RtSynthSpectral, NoisePowerFollowsThePsdLevelAndRate)
{
    const float L = -12.0f;
    for (float rate : {44100.0f, 22050.0f}) {
        RtSynth* rt = rt_make(rate, 0.005f, 0);
        ASSERT_NE(rt, nullptr);
        const int N = rt->fft_size, h = rt->hop;
        double E = 0.0;
        for (int i = 0; i < 2 * h; i++) E += (double)rt->window[i] * rt->window[i];
        const int trials = 40;
        rng_srand(3);
        std::vector<PyArray> in;
        for (int t = 0; t < trials; t++) {
            fill_noise(rt, 0.05f);
            memset(rt->shaped_ring->data, 0, sizeof(float) * rt->ring_len);
            set_prev_noise(rt, flat_noise(4, 64, 0.0f, L));
            rtsyn_spectral_hop(rt);
            Vec y = shaped_block(rt);
            in.push_back(pyref_from_floats(y.data(), N));
        }
        in.push_back(PyArray{E});
        /* Mean windowed power in a low and a high band over all trials. */
        auto out = pyref_run(
            "import numpy as np\n"
            "E=inputs[-1][0]\n"
            "P=np.mean([np.abs(np.fft.rfft(y))**2/E for y in inputs[:-1]],axis=0)\n"
            "k=len(P)\n"
            "outputs=[[P[k//20:k//4].mean(), P[k//2:9*k//10].mean()]]\n",
            in);
        ASSERT_EQ(out.size(), 1u);
        const double lo_band = out[0][0], hi_band = out[0][1];
        const double expect = pow(10.0, L / 10.0) * rate / 44100.0;
        EXPECT_NEAR(lo_band / expect, 1.0, 0.15) << rate;
        EXPECT_NEAR(hi_band / expect, 1.0, 0.15) << rate;
        rtsyn_free(rt);
    }
}

TEST(RtSynthSpectral, AddsNothingWithoutRecordOrBelowTheSilenceGate)
{
    RtSynth* rt = rt_make(44100.0f, 0.005f, 0);
    ASSERT_NE(rt, nullptr);
    rng_srand(5);
    fill_noise(rt, 0.1f);
    auto silent = [&] {
        for (int i = 0; i < rt->ring_len; i++)
            if (rt->shaped_ring->data[i] != 0.0f) return false;
        return true;
    };
    rtsyn_spectral_hop(rt); /* no record */
    EXPECT_TRUE(silent());
    NoiseRecord* nr = flat_noise(4, 64, 0.0f, -120.0f);
    nr->psd[30] = -100.01f;
    set_prev_noise(rt, nr);
    rtsyn_spectral_hop(rt);
    EXPECT_TRUE(silent());
    rt->prev_noise->psd[30] = -100.0f; /* exactly -100 passes */
    rtsyn_spectral_hop(rt);
    EXPECT_FALSE(silent());
    /* A record with fewer PSD values than the configuration is skipped. */
    memset(rt->shaped_ring->data, 0, sizeof(float) * rt->ring_len);
    set_prev_noise(rt, flat_noise(4, 10, 0.0f, -10.0f));
    rtsyn_spectral_hop(rt);
    EXPECT_TRUE(silent());
    /* A silent noise ring gives a silent block whatever the gains. */
    memset(rt->noise_ring->data, 0, sizeof(float) * rt->ring_len);
    set_prev_noise(rt, flat_noise(4, 64, 0.0f, -10.0f));
    rtsyn_spectral_hop(rt);
    EXPECT_TRUE(silent());
    rtsyn_free(rt);
}

/* ---- Waveform segments ---------------------------------------------------- */

/* A frame with no periodic part and no noise, carrying the segment seg
 * (owned by the frame) when it is not NULL. */
static SlotContainer* seg_frame(WaveRecord* seg)
{
    SlotContainer* f = slots_new(4);
    slots_set_float(f, FRM_F0, 0.0f);
    if (seg) slots_attach(f, FRM_TRS, seg, wave_free, wave_copy);
    return f;
}

static WaveRecord* ramp_segment(int n, float rate, float t_offset, float gain, float base = 1.0f)
{
    WaveRecord* w = wave_new(NULL, n, rate);
    for (int j = 0; j < n; j++) w->samples[j] = base + 0.001f * j;
    w->t_offset = t_offset;
    w->gain = gain;
    return w;
}

static float fade(int p, int n)
{
    if (p > n - 64) return (float)(n - p) / 64.0f;
    if (p < 64) return (float)p / 64.0f;
    return 1.0f;
}

/* With 160-sample frames and the session's latency, frame k's instant is
 * output sample 1764 + 160 k, and a segment of frame k whose offset is
 * tau seconds starts at that instant plus ceil(tau * rate): also when it
 * starts before the block of the call that inserts it (a lead-in, heard
 * from the first sample that call emits; one longer than the ring's
 * history, 1 s here, is cut without harm). Weights: fades of 64 samples,
 * the gain. */
TEST(RtSynthSegments, SegmentsArePlacedToTheSample)
{
    const float rate = 44100.0f;
    struct Case {
        int frame;
        float tau;
        int n;
        float gain;
    } cases[] = {{10, 0.0f, 300, 1.0f},     {10, 0.0123f, 300, 1.0f}, {12, -0.01f, 300, 1.0f},
                 {8, -0.003f, 64, 1.0f},    {10, 0.05f, 200, 0.5f},   {10, -0.02f, 500, 1.0f},
                 {10, 0.0f, 300, 0.0f},     {10, -1.0f, 50000, 1.0f}};
    for (const Case& c : cases) {
        RtSynth* rt = rt_make(rate, 160.0f / 44100.0f, 0);
        ASSERT_NE(rt, nullptr);
        ASSERT_EQ(rtsyn_set_latency(rt, 1764), 1764);
        Vec y = rt_render(rt, 40, [&](int i) {
            return seg_frame(i == c.frame ? ramp_segment(c.n, rate, c.tau, c.gain) : NULL);
        });
        rtsyn_free(rt);
        const long start = 1764 + 160L * c.frame + (long)ceilf(rate * c.tau);
        ASSERT_GT((long)y.size(), start + (c.n < 1000 ? c.n : 0));
        for (long i = 0; i < (long)y.size(); i++) {
            const long j = i - start;
            float e = 0.0f;
            if (j >= 0 && j < c.n) e = (1.0f + 0.001f * (float)j) * (c.gain * fade((int)j, c.n));
            /* Samples emitted before the inserting call cannot change (a
             * lead-in longer than the ring's history is cut). */
            if (i < 160L * (c.frame + 1)) e = 0.0f;
            ASSERT_NEAR(y[i], e, 1e-6f) << "case tau " << c.tau << " n " << c.n << " at " << j;
        }
    }
}

TEST(RtSynthSegments, ResampledToTheOutputRate)
{
    /* A segment at half the output rate comes out twice as long, its
     * first sample placed as before. */
    RtSynth* rt = rt_make(44100.0f, 160.0f / 44100.0f, 0);
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(rtsyn_set_latency(rt, 1764), 1764);
    Vec y = rt_render(rt, 40, [&](int i) { return seg_frame(i == 10 ? ramp_segment(200, 22050.0f, 0.0f, 1.0f) : NULL); });
    rtsyn_free(rt);
    WaveRecord* src = ramp_segment(200, 22050.0f, 0.0f, 1.0f);
    int m = 0;
    float* r = dsp_resample(src->samples, src->n, 2.0f, &m);
    ASSERT_EQ(m, 400);
    const long start = 1764 + 1600;
    for (long j = 0; j < 400; j++) ASSERT_FLOAT_EQ(y[start + j], r[j] * fade((int)j, 400)) << j;
    free(r);
    wave_free(src);
    EXPECT_EQ(y[start - 1], 0.0f);
    EXPECT_EQ(y[start + 400], 0.0f);
}

TEST(RtSynthSegments, LaterSlotBlendsOverEarlierAndResetDropsActive)
{
    RtSynth* rt = rt_make(44100.0f, 160.0f / 44100.0f, 0);
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(rtsyn_set_latency(rt, 1764), 1764);
    /* Frame 10's segment is long; frame 11's starts 160 samples later at
     * gain 0.5 and is blended over it. */
    Vec y = rt_render(rt, 40, [&](int i) {
        if (i == 10) return seg_frame(ramp_segment(1000, 44100.0f, 0.0f, 1.0f, 1.0f));
        if (i == 11) return seg_frame(ramp_segment(300, 44100.0f, 0.0f, 0.5f, -2.0f));
        return seg_frame(NULL);
    });
    const long s1 = 1764 + 1600, s2 = s1 + 160;
    for (long j = 100; j < 200; j++) {
        const float a = 1.0f + 0.001f * (float)(j + 160);
        const float b = -2.0f + 0.001f * (float)j;
        ASSERT_NEAR(y[s2 + j], a * 0.5f + b * 0.5f, 1e-5f) << j;
    }
    EXPECT_NEAR(y[s1 + 100], 1.1f, 1e-5f);
    /* Reset while a segment plays: it is no longer mixed. */
    for (int i = 0; i < 12; i++) {
        SlotContainer* f = seg_frame(i == 5 ? ramp_segment(20000, 44100.0f, 0.0f, 1.0f) : NULL);
        rtsyn_process_frame(rt, f);
        slots_free(f);
    }
    rt_drain(rt);
    rtsyn_reset(rt);
    EXPECT_EQ(rt->waves->count, 1);
    EXPECT_EQ(slots_get(rt->waves, 0), nullptr);
    Vec z = rt_render(rt, 30, [](int) { return seg_frame(NULL); });
    for (float v : z) ASSERT_EQ(v, 0.0f);
    rtsyn_free(rt);
}

} // namespace test_noise_segments_cpp
