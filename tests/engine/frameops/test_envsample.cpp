#include <gtest/gtest.h>
#include <stdlib.h>

#include "frameops/envsample.h"
#include "frameops/harmgrid.h"
#include "spmod_fixture.h"

namespace test_envsample_cpp
{

/* The linear-grid envelope is the frame's levels on the spectrum grid; the
 * PSD-grid envelope reads it at the PSD frequencies. */
TEST(EnvSample, BothEnvelopesOfAFrame)
{
    SlotContainer* conf = spf_conf(0);
    const float F = 22050.0f;
    const int N = 1025;
    /* PSD points at 0 Hz, exactly on point 7, between points, and at and
     * beyond the last point's frequency */
    VoiceTransformState* st = spf_state({0.0f, 7.0f * F / N, 1000.0f, (N - 1) * F / N, F});
    struct Case {
        std::vector<float> levels;
        float s;
    } cases[] = {
        {std::vector<float>(30, -12.0f), 50.0f},                          /* constant */
        {{-3.0f, -1.0f, -8.0f}, 100.0f},                                   /* one harmonic */
        {{0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f, -4.0f, 2.0f, 9.0f}, 73.3f}, /* a peak */
    };
    for (const Case& c : cases) {
        SlotContainer* f = spf_frame(conf, 0, 3.0f * c.s);
        spf_set_arr(f, FRM_VTHARMAGN, c.levels);
        float *lin, *psd;
        spmod_envelope_from_harmonics(f, st, &lin, &psd);
        ASSERT_NE(lin, nullptr);
        ASSERT_NE(psd, nullptr);
        float* ref = spmod_harmonics_to_grid(c.s, c.levels.data(), (int)c.levels.size(), F, N);
        for (int k = 0; k < N; k++) ASSERT_EQ(lin[k], ref[k]) << k;
        EXPECT_NEAR(lin[0], c.levels[0], 1e-5f);
        EXPECT_EQ(psd[0], lin[0]);
        EXPECT_NEAR(psd[1], lin[7], 1e-4f);
        float x = 1000.0f * N / F;
        int m = (int)x;
        EXPECT_NEAR(psd[2], lin[m] + (lin[m + 1] - lin[m]) * (x - m), 1e-4f);
        EXPECT_EQ(psd[3], lin[N - 1]);
        EXPECT_EQ(psd[4], lin[N - 1]);
        free(ref);
        free(lin);
        free(psd);
        slots_free(f);
    }
    vxf_state_free(st);

    /* No PSD points: an empty PSD envelope, the linear one all the same. A
     * frame without levels gives neither. */
    st = spf_state({});
    SlotContainer* f = spf_frame(conf, 2, 100.0f);
    float *lin, *psd;
    spmod_envelope_from_harmonics(f, st, &lin, &psd);
    EXPECT_NE(lin, nullptr);
    EXPECT_NE(psd, nullptr);
    free(lin);
    free(psd);
    slots_remove(f, FRM_VTHARMAGN);
    spmod_envelope_from_harmonics(f, st, &lin, &psd);
    EXPECT_EQ(lin, nullptr);
    EXPECT_EQ(psd, nullptr);
    slots_free(f);
    vxf_state_free(st);
    slots_free(conf);
}

} // namespace test_envsample_cpp
