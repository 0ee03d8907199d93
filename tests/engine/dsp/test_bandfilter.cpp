#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/bandfilter.h"
#include "support/pyref.h"
#include "support/testpaths.h"

namespace test_bandfilter_cpp
{

/* Rows quoted at nine decimals; each stored value is the nearest float. */
TEST(BandFilterTables, CheckRows)
{
    struct Row { const float* table; const char* name; int row; double v[5]; } rows[] = {
        {dsp_lowpass_a, "lowpass_a", 0, {1, -3.920878961, 5.769538431, -3.776183624, 0.927529845}},
        {dsp_lowpass_b, "lowpass_b", 0, {0.000000336, 0.000001343, 0.000002015, 0.000001343, 0.000000336}},
        {dsp_lowpass_a, "lowpass_a", 24, {1, -0.531638823, 0.910094371, -0.402337669, 0.164150345}},
        {dsp_lowpass_b, "lowpass_b", 24, {0.067280164, 0.269120655, 0.403680982, 0.269120655, 0.067280164}},
        {dsp_lowpass_a, "lowpass_a", 47, {1, 3.649127459, 5.016472868, 3.079157718, 0.712368550}},
        {dsp_lowpass_b, "lowpass_b", 47, {0.794021670, 3.176086682, 4.764130022, 3.176086682, 0.794021670}},
        {dsp_highpass_a, "highpass_a", 0, {1, -3.826964205, 5.498450869, -3.515213702, 0.843764824}},
        {dsp_highpass_b, "highpass_b", 0, {0.866435093, -3.465740373, 5.198610559, -3.465740373, 0.866435093}},
        {dsp_highpass_b, "highpass_b", 47, {0.000005180, -0.000020720, 0.000031079, -0.000020720, 0.000005180}},
    };
    for (auto& r : rows)
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(r.table[5 * r.row + i], (float)r.v[i]) << r.name << " row " << r.row << " coef " << i;
}

/* Highpass row r is lowpass row 48 - r with the odd-power signs reversed. */
TEST(BandFilterTables, HighpassMirrorsLowpass)
{
    for (int r = 1; r < 48; r++) {
        for (int i = 0; i < 5; i++) {
            float sign = (i % 2) ? -1.0f : 1.0f;
            EXPECT_EQ(dsp_highpass_b[5 * r + i], sign * dsp_lowpass_b[5 * (48 - r) + i]) << "b row " << r;
            EXPECT_EQ(dsp_highpass_a[5 * r + i], sign * dsp_lowpass_a[5 * (48 - r) + i]) << "a row " << r;
        }
    }
}

/* All 96 stored filters are stable; the passband minimum gain is 0.944
 * except where rounding leaves few digits (lowpass row 0: 0.929). */
TEST(BandFilterTables, StableWithPassbandGain)
{
    PyArray la(dsp_lowpass_a, dsp_lowpass_a + 240), ha(dsp_highpass_a, dsp_highpass_a + 240);
    auto out = pyref_run(
        "import numpy as np\n"
        "outputs = [[max(abs(np.roots(t[5*r:5*r+5]))) for r in range(48)] for t in inputs]\n",
        {la, ha});
    ASSERT_EQ(out.size(), 2u);
    double worst = 0;
    for (auto& radii : out)
        for (double v : radii) worst = fmax(worst, v);
    EXPECT_LT(worst, 0.9898);
    EXPECT_GT(worst, 0.9896);

    for (int r = 0; r < 48; r++) {
        double lb = 0, lsum = 0, hb = 0, hsum = 0;
        for (int i = 0; i < 5; i++) {
            double s = (i % 2) ? -1.0 : 1.0;
            lb += dsp_lowpass_b[5 * r + i];
            lsum += dsp_lowpass_a[5 * r + i];
            hb += s * dsp_highpass_b[5 * r + i];
            hsum += s * dsp_highpass_a[5 * r + i];
        }
        double tol = (r <= 2) ? 0.02 : 1e-4;
        EXPECT_NEAR(lb / lsum, 0.9440609, tol) << "lowpass row " << r;
        tol = (r >= 45) ? 0.02 : 1e-4;
        EXPECT_NEAR(hb / hsum, 0.9440609, tol) << "highpass row " << r;
    }
    double l0 = 0, a0 = 0;
    for (int i = 0; i < 5; i++) { l0 += dsp_lowpass_b[i]; a0 += dsp_lowpass_a[i]; }
    EXPECT_NEAR(l0 / a0, 0.929, 0.001);
}

/* The committed table is exactly what the generator writes. */
TEST(BandFilterTables, GeneratedSourceIsCurrent)
{
    std::string src = std::string(LIRENTA_SOURCE_DIR) + "/engine/dsp/bandfilter_tables.cpp";
    char path[] = "/tmp/lirenta-bandtables-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string cmd = std::string("/usr/bin/python3 ") + LIRENTA_SOURCE_DIR +
                      "/tools/gen_bandfilter_tables.py " + path + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream a(src), b(path);
    std::stringstream sa, sb;
    sa << a.rdbuf();
    sb << b.rdbuf();
    std::remove(path);
    EXPECT_FALSE(sa.str().empty());
    EXPECT_EQ(sa.str(), sb.str());
}

TEST(BandFilter, RowOfEdge)
{
    struct { float edge; int row; } cases[] = {
        {0.01f, 0}, {0.015f, 1}, {0.1f, 9}, {0.2f, 19}, {0.25f, 24}, {0.3f, 29},
        {0.48f, 47}, {0.5f, 47}, {0.005f, 0}, {0.0f, 0}, {-1.0f, 0}, {0.7f, 47}, {INFINITY, 47},
    };
    for (auto& c : cases) EXPECT_EQ(dsp_band_row(c.edge), c.row) << "edge " << c.edge;
}

static std::vector<float> noise(int n, unsigned seed)
{
    std::vector<float> x(n);
    unsigned s = seed;
    for (float& v : x) {
        s = s * 1103515245u + 12345u;
        v = (float)((s >> 8) & 0xFFFF) / 32768.0f - 1.0f;
    }
    return x;
}

/* Which filters each pair of edges runs: rows of the highpass and lowpass
 * tables, -1 for none. */
struct EdgeCase { float lo, hi; int hp_row, lp_row; double tol; };
/* tol: the error allowed against the double-precision reference, relative
 * to the output's peak. Single precision loses more in the end rows, whose
 * poles crowd near z = 1 or z = -1. */
static const EdgeCase kEdgeCases[] = {
    {0.0f, 0.5f, -1, 47, 2e-3},   /* no edges: still the 0.48 lowpass */
    {0.01f, 0.5f, 0, -1, 1e-2},
    {-1.0f, 0.2f, -1, 19, 2e-4},
    {0.1f, 0.3f, 9, 29, 2e-4},
    {0.7f, 0.5f, 47, -1, 2e-3},   /* no upper edge: highpass only */
    {0.0f, -0.2f, -1, 0, 2e-2},
    {0.25f, 0.25f, 24, 24, 2e-4}, /* equal edges are a (narrow) band */
};

/* Each pass is the filter run forward and then backward from rest; the
 * reference runs scipy.signal.lfilter the same way on the same stored
 * coefficients in double precision. */
TEST(BandFilter, MatchesScipyForwardBackward)
{
    const int n = 3000;
    std::vector<float> x = noise(n, 5);
    std::vector<float> copy = x;
    PyArray rows;
    for (const EdgeCase& c : kEdgeCases) {
        rows.push_back(c.hp_row);
        rows.push_back(c.lp_row);
    }
    auto ref = pyref_run(
        "import numpy as np\n"
        "from scipy.signal import lfilter\n"
        "x0, rows, hb, ha, lb, la = inputs\n"
        "def zp(b, a, s): return lfilter(b, a, lfilter(b, a, s)[::-1])[::-1]\n"
        "for j in range(0, len(rows), 2):\n"
        "    x = x0\n"
        "    if rows[j] >= 0:\n"
        "        r = int(rows[j]); x = zp(hb[5*r:5*r+5], ha[5*r:5*r+5], x)\n"
        "    if rows[j+1] >= 0:\n"
        "        r = int(rows[j+1]); x = zp(lb[5*r:5*r+5], la[5*r:5*r+5], x)\n"
        "    outputs.append(x)\n",
        {pyref_from_floats(x.data(), n), rows, PyArray(dsp_highpass_b, dsp_highpass_b + 240),
         PyArray(dsp_highpass_a, dsp_highpass_a + 240), PyArray(dsp_lowpass_b, dsp_lowpass_b + 240),
         PyArray(dsp_lowpass_a, dsp_lowpass_a + 240)});
    ASSERT_EQ(ref.size(), std::size(kEdgeCases));
    int j = 0;
    for (const EdgeCase& c : kEdgeCases) {
        const PyArray& r = ref[j++];
        float* y = dsp_filtfilt_band(x.data(), n, c.lo, c.hi);
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(x, copy);
        double peak = 0, worst = 0;
        for (int i = 0; i < n; i++) {
            peak = fmax(peak, fabs(r[i]));
            worst = fmax(worst, fabs(y[i] - r[i]));
        }
        EXPECT_GT(peak, 1e-3) << "lo " << c.lo << " hi " << c.hi;
        EXPECT_LT(worst, c.tol * peak) << "lo " << c.lo << " hi " << c.hi;
        free(y);
    }
}

/* Away from the ends the result agrees with scipy's filtfilt (which fits
 * initial states and pads, so only the ends differ). */
TEST(BandFilter, MatchesScipyFiltfiltAwayFromEnds)
{
    const int n = 4000;
    std::vector<float> x = noise(n, 9);
    float* y = dsp_filtfilt_band(x.data(), n, 0.0f, 0.25f);
    ASSERT_NE(y, nullptr);
    auto ref = pyref_run(
        "from scipy.signal import filtfilt\n"
        "outputs = [filtfilt(inputs[1], inputs[2], inputs[0])]\n",
        {pyref_from_floats(x.data(), n), PyArray(dsp_lowpass_b + 120, dsp_lowpass_b + 125),
         PyArray(dsp_lowpass_a + 120, dsp_lowpass_a + 125)});
    ASSERT_EQ(ref.size(), 1u);
    for (int i = 200; i < n - 200; i++) EXPECT_NEAR(y[i], ref[0][i], 1e-4) << "i=" << i;
    free(y);
}

/* Tones inside and outside the band come out scaled by the squared
 * magnitude response of the tabled filters (scipy freqz). */
TEST(BandFilter, TonesInAndOutOfBand)
{
    const int n = 8000;
    const float lo = 0.1f, hi = 0.3f;
    const double freqs[] = {0.02, 0.07, 0.12, 0.2, 0.28, 0.33, 0.42};
    PyArray f(std::begin(freqs), std::end(freqs));
    auto ref = pyref_run(
        "import numpy as np\n"
        "from scipy.signal import freqz\n"
        "f, hb, ha, lb, la = inputs\n"
        "_, h1 = freqz(hb, ha, worN=2*np.pi*f)\n"
        "_, h2 = freqz(lb, la, worN=2*np.pi*f)\n"
        "outputs = [np.abs(h1)**2 * np.abs(h2)**2]\n",
        {f, PyArray(dsp_highpass_b + 45, dsp_highpass_b + 50), PyArray(dsp_highpass_a + 45, dsp_highpass_a + 50),
         PyArray(dsp_lowpass_b + 145, dsp_lowpass_b + 150), PyArray(dsp_lowpass_a + 145, dsp_lowpass_a + 150)});
    ASSERT_EQ(ref.size(), 1u);
    for (int j = 0; j < 7; j++) {
        std::vector<float> x(n);
        for (int i = 0; i < n; i++) x[i] = (float)cos(2 * M_PI * freqs[j] * i + 0.3);
        float* y = dsp_filtfilt_band(x.data(), n, lo, hi);
        ASSERT_NE(y, nullptr);
        /* Amplitude over the middle half by projection on the tone. */
        double c = 0, s = 0;
        for (int i = n / 4; i < 3 * n / 4; i++) {
            c += y[i] * cos(2 * M_PI * freqs[j] * i + 0.3);
            s += y[i] * sin(2 * M_PI * freqs[j] * i + 0.3);
        }
        double gain = 2.0 * sqrt(c * c + s * s) / (n / 2);
        double expect = ref[0][j];
        bool inside = freqs[j] > lo && freqs[j] < hi;
        printf("  tone %.2f through band 0.1..0.3: gain %.3g (freqz %.3g)\n", freqs[j], gain, expect);
        if (inside) {
            EXPECT_GE(gain, 0.8912 * 0.8912 - 1e-3) << "f=" << freqs[j]; /* two passbands */
            EXPECT_LE(gain, 1.0 + 1e-3) << "f=" << freqs[j];
            EXPECT_NEAR(gain, expect, 1e-3) << "f=" << freqs[j];
        } else {
            EXPECT_LT(gain, fabs(freqs[j] - 0.2) > 0.15 ? 1e-3 : 0.2) << "f=" << freqs[j];
            EXPECT_NEAR(gain, expect, 1e-3 * expect + 1e-6) << "f=" << freqs[j];
        }
        free(y);
    }
}

TEST(BandFilter, ShortAndConstantSignals)
{
    /* One sample through one pass: b0 * (b0 * x). */
    float one = 2.0f;
    float* y = dsp_filtfilt_band(&one, 1, 0.0f, 0.25f);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y[0], dsp_lowpass_b[120] * (dsp_lowpass_b[120] * 2.0f));
    free(y);

    /* A constant through the row-24 lowpass: 0.8913 times the input away
     * from the ends, transients near them. */
    std::vector<float> x(2000, 1.5f);
    y = dsp_filtfilt_band(x.data(), 2000, 0.0f, 0.25f);
    ASSERT_NE(y, nullptr);
    for (int i = 100; i < 1900; i++) EXPECT_NEAR(y[i], 1.5f * 0.8913f, 1.5e-3f) << "i=" << i;
    EXPECT_GT(fabsf(y[0] - 1.5f * 0.8913f), 0.05f);
    EXPECT_GT(fabsf(y[1999] - 1.5f * 0.8913f), 0.05f);
    free(y);

    float* empty = dsp_filtfilt_band(x.data(), 0, 0.1f, 0.3f);
    EXPECT_NE(empty, nullptr);
    free(empty);
}

TEST(BandFilter, RefusesNanEdgesInvertedBandsAndNegativeCounts)
{
    std::vector<float> x = noise(64, 3);
    struct { float lo, hi; int n; } cases[] = {
        {NAN, 0.3f, 64}, {0.1f, NAN, 64}, {0.3f, 0.1f, 64}, {0.1f, 0.3f, -1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(dsp_filtfilt_band(x.data(), c.n, c.lo, c.hi), nullptr) << c.lo << " " << c.hi;
        EXPECT_EQ(dsp_band_power(x.data(), c.n, c.lo, c.hi), nullptr) << c.lo << " " << c.hi;
    }
}

TEST(BandFilter, BandPowerIsTheSquare)
{
    std::vector<float> x = noise(500, 4);
    std::vector<float> copy = x;
    float* y = dsp_filtfilt_band(x.data(), 500, 0.05f, 0.2f);
    float* p = dsp_band_power(x.data(), 500, 0.05f, 0.2f);
    ASSERT_NE(y, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(x, copy);
    for (int i = 0; i < 500; i++) {
        EXPECT_EQ(p[i], y[i] * y[i]);
        EXPECT_GE(p[i], 0.0f);
    }
    free(y);
    free(p);
}

} // namespace test_bandfilter_cpp
