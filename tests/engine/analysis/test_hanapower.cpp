#include <gtest/gtest.h>

#include <math.h>
#include <vector>

#include "analysis/hanapower.h"
#include "dsp/rng.h"
#include "support/pyref.h"

namespace test_hanapower_cpp
{

TEST(HanaBandPower, WindowLengthTable)
{
    struct { float f; int n; } cases[] = {
        {100.0f / 44100.0f, 1764}, {200.0f / 44100.0f, 882}, {0.5f, 8}, {8.0f, 1},
        {0.01f, 400}, {0.0123f, 325}, {0.025f, 160},
        {0.0f, 0}, {-0.01f, 0}, {NAN, 0}, {9.0f, 0}};
    for (auto c : cases) EXPECT_EQ(hana_band_power_window_length(c.f), c.n) << c.f;
}

TEST(HanaBandPower, BandEdges)
{
    struct { float f; int M, h, lo, hi; } cases[] = {
        {0.01f, 512, 0, 0, 10},    {0.01f, 512, 1, 5, 15},   {0.01f, 512, 2, 10, 20},
        {0.01f, 512, 4, 20, 30},   {0.0123f, 512, 0, 0, 12}, {0.0123f, 512, 2, 12, 25},
        /* centre 89.600001 rounds to 89.599998: the band ends at 95 */
        {0.025f, 256, 13, 83, 95},
        /* upper edge 127.9999971 in double (128.0 in float): bin 127 */
        {0.01f, 512, 23, 117, 127},
        /* clipped at K = 256 */
        {0.01f, 512, 49, 250, 256},
    };
    for (auto c : cases) {
        int lo, hi;
        hana_band_bins(c.f, c.M, c.h, &lo, &hi);
        EXPECT_EQ(lo, c.lo) << c.f << " h " << c.h;
        EXPECT_EQ(hi, c.hi) << c.f << " h " << c.h;
    }
    int lo, hi;
    hana_band_bins(0.01f, 512, 60, &lo, &hi); /* lower edge beyond K */
    EXPECT_GT(lo, hi);
}

TEST(HanaBandPower, WhiteNoiseMeasuresItsVariance)
{
    /* Uniform noise on [-1, 1): variance 1/3 in every band, whatever the
     * window length. Averaged over frames and harmonics. */
    rng_srand(7);
    const int n = 40000, nfrm = 150;
    std::vector<float> x(n);
    for (auto& v : x) v = (float)rng_rand() / 16384.0f - 1.0f;
    std::vector<int> pos(nfrm), nh(nfrm, 20);
    std::vector<float> f0(nfrm);
    for (int i = 0; i < nfrm; i++) {
        pos[i] = 1000 + i * 250;
        f0[i] = i % 2 ? 0.01f : 0.0123f;
    }
    std::vector<std::vector<float>> out(nfrm, std::vector<float>(20, -5.0f));
    std::vector<float*> rows(nfrm);
    for (int i = 0; i < nfrm; i++) rows[i] = out[i].data();
    ASSERT_EQ(hana_harmonic_band_power(x.data(), n, pos.data(), f0.data(), nh.data(), nfrm, 0,
                                       rows.data()), 0);
    double sum = 0;
    for (int i = 0; i < nfrm; i++)
        for (int h = 0; h < 20; h++) sum += out[i][h];
    EXPECT_NEAR(sum / (nfrm * 20), 1.0 / 3.0, 0.01);
}

TEST(HanaBandPower, AveragingAcrossFrames)
{
    /* A sinusoid in frames 0..4 only (others silent); frame 2 unvoiced. */
    const int n = 4000, nfrm = 5;
    std::vector<float> x(n, 0.0f);
    int pos[nfrm] = {1000, 1220, 1441, 1661, 1882};
    for (int t = 0; t < n; t++) x[t] = cosf(2.0f * (float)M_PI * 0.02f * t);
    float f0[nfrm] = {0.02f, 0.02f, 0.0f, 0.02f, 0.02f};
    int nh[nfrm] = {3, 3, 3, 1, 3};
    std::vector<std::vector<float>> out(nfrm, std::vector<float>(3, -7.0f));
    std::vector<float*> rows(nfrm);
    for (int i = 0; i < nfrm; i++) rows[i] = out[i].data();
    /* r = 0: each frame its own value; the unvoiced frame has none. */
    ASSERT_EQ(hana_harmonic_band_power(x.data(), n, pos, f0, nh, nfrm, 219, rows.data()), 0);
    EXPECT_GT(out[0][0], 0.0f);
    EXPECT_EQ(out[2][0], 0.0f);
    EXPECT_EQ(out[3][1], -7.0f); /* h >= nhar: untouched */
    float own[nfrm];
    for (int i = 0; i < nfrm; i++) own[i] = out[i][2];
    /* 1147 / 220 or 221 = 5 (truncated): every window holds all frames.
     * Harmonic 3 has values in frames 0, 1 and 4 only (frame 2 unvoiced,
     * frame 3 has one harmonic), so every frame gets their mean. */
    ASSERT_EQ(hana_harmonic_band_power(x.data(), n, pos, f0, nh, nfrm, 1147, rows.data()), 0);
    float expect = (own[0] + own[1] + own[4]) / 3.0f;
    for (int i : {0, 1, 2, 4}) EXPECT_NEAR(out[i][2], expect, 1e-6f * expect) << i;
    EXPECT_GT(out[2][0], 0.0f); /* the unvoiced frame takes its neighbours' mean */
    EXPECT_EQ(out[3][2], -7.0f);
}

TEST(HanaBandPower, SpacingGuards)
{
    /* One frame, or two frames at the same position: r = 0, no division
     * by zero, nothing read beyond frame_pos. */
    std::vector<float> x(2000, 0.5f);
    int pos1[1] = {1000};
    float f01[1] = {0.01f};
    int nh1[1] = {2};
    std::vector<float> row(2, -3.0f);
    float* rows[2] = {row.data(), nullptr};
    ASSERT_EQ(hana_harmonic_band_power(x.data(), 2000, pos1, f01, nh1, 1, 1147, rows), 0);
    EXPECT_GT(row[0], 0.0f);
    int pos2[2] = {1000, 1000};
    float f02[2] = {0.01f, 0.01f};
    int nh2[2] = {2, 2};
    std::vector<float> row2(2, -3.0f);
    rows[1] = row2.data();
    ASSERT_EQ(hana_harmonic_band_power(x.data(), 2000, pos2, f02, nh2, 2, 1147, rows), 0);
    EXPECT_EQ(row[0], row2[0]);
    /* Out-of-range F0 values are skipped: no window, cells from others. */
    float f03[2] = {NAN, -0.2f};
    row[0] = row2[0] = -3.0f;
    ASSERT_EQ(hana_harmonic_band_power(x.data(), 2000, pos2, f03, nh2, 2, 1147, rows), 0);
    EXPECT_EQ(row[0], 0.0f);
    EXPECT_EQ(row2[0], 0.0f);
}

TEST(HanaBandPower, MatchesNumpyPeriodogramBands)
{
    /* Half-width 0 samples: every frame its own band means. */
    rng_srand(21);
    const int n = 3000, nf = 4, nh = 6;
    std::vector<float> x(n);
    for (auto& v : x) v = (float)rng_rand() / 16384.0f - 1.0f;
    int pos[nf] = {10, 900, 1700, 2990};
    float f0[nf] = {0.01f, 0.0123f, 0.025f, 0.017f};
    int nhar[nf] = {nh, nh, nh, nh};
    std::vector<std::vector<float>> out(nf, std::vector<float>(nh));
    std::vector<float*> rows(nf);
    for (int i = 0; i < nf; i++) rows[i] = out[i].data();
    ASSERT_EQ(hana_harmonic_band_power(x.data(), n, pos, f0, nhar, nf, 0, rows.data()), 0);
    PyArray ps(pos, pos + nf), fs(f0, f0 + nf);
    auto ref = pyref_run(R"(
x, pos, f0 = inputs[0], inputs[1].astype(int), inputs[2].astype(np.float32)
out = []
for p, f in zip(pos, f0):
    N = int(np.floor(4.0 / float(f) + 0.5)); M = 1 << int(np.ceil(np.log2(N))); K = M // 2
    i = np.arange(N)
    w = 0.42 - 0.5 * np.cos(2 * np.pi * i / N) + 0.08 * np.cos(4 * np.pi * i / N)
    idx = p - N // 2 + i
    seg = np.where((idx >= 0) & (idx < len(x)), x[np.clip(idx, 0, len(x) - 1)], 0.0)
    P = np.abs(np.fft.fft(seg * w, M)) ** 2
    F = float(np.float32(f) * np.float32(M))
    for h in range(6):
        c = float(np.float32((h + 1) * F))
        lo = int(max(0.0, c - F)); hi = int(min(K, c + F))
        out.append(P[lo:hi + 1].mean() / np.sum(w * w))
outputs = [np.array(out)]
)", {pyref_from_floats(x.data(), n), ps, fs});
    ASSERT_EQ(ref.size(), 1u);
    for (int k = 0; k < nf; k++)
        for (int h = 0; h < nh; h++)
            EXPECT_NEAR(out[k][h], ref[0][k * nh + h], 1e-4 * ref[0][k * nh + h]) << k << " " << h;
}

} // namespace test_hanapower_cpp
