#include <gtest/gtest.h>
#include <math.h>

#include "frameops/envapply.h"
#include "spmod_fixture.h"

namespace test_envapply_cpp
{

/* PSD points follow the envelope's change, a rise cut at 3 dB; the levels
 * are the envelope read at (k + 1) * spacing. */
TEST(ApplyEnvelope, NoiseFollowsAndLevelsResample)
{
    SlotContainer* conf = spf_conf(0);
    const float F = 22050.0f;
    VoiceTransformState* st = spf_state({0.0f, 1000.0f, 2000.0f, 3000.0f, F});
    /* envelope linear in frequency: point k holds k * F / N Hz / 100 */
    std::vector<float> env(1025);
    for (int k = 0; k < 1025; k++) env[k] = (float)k * F / 1025.0f / 100.0f;
    float e1 = 10.0f, e2 = 20.0f, e3 = 30.0f;
    std::vector<float> ref = {0.0f, e1 - 5.0f, e2 + 5.0f, e3, 0.0f};

    SlotContainer* f = spf_frame(conf, 2, 120.0f);
    slots_set_float(f, FRM_FHAREXT, 40.0f);
    NoiseRecord* n = spf_noise(f);
    for (int i = 0; i < n->npsd; i++) n->psd[i] = -50.0f;
    spmod_apply_envelope(f, st, env.data(), ref.data());
    EXPECT_EQ(n->psd[0], -50.0f);
    EXPECT_NEAR(n->psd[1], -47.0f, 1e-4f); /* 5 above: +3 */
    EXPECT_NEAR(n->psd[2], -55.0f, 1e-4f); /* 5 below: -5 */
    EXPECT_NEAR(n->psd[3], -50.0f, 1e-4f); /* equal */
    EXPECT_NEAR(n->psd[4], -50.0f + fminf(3.0f, env[1024]), 1e-4f); /* at fnyq: the last point */
    EXPECT_EQ(n->psd[5], -50.0f); /* beyond the state's points */
    ASSERT_EQ(spf_len(f, FRM_VTHARMAGN), 6);
    for (int k = 0; k < 6; k++) EXPECT_NEAR(spf_arr(f, FRM_VTHARMAGN)[k], 0.4f * (k + 1), 1e-4f) << k;

    /* an empty phase array: empty levels, the noise still adjusted */
    spf_set_arr(f, FRM_VSPHSE, {});
    spmod_apply_envelope(f, st, env.data(), ref.data());
    EXPECT_EQ(spf_len(f, FRM_VTHARMAGN), 0);
    EXPECT_NEAR(n->psd[1], -44.0f, 1e-4f);

    /* without a noise record the levels are still made; without phases
     * they are left */
    spf_set_arr(f, FRM_VSPHSE, {0.0f});
    slots_remove(f, FRM_NM);
    spmod_apply_envelope(f, st, env.data(), ref.data());
    EXPECT_EQ(spf_len(f, FRM_VTHARMAGN), 3);
    slots_remove(f, FRM_VSPHSE);
    spmod_apply_envelope(f, st, env.data(), ref.data());
    EXPECT_EQ(spf_len(f, FRM_VTHARMAGN), 3);
    slots_free(f);
    vxf_state_free(st);
    slots_free(conf);
}

/* F0 alone: a voiced frame with harmonics goes to max(f0, 30); others stay. */
TEST(ApplyF0, VoicedFramesOnly)
{
    SlotContainer* conf = spf_conf(0);
    VoiceTransformState* st = vxf_state_new(conf);
    struct Case {
        float f0_frame;
        int n;
        float f0;
        float expect;
    } cases[] = {{200.0f, 4, 20.0f, 30.0f}, {200.0f, 4, 250.0f, 250.0f}, {0.0f, 4, 250.0f, 0.0f},
                 {200.0f, 0, 250.0f, 200.0f}};
    for (const Case& c : cases) {
        SlotContainer* f = spf_frame(conf, c.n, c.f0_frame);
        SlotContainer* before = slots_copy(f);
        spmod_apply_f0(f, c.f0, st);
        EXPECT_EQ(spf_get(f, FRM_F0), c.expect);
        if (c.expect == c.f0_frame) spf_expect_frames_equal(f, before);
        else EXPECT_EQ(spf_len(f, FRM_VSPHSE), (int)floorf(22050.0f / c.expect));
        slots_free(before);
        slots_free(f);
    }
    vxf_state_free(st);
    slots_free(conf);
}

} // namespace test_envapply_cpp
