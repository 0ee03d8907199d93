/*
 * session_fixture.h: sessions without a front end, temporary voice
 * database folders and small voice data units for the session tests.
 */
#ifndef LIRENTA_TESTS_SESSION_FIXTURE_H
#define LIRENTA_TESTS_SESSION_FIXTURE_H

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "l7dwriter.h"
#include "model/conf.h"
#include "model/frame.h"
#include "model/voicedata.h"
#include "rtsynth/rtsynth.h"
#include "session/sessint.h"
#include "session/session.h"

/* A fresh folder under the temporary directory, removed with its files. */
struct TempFolder {
    std::string path;
    TempFolder()
    {
        char tmpl[] = "/tmp/lirenta-session-XXXXXX";
        const char *p = mkdtemp(tmpl);
        path = p ? p : "";
    }
    ~TempFolder()
    {
        if (!path.empty()) {
            std::string cmd = "rm -rf '" + path + "'";
            if (system(cmd.c_str()) != 0) {}
        }
    }
    std::string file(const char *name) const { return path + "/" + name; }
    void write(const char *name, const std::string &text) const
    {
        FILE *f = fopen(file(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
};

/* A bare session whose voice database is the given folder's master.l7d
 * (or nothing there) with its synthesiser and frame ring built. */
static inline EngineSession *loaded_session(const std::string &folder, int rate = 44100)
{
    EngineSession *s = eng_session_new_bare();
    if (!s) return nullptr;
    s->sample_rate = rate;
    const char *names[1] = {""};
    s->voice_db = vdb_open(folder.c_str(), names, 1);
    eng_build_synth(s);
    return s;
}

/* A voiced synthesis frame of the built-in configuration: nhar harmonics
 * with falling levels, F0 detail `delta`, quiet noise. */
static inline SlotContainer *voiced_frame(const SlotContainer *conf, float f0, int nhar, float delta)
{
    int32_t nchannel = box_int(slots_get(conf, CONF_NCHANNEL));
    int32_t npsd = box_int(slots_get(conf, CONF_NPSD));
    int32_t nhare = box_int(slots_get(conf, CONF_MAXNHARE));
    SlotContainer *f = slots_new(1);
    slots_set_float(f, FRM_F0, f0);
    slots_set_float(f, FRM_RD, 1.0f);
    slots_set_float(f, FRM_F0DELTA, delta);
    float *lv = carr_new(3 * nhar);
    for (int i = 0; i < 3 * nhar; i++) lv[i] = -10.0f - 0.5f * (float)i;
    slots_attach(f, FRM_VTHARMAGN, lv, carr_free, carr_copy);
    float *ph = carr_new(nhar);
    for (int i = 0; i < nhar; i++) ph[i] = 0.1f * (float)i;
    slots_attach(f, FRM_VSPHSE, ph, carr_free, carr_copy);
    slots_set_float(f, FRM_FHAREXT, f0 / 3.0f);
    NoiseRecord *nm = noise_new(nchannel, nhare, npsd);
    for (int i = 0; i < npsd; i++) nm->psd[i] = -90.0f;
    for (int c = 0; c < nchannel; c++) nm->chan_energy[c] = 0.001f;
    slots_attach(f, FRM_NM, nm, noise_free, noise_copy);
    return f;
}

/* Writes <folder>/master.l7d with one entry of nfrm voiced frames of the
 * built-in configuration. */
static inline void write_unit_file(const std::string &folder, int nfrm, float f0)
{
    SlotContainer *conf = eng_builtin_conf();
    SlotContainer *c = slots_copy(conf);
    slots_set_int(c, CONF_NFRM, nfrm);
    FrameSequence *seq = fseq_new(c, 0);
    slots_free(c);
    for (int i = 0; i < nfrm; i++) seq->frames[i] = voiced_frame(conf, f0, 40, 0.0f);
    std::string err;
    const FrameSequence *entries[1] = {seq};
    bool ok = l7d_write_file((folder + "/master.l7d").c_str(), conf, entries, 1, &err);
    EXPECT_TRUE(ok) << err;
    fseq_free(seq);
    slots_free(conf);
}

/* A segment as the front end would hand it, already on session time. */
static inline SegmentRecord *make_segment(const char *entry, float m0, float m1, float m2, float l0, float l1,
                                          float start)
{
    SegmentRecord *r = (SegmentRecord *)calloc(1, sizeof(SegmentRecord));
    r->entry = strdup(entry);
    r->db_file = strdup("");
    r->src_marks[0] = m0;
    r->src_marks[1] = m1;
    r->src_marks[2] = m2;
    r->out_lengths[0] = l0;
    r->out_lengths[1] = l1;
    r->start = start;
    r->f0_detail_gain = 1.0f;
    return r;
}

/* Puts m samples of value v into the synthesiser's output ring. */
static inline void push_samples(RtSynth *rt, int m, float v)
{
    std::vector<float> x((size_t)m, v);
    ring_append(rt->out_ring, x.data(), m);
    rt->out_count += m;
}

#endif
