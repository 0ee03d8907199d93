#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "dsp/filterbank.h"

namespace test_filterbank_cpp
{

static void free_rows(float** rows, int n)
{
    for (int i = 0; i < n; i++) free(rows[i]);
    free(rows);
}

TEST(Filterbank, FreshBankAndScales)
{
    Filterbank* fb = spec_fbank_new(16, 8000.0f, 3);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->nband, 3);
    EXPECT_EQ(fb->nbin, 16);
    EXPECT_EQ(fb->freq_span, 8000.0f);
    std::vector<float> x(16, 1.0f);
    float* lg = spec_fbank_apply_frame(fb, x.data(), 0, 0, 0);
    float* pw = spec_fbank_apply_frame(fb, x.data(), 0, 0, 1);
    for (int j = 0; j < 3; j++) {
        EXPECT_EQ(fb->start[j], 0);
        EXPECT_EQ(fb->end[j], 16);
        EXPECT_EQ(lg[j], -34.538872f);
        EXPECT_EQ(pw[j], 0.0f);
    }
    free(lg);
    free(pw);

    /* Band 0: raw value 1, band 1: 8, band 2: 1000 (one weighted bin each);
     * band 2 also has a weight outside its range, which is never read. */
    fb->weights[0][3] = 1.0f;
    fb->weights[1][5] = 8.0f;
    fb->start[2] = 4;
    fb->end[2] = 6;
    fb->weights[2][4] = 1000.0f;
    fb->weights[2][6] = 55.0f;
    fb->weights[2][3] = 55.0f;
    pw = spec_fbank_apply_frame(fb, x.data(), 0, 0, 1);
    lg = spec_fbank_apply_frame(fb, x.data(), 0, 0, 0);
    EXPECT_EQ(pw[0], 1.0f);
    EXPECT_EQ(pw[1], 1.986185f);
    EXPECT_EQ(pw[2], 9.772372f);
    EXPECT_NEAR(lg[0], -1.65e-6f, 1e-8f);
    free(pw);
    free(lg);

    fb->weights[1][5] = 2.0f;
    lg = spec_fbank_apply_frame(fb, x.data(), 0, 0, 0);
    EXPECT_EQ(lg[1], 0.6931455f);
    free(lg);

    /* An empty band and a negative raw value. */
    fb->start[1] = 9;
    fb->end[1] = 9;
    fb->weights[0][3] = -1.0f;
    pw = spec_fbank_apply_frame(fb, x.data(), 0, 0, 1);
    EXPECT_TRUE(std::isnan(pw[0]));
    EXPECT_EQ(pw[1], 0.0f);
    free(pw);

    /* Many frames give, row by row, what one frame gives. */
    std::vector<float> y(16);
    for (int k = 0; k < 16; k++) y[k] = 0.5f + k;
    float* frames[2] = {x.data(), y.data()};
    for (int compress = 0; compress < 2; compress++) {
        float** rows = spec_fbank_apply(fb, frames, 2, 0, 0, compress);
        for (int i = 0; i < 2; i++) {
            float* one = spec_fbank_apply_frame(fb, frames[i], 0, 0, compress);
            for (int j = 0; j < 3; j++)
                EXPECT_TRUE(rows[i][j] == one[j] || (std::isnan(rows[i][j]) && std::isnan(one[j])));
            free(one);
        }
        free_rows(rows, 2);
    }
    float** none = spec_fbank_apply(fb, frames, 0, 0, 0, 0);
    ASSERT_NE(none, nullptr);
    free(none);
    spec_fbank_free(fb);
    spec_fbank_free(NULL);

    Filterbank* empty = spec_fbank_new(8, 100.0f, 0);
    ASSERT_NE(empty, nullptr);
    spec_fbank_free(empty);
    EXPECT_EQ(spec_fbank_new(-1, 100.0f, 2), nullptr);
    EXPECT_EQ(spec_fbank_new(8, 100.0f, -2), nullptr);
}

TEST(BarkFilterbank, CentresAndLoudness)
{
    Filterbank* fb = spec_fbank_bark_new(256, 8000.0f, 25);
    ASSERT_NE(fb, nullptr);
    /* Flat-top weights equal E; with bins 31.25 Hz apart some bin lies on
     * each band's flat top (1 Bark wide) for the bands checked here. */
    struct {
        int band;
        float e;
    } cases[] = {{1, 0.0005307367f}, {6, 0.1097003f}, {7, 0.1444009f}, {12, 0.4028035f}, {18, 0.8141500f}};
    for (auto& c : cases) {
        float top = 0;
        for (int k = 0; k < 256; k++) top = fmaxf(top, fb->weights[c.band][k]);
        EXPECT_NEAR(top, c.e, c.e * 1e-6) << c.band; /* values known to 7 digits */
    }
    for (int k = 0; k < 256; k++) EXPECT_EQ(fb->weights[0][k], 0.0f);
    for (int j = 0; j < 25; j++) {
        EXPECT_EQ(fb->start[j], 0);
        EXPECT_EQ(fb->end[j], 256);
    }
    spec_fbank_free(fb);
}

TEST(BarkFilterbank, KnownWeights)
{
    Filterbank* fb = spec_fbank_bark_new(256, 8000.0f, 25);
    const float e7 = 0.1444009f;
    for (int k = 0; k < 256; k++) {
        float w = fb->weights[7][k];
        if (k < 16 || k > 35) EXPECT_EQ(w, 0.0f) << k;
        else EXPECT_GT(w, 0.0f) << k;
        if (k >= 26 && k <= 30) EXPECT_NEAR(w, e7, 1e-7f) << k;
    }
    EXPECT_NEAR(fb->weights[7][32], 0.04494046f, 1e-8f);
    for (int k = 0; k < 256; k++) EXPECT_EQ(fb->weights[22][k] != 0.0f, k >= 248) << k;
    for (int j = 23; j < 25; j++)
        for (int k = 0; k < 256; k++) EXPECT_EQ(fb->weights[j][k], 0.0f);
    spec_fbank_free(fb);

    /* Bin 0 (0 Bark) has d = j: the shallow skirt for bands 1 and 2 (psi
     * 0.31622887 and 0.031624317 times the band's E, E being the weight on
     * the flat top), nothing from band 3 up. Band 24's flat top carries
     * E = 0.9694241 (bin 1 at 16374 Hz, near its centre 16373.95 Hz). */
    fb = spec_fbank_bark_new(4, 65496.0f, 25);
    Filterbank* fine = spec_fbank_bark_new(4000, 8000.0f, 3);
    float e1 = 0, e2 = 0;
    for (int k = 0; k < 4000; k++) {
        e1 = fmaxf(e1, fine->weights[1][k]);
        e2 = fmaxf(e2, fine->weights[2][k]);
    }
    EXPECT_EQ(fb->weights[1][0], 0.31622887f * e1);
    EXPECT_EQ(fb->weights[2][0], 0.031624317f * e2);
    for (int j = 3; j < 25; j++) EXPECT_EQ(fb->weights[j][0], 0.0f);
    EXPECT_NEAR(fb->weights[24][1], 0.9694241f, 1e-6f);
    spec_fbank_free(fine);
    spec_fbank_free(fb);
}

TEST(MelFilterbank, SixBandExample)
{
    Filterbank* fb = spec_fbank_mel_new(257, 8000.0f, 6, 100.0f, 4000.0f, 1.0f, 0.0f);
    ASSERT_NE(fb, nullptr);
    const int want[6][3] = {{0, 3, 13}, {3, 12, 24}, {12, 24, 40}, {23, 40, 62}, {39, 61, 90}, {61, 90, 129}};
    for (int j = 0; j < 6; j++) {
        EXPECT_EQ(fb->start[j], want[j][0]) << j;
        EXPECT_EQ(fb->end[j], want[j][2]) << j;
        const int c = want[j][1];
        EXPECT_EQ(fb->weights[j][c - 1], 1.0f) << j;
        EXPECT_EQ(fb->weights[j][c], 1.0f) << j;
        for (int k = 0; k < 257; k++) {
            bool in = k >= want[j][0] && k < want[j][2];
            EXPECT_EQ(fb->weights[j][k] != 0.0f, in) << j << " " << k;
        }
    }
    const float band0[13] = {1.0f / 3, 2.0f / 3, 1, 1, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f};
    for (int k = 0; k < 13; k++) EXPECT_FLOAT_EQ(fb->weights[0][k], band0[k]) << k;
    spec_fbank_free(fb);
}

/* A lower edge of 0 Hz puts band 0's centre on bin 0: the band starts at
 * bin 0 (never before it) and has only its falling side. Run under the
 * address sanitizer this also shows no write outside the rows. */
TEST(MelFilterbank, LowerEdgeZeroStaysInsideRows)
{
    struct {
        int nbin, nband;
        float span, lo, hi, scale, minhw;
    } cases[] = {
        {257, 24, 8000.0f, 0.0f, 8000.0f, 1.0f, 0.0f},
        {129, 40, 16000.0f, 0.0f, 8000.0f, 1.0f, 50.0f},
        {1, 3, 8000.0f, 0.0f, 4000.0f, 1.0f, 0.0f},
        {0, 3, 8000.0f, 0.0f, 4000.0f, 1.0f, 0.0f},
        {64, 8, 8000.0f, 0.0f, 20000.0f, 1.0f, 0.0f},  /* points beyond the bins */
        {64, 8, 8000.0f, 10.0f, 4000.0f, -1.0f, 0.0f}, /* negative positions */
        {64, 4, 0.0f, 10.0f, 4000.0f, 1.0f, 0.0f},     /* no frequency span */
    };
    for (auto& c : cases) {
        Filterbank* fb = spec_fbank_mel_new(c.nbin, c.span, c.nband, c.lo, c.hi, c.scale, c.minhw);
        ASSERT_NE(fb, nullptr);
        for (int j = 0; j < c.nband; j++) {
            EXPECT_GE(fb->start[j], 0) << j;
            EXPECT_LE(fb->end[j], c.nbin) << j;
        }
        std::vector<float> x(c.nbin > 0 ? c.nbin : 1, 1.0f);
        float* v = spec_fbank_apply_frame(fb, x.data(), 0, 0, 1);
        free(v);
        if (c.nbin == 257) {
            EXPECT_EQ(fb->start[0], 0);
            EXPECT_EQ(fb->weights[0][0], 1.0f);
        }
        spec_fbank_free(fb);
    }
}

TEST(MelFilterbank, EdgeCases)
{
    Filterbank* fb = spec_fbank_mel_new(64, 8000.0f, 0, 100.0f, 4000.0f, 1.0f, 0.0f);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->nband, 0);
    spec_fbank_free(fb);

    /* Bands beyond the bins: held at the last two bins. */
    fb = spec_fbank_mel_new(64, 8000.0f, 4, 9000.0f, 12000.0f, 1.0f, 0.0f);
    for (int j = 1; j < 4; j++) {
        EXPECT_EQ(fb->start[j], 62);
        EXPECT_EQ(fb->end[j], 64);
        EXPECT_EQ(fb->weights[j][62], 1.0f);
        EXPECT_EQ(fb->weights[j][63], 1.0f);
    }
    spec_fbank_free(fb);

    /* A wide minimum half-width moves the edges out, not below 0 Hz. */
    fb = spec_fbank_mel_new(257, 8000.0f, 6, 100.0f, 4000.0f, 1.0f, 1000.0f);
    EXPECT_EQ(fb->start[1], 0);
    EXPECT_EQ(fb->end[0], (int)ceilf(((99.885f + 1000.0f) * 257.0f) / 8000.0f));
    spec_fbank_free(fb);
}

} // namespace test_filterbank_cpp
