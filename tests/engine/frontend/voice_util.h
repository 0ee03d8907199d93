/* Helpers of the voice-index and segment tests: an English interpreter of
 * the built-in chunk, the test voice index in both forms (the binary one
 * made by tools/voice_index.py), notes built from phoneme lists, and the
 * segments of a score copied out of the bridge. */
#ifndef LIRENTA_TESTS_FRONTEND_VOICE_UTIL_H
#define LIRENTA_TESTS_FRONTEND_VOICE_UTIL_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/langres.h"
#include "frontend/scorebuild.h"
#include "lua_util.h"
#include "support/testpaths.h"

/* The built-in chunk, initialised for English (arpabet) as a session does. */
struct EnglishState : LuaState {
    EnglishState()
    {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(luab_set_resource_path(L, "/nonexistent"), 1);
        EXPECT_EQ(luab_load_language_resources(L, "english", 0), 1);
        EXPECT_EQ(luab_init(L, "english", "arpabet"), 0);
    }
};

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/* Runs tools/voice_index.py mode ("to-binary", "to-text") on input; the
 * converted bytes, or "" with a test failure. */
inline std::string convert_index(const std::string& mode, const std::string& input)
{
    char dir[] = "/tmp/lirenta_vindex_XXXXXX";
    if (!mkdtemp(dir)) {
        ADD_FAILURE() << "no temporary folder";
        return "";
    }
    std::string in = std::string(dir) + "/in", out = std::string(dir) + "/out";
    {
        std::ofstream f(in, std::ios::binary);
        f << input;
    }
    std::string cmd = std::string("/usr/bin/python3 ") + LIRENTA_SOURCE_DIR + "/tools/voice_index.py " + mode + " " + in +
                      " " + out;
    int rc = system(cmd.c_str());
    std::string result = rc == 0 ? read_file(out) : "";
    EXPECT_EQ(rc, 0) << cmd;
    unlink(in.c_str());
    unlink(out.c_str());
    rmdir(dir);
    return result;
}

inline std::string test_index_text() { return frontend_data("voice-index.txt"); }

/* The marks of every unit of a text index, by voice and entry. */
struct UnitMarks {
    float s, j, e;
    std::vector<std::string> ph;
};
inline std::map<std::string, UnitMarks> index_units(const std::string& text)
{
    std::map<std::string, UnitMarks> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string kw, voice, entry, sub, p;
        UnitMarks m;
        float pitch;
        if (!(f >> kw) || kw != "unit") continue;
        f >> voice >> entry >> m.s >> m.j >> m.e >> pitch >> sub;
        while (f >> p) m.ph.push_back(p);
        out[voice + "/" + entry] = m;
    }
    return out;
}

/* A note given by its phonemes. */
struct TestNote {
    int type;
    double dur;
    int key;
    std::vector<std::string> ph;
    std::string sublib;
    float onset = 0, coda = 0;
};

/* One segment as read back by the bridge. */
struct Seg {
    std::string entry, file;
    float m[3], len[2], start, jl;
    int join, skip[2], warp[2];
    float junction() const { return start + len[0]; }
    float end() const { return start + len[0] + len[1]; }
};

struct Segments {
    int status = -1; /* 0, or the build status, or 12 when reading failed */
    std::vector<Seg> segs;
    std::vector<int> counts;
};

/* Builds the score of notes on the interpreter and reads its segments. */
inline Segments score_segments(lua_State* L, const std::vector<TestNote>& notes)
{
    Segments r;
    std::vector<NoteRecord> recs(notes.size());
    std::vector<std::vector<char*>> items(notes.size());
    std::vector<StringList> lists(notes.size());
    std::vector<NoteRecord*> ptrs;
    for (size_t i = 0; i < notes.size(); i++) {
        for (const std::string& p : notes[i].ph) items[i].push_back(const_cast<char*>(p.c_str()));
        lists[i].count = (int)items[i].size();
        lists[i].items = items[i].empty() ? nullptr : items[i].data();
        NoteRecord& n = recs[i];
        memset(&n, 0, sizeof n);
        n.phonemes = &lists[i];
        n.duration = notes[i].dur;
        n.key = notes[i].key;
        n.type = notes[i].type;
        n.sublib = notes[i].sublib.empty() ? nullptr : const_cast<char*>(notes[i].sublib.c_str());
        n.t_sylonset = notes[i].onset;
        n.t_sylcoda = notes[i].coda;
        ptrs.push_back(&n);
    }
    r.status = luab_build_score(L, ptrs.data(), (int)ptrs.size());
    if (r.status != 0) return r;
    r.counts.assign(notes.size(), 0);
    SegmentList* l = luab_read_segments(L, r.counts.data(), (int)notes.size());
    if (!l) {
        r.status = 12;
        return r;
    }
    for (int k = 0; k < l->count; k++) {
        const SegmentRecord* s = l->items[k];
        Seg g;
        g.entry = s->entry ? s->entry : "";
        g.file = s->db_file ? s->db_file : "";
        memcpy(g.m, s->src_marks, sizeof g.m);
        memcpy(g.len, s->out_lengths, sizeof g.len);
        g.start = s->start;
        g.jl = s->join_length;
        g.join = s->join_kind;
        memcpy(g.skip, s->skip_flags, sizeof g.skip);
        memcpy(g.warp, s->warp_flags, sizeof g.warp);
        r.segs.push_back(g);
    }
    seglist_free(l);
    return r;
}

#endif
