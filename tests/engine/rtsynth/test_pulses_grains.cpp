/* Harmonic sums, the glottal pulse spectrum, pulse blocks, harmonic grains
 * and the periodic part's state. */
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "dsp/fastmath.h"
#include "dsp/harmonics.h"
#include "rtfixture.h"
#include "rtsynth/glotbins.h"
#include "rtsynth/grain.h"
#include "rtsynth/periodic.h"
#include "rtsynth/pulseblock.h"
#include "speech/frameharm.h"
#include "speech/lfmodel.h"
#include "support/pyref.h"

namespace test_pulses_grains_cpp
{

/* ---- Harmonic sums --------------------------------------------------------- */

static bool same(const float* a, const float* b, int n)
{
    // Compares the raw bytes, so the check is bit-for-bit: no tolerance, and -0.0f differs from
    // +0.0f.
    return memcmp(a, b, sizeof(float) * (size_t)n) == 0;
}

// For each output length, the second column is the smallest harmonic count at which
// rtsyn_sum_sinusoids must take the CZT path. One harmonic fewer must give the oscillator bank's
// exact bits. For example, 440 samples with 51 harmonics matches dsp_harmonics_osc, and with 52 it
// matches dsp_harmonics_czt.
TEST(RtSynthSumSinusoids, CostRuleChoosesTheMethodAtTheStatedCounts)
{
    RtSynthOptions* o = rtsyn_options_new(44100.0f);
    const int table[][2] = {{64, 30}, {128, 37}, {256, 46}, {440, 52}, {512, 55}, {882, 61}, {1024, 64}, {2048, 80}};
    for (const auto& t : table) {
        const int ns = t[0];
        for (int nh : {t[1] - 1, t[1]}) {
            Vec a(nh), p(nh);
            for (int k = 0; k < nh; k++) {
                a[k] = 1.0f / (k + 1);
                p[k] = 0.3f * k;
            }
            // Puts the top harmonic at 0.4 cycles per sample, below Nyquist at 0.5, whatever nh
            // is. For nh = 30, f0 is about 0.0133.
            const float f0 = 0.4f / (float)nh;
            float* s = rtsyn_sum_sinusoids(o, a.data(), p.data(), nh, f0, ns);
            float* osc = dsp_harmonics_osc(a.data(), p.data(), nh, f0, ns);
            float* czt = dsp_harmonics_czt(a.data(), p.data(), nh, f0, ns);
            if (nh < t[1])
                EXPECT_TRUE(same(s, osc, ns)) << ns << " " << nh;
            else
                EXPECT_TRUE(same(s, czt, ns)) << ns << " " << nh;
            free(s);
            free(osc);
            free(czt);
        }
    }
    ggen_free(o);
}

TEST(RtSynthSumSinusoids, OscillatorBankWithoutOptionsAndMatchesNumpy)
{
    RtSynthOptions* o = rtsyn_options_new(44100.0f);
    // With the switch off, 200 harmonics over 440 samples still use the oscillator bank, although
    // 200 is far above that length's threshold of 52.
    o->cost_switch = 0;
    const int nh = 200, ns = 440;
    Vec a(nh), p(nh);
    for (int k = 0; k < nh; k++) {
        a[k] = 0.5f / (k + 1);
        p[k] = 0.1f * k * k;
    }
    const float f0 = 100.0f / 44100.0f;
    float* osc = dsp_harmonics_osc(a.data(), p.data(), nh, f0, ns);
    // NULL options must also fall back to the oscillator bank, bit for bit.
    float* s0 = rtsyn_sum_sinusoids(NULL, a.data(), p.data(), nh, f0, ns);
    float* s1 = rtsyn_sum_sinusoids(o, a.data(), p.data(), nh, f0, ns);
    EXPECT_TRUE(same(s0, osc, ns));
    EXPECT_TRUE(same(s1, osc, ns));
    // Turning the switch back on sends the same call to the CZT path. Both paths are then checked
    // against the numpy sum within 2e-3.
    o->cost_switch = 1;
    float* s2 = rtsyn_sum_sinusoids(o, a.data(), p.data(), nh, f0, ns);
    // Sample index j is centred so that sample ns/2 is time zero. Harmonic k runs at k f0 cycles
    // per sample with phase p[k-1].
    auto out = pyref_run(
        "import numpy as np\n"
        "a,p,par=inputs; f0=par[0]; ns=int(par[1])\n"
        "j=np.arange(ns)-ns//2; k=np.arange(1,len(a)+1)\n"
        "outputs=[(a[:,None]*np.cos(2*np.pi*k[:,None]*f0*j[None,:]+p[:,None])).sum(0)]\n",
        {pyref_from_floats(a.data(), nh), pyref_from_floats(p.data(), nh), PyArray{(double)f0, (double)ns}});
    ASSERT_EQ(out.size(), 1u);
    for (int j = 0; j < ns; j++) {
        ASSERT_NEAR(s1[j], out[0][j], 2e-3) << j;
        ASSERT_NEAR(s2[j], out[0][j], 2e-3) << j;
    }
    // Zero harmonics still returns ns samples, all exactly zero.
    float* z = rtsyn_sum_sinusoids(o, a.data(), p.data(), 0, f0, ns);
    for (int j = 0; j < ns; j++) ASSERT_EQ(z[j], 0.0f);
    free(osc);
    free(s0);
    free(s1);
    free(s2);
    free(z);
    ggen_free(o);
}

/* ---- Glottal pulse spectrum -------------------------------------------------- */

static const float kRate = 44100.0f;
static const float kRd = 1.2f;

/* Reference phases less pi/2 at the n harmonics of f0, plus k a: stored
 * source phases of a pure time shift of the reference pulse. */
static Vec ref_phases(float f0, int n, float a)
{
    Vec f(n), ph(n), v(n);
    for (int k = 0; k < n; k++) f[k] = (float)(k + 1) * f0;
    // Only the phases written into ph are kept; the returned array is freed at once.
    free(lfm_pulse_spectrum(lfm_params_from_rd(kRd, 1.0f / f0, 1.0f), f.data(), n, ph.data()));
    // Adding (k+1) a is a phase linear in harmonic number, which is the same as shifting the pulse
    // in time. The subtraction is done in double before rounding to float.
    for (int k = 0; k < n; k++) v[k] = (float)((double)ph[k] - M_PI / 2) + (float)(k + 1) * a;
    return v;
}

// The frame gets as many harmonics as vs has entries, with its stored source phases overwritten by
// vs. An empty vs gives a frame with no harmonics.
static SlotContainer* src_frame(float f0, const Vec& vs)
{
    SlotContainer* f = sf_frame(f0, kRd, (int)vs.size(), 0.0f, 0, [](double) { return 0.0f; });
    float* p = (float*)slots_get(f, FRM_VSPHSE);
    for (size_t k = 0; k < vs.size(); k++) p[k] = vs[k];
    return f;
}

static Vec bin_axis(int N)
{
    // Bin k sits at k kRate / N Hz. For N = 2048, bin 1 is about 21.53 Hz and bin 1024 is 22050
    // Hz.
    Vec b(N / 2 + 1);
    for (int k = 0; k <= N / 2; k++) b[k] = (float)k * kRate / (float)N;
    return b;
}

/* One pulse's bins are the glottal flow: the inverse transform matches the
 * integral of the LF flow derivative sampled in time, placed at -shift. */
TEST(RtSynthGlottalSpectrum, OnePulseIsTheGlottalFlowAtItsPosition)
{
    const int N = 2048;
    const float f0 = 150.0f;
    SlotContainer* f = src_frame(f0, Vec());
    Vec bin = bin_axis(N), re(N, 0.0f), im(N, 0.0f);
    LfParams p = lfm_params_from_rd(kRd, 1.0f / f0, 1.0f);
    const int pos = 700;
    // A shift of -700 places the pulse at sample 700. With no vocal-tract phases and a count of 0,
    // the bins carry only the glottal flow.
    rtsyn_glottal_harmonics(f, N, NULL, p, -(float)pos, kRate / 2, 0, bin.data(), re.data(), im.data());
    EXPECT_EQ(re[0], 0.0f);
    EXPECT_EQ(im[0], 0.0f);
    // The numpy side integrates this derivative with cumsum, removes the mean and rolls it by pos.
    // It then needs a correlation above 0.995 with the inverse transform, and peaks no more than 2
    // samples apart.
    float* e = lfm_pulse_waveform(p, (int)kRate, N);
    auto out = pyref_run(
        "import numpy as np\n"
        "re,im,e,par=inputs; N=int(par[0]); pos=int(par[1])\n"
        "X=re[:N//2+1]+1j*im[:N//2+1]\n"
        "x=np.fft.irfft(X,N)\n"
        "flow=np.cumsum(e); flow-=flow.mean(); flow=np.roll(flow,pos)\n"
        "xc=x-x.mean()\n"
        "c=np.dot(xc,flow)/np.sqrt(np.dot(xc,xc)*np.dot(flow,flow))\n"
        "outputs=[[c, int(np.argmax(x)), int(np.argmax(flow))]]\n",
        {pyref_from_floats(re.data(), N), pyref_from_floats(im.data(), N), pyref_from_floats(e, N),
         PyArray{(double)N, (double)pos}});
    free(e);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_GT(out[0][0], 0.995);
    EXPECT_NEAR(out[0][1], out[0][2], 2.0);
    slots_free(f);
}

TEST(RtSynthGlottalSpectrum, TimeShiftedSourcePhasesLeaveTheVocalTractPhase)
{
    const int N = 2048;
    // 8 × 44100 / 2048 ≈ 172.27 Hz, so harmonic k lands exactly on bin 8k and curve[8k] can be
    // read without interpolation.
    const float f0 = 8.0f * kRate / (float)N; /* harmonics on bins 8, 16, ... */
    const int n = 20;
    Vec vt(n);
    for (int k = 0; k < n; k++) vt[k] = 0.4f * sinf(0.7f * k);
    Vec bin = bin_axis(N), curve(N / 2 + 1);
    for (float a : {0.0f, 0.9f, -2.2f}) {
        // Since the time shift a is linear in k, the expected curve below does not depend on it.
        // Only the vocal-tract phase vt must remain.
        Vec vs = ref_phases(f0, n, a);
        /* Harmonic 5's difference pushed just past pi wraps to just past -pi. */
        vs[4] += (float)M_PI + 0.05f;
        SlotContainer* f = src_frame(f0, vs);
        float m0 = 0.0f;
        // A return of 0 is success. m0 comes back through the pointer and must be positive.
        ASSERT_EQ(rtsyn_glottal_frame_curve(f, N, vt.data(), n, bin.data(), curve.data(), &m0), 0);
        EXPECT_GT(m0, 0.0f);
        for (int k = 1; k <= n; k++) {
            double e = vt[k - 1];
            // Harmonic 5's source phase was raised by pi + 0.05 above, so the curve there is vt +
            // pi + 0.05. Wrapped, that equals vt + 0.05 - pi; atan2 folds it into (-pi, pi].
            if (k == 5) e += M_PI + 0.05 - 2 * M_PI;
            e = atan2(sin(e), cos(e));
            EXPECT_NEAR(curve[8 * k], e, 2e-3) << "a " << a << " k " << k;
        }
        /* Between 0 Hz and F0 the curve runs from 0 towards harmonic 1's value. */
        EXPECT_NEAR(curve[0], 0.0, 1e-5);
        slots_free(f);
    }
}

TEST(RtSynthGlottalSpectrum, ShiftRotatesBinsAndCallsAccumulate)
{
    const int N = 1024;
    const float f0 = 210.0f;
    Vec vs = ref_phases(f0, 30, 0.3f);
    SlotContainer* f = src_frame(f0, vs);
    Vec vt(30, 0.1f), bin = bin_axis(N);
    LfParams p = lfm_params_from_rd(1.5f, 1.0f / f0, 2.0f);
    // A sentinel of 9 fills everything except bins 1..N/2. This proves that only those bins are
    // written and that bin 0 and the padding past N/2 stay as they were.
    Vec re1(N + 4, 9.0f), im1(N + 4, 9.0f), re2(N + 4, 0.0f), im2(N + 4, 0.0f);
    for (int j = 1; j <= N / 2; j++) re1[j] = im1[j] = 0.0f;
    rtsyn_glottal_harmonics(f, N, vt.data(), p, -100.0f, kRate / 2, 30, bin.data(), re1.data(), im1.data());
    /* Bin 0 and everything above N/2 untouched. */
    EXPECT_EQ(re1[0], 9.0f);
    EXPECT_EQ(im1[0], 9.0f);
    for (int j = N / 2 + 1; j < N + 4; j++) ASSERT_EQ(re1[j], 9.0f);
    // Moving the shift by -1 sample must rotate bin j by 2 pi j (-1) / N. The expected value is
    // that complex rotation of the first call's bin. The tolerance scales with the bin's
    // magnitude.
    rtsyn_glottal_harmonics(f, N, vt.data(), p, -101.0f, kRate / 2, 30, bin.data(), re2.data(), im2.data());
    for (int j = 1; j <= N / 2; j += 7) {
        const double r = 2 * M_PI * j * -1.0 / N;
        const double er = re1[j] * cos(r) - im1[j] * sin(r), ei = re1[j] * sin(r) + im1[j] * cos(r);
        const double mag = hypot(re1[j], im1[j]);
        ASSERT_NEAR(re2[j], er, 1e-3 * mag + 1e-9) << j;
        ASSERT_NEAR(im2[j], ei, 1e-3 * mag + 1e-9) << j;
    }
    /* A second identical call doubles the bins. */
    Vec re3(re2), im3(im2);
    // The function adds into re and im instead of overwriting them. Adding identical contributions
    // gives exactly twice the value, because x + x is exact in float.
    rtsyn_glottal_harmonics(f, N, vt.data(), p, -101.0f, kRate / 2, 30, bin.data(), re3.data(), im3.data());
    for (int j = 1; j <= N / 2; j++) ASSERT_EQ(re3[j], re2[j] + re2[j]) << j;
    /* Too short a transform adds nothing. */
    Vec z(4, 0.0f);
    // With N = 1, N/2 is 0, so there are no bins to write. re and im both alias z here.
    rtsyn_glottal_harmonics(f, 1, vt.data(), p, 0.0f, kRate / 2, 30, bin.data(), z.data(), z.data());
    EXPECT_EQ(z[1], 0.0f);
    slots_free(f);
}

/* ---- Pulse blocks ------------------------------------------------------------ */

static SlotContainer* vowel_src_frame(float f0, int n)
{
    // A voiced frame with the vowel_db envelope and the flag argument set to 1. Its source phases
    // are the reference with no time shift.
    SlotContainer* f = sf_frame(f0, kRd, n, 0.0f, 1, vowel_db);
    Vec vs = ref_phases(f0, n, 0.0f);
    float* p = (float*)slots_get(f, FRM_VSPHSE);
    for (int k = 0; k < n; k++) p[k] = vs[k];
    return f;
}

/* The bins of one pulse, four at a time, as the rule gives them bin by
 * bin: amplitude ((fmax / f_j) / M0) |X_j|, phase psi_j + (j (2 shift)) pi / N
 * in double, then (psi - pi/2) + P_j, fast cosine and sine. A power of two
 * N and another size (the division by N is exact only for the first). */
TEST(RtSynthGlottalSpectrum, BinsTakenFourAtATimeFollowTheRuleBitForBit)
{
    // The expected values repeat the rule with the same float and double steps, so any change in
    // operation order or precision breaks the bitwise check. 24 and 26 are not powers of two.
    for (int N : {2048, 24, 26}) {
        SCOPED_TRACE(N);
        const int B = N / 2 + 1;
        std::vector<float> bin(B), mag(B), ph(B), curve(B);
        for (int j = 0; j < B; j++) {
            bin[j] = (float)j * 44100.0f / (float)N;
            // Modular patterns vary magnitude and curve from bin to bin, so the result does not
            // depend on any random seed.
            mag[j] = 0.001f * (float)((j * 37) % 101) + 1e-4f;
            ph[j] = 0.37f * (float)j - 40.0f;
            curve[j] = -3.0f + 0.011f * (float)((j * 53) % 577);
        }
        const float m0 = 0.0321f, fmax = 22050.0f, shift = -300.25f;
        // Nonzero starting values check that bins are added. Bin 0 is outside the loop, so it must
        // keep its starting value.
        std::vector<float> re(B, 0.5f), im(B, -0.25f), want_re = re, want_im = im;
        rtsyn_glottal_add_pulse(mag.data(), ph.data(), curve.data(), m0, shift, fmax, N, bin.data(), re.data(),
                                im.data());
        for (int j = 1; j <= N / 2; j++) {
            // For N = 24, bin 1 is 1837.5 Hz, so fmax / bin is 12 and the amplitude is 12 / 0.0321
            // × mag[1].
            const float a = ((fmax / bin[j]) / m0) * mag[j];
            // j times 2 shift is formed in float and only then promoted to double.
            float psi = (float)((double)ph[j] + (double)((float)j * (2.0f * shift)) * 3.141592653589793 / (double)N);
            psi = (float)(((double)psi - 1.5707963267948966) + (double)curve[j]);
            want_re[j] += a * dsp_fast_cos(psi);
            want_im[j] += a * dsp_fast_sin(psi);
        }
        EXPECT_TRUE(same(re.data(), want_re.data(), B));
        EXPECT_TRUE(same(im.data(), want_im.data(), B));
    }
}

TEST(RtSynthPulseBlock, PulsesMoveWithTheirTimesAndFadesFollowTheLeadIn)
{
    const int N = 2048;
    const float f0 = 200.0f;
    SlotContainer* f = vowel_src_frame(f0, 100);
    LfParams p[3];
    for (int i = 0; i < 3; i++) p[i] = lfm_params_from_rd(kRd, 1.0f / f0, 1.0f);
    float t1[3] = {500.0f, 720.5f, 941.0f};
    float t2[3] = {516.0f, 736.5f, 957.0f};
    // The arguments after the times are: pulse count, lead, block length, fmax, lip radius and
    // rate. The lip radius is known from the lip-radiation test, which changes only that value.
    float* a = rtsyn_frame_harmonics(f, p, t1, 3, 300, N, 22050.0f, 1.5f, kRate);
    float* b = rtsyn_frame_harmonics(f, p, t2, 3, 300, N, 22050.0f, 1.5f, kRate);
    double e = 0.0;
    // Moving every pulse 16 samples later must move the block by 16 samples. The range 600..1500
    // stays clear of the edge fades, and the energy check makes sure the block is not silent.
    for (int n = 600; n < 1500; n++) {
        e += (double)a[n] * a[n];
        ASSERT_NEAR(b[n + 16], a[n], 2e-4) << n;
    }
    EXPECT_GT(e, 1e-2);
    /* Same spectrum with the lead moved into the times: identical but for
     * the fade-in over min(lead, 256) samples. */
    float t3[3] = {800.0f, 1020.5f, 1241.0f};
    // t3 is t1 + 300 with no lead. The lead of 300 exceeds 256, so the fade-in covers 256 samples:
    // a[n] = c[n] n / 256, which makes a[0] exactly 0.
    float* c = rtsyn_frame_harmonics(f, p, t3, 3, 0, N, 22050.0f, 1.5f, kRate);
    EXPECT_EQ(a[0], 0.0f);
    for (int n = 0; n < 256; n++) ASSERT_EQ(a[n], c[n] * ((float)n / 256.0f)) << n;
    for (int n = 256; n < N; n++) ASSERT_EQ(a[n], c[n]) << n;
    /* A block shorter than the fade-out length is faded over its whole length. */
    float* u = rtsyn_frame_harmonics(f, p, t3, 3, 0, 128, 22050.0f, 1.5f, kRate);
    // A 128-sample block is only required to come back non-null.
    ASSERT_NE(u, nullptr);
    free(a);
    free(b);
    free(c);
    free(u);
    slots_free(f);
}

TEST(RtSynthPulseBlock, LowFrequencyFilterLowersBinsBelowTheCutOff)
{
    const int N = 2048;
    const float f0 = 100.0f;
    SlotContainer* f = vowel_src_frame(f0, 100);
    LfParams p = lfm_params_from_rd(kRd, 1.0f / f0, 1.0f);
    float t = 1024.0f;
    float* plain = rtsyn_frame_harmonics(f, &p, &t, 1, 0, N, 22050.0f, 1.5f, kRate);
    GlottalGenRecord* gg = ggen_new(NULL, NULL);
    // With slope 24 at cut-off 1000 Hz, 500 Hz (one octave below) should drop by 24 dB and 250 Hz
    // by 48 dB. 1800 Hz and 3000 Hz should stay within 10%.
    gg->filter_cutoff = 1000.0f;
    gg->filter_slope = 24.0f;
    slots_attach(f, FRM_GGEN, gg, ggen_free, ggen_copy);
    float* filt = rtsyn_frame_harmonics(f, &p, &t, 1, 0, N, 22050.0f, 1.5f, kRate);
    // r(f, w) is the RMS magnitude ratio, filtered over plain, across the bins from f - w to f +
    // w.
    auto out = pyref_run(
        "import numpy as np\n"
        "a=np.abs(np.fft.rfft(inputs[0])); b=np.abs(np.fft.rfft(inputs[1]))\n"
        "fs=44100.0; N=len(inputs[0]); k=lambda f:int(round(f*N/fs))\n"
        "r=lambda f,w:np.sqrt(np.mean(b[k(f-w):k(f+w)+1]**2)/np.mean(a[k(f-w):k(f+w)+1]**2))\n"
        "outputs=[[r(500,20), r(250,10), r(3000,200), r(1800,200)]]\n",
        {pyref_from_floats(plain, N), pyref_from_floats(filt, N)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0][0], pow(10.0, -24.0 / 20.0), 0.02);
    EXPECT_NEAR(out[0][1], pow(10.0, -48.0 / 20.0), 0.01);
    EXPECT_NEAR(out[0][2], 1.0, 0.1);
    EXPECT_NEAR(out[0][3], 1.0, 0.1);
    free(plain);
    free(filt);
    slots_free(f);
}

/* Lip radiation reaches bin k with the response of frequency (k + 1) fs / N,
 * one bin spacing above the bin's own frequency (a long-standing detail).
 * The ratio of two blocks that differ only in the lip radius shows it. */
TEST(RtSynthPulseBlock, LipRadiationIsAppliedOneBinAbove)
{
    const int N = 2048;
    const float f0 = 100.0f;
    SlotContainer* f = vowel_src_frame(f0, 100);
    LfParams p = lfm_params_from_rd(kRd, 1.0f / f0, 1.0f);
    float t = 600.0f;
    float* a = rtsyn_frame_harmonics(f, &p, &t, 1, 0, N, 22050.0f, 1.5f, kRate);
    float* b = rtsyn_frame_harmonics(f, &p, &t, 1, 0, N, 22050.0f, 6.0f, kRate);
    // The measured magnitude ratio over bins 4..39 must match the H ratio taken one bin spacing up
    // within 0.2%. It must miss the ratio at the bin's own frequency by more than 0.5%, so the
    // test tells the two apart.
    auto out = pyref_run(
        "import numpy as np\n"
        "A=np.abs(np.fft.rfft(inputs[0])); B=np.abs(np.fft.rfft(inputs[1]))\n"
        "N=len(inputs[0]); fs=44100.0\n"
        "def H(f,rad):\n"
        "    r=rad*8/100/3/np.pi/340; x=2*np.pi*f*r; return np.abs(1j*1.4410124*x/(1.4410124+1j*x))\n"
        "k=np.arange(4,40)\n"
        "meas=A[k]/B[k]\n"
        "up=H((k+1)*fs/N,1.5)/H((k+1)*fs/N,6.0); own=H(k*fs/N,1.5)/H(k*fs/N,6.0)\n"
        "outputs=[[np.max(np.abs(meas/up-1)), np.max(np.abs(meas/own-1))]]\n",
        {pyref_from_floats(a, N), pyref_from_floats(b, N)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_LT(out[0][0], 0.002);
    EXPECT_GT(out[0][1], 0.005);
    free(a);
    free(b);
    slots_free(f);
}

TEST(RtSynthPulseBlock, ZerosForNoPulsesOrAFrameItCannotUse)
{
    const int N = 256;
    SlotContainer* f = vowel_src_frame(200.0f, 50);
    LfParams p = lfm_params_from_rd(kRd, 1.0f / 200.0f, 1.0f);
    float t = 100.0f;
    // True only for a non-null buffer that is all zeros. The buffer is freed in either case.
    auto zeros = [&](float* b) {
        bool z = b != NULL;
        for (int i = 0; z && i < N; i++) z = b[i] == 0.0f;
        free(b);
        return z;
    };
    EXPECT_TRUE(zeros(rtsyn_frame_harmonics(f, &p, &t, 0, 0, N, 22050.0f, 1.5f, kRate)));
    // A lead of N + 1 is longer than the block.
    EXPECT_TRUE(zeros(rtsyn_frame_harmonics(f, &p, &t, 1, N + 1, N, 22050.0f, 1.5f, kRate)));
    slots_set_float(f, FRM_F0, 0.0f);
    EXPECT_TRUE(zeros(rtsyn_frame_harmonics(f, &p, &t, 1, 0, N, 22050.0f, 1.5f, kRate)));
    slots_set_float(f, FRM_F0, 200.0f);
    // Replaces the vocal-tract magnitudes with a single-entry array, which the function must treat
    // as unusable and answer with zeros.
    slots_attach(f, FRM_VTMAGN, carr_new(1), carr_free, carr_copy);
    EXPECT_TRUE(zeros(rtsyn_frame_harmonics(f, &p, &t, 1, 0, N, 22050.0f, 1.5f, kRate)));
    /* No source phases (H = 0): still a pulse shaped by the envelope. */
    SlotContainer* g = sf_frame(200.0f, kRd, 0, 0.0f, 1, vowel_db);
    // A frame with zero harmonics has no source phases but must still give sound.
    EXPECT_FALSE(zeros(rtsyn_frame_harmonics(g, &p, &t, 1, 0, N, 22050.0f, 1.5f, kRate)));
    slots_free(g);
    slots_free(f);
}

/* ---- Harmonic grains ----------------------------------------------------------- */

static Vec grain_of(RtSynth* rt)
{
    Vec g(2 * rt->hop);
    // The newest grain occupies the last 2 hop samples of the periodic ring.
    ring_read(rt->periodic_ring, -2 * rt->hop, g.data(), 2 * rt->hop);
    return g;
}

TEST(RtSynthGrain, WindowedHarmonicsAlignedToTheFrameTime)
{
    for (float t_frac : {0.0f, 3.7e-5f}) {
        RtSynth* rt = rt_make(kRate, 160.0f / 44100.0f, 0);
        ASSERT_NE(rt, nullptr);
        rt->t_frac = t_frac;
        const float f0 = 231.0f;
        SlotContainer* f = harm_frame(f0, 6, [](int k) { return 0.2f + 0.1f * k; }, [](int k) { return 0.5f * k - 1.0f; });
        rtsyn_overlap_add(rt, f);
        Vec g = grain_of(rt);
        for (int j = 0; j < 320; j++) {
            double e = 0.0;
            for (int k = 0; k < 6; k++)
                e += (0.2 + 0.1 * k) * cos(2 * M_PI * (k + 1) * f0 * ((j - 160) / 44100.0 - t_frac) + 0.5 * k - 1.0);
            // 160-sample hops give a 320-sample grain. Sample 160 is the frame time, and t_frac
            // delays the harmonics from it. The Hann window over j / 319 is zero at both ends.
            e *= 0.5 * (1.0 - cos(2 * M_PI * j / 319.0));
            ASSERT_NEAR(g[j], e, 2e-4) << t_frac << " " << j;
        }
        slots_free(f);
        rtsyn_free(rt);
    }
}

TEST(RtSynthGrain, TiltKeepsTheShareBelowTheCutOff)
{
    RtSynth* rt = rt_make(kRate, 0.005f, 1);
    ASSERT_NE(rt, nullptr);
    const float f0 = 125.0f;
    const int n = 40;
    SlotContainer* f = harm_frame(f0, n, [](int) { return 1.0f; }, [](int) { return 0.0f; });
    GlottalGenRecord* gg = ggen_new(NULL, NULL);
    gg->filter_cutoff = 1000.0f;
    gg->filter_slope = 24.0f;
    gg->low_freq_gain = 0.5f;
    slots_attach(f, FRM_GGEN, gg, ggen_free, ggen_copy);
    rtsyn_overlap_add_tilt(rt, f);
    for (int k = 0; k < n; k++) {
        const double fk = (k + 1) * 125.0;
        const double g = fk > 1000.0 ? 1.0 : pow(10.0, 24.0 * log2(fk / 1000.0) / 20.0);
        // Each amplitude is 0.5 (1 - g), where g is the filter gain. At 500 Hz, g = 10^(-24/20) ≈
        // 0.063, giving ≈ 0.468. At or above 1000 Hz, g = 1 and the amplitude is 0.
        EXPECT_NEAR(rt->harm_ampl[k], 0.5 * (1.0 - g), 2e-3) << k;
    }
    /* Cut-off at or below 0, or no low-frequency gain: a silent grain. */
    for (int c = 0; c < 2; c++) {
        memset(rt->periodic_ring->data, 0, sizeof(float) * rt->ring_len);
        gg->filter_cutoff = c == 0 ? 0.0f : 1000.0f;
        gg->low_freq_gain = c == 0 ? 0.5f : 0.0f;
        rtsyn_overlap_add_tilt(rt, f);
        for (float v : grain_of(rt)) ASSERT_EQ(v, 0.0f) << c;
    }
    /* Without the record: the full grain, as rtsyn_overlap_add. */
    slots_remove(f, FRM_GGEN);
    // Once the record is removed, the tilted grain must equal rtsyn_overlap_add's grain exactly.
    memset(rt->periodic_ring->data, 0, sizeof(float) * rt->ring_len);
    rtsyn_overlap_add_tilt(rt, f);
    Vec a = grain_of(rt);
    memset(rt->periodic_ring->data, 0, sizeof(float) * rt->ring_len);
    rtsyn_overlap_add(rt, f);
    Vec b = grain_of(rt);
    EXPECT_EQ(a, b);
    slots_free(f);
    rtsyn_free(rt);
}

TEST(RtSynthGrain, AtMostFftSizeHarmonicsAndNothingWhenUnvoiced)
{
    RtSynth* rt = rt_make(kRate, 160.0f / 44100.0f, 0);
    ASSERT_NE(rt, nullptr);
    const int n = rt->fft_size;
    SlotContainer* a = harm_frame(3.0f, n, [](int) { return 0.01f; }, [](int k) { return 0.1f * k; });
    // The 40 harmonics past fft_size are loud (5.0). An identical grain shows that they are
    // dropped.
    SlotContainer* b = harm_frame(3.0f, n + 40, [n](int k) { return k < n ? 0.01f : 5.0f; }, [](int k) { return 0.1f * k; });
    rtsyn_overlap_add(rt, a);
    Vec ga = grain_of(rt);
    memset(rt->periodic_ring->data, 0, sizeof(float) * rt->ring_len);
    rtsyn_overlap_add(rt, b);
    EXPECT_EQ(grain_of(rt), ga);
    // F0 of zero, below zero or NaN is each treated as unvoiced, and the grain is silent.
    for (float bad : {0.0f, -50.0f, NAN}) {
        memset(rt->periodic_ring->data, 0, sizeof(float) * rt->ring_len);
        slots_set_float(b, FRM_F0, bad);
        rtsyn_overlap_add(rt, b);
        for (float v : grain_of(rt)) ASSERT_EQ(v, 0.0f) << bad;
    }
    slots_free(a);
    slots_free(b);
    rtsyn_free(rt);
}

/* ---- The periodic part's state ----------------------------------------------------- */

TEST(RtSynthPeriodic, UnvoicedLevelsAreTheFlooredEnergyUnderTheWindow)
{
    RtSynth* rt = rt_make(kRate, 160.0f / 44100.0f, 1);
    ASSERT_NE(rt, nullptr);
    for (int c = 0; c < 4; c++) memset(rt->level_rings[c]->data, 0, sizeof(float) * rt->ring_len);
    SlotContainer* f = slots_new(4);
    slots_set_float(f, FRM_F0, 0.0f);
    NoiseRecord* nr = flat_noise(4, 64, 0.0f, -30.0f);
    nr->chan_energy[0] = 0.25f;
    nr->chan_energy[1] = -3.0f;
    // The comma expression frees the old envelope and puts a 2-harmonic one in its place.
    nr->chan_env[0] = (harm_free(nr->chan_env[0]), harm_new(2));
    nr->chan_env[0]->ampl[0] = 7.0f; /* ignored: unvoiced */
    slots_attach(f, FRM_NM, nr, noise_free, noise_copy);
    rtsyn_periodic(rt, f);
    for (int c = 0; c < 2; c++) {
        Vec g(320);
        ring_read(rt->level_rings[c], -320, g.data(), 320);
        // Channel 0 uses its energy of 0.25. Channel 1's -3 is floored to 1e-8. Each is then
        // scaled sample by sample by the window.
        const double e = c == 0 ? 0.25 : 1e-8;
        for (int j = 0; j < 320; j++) ASSERT_FLOAT_EQ(g[j], (float)(e * rt->window[j])) << c << " " << j;
    }
    EXPECT_EQ(rt->pulse_on, 0);
    slots_free(f);
    rtsyn_free(rt);
}

TEST(RtSynthPeriodic, PulseWayStateAcrossStartGapsAndEnd)
{
    RtSynth* rt = rt_make(kRate, 0.005f, 1);
    ASSERT_NE(rt, nullptr);
    const float f0 = 140.0f, T0 = kRate / f0;
    auto step = [&](SlotContainer* f) {
        rtsyn_process_frame(rt, f);
        slots_free(f);
    };
    /* Harmonic frames with the glottal option: no pulse state. */
    step(vowel_src_frame(f0, 50));
    EXPECT_EQ(rt->pulse_on, 1); /* the frame has the glottal flag */
    {
        // Removing only the flag from an otherwise identical voiced frame switches pulse_on back
        // to 0.
        SlotContainer* f = vowel_src_frame(f0, 50);
        slots_remove(f, FRM_GGEN_FLAG);
        step(f);
    }
    EXPECT_EQ(rt->pulse_on, 0); /* a voiced frame without it ends the way */
    /* First start: the catch-up limit pulls the pulse clock to the target. */
    RtSynth* fresh = rt_make(kRate, 0.005f, 1);
    // A fresh synthesiser's first pulse frame sets pulse_off to -hop. pulse_pos must lie within
    // one period: T0 = 44100 / 140 = 315 samples.
    SlotContainer* f = vowel_src_frame(f0, 50);
    rtsyn_process_frame(fresh, f);
    slots_free(f);
    EXPECT_EQ(fresh->pulse_on, 1);
    EXPECT_EQ(fresh->pulse_off, -fresh->hop);
    EXPECT_GE(fresh->pulse_pos, 0.0f);
    EXPECT_LT(fresh->pulse_pos, T0);
    /* A voiced frame with empty source phases, and an unvoiced one, change
     * no pulse state and write nothing to the pulse or periodic ring. */
    for (int kind = 0; kind < 2; kind++) {
        // Kind 0 is voiced with no source phases; kind 1 is the pulse frame made unvoiced.
        SlotContainer* g = kind == 0 ? sf_frame(f0, kRd, 0, 0.0f, 1, vowel_db) : vowel_src_frame(f0, 50);
        if (kind == 1) slots_set_float(g, FRM_F0, 0.0f);
        const float pos = fresh->pulse_pos;
        const int32_t old_hop = fresh->hop;
        // The snapshots are taken after rtsyn_set_hop, so only rtsyn_periodic's writes are
        // compared. pulse_pos must equal its earlier value less the hop that applied before the
        // call.
        rtsyn_set_hop(fresh);
        Vec claimed(fresh->pulse_ring->data, fresh->pulse_ring->data + fresh->ring_len);
        Vec per(fresh->periodic_ring->data, fresh->periodic_ring->data + fresh->ring_len);
        rtsyn_periodic(fresh, g);
        EXPECT_EQ(fresh->pulse_on, 1) << kind;
        EXPECT_EQ(fresh->pulse_pos, pos - (float)old_hop) << kind; /* only the hop step moved it */
        EXPECT_EQ(Vec(fresh->pulse_ring->data, fresh->pulse_ring->data + fresh->ring_len), claimed) << kind;
        EXPECT_EQ(Vec(fresh->periodic_ring->data, fresh->periodic_ring->data + fresh->ring_len), per) << kind;
        slots_free(g);
    }
    /* Ending: a voiced frame without the flag switches the way off. */
    SlotContainer* e = vowel_src_frame(f0, 50);
    // Even after a voiced frame with no phases and an unvoiced one, a voiced frame without the
    // flag still ends the way.
    slots_remove(e, FRM_GGEN_FLAG);
    rtsyn_process_frame(fresh, e);
    slots_free(e);
    EXPECT_EQ(fresh->pulse_on, 0);
    rtsyn_free(fresh);
    rtsyn_free(rt);
}

TEST(RtSynthPeriodic, HarmonicOptionNeverTouchesThePulseState)
{
    RtSynth* rt = rt_make(kRate, 0.005f, 0);
    ASSERT_NE(rt, nullptr);
    for (int i = 0; i < 20; i++) {
        // Created with option 0, twenty flagged frames leave pulse_on, pulse_off, the periodic
        // ring and the pulse ring all at zero.
        SlotContainer* f = vowel_src_frame(180.0f, 50); /* flag set, no FRM_HM */
        rtsyn_process_frame(rt, f);
        slots_free(f);
    }
    EXPECT_EQ(rt->pulse_on, 0);
    EXPECT_EQ(rt->pulse_off, 0);
    for (int i = 0; i < rt->ring_len; i++) {
        ASSERT_EQ(rt->periodic_ring->data[i], 0.0f);
        ASSERT_EQ(rt->pulse_ring->data[i], 0.0f);
    }
    rtsyn_free(rt);
}

} // namespace test_pulses_grains_cpp
