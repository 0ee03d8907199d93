/* First audio from synthetic frames: steady vowels in both ways, the
 * period, the pulse phase, way changes, and where a frame's sound lands. */
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <vector>

#include "dsp/rng.h"
#include "rtfixture.h"
#include "speech/frameharm.h"
#include "speech/lfmodel.h"
#include "support/pyref.h"

namespace test_audio_cpp
{

static const float kRate = 44100.0f;
static const float kRd = 1.2f;

/* Source phases that make the frame's pulse a pure time shift of the
 * reference LF pulse: V_k = (reference phase at k F0 - pi/2) + k a. */
static Vec shift_phases(float f0, int n, float a)
{
    Vec f(n), ph(n), v(n);
    for (int k = 0; k < n; k++) f[k] = (float)(k + 1) * f0;
    LfParams ref = lfm_params_from_rd(kRd, 1.0f / f0, 1.0f);
    free(lfm_pulse_spectrum(ref, f.data(), n, ph.data()));
    for (int k = 0; k < n; k++) v[k] = (float)((double)ph[k] - M_PI / 2) + (float)(k + 1) * a;
    return v;
}

/* Frame i of a steady vowel at f0 for either way: the source-filter slots,
 * the glottal flag when asked, and the harmonic model made from them. The
 * source phases follow the fundamental's running phase at the frame's
 * time i thop (5 ms), plus a. */
static SlotContainer* vowel_frame(const SlotContainer* conf, int i, float f0, float a, int flag)
{
    const int n = (int)(22050.0f / f0) < 100 ? (int)(22050.0f / f0) : 100;
    const double run = fmod(2.0 * M_PI * (double)f0 * 0.005 * i, 2.0 * M_PI);
    Vec v = shift_phases(f0, n, a + (float)run);
    SlotContainer* f = sf_frame(f0, kRd, n, 0.0f, flag, vowel_db);
    float* vs = (float*)slots_get(f, FRM_VSPHSE);
    for (int k = 0; k < n; k++) vs[k] = v[k];
    slots_attach(f, FRM_NM, flat_noise(4, 64, 0.0f, -120.0f), noise_free, noise_copy);
    smod_frame_harmonics(f, conf);
    return f;
}

/* Renders count frames (make(i) gives frame i) and drops the leading
 * samples that precede the first frame's instant. */
template <class Make>
static Vec render_from_first_instant(int glottal, int count, Make make, float thop = 0.005f)
{
    RtSynth* rt = rt_make(kRate, thop, glottal);
    EXPECT_NE(rt, nullptr);
    if (!rt) return Vec();
    const int32_t lat = rtsyn_set_latency(rt, (int32_t)(kRate * 0.04f));
    Vec y = rt_render(rt, count, make);
    rtsyn_free(rt);
    return Vec(y.begin() + lat, y.end());
}

/* Periods by autocorrelation (numpy): for each signal the strongest peak
 * in 0.6 .. 1.6 expected periods, refined by a parabola. */
static std::vector<double> acf_periods(const std::vector<Vec>& ys, const std::vector<double>& expect)
{
    std::vector<PyArray> in;
    for (const Vec& y : ys) in.push_back(pyref_from_floats(y.data(), (int)y.size()));
    in.push_back(PyArray(expect.begin(), expect.end()));
    auto out = pyref_run(
        "import numpy as np\n"
        "res=[]\n"
        "for x,T in zip(inputs[:-1], inputs[-1]):\n"
        "    x=x-x.mean()\n"
        "    F=np.fft.rfft(x,2*len(x)); r=np.fft.irfft(F*np.conj(F))[:len(x)]\n"
        "    lo=int(0.6*T); hi=int(1.6*T)\n"
        "    k=lo+int(np.argmax(r[lo:hi]))\n"
        "    a,b,c=r[k-1],r[k],r[k+1]\n"
        "    res.append(k+0.5*(a-c)/(a-2*b+c))\n"
        "outputs=[res]\n",
        in);
    return out.empty() ? std::vector<double>() : std::vector<double>(out[0].begin(), out[0].end());
}

static double rms(const Vec& y, size_t a, size_t b)
{
    double e = 0.0;
    for (size_t i = a; i < b; i++) e += (double)y[i] * y[i];
    return sqrt(e / (double)(b - a));
}

TEST(RtSynthAudio, SteadyVowelPeriodEqualsRateOverF0InBothWays)
{
    SlotContainer* conf = rt_conf(0.005f);
    std::vector<Vec> ys;
    std::vector<double> T;
    for (float f0 : {100.0f, 220.0f, 347.0f, 800.0f}) {
        for (int glottal : {0, 1}) {
            Vec y = render_from_first_instant(glottal, 100, [&](int i) { return vowel_frame(conf, i, f0, 0.0f, 1); });
            ASSERT_GT(y.size(), 16000u);
            Vec mid(y.begin() + 4000, y.begin() + 16000);
            EXPECT_GT(rms(mid, 0, mid.size()), 1e-3) << f0 << " " << glottal;
            ys.push_back(mid);
            T.push_back(kRate / f0);
        }
    }
    std::vector<double> got = acf_periods(ys, T);
    ASSERT_EQ(got.size(), T.size());
    for (size_t i = 0; i < T.size(); i++) EXPECT_NEAR(got[i], T[i], 0.3) << "F0 " << kRate / T[i] << " way " << i % 2;
    slots_free(conf);
}

TEST(RtSynthAudio, HarmonicAndGlottalWaysGiveTheSameLevel)
{
    SlotContainer* conf = rt_conf(0.005f);
    Vec h = render_from_first_instant(0, 80, [&](int i) { return vowel_frame(conf, i, 200.0f, 0.0f, 1); });
    Vec g = render_from_first_instant(1, 80, [&](int i) { return vowel_frame(conf, i, 200.0f, 0.0f, 1); });
    const double rh = rms(h, 3000, 12000), rg = rms(g, 3000, 12000);
    EXPECT_NEAR(rg / rh, 1.0, 0.25) << rh << " " << rg;
    slots_free(conf);
}

/* Moving every source phase by k a (a time shift of the source) moves the
 * glottal pulses by a / (2 pi) periods: earlier for a positive a. */
TEST(RtSynthAudio, FirstHarmonicSourcePhaseMovesThePulses)
{
    SlotContainer* conf = rt_conf(0.005f);
    const float f0 = 150.0f;
    const double T0 = kRate / f0;
    Vec base = render_from_first_instant(1, 80, [&](int i) { return vowel_frame(conf, i, f0, 0.0f, 1); });
    const float shifts[3] = {0.8f, -1.5f, 2.5f};
    std::vector<PyArray> in = {pyref_from_floats(base.data(), (int)base.size())};
    for (float a : shifts) {
        Vec moved = render_from_first_instant(1, 80, [&](int i) { return vowel_frame(conf, i, f0, a, 1); });
        in.push_back(pyref_from_floats(moved.data(), (int)moved.size()));
    }
    in.push_back(PyArray{T0});
    /* For each moved stream the lag at which it best matches the base. */
    auto out = pyref_run(
        "import numpy as np\n"
        "x=inputs[0][4000:14000]; T=inputs[-1][0]; res=[]\n"
        "for y in inputs[1:-1]:\n"
        "    y=y[4000:14000]; best=None\n"
        "    for lag in range(-int(T/2), int(T/2)+1):\n"
        "        c=np.dot(x[300:-300], np.roll(y,-lag)[300:-300])\n"
        "        if best is None or c>best[0]: best=(c,lag)\n"
        "    c=best[0]/np.sqrt(np.dot(x[300:-300],x[300:-300])*np.dot(y[300:-300],y[300:-300]))\n"
        "    res+=[best[1], c]\n"
        "outputs=[res]\n",
        in);
    ASSERT_EQ(out.size(), 1u);
    for (int s = 0; s < 3; s++) {
        /* moved[t + lag] matches base[t]: the pulses come lag samples later. */
        double expect = -(double)shifts[s] / (2.0 * M_PI) * T0;
        expect -= T0 * round(expect / T0);
        EXPECT_NEAR(out[0][2 * s], expect, 1.5) << shifts[s];
        EXPECT_GT(out[0][2 * s + 1], 0.98) << shifts[s];
    }
    slots_free(conf);
}

/* Harmonic -> glottal -> harmonic: the crossfades leave no step. */
TEST(RtSynthAudio, WayChangesShowNoStep)
{
    SlotContainer* conf = rt_conf(0.005f);
    const float f0 = 180.0f;
    auto flag_of = [](int i) { return (i >= 40 && i < 80) || (i >= 100 && i < 102) ? 1 : 0; };
    Vec y = render_from_first_instant(1, 140, [&](int i) { return vowel_frame(conf, i, f0, 0.0f, flag_of(i)); });
    ASSERT_GT(y.size(), 130u * 220u);
    /* Largest sample step in steady stretches of each way. */
    auto max_step = [&](size_t a, size_t b) {
        double m = 0.0;
        for (size_t i = a; i + 1 < b; i++) m = fmax(m, fabs((double)y[i + 1] - y[i]));
        return m;
    };
    const double steady = fmax(max_step(2000, 8000), max_step(11000, 16000));
    ASSERT_GT(steady, 0.0);
    /* Around each change (frame instants 40, 80, 100, 102 lie at 220.5 i). */
    for (int k : {40, 80, 100, 102}) {
        const size_t c = (size_t)(220.5 * k);
        EXPECT_LT(max_step(c - 900, c + 900), 1.3 * steady) << "change at frame " << k;
    }
    /* The flagged stretch did go the glottal way. */
    Vec h = render_from_first_instant(1, 140, [&](int i) { return vowel_frame(conf, i, f0, 0.0f, 0); });
    double diff = 0.0;
    for (size_t i = 220 * 50; i < 220 * 70; i++) diff = fmax(diff, fabs((double)y[i] - h[i]));
    EXPECT_GT(diff, 1e-3);
    for (size_t i = 0; i < 220 * 38; i++) ASSERT_EQ(y[i], h[i]) << i;
    /* The level over each period stays steady across the changes. */
    const size_t T = (size_t)(kRate / f0);
    for (size_t a = 2000; a + 2 * T < 26000; a += T) {
        const double r0 = rms(y, a, a + T), r1 = rms(y, a + T, a + 2 * T);
        EXPECT_NEAR(r1 / r0, 1.0, 0.35) << a;
    }
    slots_free(conf);
}

/* With a frame period of exactly 160 samples and the session's latency
 * request, frame k's instant is output sample 1764 + 160 k. */
TEST(RtSynthAudio, FrameInstantLandsAtTheReportedLatency)
{
    RtSynth* rt = rt_make(kRate, 160.0f / 44100.0f, 0);
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(rtsyn_set_latency(rt, 1764), 1764);
    const int k0 = 12;
    /* One harmonic at 441 Hz with phase 0 at the frame instant. */
    Vec y = rt_render(rt, 40, [&](int i) {
        return harm_frame(i == k0 ? 441.0f : 0.0f, 1, [](int) { return 1.0f; }, [](int) { return 0.0f; });
    });
    rtsyn_free(rt);
    const size_t c = 1764 + 160 * k0;
    ASSERT_GT(y.size(), c + 400);
    /* The grain: cos(2 pi 441 (n - c) / 44100) under the Hann window of
     * 320 samples whose sample 160 sits at c. */
    for (int j = 0; j < 320; j++) {
        const double w = 0.5 * (1.0 - cos(2.0 * M_PI * j / 319.0));
        const double e = w * cos(2.0 * M_PI * 441.0 * (j - 160) / 44100.0);
        ASSERT_NEAR(y[c - 160 + j], e, 2e-4) << j;
    }
    for (size_t i = 0; i < c - 160; i++) ASSERT_EQ(y[i], 0.0f) << i;
    for (size_t i = c + 160; i < y.size(); i++) ASSERT_EQ(y[i], 0.0f) << i;
}

/* The noise of a frame comes out with its periodic part: a burst of
 * channel energy on frame k0 alone is centred at the frame's instant. */
TEST(RtSynthAudio, NoiseBurstIsCentredOnItsFrameInstant)
{
    RtSynth* rt = rt_make(kRate, 160.0f / 44100.0f, 0);
    ASSERT_NE(rt, nullptr);
    ASSERT_EQ(rtsyn_set_latency(rt, 1764), 1764);
    const int k0 = 20;
    Vec y = rt_render(rt, 50, [&](int i) {
        SlotContainer* f = slots_new(4);
        slots_set_float(f, FRM_F0, 0.0f);
        /* The other frames' PSD lies below the silence gate. */
        slots_attach(f, FRM_NM, flat_noise(4, 64, i == k0 ? 1.0f : 0.0f, i == k0 ? -20.0f : -120.0f),
                     noise_free, noise_copy);
        return f;
    });
    rtsyn_free(rt);
    const size_t c = 1764 + 160 * k0;
    ASSERT_GT(y.size(), c + 1000);
    /* Energy-weighted centre of the burst (the window of two hops). */
    double e = 0.0, m = 0.0;
    for (size_t i = c - 800; i < c + 800; i++) {
        e += (double)y[i] * y[i];
        m += (double)i * y[i] * y[i];
    }
    ASSERT_GT(e, 0.0);
    EXPECT_NEAR(m / e, (double)c, 25.0);
    /* Nothing of it before the rising half of its level grain reaches the
     * shaping filter's spread. */
    EXPECT_LT(rms(y, c - 1200, c - 700), 0.05 * rms(y, c - 100, c + 100));
}

} // namespace test_audio_cpp
