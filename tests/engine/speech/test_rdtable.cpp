#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

#include "../../support/pyref.h"
#include "speech/lfmodel.h"
#include "speech/rdtable.h"

namespace test_rdtable_cpp
{

typedef std::vector<float> Vec;

/* The conversion's grid: 64 candidates from 0.02 to 3.0. */
static Vec rd_grid()
{
    Vec rd(64);
    for (int i = 0; i < 64; i++) rd[i] = (float)(0.02 + i * (3.0 - 0.02) / 63.0);
    return rd;
}

/* Flow magnitudes of an LF pulse of the given Rd at the first n harmonics
 * of f0: the pulse's spectrum divided by the harmonic number. */
static Vec lf_flow_harmonics(float rd, float f0, int n, float gain)
{
    Vec f(n);
    for (int k = 0; k < n; k++) f[k] = (float)((k + 1) * (double)f0);
    float* E = lfm_pulse_spectrum(lfm_params_from_rd(rd, 1.0f / f0, 1.0f), f.data(), n, NULL);
    Vec a(n);
    for (int k = 0; k < n; k++) a[k] = gain * E[k] / (k + 1);
    free(E);
    return a;
}

/* A hand-made table of identical-length rows (each row's powers given). */
static RdSpectrumTable* table_of(const std::vector<Vec>& rows, const Vec& rd)
{
    RdSpectrumTable* t = (RdSpectrumTable*)calloc(1, sizeof(RdSpectrumTable));
    t->nrd = (int)rows.size();
    t->nhar = (int)rows[0].size();
    t->power = (float**)calloc(rows.size(), sizeof(float*));
    t->rd = (float*)malloc(rd.size() * sizeof(float));
    memcpy(t->rd, rd.data(), rd.size() * sizeof(float));
    for (size_t b = 0; b < rows.size(); b++) {
        t->power[b] = (float*)malloc(rows[b].size() * sizeof(float));
        memcpy(t->power[b], rows[b].data(), rows[b].size() * sizeof(float));
    }
    return t;
}

/* Each row holds the squared flow magnitudes of its candidate at the
 * harmonics of 200 Hz. */
TEST(RdTable, RowsAreLfFlowPowers)
{
    Vec rd = rd_grid();
    RdSpectrumTable* t = rdtab_new(rd.data(), 64, 80);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->nrd, 64);
    EXPECT_EQ(t->nhar, 80);
    EXPECT_EQ(t->rd[0], 0.02f);
    EXPECT_EQ(t->rd[63], 3.0f);
    for (int b : {0, 20, 63}) {
        Vec a = lf_flow_harmonics(rd[b], 200.0f, 80, 1.0f);
        for (int k = 0; k < 80; k++) EXPECT_NEAR(t->power[b][k], a[k] * a[k], 1e-5f * a[k] * a[k]) << b << " " << k;
    }
    rdtab_free(t);
    rdtab_free(NULL);
}

/* Harmonic amplitudes of LF pulses come back with their Rd, at any F0 and
 * gain: on the candidates themselves within 0.005, between them within
 * 0.03 (the grid step is 0.047; the parabola through three errors is only
 * an approximation of the error curve). */
TEST(RdTable, FitRecoversLfRd)
{
    Vec rd = rd_grid();
    RdSpectrumTable* t = rdtab_new(rd.data(), 64, 80);
    ASSERT_NE(t, nullptr);
    struct Case {
        float rd, tol;
    } cases[] = {{rd[10], 0.005f}, {rd[30], 0.005f}, {rd[50], 0.005f}, {0.33f, 0.03f},
                 {0.8f, 0.03f},    {1.37f, 0.03f},   {2.05f, 0.03f},   {2.71f, 0.03f}};
    for (const Case& c : cases) {
        for (float f0 : {100.0f, 160.0f, 250.0f}) {
            SCOPED_TRACE(testing::Message() << "Rd " << c.rd << " F0 " << f0);
            const int n = (int)lround(8000.0 / f0);
            Vec a = lf_flow_harmonics(c.rd, f0, n, 0.037f);
            float est = rdtab_fit(a.data(), n, t);
            EXPECT_NEAR(est, c.rd, c.tol);
            /* Scaling every amplitude changes nothing but rounding. */
            for (float& v : a) v *= 55.0f;
            EXPECT_NEAR(rdtab_fit(a.data(), n, t), est, 1e-4f);
        }
    }
    /* Beyond the grid the estimate is the end candidate, unrefined. */
    Vec lo = lf_flow_harmonics(0.01f, 120.0f, 60, 1.0f);
    EXPECT_EQ(rdtab_fit(lo.data(), 60, t), 0.02f);
    Vec hi = lf_flow_harmonics(6.0f, 120.0f, 60, 1.0f);
    EXPECT_EQ(rdtab_fit(hi.data(), 60, t), 3.0f);
    rdtab_free(t);
}

/* Only the first nhar amplitudes count; with nothing to compare there is
 * no estimate. */
TEST(RdTable, FitUsesTableLengthAndRefusesEmptyInput)
{
    Vec rd = rd_grid();
    RdSpectrumTable* t = rdtab_new(rd.data(), 64, 80);
    Vec a = lf_flow_harmonics(1.1f, 50.0f, 160, 1.0f);
    float est = rdtab_fit(a.data(), 80, t);
    for (int k = 80; k < 160; k++) a[k] = 1000.0f;  /* ignored */
    EXPECT_EQ(rdtab_fit(a.data(), 160, t), est);
    EXPECT_EQ(rdtab_fit(a.data(), 0, t), 0.0f);
    rdtab_free(t);

    RdSpectrumTable* empty = rdtab_new(rd.data(), 0, 80);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(rdtab_fit(a.data(), 10, empty), 0.0f);
    rdtab_free(empty);
    EXPECT_EQ(rdtab_new(rd.data(), -1, 80), nullptr);
}

/* Refinement between candidates: when the two best rows are equal the
 * estimate lies exactly midway between them; a minimum at an end row is
 * returned unrefined. */
TEST(RdTable, FitRefinementBetweenRows)
{
    const Vec data = {1.0f, 0.25f, 0.04f};
    Vec far1 = {1.0f, 0.5f, 0.2f}, far2 = {1.0f, 0.1f, 0.01f};
    Vec P(3);
    for (int k = 0; k < 3; k++) P[k] = data[k] * data[k];
    Vec amp = data;

    RdSpectrumTable* t = table_of({far1, far1, P, P, far2}, {0.5f, 1.0f, 1.5f, 2.0f, 2.5f});
    EXPECT_EQ(rdtab_fit(amp.data(), 3, t), 1.75f);
    rdtab_free(t);

    t = table_of({P, far1, far2}, {0.5f, 1.0f, 1.5f});
    EXPECT_EQ(rdtab_fit(amp.data(), 3, t), 0.5f);
    rdtab_free(t);
    t = table_of({far1, far2, P}, {0.5f, 1.0f, 1.5f});
    EXPECT_EQ(rdtab_fit(amp.data(), 3, t), 1.5f);
    rdtab_free(t);

    /* An interior minimum with unequal neighbours: the estimate moves
     * toward the better neighbour, by less than half a step. */
    t = table_of({far1, P, far2}, {1.0f, 2.0f, 3.0f});
    float est = rdtab_fit(amp.data(), 3, t);
    EXPECT_GT(est, 1.5f);
    EXPECT_LT(est, 2.5f);
    rdtab_free(t);
}

/* Exact cases of the smoother. */
TEST(RdTable, SmoothTrackCases)
{
    struct Case {
        const char* name;
        Vec x;
        int w;
        Vec want;
    } cases[] = {
        {"median pull", {0, 0, 1}, 3, {1.0f / 3, 7.0f / 27, 1.0f / 3}},
        {"shorter than window", {1, 5, 2}, 4, {1, 5, 2}},
        {"window of one", {3, -1, 4, 1}, 1, {3, -1, 4, 1}},
        {"window of zero (hop over 0.04 s)", {3, -1, 4, 1}, 0, {3, -1, 4, 1}},
        {"negative window", {3, -1}, -2, {3, -1}},
        {"constant", {2, 2, 2, 2, 2, 2}, 3, {2, 2, 2, 2, 2, 2}},
        {"even window over all", {1, 2, 3, 6}, 4, {3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float* y = smod_smooth_track(c.x.data(), (int)c.x.size(), c.w);
        ASSERT_NE(y, nullptr);
        for (size_t i = 0; i < c.x.size(); i++) EXPECT_FLOAT_EQ(y[i], c.want[i]) << i;
        free(y);
    }
    float* y = smod_smooth_track(NULL, 0, 3);
    EXPECT_NE(y, nullptr);
    free(y);
}

/* The smoother against the same definition written with numpy, on random
 * tracks and odd and even windows. */
TEST(RdTable, SmoothTrackMatchesNumpy)
{
    const int n = 40;
    Vec x(n);
    unsigned s = 12345;
    for (int i = 0; i < n; i++) {
        s = s * 1103515245u + 12345u;
        x[i] = 0.2f + 2.5f * (float)((s >> 8) & 0xFFFF) / 65535.0f;
    }
    const int windows[] = {3, 4, 6, 7};
    auto out = pyref_run(
        "import numpy as np\n"
        "x = inputs[0].astype(np.float32); n = len(x); outputs = []\n"
        "for w in (3, 4, 6, 7):\n"
        "    h = w // 2; y = np.zeros(n)\n"
        "    y[:h] = x[:w].mean(); y[n - h:] = x[n - w:].mean()\n"
        "    for s in range(n - 2 * h):\n"
        "        v = x[s:s + w].astype(np.float64); mu = v.mean()\n"
        "        N = np.sum(v > mu) - np.sum(v < mu)\n"
        "        y[h + s] = mu + N * np.sum(np.maximum(0, v - mu)) / w / w\n"
        "    outputs.append(y)\n",
        {pyref_from_floats(x.data(), n)});
    ASSERT_EQ(out.size(), 4u);
    for (int c = 0; c < 4; c++) {
        SCOPED_TRACE(windows[c]);
        float* y = smod_smooth_track(x.data(), n, windows[c]);
        for (int i = 0; i < n; i++) EXPECT_NEAR(y[i], out[c][i], 2e-6) << i;
        free(y);
    }
}

} // namespace test_rdtable_cpp
