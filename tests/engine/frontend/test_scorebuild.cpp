/* Score building from note records and segment reading, against a chunk
 * whose answers the test chooses. */
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/scorebuild.h"
#include "lua_util.h"

namespace test_scorebuild_cpp
{

namespace {

/* A note record owning its phoneme list. */
struct Note {
    // The record handed to the builder; its phonemes field points at list below.
    NoteRecord rec;
    std::vector<std::string> names;
    // ptrs holds pointers into the strings of names, and list.items points at ptrs, so a Note must
    // stay where it was built: a copy would keep pointing at the original's buffers.
    std::vector<char*> ptrs;
    StringList list;
    Note(int type, std::vector<std::string> phonemes, double duration = 0.25, int key = 60)
        : names(std::move(phonemes))
    {
        // Zeroing first leaves sublib NULL and both times at 0, which the builder treats as unset
        // attributes.
        memset(&rec, 0, sizeof rec);
        for (std::string& n : names) ptrs.push_back(&n[0]);
        list.count = (int32_t)ptrs.size();
        list.items = ptrs.data();
        rec.phonemes = &list;
        rec.duration = duration;
        rec.key = key;
        rec.type = type;
    }
};

struct SegListDeleter {
    void operator()(SegmentList* l) const { seglist_free(l); }
};
typedef std::unique_ptr<SegmentList, SegListDeleter> SegListPtr;

// Adds a language environment and a database index to the bare ContractState; tests that need a
// nil environment or a nil db use ContractState directly.
struct Initialised : ContractState {
    Initialised()
    {
        EXPECT_EQ(luab_init(L, "english", "arpabet"), 0);
        EXPECT_EQ(luab_load_db_index_binary(L, "x", 1), 0);
    }
};

} // namespace

TEST(ScoreBuild, NotesReachTheScript)
{
    Initialised s;
    Note lyric(NOTE_LYRIC, {"k", "aa"}, 0.1, 60);
    Note rest(NOTE_REST, {"k"}, 0.5, 62);
    Note cont(NOTE_CONTINUATION, {"t"});
    Note lead(NOTE_LEAD_IN, {});
    Note end(NOTE_END, {"x"});
    // Type 9 matches no note kind and is built like a lyric.
    Note odd(9, {"y"});
    Note none(NOTE_LYRIC, {});
    none.rec.phonemes = NULL;
    lyric.rec.sublib = (char*)"soft";
    lyric.rec.t_sylonset = 0.05f;
    // Negative zero compares equal to 0, so it counts as unset, while the NaN below counts as set.
    lyric.rec.t_sylcoda = -0.0f;
    rest.rec.t_sylcoda = NAN;
    NoteRecord* notes[] = {&lyric.rec, &rest.rec, &cont.rec, &lead.rec,
                           &end.rec,   &odd.rec,  &none.rec};
    // The call must leave the Lua stack as it found it.
    ASSERT_EQ(luab_build_score(s.L, notes, 7), 0);
    EXPECT_EQ(lua_gettop(s.L), 0);
    EXPECT_EQ(s.eval("#score.notes"), "7");
    struct Expect {
        const char* lyric;
        const char* phonemes;
    } expect[] = {{"a", "k aa"}, {"!sil", "sil"}, {"!con", "t"},
                  {"!sil", "sil"}, {"!sil", "sil"}, {"a", "y"}, {"a", ""}};
    for (int i = 0; i < 7; i++) {
        std::string n = "score.notes[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(s.eval(n + ".lyric"), expect[i].lyric) << i;
        EXPECT_EQ(s.eval("table.concat(" + n + ".syllable.phonemes, ' ')"), expect[i].phonemes)
            << i;
        EXPECT_EQ(s.eval(n + ".syllable.env == env"), "true");
    }
    /* numbers arrive as floats: the key as 60.0, the duration rounded to
     * single precision */
    EXPECT_EQ(s.eval("math.type(score.notes[1].key) .. ' ' .. score.notes[1].key"), "float 60.0");
    // Read through the C API to compare the exact double: 0.1 passed as a float widens to about
    // 0.100000001490116, not to 0.1.
    lua_getglobal(s.L, "score");
    lua_getfield(s.L, -1, "notes");
    lua_rawgeti(s.L, -1, 1);
    lua_getfield(s.L, -1, "duration");
    EXPECT_EQ(lua_tonumber(s.L, -1), (double)(float)0.1);
    lua_settop(s.L, 0);
    /* attributes only when set; -0.0 is not set, NaN is */
    EXPECT_EQ(s.eval("score.notes[1].attributes.sublib"), "soft");
    // t_sylonset is passed as a float, so 0.05f widens to a double near 0.05 but not equal to it.
    EXPECT_EQ(s.eval("score.notes[1].attributes.t_sylonset == 0.05"), "false");
    EXPECT_EQ(s.eval("math.abs(score.notes[1].attributes.t_sylonset - 0.05) < 1e-8"), "true");
    EXPECT_EQ(s.eval("score.notes[1].attributes.t_sylcoda"), "nil");
    EXPECT_EQ(s.eval("score.notes[2].attributes.sublib"), "nil");
    EXPECT_EQ(s.eval("score.notes[2].attributes.t_sylonset"), "nil");
    EXPECT_EQ(s.eval("score.notes[2].attributes.t_sylcoda ~= score.notes[2].attributes.t_sylcoda"),
              "true");
    // The stub records its call arguments in seen; its first argument to score_new must be
    // lirn.score.
    EXPECT_EQ(s.eval("seen.score_new[1] == lirn.score"), "true");
    /* the notes are only read */
    EXPECT_EQ(lyric.rec.phonemes, &lyric.list);
    EXPECT_STREQ(lyric.list.items[1], "aa");
}

TEST(ScoreBuild, EmptyWindowNeedsNoEnvironment)
{
    ContractState s; /* env nil */
    // An empty window succeeds even without an environment and yields a score with no notes.
    EXPECT_EQ(luab_build_score(s.L, NULL, 0), 0);
    EXPECT_EQ(s.eval("#score.notes"), "0");
    Note n(NOTE_LYRIC, {"a"});
    NoteRecord* notes[] = {&n.rec};
    ASSERT_EQ(s.run("score.tag = 'old'"), "");
    // A non-empty window needs the environment; when it fails it must not replace the existing
    // global score, checked through the tag set just before.
    EXPECT_EQ(luab_build_score(s.L, notes, 1), LUAB_ERR_NO_ENV);
    EXPECT_EQ(lua_gettop(s.L), 0);
    EXPECT_EQ(s.eval("score.tag"), "old");
}

TEST(ScoreBuild, StatusTable)
{
    struct Case {
        const char* behave;
        int status;
    } cases[] = {
        {"", 0},
        {"behave.score_new = function() error('x') end", LUAB_ERR_SCRIPT_CALL},
        {"behave.score_new = function() return nil end", LUAB_ERR_SCRIPT_CALL},
        {"behave.score_new = function() return 5 end", LUAB_ERR_SCRIPT_CALL},
        {"behave.score_new = function() return {notes = 'abc'} end", LUAB_ERR_SCRIPT_CALL},
        {"behave.score_new = function() return {} end", LUAB_ERR_SCRIPT_CALL},
        {"behave.note_new = function() error('x') end", LUAB_ERR_SCRIPT_CALL},
        {"behave.note_new = function() return nil end", LUAB_ERR_SCRIPT_CALL},
        {"behave.note_new = function() return 'str' end", LUAB_ERR_SCRIPT_CALL},
        {"behave.note_new = function() return {} end", LUAB_ERR_SCRIPT_CALL},
        {"behave.syllable_new = function() error('x') end", LUAB_ERR_SCRIPT_CALL},
        {"lirn.note = nil", LUAB_ERR_SCRIPT_CALL},
        {"clf = nil", LUAB_ERR_SCRIPT_CALL},
    };
    // score_new must return a table whose notes field is a table, note_new must return a table,
    // and removing lirn.note or clf makes the call fail; every such failure maps to
    // LUAB_ERR_SCRIPT_CALL.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behave);
        Initialised s;
        // Each case starts from a global score tagged 'old' and overrides one stub step; on
        // success score is replaced and the tag reads nil, and on any failure it survives
        // unchanged.
        ASSERT_EQ(s.run(std::string("score = {tag = 'old'} ") + c.behave), "");
        Note n(NOTE_LYRIC, {"a"});
        n.rec.sublib = (char*)"x";
        // The same record appears twice, and the default case still succeeds.
        NoteRecord* notes[] = {&n.rec, &n.rec};
        EXPECT_EQ(luab_build_score(s.L, notes, 2), c.status);
        EXPECT_EQ(lua_gettop(s.L), 0);
        EXPECT_EQ(s.eval("score.tag"), c.status == 0 ? "nil" : "old");
    }
    Initialised s;
    // A NULL entry in the notes array is reported as LUAB_ERR_SCRIPT_CALL.
    NoteRecord* holes[] = {NULL};
    EXPECT_EQ(luab_build_score(s.L, holes, 1), LUAB_ERR_SCRIPT_CALL);
}

TEST(ReadSegments, FieldsOfARecord)
{
    Initialised s;
    // The stub _f8 returns a list of segment records and a list of per-note counts; record fields
    // are keyed _s1 to _s7 and _sf.
    ASSERT_EQ(s.run("score = {notes = {}} behave._f8 = function(f, db, score) return {"
                    "{_s1 = 12, _s2 = 'voice\\0x', _s3 = 1.5, _s4 = {0.1, 0.2, '0.3'},"
                    " _s5 = {0.4, {}}, _s6 = {0, 0}, _s7 = {false}, _sf = {_1 = 0.02, _2 = 'semi-left'}}"
                    "}, {1} end"),
              "");
    int counts[1] = {0};
    // counts has one slot, matching the bound of 1 passed with it.
    SegListPtr list(luab_read_segments(s.L, counts, 1));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 1);
    const SegmentRecord* r = list->items[0];
    // A numeric _s1 comes back in string form; _s2 stops at the embedded zero byte, so only
    // "voice" is kept.
    EXPECT_STREQ(r->entry, "12");
    EXPECT_STREQ(r->db_file, "voice");
    EXPECT_EQ(r->start, 1.5f);
    EXPECT_EQ(r->src_marks[0], 0.1f);
    EXPECT_EQ(r->src_marks[1], 0.2f);
    // Numeric strings in the mark list are converted like numbers.
    EXPECT_EQ(r->src_marks[2], 0.3f);
    EXPECT_EQ(r->out_lengths[0], 0.4f);
    // A non-number entry such as {} reads as 0.
    EXPECT_EQ(r->out_lengths[1], 0.0f);
    // Skip flags follow Lua truthiness, where 0 is true; warp flags read false, and a missing
    // second entry, as 0.
    EXPECT_EQ(r->skip_flags[0], 1);
    EXPECT_EQ(r->skip_flags[1], 1);
    EXPECT_EQ(r->warp_flags[0], 0);
    EXPECT_EQ(r->warp_flags[1], 0);
    EXPECT_EQ(r->join_kind, SEG_JOIN_SEMI_LEFT);
    EXPECT_EQ(r->join_length, 0.02f);
    // Fields the record omits read as 0.
    EXPECT_EQ(r->f0_detail_gain, 0.0f);
    EXPECT_EQ(r->warp_curvature, 0.0f);
    EXPECT_EQ(counts[0], 1);
    // _f8 receives lirn._f8, the global db and the global score, in that order.
    EXPECT_EQ(s.eval("seen._f8[1] == lirn._f8 and seen._f8[2] == db and seen._f8[3] == score"),
              "true");
    EXPECT_EQ(lua_gettop(s.L), 0);
}

TEST(ReadSegments, JoinKinds)
{
    const char* kinds[] = {"'left'", "'right'", "'semi-left'", "'mid'", "'Left'", "'left '",
                           "'left\\0'", "''", "7"};
    // Only the four exact words map to kinds 1 to 4; the whole Lua string is compared, so an
    // embedded zero or trailing space gives 0, and a number is not converted.
    const int expect[] = {1, 2, 3, 4, 0, 0, 0, 0, 0};
    Initialised s;
    ASSERT_EQ(s.run("score = {notes = {}}"), "");
    for (int i = 0; i < 9; i++) {
        SCOPED_TRACE(kinds[i]);
        ASSERT_EQ(s.run(std::string("behave._f8 = function() return {{_s1 = 'e', _s2 = 'f', "
                                    "_s4 = {}, _s5 = {}, _s6 = {}, _s7 = {}, _sf = {_2 = ") +
                        kinds[i] + "}}}, {} end"),
                  "");
        // NULL counts with a bound of 0 skips the count output.
        SegListPtr list(luab_read_segments(s.L, NULL, 0));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->items[0]->join_kind, expect[i]);
    }
}

TEST(ReadSegments, CountsAreBoundedByTheNotes)
{
    Initialised s;
    ASSERT_EQ(s.run("score = {notes = {}} behave._f8 = function() "
                    "return {}, {3, 2.9, '4', 'x', 5, 6, 7} end"),
              "");
    int counts[6] = {-1, -1, -1, -1, -1, -1};
    SegListPtr list(luab_read_segments(s.L, counts, 4));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 0); /* an empty first result is an empty list */
    // With a bound of 4, only the first four counts are written: 2.9 becomes 2, '4' converts to 4,
    // 'x' gives 0, and slots 4 and 5 keep -1.
    const int expect[6] = {3, 2, 4, 0, -1, -1};
    for (int i = 0; i < 6; i++) EXPECT_EQ(counts[i], expect[i]) << i;
    /* NULL counts: the segments are still read */
    SegListPtr again(luab_read_segments(s.L, NULL, 4));
    EXPECT_NE(again, nullptr);
}

TEST(ReadSegments, Breaches)
{
    // A record that passes every check; each failing case below breaks one rule.
    const char* good = "{_s1 = 'e', _s2 = 'f', _s4 = {}, _s5 = {}, _s6 = {}, _s7 = {}, _sf = {_2 = 'mid'}}";
    struct Case {
        std::string behave; /* body of _f8 */
        bool ok;
    } cases[] = {
        {std::string("return {") + good + "}, {1}", true},
        {"error('x')", false},
        {"return nil, {}", false},
        {"return {}, nil", false},
        {"return {}", false},
        {"return 'abc', {}", false},
        {"return {}, 'abc'", false},
        {std::string("return {") + good + ", 5}, {}", false},
        {std::string("return {") + good + ", 'str'}, {}", false},
        {"return {{_s1 = {}, _s2 = 'f', _s4 = {}, _s5 = {}, _s6 = {}, _s7 = {}, _sf = {_2 = 'x'}}}, {}", false},
        {"return {{_s1 = 'e', _s4 = {}, _s5 = {}, _s6 = {}, _s7 = {}, _sf = {_2 = 'x'}}}, {}", false},
        {"return {{_s1 = 'e', _s2 = 'f', _s5 = {}, _s6 = {}, _s7 = {}, _sf = {_2 = 'x'}}}, {}", false},
        {"return {{_s1 = 'e', _s2 = 'f', _s4 = 3, _s5 = {}, _s6 = {}, _s7 = {}, _sf = {_2 = 'x'}}}, {}", false},
        {"return {{_s1 = 'e', _s2 = 'f', _s4 = {}, _s5 = {}, _s6 = 'ab', _s7 = {}, _sf = {_2 = 'x'}}}, {}", false},
        {"return {{_s1 = 'e', _s2 = 'f', _s4 = {}, _s5 = {}, _s6 = {}, _s7 = {}}}, {}", false},
        {"return {{_s1 = 'e', _s2 = 'f', _s4 = {}, _s5 = {}, _s6 = {}, _s7 = {}, _sf = {}}}, {}", false},
        {"return {setmetatable({}, {__index = function() error('idx') end})}, {}", false},
    };
    // A NULL result for a non-table result or entry, a table _s1, a missing _s2, a missing or
    // numeric _s4, a string _s6, or an _sf that is missing or lacks _2, and also for an error
    // raised by an __index metamethod, must still leave the stack empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behave);
        Initialised s;
        ASSERT_EQ(s.run("score = {notes = {}} behave._f8 = function(f, db, score) " + c.behave +
                        " end"),
                  "");
        int counts[2] = {0, 0};
        SegListPtr list(luab_read_segments(s.L, counts, 2));
        EXPECT_EQ(list != nullptr, c.ok);
        EXPECT_EQ(lua_gettop(s.L), 0);
    }
    /* missing globals */
    ContractState s;
    ASSERT_EQ(s.run("score = {notes = {}}"), "");
    // With a plain ContractState db is nil, and that alone makes the read fail.
    EXPECT_EQ(luab_read_segments(s.L, NULL, 0), nullptr); /* db nil */
    ASSERT_EQ(s.run("score = nil db = {}"), "");
    EXPECT_EQ(luab_read_segments(s.L, NULL, 0), nullptr); /* score nil */
    EXPECT_EQ(lua_gettop(s.L), 0);
}

TEST(ReadSegments, WindowRoundTrip)
{
    Initialised s;
    Note a(NOTE_LYRIC, {"k", "aa"}), b(NOTE_REST, {});
    NoteRecord* notes[] = {&a.rec, &b.rec};
    // Builds a real score from two notes and reads it back through the stub's default _f8.
    ASSERT_EQ(luab_build_score(s.L, notes, 2), 0);
    int counts[2] = {0, 0};
    SegListPtr list(luab_read_segments(s.L, counts, 2));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count, 2);
    // Each note yields one segment whose entry is the lyric built for it, and each note's count is
    // 1.
    EXPECT_STREQ(list->items[0]->entry, "a");
    EXPECT_STREQ(list->items[1]->entry, "!sil");
    EXPECT_EQ(list->items[1]->start, 2.0f);
    EXPECT_EQ(list->items[0]->join_kind, SEG_JOIN_MID);
    EXPECT_EQ(list->items[0]->warp_flags[0], 1);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[1], 1);
}

} // namespace test_scorebuild_cpp
