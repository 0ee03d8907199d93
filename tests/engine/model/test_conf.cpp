/*
 * Checks the default model parameters, the conf slot container built from them, and frame
 * sequences created on a conf. make_conf starts from the defaults with a chosen channel count,
 * then either sets CONF_NFRM or removes it, so each test controls whether a sequence has a frame
 * count at all. The tests pin down slot counts and values, NULL returns on missing or invalid
 * input, and deep, independent copies of sequences. The last test depends on NDEBUG: release
 * builds expect a changed CONF_NFRM to be bounded by the real frames array, and debug builds
 * expect it to abort.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "model/conf.h"
#include "model/frame.h"

namespace test_conf_cpp
{

namespace {
/* Default parameters with nchannel and the frame count chosen by the test. */
SlotContainer *make_conf(int nfrm, int nchannel = 4)
{
    ModelParams *p = mparams_new_default();
    p->nchannel = nchannel;
    SlotContainer *c = conf_new_from_params(p, 22050.0f);
    mparams_free(p);
    // A negative nfrm removes the frame-count slot instead of storing a negative value, which lets
    // tests build sequences with no frames array. The c checks are needed because
    // conf_new_from_params returns NULL for a channel count of 0 or below.
    if (c && nfrm >= 0) slots_set_int(c, CONF_NFRM, nfrm);
    if (c && nfrm < 0) slots_remove(c, CONF_NFRM);
    return c;
}
} // namespace

TEST(ModelParams, Defaults)
{
    ModelParams *p = mparams_new_default();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->thop, 0.005f);
    EXPECT_EQ(p->maxnhar, 100);
    EXPECT_EQ(p->maxnhare, 4);
    EXPECT_EQ(p->npsd, 64);
    EXPECT_EQ(p->nchannel, 4);
    EXPECT_EQ(p->chanfreq[0], 2000.0f);
    EXPECT_EQ(p->chanfreq[1], 4000.0f);
    EXPECT_EQ(p->chanfreq[2], 8000.0f);
    EXPECT_EQ(p->noswarp, 15000.0f);
    EXPECT_EQ(p->lipradius, 1.5f);
    EXPECT_EQ(p->opt_refine_f0, 1);
    EXPECT_EQ(p->opt_harm_method, 1);
    EXPECT_EQ(p->opt_hana_pass, 0);
    EXPECT_EQ(p->opt_hana_1, -1);
    EXPECT_EQ(p->opt_hana_3, -1);
    EXPECT_EQ(p->opt_hana_4, -1.0f);
    EXPECT_EQ(p->opt_peak_param, 4.0f);
    mparams_free(p);
    mparams_free(NULL);
}

TEST(Conf, FromDefaultParams)
{
    ModelParams *p = mparams_new_default();
    SlotContainer *c = conf_new_from_params(p, 22050.0f);
    mparams_free(p); /* the conf keeps its own channel boundaries */
    ASSERT_NE(c, nullptr);
    // Of the 12 slots, indices 0 to 8 and 11 are filled from the parameters, and 9 and 10 stay
    // empty.
    EXPECT_EQ(c->count, 12);
    for (int i = 0; i < 12; i++) {
        bool set = (i <= 8) || i == 11;
        EXPECT_EQ(slots_get(c, i) != nullptr, set) << "slot " << i;
    }
    int32_t iv;
    float fv;
    ASSERT_TRUE(slots_get_int(c, CONF_NFRM, &iv));
    // A fresh conf has a frame count of 0, not a missing slot.
    EXPECT_EQ(iv, 0);
    ASSERT_TRUE(slots_get_float(c, CONF_THOP, &fv));
    EXPECT_EQ(fv, 0.005f);
    ASSERT_TRUE(slots_get_int(c, CONF_MAXNHAR, &iv));
    EXPECT_EQ(iv, 100);
    ASSERT_TRUE(slots_get_int(c, CONF_MAXNHARE, &iv));
    EXPECT_EQ(iv, 4);
    ASSERT_TRUE(slots_get_int(c, CONF_NPSD, &iv));
    EXPECT_EQ(iv, 64);
    ASSERT_TRUE(slots_get_float(c, CONF_NOSWARP, &fv));
    EXPECT_EQ(fv, 15000.0f);
    ASSERT_TRUE(slots_get_float(c, CONF_FNYQ, &fv));
    EXPECT_EQ(fv, 22050.0f);
    ASSERT_TRUE(slots_get_int(c, CONF_NCHANNEL, &iv));
    EXPECT_EQ(iv, 4);
    ASSERT_TRUE(slots_get_float(c, CONF_LIPRADIUS, &fv));
    EXPECT_EQ(fv, 1.5f);
    const float *cf = (const float *)slots_get(c, CONF_CHANFREQ);
    // Four channels need three boundaries between them, so the boundary array has nchannel - 1
    // entries.
    ASSERT_EQ(carr_length(cf), 3);
    EXPECT_EQ(cf[0], 2000.0f);
    EXPECT_EQ(cf[1], 4000.0f);
    EXPECT_EQ(cf[2], 8000.0f);
    slots_free(c);
}

TEST(Conf, ChannelCountLimits)
{
    SlotContainer *one = make_conf(0, 1);
    ASSERT_NE(one, nullptr);
    // A single channel has no boundary between channels, so its boundary array has length 0.
    EXPECT_EQ(carr_length((const float *)slots_get(one, CONF_CHANFREQ)), 0);
    slots_free(one);

    // make_conf returns NULL here before touching any slot, because conf_new_from_params refuses
    // these channel counts.
    EXPECT_EQ(make_conf(0, 0), nullptr);
    EXPECT_EQ(make_conf(0, -3), nullptr);
    EXPECT_EQ(conf_new_from_params(NULL, 22050.0f), nullptr);

    ModelParams *p = mparams_new_default();
    free(p->chanfreq);
    p->chanfreq = NULL;
    EXPECT_EQ(conf_new_from_params(p, 22050.0f), nullptr); /* boundaries missing */
    mparams_free(p);
}

TEST(FrameSequence, RefusesIncompleteConf)
{
    SlotContainer *c = make_conf(3);
    slots_remove(c, CONF_NCHANNEL);
    EXPECT_EQ(fseq_new(c, 1), nullptr);
    slots_free(c);

    c = make_conf(3);
    slots_remove(c, CONF_NPSD);
    EXPECT_EQ(fseq_new(c, 0), nullptr);
    slots_free(c);

    /* Seven slots cannot hold CONF_NCHANNEL: incomplete whatever they hold. */
    SlotContainer *seven = slots_new(7);
    // Every slot from 0 to 6 holds a value, so the refusal depends only on the container being too
    // small, not on empty slots.
    for (int i = 0; i < 7; i++) slots_set_int(seven, i, 4);
    EXPECT_EQ(fseq_new(seven, 1), nullptr);
    slots_free(seven);

    c = make_conf(3);
    slots_set_int(c, CONF_NFRM, -5); /* a negative frame count describes no sequence */
    EXPECT_EQ(fseq_new(c, 0), nullptr);
    slots_free(c);

    EXPECT_EQ(fseq_new(NULL, 0), nullptr);
    EXPECT_EQ(fseq_copy(NULL), nullptr);
    fseq_free(NULL);
}

TEST(FrameSequence, FrameArrayShapes)
{
    struct Case {
        int nfrm; /* -1: no CONF_NFRM */
        int fill;
    } cases[] = {{0, 1}, {5, 0}, {5, 1}, {-1, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "nfrm " << k.nfrm << " fill " << k.fill);
        SlotContainer *c = make_conf(k.nfrm);
        FrameSequence *s = fseq_new(c, k.fill);
        slots_free(c); /* the sequence holds its own copy */
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->conf, nullptr);
        // The sequence's own copy of the conf keeps all 12 slots, even though the caller freed the
        // original.
        EXPECT_EQ(s->conf->count, 12);
        if (k.nfrm < 0) {
            EXPECT_EQ(s->frames, nullptr);
            EXPECT_EQ(fseq_nframes(s), 0);
        } else {
            ASSERT_NE(s->frames, nullptr);
            EXPECT_EQ(s->frames_len, k.nfrm);
            EXPECT_EQ(fseq_nframes(s), k.nfrm);
            for (int i = 0; i < k.nfrm; i++) {
                SlotContainer *f = s->frames[i];
                if (!k.fill) {
                    EXPECT_EQ(f, nullptr);
                    continue;
                }
                ASSERT_NE(f, nullptr);
                // A filled frame has three slots. Its harmonic record has no harmonics, and its
                // noise record is sized from the conf's 4 channels and 64 PSD points. Each channel
                // energy starts at 1e-5, the same default that noise_new gives.
                EXPECT_EQ(f->count, 3);
                EXPECT_EQ(((HarmonicRecord *)slots_get(f, FRM_HM))->nhar, 0);
                const NoiseRecord *nm = (const NoiseRecord *)slots_get(f, FRM_NM);
                EXPECT_EQ(nm->nchannel, 4);
                EXPECT_EQ(nm->npsd, 64);
                EXPECT_EQ(nm->chan_env[0]->nhar, 0);
                EXPECT_EQ(nm->chan_energy[3], 1e-5f);
            }
        }
        fseq_free(s);
    }
}

TEST(FrameSequence, CopyKeepsEmptyEntriesAndIsIndependent)
{
    SlotContainer *c = make_conf(4);
    FrameSequence *s = fseq_new(c, 1);
    slots_free(c);
    // Frames 1 and 3 are emptied to check that the copy keeps NULL entries at the same places.
    // Frame 2 gets a marker F0 so that independence can be checked later.
    slots_free(s->frames[1]);
    s->frames[1] = NULL;
    slots_free(s->frames[3]);
    s->frames[3] = NULL;
    slots_set_float(s->frames[2], FRM_F0, 220.0f);

    FrameSequence *d = fseq_copy(s);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->frames_len, 4);
    EXPECT_NE(d->frames[0], nullptr);
    EXPECT_EQ(d->frames[1], nullptr);
    EXPECT_NE(d->frames[2], nullptr);
    EXPECT_EQ(d->frames[3], nullptr);
    EXPECT_NE(d->conf, s->conf);
    EXPECT_NE(d->frames[2], s->frames[2]);

    // Both the source frame and the source conf are changed after copying. The copy still reads
    // 220 and 64, so its frames and conf are separate objects.
    slots_set_float(s->frames[2], FRM_F0, 0.0f);
    slots_set_int(s->conf, CONF_NPSD, 1);
    float f0 = 0;
    slots_get_float(d->frames[2], FRM_F0, &f0);
    EXPECT_EQ(f0, 220.0f);
    int32_t npsd = 0;
    slots_get_int(d->conf, CONF_NPSD, &npsd);
    EXPECT_EQ(npsd, 64);

    fseq_free(s);
    fseq_free(d);

    /* Without CONF_NFRM the copy has no frames array either. */
    c = make_conf(-1);
    s = fseq_new(c, 1);
    slots_free(c);
    d = fseq_copy(s);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->frames, nullptr);
    fseq_free(s);
    fseq_free(d);
}

#ifdef NDEBUG
// The conf is changed to claim 50 frames when only 3 exist. fseq_nframes still reports 3, and the
// copy allocates 50 entries but fills only the first 3, leaving entry 3 onward NULL.
TEST(FrameSequence, ChangedFrameCountNeverWalksPastTheArray)
{
    SlotContainer *c = make_conf(3);
    FrameSequence *s = fseq_new(c, 1);
    slots_free(c);
    slots_set_int(s->conf, CONF_NFRM, 50);
    EXPECT_EQ(fseq_nframes(s), 3);
    FrameSequence *d = fseq_copy(s);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->frames_len, 50);
    EXPECT_NE(d->frames[2], nullptr);
    EXPECT_EQ(d->frames[3], nullptr);
    fseq_free(d);
    slots_set_int(s->conf, CONF_NFRM, 1); /* the other frames are still released */
    fseq_free(s);
}
#else
TEST(FrameSequence, ChangedFrameCountIsCaught)
{
    // The threadsafe style runs the death statement in a freshly started child process, and the
    // test expects the abort message to contain "CONF_NFRM changed".
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SlotContainer *c = make_conf(3);
            FrameSequence *s = fseq_new(c, 1);
            slots_set_int(s->conf, CONF_NFRM, 50);
            fseq_free(s);
        },
        "CONF_NFRM changed");
}
#endif

} // namespace test_conf_cpp
