/*
 * l7d_fixture.h: voice data files for the tests, written with the .l7d
 * writer into a temporary folder.
 */
#ifndef LIRENTA_TESTS_L7D_FIXTURE_H
#define LIRENTA_TESTS_L7D_FIXTURE_H

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "l7dwriter.h"
#include "model/voicedata.h"
#include "model_fixture.h"

typedef std::vector<unsigned char> Bytes;

/* File offsets of the fixed header and model header fields. */
enum { OFF_VERSION = 4, OFF_NENTRY = 32, OFF_FLAGS = 36, OFF_THOP = 72, OFF_NPSD = 84, OFF_NCHANNEL = 96 };

static inline void patch_u32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) b[at + i] = (unsigned char)(v >> (8 * i));
}

static inline void patch_f32(Bytes &b, size_t at, float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    patch_u32(b, at, u);
}

/* A read-only stream over b (which must outlive it). */
static inline FILE *mem_stream(const Bytes &b)
{
    static unsigned char dummy;
    return fmemopen(b.empty() ? (void *)&dummy : (void *)b.data(), b.size(), "rb");
}

static inline VoiceDataFile *open_bytes(const Bytes &b)
{
    return vdb_file_open_stream(mem_stream(b));
}

/* Entry sizes of the standard fixture file. */
static const int kFixtureFrames[3] = {100, 30, 3};

/* The sequences of the standard fixture: frames with and without
 * harmonics, waveforms on every seventh frame. */
static inline std::vector<FrameSequence *> fixture_entries(const SlotContainer *conf, const int *nframes)
{
    std::vector<FrameSequence *> seqs;
    for (int e = 0; e < 3; e++) {
        FrameSequence *s = fixture_seq(conf, nframes[e], 10 * e, 5, 2, 0);
        for (int i = 0; i < nframes[e]; i++) {
            if (i % 11 == 4) { /* unvoiced, no harmonics */
                slots_free(s->frames[i]);
                s->frames[i] = fixture_frame(conf, 10 * e + i, 0, 1, 0);
            } else if (i % 7 == 3) {
                slots_free(s->frames[i]);
                s->frames[i] = fixture_frame(conf, 10 * e + i, 3 + i % 4, 5, 50 + i);
            }
        }
        seqs.push_back(s);
    }
    return seqs;
}

static inline Bytes encode(const SlotContainer *conf, const std::vector<FrameSequence *> &seqs)
{
    L7dBytes out;
    std::string err;
    std::vector<const FrameSequence *> e(seqs.begin(), seqs.end());
    EXPECT_TRUE(l7d_encode_file(conf, e.data(), (int32_t)e.size(), 1, out, &err)) << err;
    return Bytes(out.begin(), out.end());
}

/* The standard fixture file (optionally with a voice-transform table);
 * small: entries of 6, 4 and 3 frames instead. */
static const int kSmallFrames[3] = {6, 4, 3};
static inline Bytes fixture_file(bool with_table = false, bool small = false)
{
    SlotContainer *conf = fixture_conf(3, 8);
    if (with_table) {
        VoiceTransformTable *t = vxf_table_new(1);
        t->source_f0[0] = 150.0f;
        t->targets[0] = vxf_targets_new(2);
        for (int j = 0; j < 2; j++) {
            VoiceTransform *v = vxf_new(1, 2, 2);
            v->noise_x[1] = v->vt_x[1] = 8000.0f;
            v->formant_scale = 1.0f;
            t->targets[0]->transforms[j] = v;
            t->targets[0]->target_f0[j] = 100.0f * (float)(j + 1);
        }
        slots_attach(conf, CONF_VXF, t, vxf_table_free, vxf_table_copy);
    }
    std::vector<FrameSequence *> seqs = fixture_entries(conf, small ? kSmallFrames : kFixtureFrames);
    Bytes b = encode(conf, seqs);
    for (FrameSequence *s : seqs) fseq_free(s);
    slots_free(conf);
    return b;
}

/* A temporary folder, removed with its files at the end of the test. */
class TempFolder {
public:
    TempFolder()
    {
        char tmpl[] = "/tmp/lirenta_vdb_XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempFolder()
    {
        for (const std::string &f : files_) remove(f.c_str());
        for (auto it = dirs_.rbegin(); it != dirs_.rend(); ++it) remove(it->c_str());
        remove(path_.c_str());
    }
    const char *path() const { return path_.c_str(); }
    std::string put(const std::string &name, const Bytes &b)
    {
        std::string p = path_ + "/" + name;
        FILE *fp = fopen(p.c_str(), "wb");
        EXPECT_NE(fp, nullptr) << p;
        if (fp) {
            fwrite(b.data(), 1, b.size(), fp);
            fclose(fp);
        }
        files_.push_back(p);
        return p;
    }
    std::string mkdir(const std::string &name)
    {
        std::string p = path_ + "/" + name;
        ::mkdir(p.c_str(), 0700);
        dirs_.push_back(p);
        return p;
    }

private:
    std::string path_;
    std::vector<std::string> files_, dirs_;
};

#endif
