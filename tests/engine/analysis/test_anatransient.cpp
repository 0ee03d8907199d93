#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <vector>

#include "analysis/anatransient.h"
#include "dsp/rng.h"
#include "model/conf.h"
#include "model/frame.h"
#include "model/slots.h"

#include "anaseq_fixture.h"

namespace test_anatransient_cpp
{

TEST(AnaGroupDelay, ImpulseAfterTheMiddle)
{
    /* An impulse d samples after the middle arrives d samples late at
     * every bin; smoothed, d / n. */
    const int n = 256;
    for (int d : {-40, 0, 17, 60}) {
        std::vector<float> x(n, 0.0f);
        x[n / 2 + d] = 0.8f;
        std::vector<float> g(n / 2 + 1), re(n / 2 + 1), im(n / 2 + 1);
        ana_frame_group_delay(x.data(), n, g.data(), re.data(), im.data());
        for (int k = 0; k <= n / 2; k++) {
            EXPECT_NEAR(g[k], d, 1e-3) << d << " " << k;
            EXPECT_NEAR(hypot(re[k], im[k]), 0.8, 1e-5);
        }
        float* s = ana_smoothed_group_delay(x.data(), n, 3);
        ASSERT_NE(s, nullptr);
        for (int k = 0; k <= n / 2; k++) EXPECT_NEAR(s[k], (double)d / n, 1e-5);
        free(s);
    }
    EXPECT_EQ(ana_smoothed_group_delay(nullptr, 100, 3), nullptr); /* not a power of two */
}

TEST(AnaNoise, ClickBecomesOneTransientNearItsFrame)
{
    /* Quiet noise with one click at 0.5 s, 16 kHz, 5 ms hop: one segment,
     * in a frame within 4 frames of the click, holding the click. */
    const float rate = 16000.0f;
    const int n = 16000, nfrm = 200, click = 8000;
    rng_srand(3);
    std::vector<float> res(n);
    for (int t = 0; t < n; t++) res[t] = 1e-3f * ((float)rng_rand() / 16384.0f - 1.0f);
    res[click] = 1.0f;
    for (int voiced = 0; voiced < 2; voiced++) {
        Seq q(nfrm, rate, 0.005f);
        std::vector<float> f0(nfrm, voiced ? 150.0f : 0.0f);
        rng_srand(11);
        ana_noise(q.p, res.data(), n, rate, f0.data(), nfrm, q.s);
        int found = 0;
        /* the first frames' windows straddle the start of the signal,
         * where the noise itself begins: an onset that may count too */
        for (int i = 8; i < nfrm; i++) {
            WaveRecord* w = q.trs(i);
            if (!w) continue;
            found++;
            EXPECT_NEAR(i, click / 80, 4) << voiced;
            int start = (int)lroundf(i * 80.0f) - w->n / 2;
            ASSERT_GT(w->n, 0);
            ASSERT_LE(start, click);
            ASSERT_GT(start + w->n, click);
            EXPECT_EQ(w->samples[click - start], 1.0f);
            EXPECT_FLOAT_EQ(w->t_offset, -(0.5f * w->n) / rate);
        }
        EXPECT_EQ(found, 1) << voiced;
    }
}

TEST(AnaNoise, DegenerateInputsStoreNothing)
{
    const float rate = 16000.0f;
    std::vector<float> res(4000, 0.0f);
    std::vector<float> f0(50, NAN);
    rng_srand(1);
    struct Case {
        int nfrm, nsamples;
        float thop;
    } cases[] = {{0, 4000, 0.005f}, {1, 4000, 0.005f}, {50, 4000, 0.0f}, {50, 4000, NAN}};
    for (const Case& cs : cases) {
        Seq q(50, rate, 0.005f);
        q.p->thop = cs.thop;
        ana_noise(q.p, res.data(), cs.nsamples, rate, f0.data(), cs.nfrm, q.s);
        for (int i = 0; i < 50; i++) EXPECT_EQ(q.trs(i), nullptr) << cs.nfrm << " " << cs.thop;
    }
    /* an empty residual reads zeros plus the dither: whatever it finds,
     * segments hold only zeros */
    Seq q(50, rate, 0.005f);
    ana_noise(q.p, res.data(), 0, rate, f0.data(), 50, q.s);
    for (int i = 0; i < 50; i++)
        if (WaveRecord* w = q.trs(i))
            for (int j = 0; j < w->n; j++) EXPECT_EQ(w->samples[j], 0.0f);
}

} // namespace test_anatransient_cpp
