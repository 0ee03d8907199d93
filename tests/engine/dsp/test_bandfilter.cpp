#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/bandfilter.h"
#include "support/pyref.h"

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
