/* The script bridge's operations against a chunk whose every answer the
 * test chooses: each contract breach gives its status, results are copied
 * out as the contract says, and the interpreter's stack is left as found. */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "frontend/luabridge.h"
#include "lua_util.h"

namespace test_luabridge_cpp
{

namespace {

// Lets unique_ptr release a returned list through strlist_list_free.
struct StringListDeleter {
    void operator()(StringList* l) const { strlist_list_free(l); }
};

// Each item of the outer list is itself a StringList, reached by casting items[i]; the copy turns
// the nested lists into vectors so they compare with ==.
std::vector<std::vector<std::string>> syllables_of(const StringList* list)
{
    std::vector<std::vector<std::string>> out;
    for (int32_t i = 0; i < list->count; i++) {
        const StringList* s = (const StringList*)list->items[i];
        out.emplace_back();
        for (int32_t j = 0; j < s->count; j++) out.back().push_back(s->items[j]);
    }
    return out;
}

/* A contract interpreter with `env` set by a successful luab_init. */
struct Initialised : ContractState {
    Initialised() { EXPECT_EQ(luab_init(L, "english", "arpabet"), 0); }
};

} // namespace

// After the embedded chunk runs, lirn._f8 is a function and clf.languages a table, but the global
// load is nil.
TEST(ScriptOpen, EmbeddedChunkRuns)
{
    LuaState s;
    EXPECT_EQ(s.status, 0);
    ASSERT_NE(s.L, nullptr);
    EXPECT_EQ(s.eval("type(lirn._f8)"), "function");
    EXPECT_EQ(s.eval("type(clf.languages)"), "table");
    EXPECT_EQ(s.eval("load"), "nil");
}

// luab_open_chunk accepts only a precompiled chunk: plain source, empty bytes, bad bytes and a cut
// chunk give LUAB_ERR_SCRIPT_LOAD, and a chunk that raises when run gives LUAB_ERR_SCRIPT_RUN.
TEST(ScriptOpen, StatusOfBadChunks)
{
    struct Case {
        const char* what;
        std::string chunk;
        int32_t status;
    } cases[] = {
        {"source text", "lirn = {}", LUAB_ERR_SCRIPT_LOAD},
        {"empty", "", LUAB_ERR_SCRIPT_LOAD},
        {"garbage", "\x1bLua\x53 garbage", LUAB_ERR_SCRIPT_LOAD},
        {"truncated", compile_chunk("lirn = {a = 1, b = 'xyz'}").substr(0, 30),
         LUAB_ERR_SCRIPT_LOAD},
        {"raises", compile_chunk("error('at start')"), LUAB_ERR_SCRIPT_RUN},
        {"runs", compile_chunk("lirn = {}"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t status = 0;
        // An interpreter is returned even when the chunk fails, so the caller must always close
        // it.
        lua_State* L = luab_open_chunk(&status, c.chunk.data(), c.chunk.size());
        ASSERT_NE(L, nullptr);
        EXPECT_EQ(status, c.status);
        lua_getglobal(L, "binary");
        /* the modules are registered only when the chunk loaded */
        EXPECT_EQ(lua_isnil(L, -1), c.status == LUAB_ERR_SCRIPT_LOAD);
        lua_close(L);
    }
    /* A status already set is left alone on success. */
    std::string ok = compile_chunk("x = 1");
    // Preset to 77; a successful open writes nothing to the status.
    int32_t status = 77;
    lua_close(luab_open_chunk(&status, ok.data(), ok.size()));
    EXPECT_EQ(status, 77);
}

TEST(ScriptOpen, ChunkSeesModulesAndCannotCompile)
{
    // While the chunk runs, vudezor and binary are already tables and load is still a function,
    // but loadfile is gone; once the run ends, load is nil too.
    LuaState s("has_modules = type(vudezor) == 'table' and type(binary) == 'table'\n"
               "had_load = type(load) == 'function'\n"
               "had_loadfile = loadfile ~= nil");
    ASSERT_EQ(s.status, 0);
    EXPECT_EQ(s.eval("has_modules"), "true");
    EXPECT_EQ(s.eval("had_load"), "true");
    EXPECT_EQ(s.eval("had_loadfile"), "false");
    EXPECT_EQ(s.eval("load"), "nil");
}

// _f1's second result decides the status after truncation toward zero: 1, '1' and 1.7 give
// LUAB_ERR_INIT_CODE1, and 2 and 2.9 give LUAB_ERR_INIT_CODE2, both keeping the old env. Any other
// value, including a missing one, 0.5, 3, -1, 1e300, 'abc' or a table, is success and env becomes
// the first result.
TEST(ScriptInit, StatusTable)
{
    struct Case {
        const char* behave; /* body of _f1(self, language, phoneset) */
        int status;
        const char* env;    /* tostring(env.tag) afterwards, env set before */
    } cases[] = {
        {"return {tag = 'new'}, 0", 0, "new"},
        {"return {tag = 'new'}", 0, "new"},
        {"return {tag = 'new'}, 0.5", 0, "new"},
        {"return {tag = 'new'}, 'abc'", 0, "new"},
        {"return {tag = 'new'}, {}", 0, "new"},
        {"return {tag = 'new'}, 3", 0, "new"},
        {"return {tag = 'new'}, 1", LUAB_ERR_INIT_CODE1, "old"},
        {"return {tag = 'new'}, '1'", LUAB_ERR_INIT_CODE1, "old"},
        {"return {tag = 'new'}, 1.7", LUAB_ERR_INIT_CODE1, "old"},
        {"return {tag = 'new'}, 2", LUAB_ERR_INIT_CODE2, "old"},
        {"return {tag = 'new'}, 2.9", LUAB_ERR_INIT_CODE2, "old"},
        {"return {tag = 'new'}, -1", 0, "new"},
        {"return {tag = 'new'}, 1e300", 0, "new"},
        {"error('no')", LUAB_ERR_SCRIPT_CALL, "old"},
        {"error()", LUAB_ERR_SCRIPT_CALL, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behave);
        ContractState s;
        // Each case starts from env tagged 'old' in a fresh interpreter, so a failure can be seen
        // to leave env alone.
        ASSERT_EQ(s.run("env = {tag = 'old'} behave._f1 = function(self, l, p) " +
                        std::string(c.behave) + " end"),
                  "");
        EXPECT_EQ(luab_init(s.L, "english", "arpabet"), c.status);
        EXPECT_EQ(lua_gettop(s.L), 0);
        EXPECT_EQ(s.eval("env.tag"), c.env);
    }
    ContractState s;
    EXPECT_EQ(luab_init(s.L, "mandarin", "xsampa"), 0);
    // seen._f1 records the call: self is lirn, then language and phone set, three arguments in
    // all.
    EXPECT_EQ(s.eval("seen._f1[1] == lirn"), "true");
    EXPECT_EQ(s.eval("seen._f1[2] .. ',' .. seen._f1[3]"), "mandarin,xsampa");
    EXPECT_EQ(s.eval("seen._f1.n"), "3");
}

TEST(ScriptInit, NilEnvironmentAndMissingScript)
{
    ContractState s;
    ASSERT_EQ(s.run("behave._f1 = function() return nil, 0 end"), "");
    // A nil env still lets luab_init succeed, but later operations then report LUAB_ERR_NO_ENV.
    EXPECT_EQ(luab_init(s.L, "english", "arpabet"), 0);
    int status = -1;
    EXPECT_EQ(luab_word_syllables(s.L, "a", &status), nullptr);
    EXPECT_EQ(status, LUAB_ERR_NO_ENV);
    EXPECT_EQ(luab_load_db_index_binary(s.L, "x", 1), LUAB_ERR_NO_ENV);
    EXPECT_EQ(luab_load_db_index_text(s.L, "f", "t"), LUAB_ERR_NO_ENV);

    /* Without the front-end table every operation fails cleanly. */
    ASSERT_EQ(s.run("lirn = nil env = {}"), "");
    // With lirn gone each operation reports LUAB_ERR_SCRIPT_CALL, and luab_db_file_names returns
    // NULL without writing count.
    EXPECT_EQ(luab_init(s.L, "english", "arpabet"), LUAB_ERR_SCRIPT_CALL);
    EXPECT_EQ(luab_word_syllables(s.L, "a", &status), nullptr);
    EXPECT_EQ(status, LUAB_ERR_SCRIPT_CALL);
    EXPECT_EQ(luab_load_db_index_binary(s.L, "x", 1), LUAB_ERR_SCRIPT_CALL);
    int count = -5;
    EXPECT_EQ(luab_db_file_names(s.L, &count), nullptr);
    EXPECT_EQ(count, -5);
    EXPECT_EQ(lua_gettop(s.L), 0);
}

// _f2 must return a table of tables of strings or numbers: numbers become their text, and a string
// is cut at its first zero byte. Any other shape, nil or an error gives LUAB_ERR_SCRIPT_CALL and
// no list, while a table whose __len raises still gives an empty list.
TEST(WordSyllables, ResultsAndBreaches)
{
    struct Case {
        const char* behave; /* body of _f2(self, env, word) */
        int status;
        std::vector<std::vector<std::string>> expect;
    } cases[] = {
        {"return {{'k', 'aa'}, {'t'}}", 0, {{"k", "aa"}, {"t"}}},
        {"return {}", 0, {}},
        {"return {{}}", 0, {{}}},
        {"return {{1, 1.5, 'x\\0y'}}", 0, {{"1", "1.5", "x"}}},
        {"return {{word}}", 0, {{"h\xc3\xa9"}}},
        {"return nil", LUAB_ERR_SCRIPT_CALL, {}},
        {"error('x')", LUAB_ERR_SCRIPT_CALL, {}},
        {"return 'abc'", LUAB_ERR_SCRIPT_CALL, {}},
        {"return 5", LUAB_ERR_SCRIPT_CALL, {}},
        {"return {{'a'}, 'b'}", LUAB_ERR_SCRIPT_CALL, {}},
        {"return {{'a'}, {'b', {}}}", LUAB_ERR_SCRIPT_CALL, {}},
        {"return {{'a'}, {true}}", LUAB_ERR_SCRIPT_CALL, {}},
        {"return setmetatable({}, {__len = function() error('len') end})", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behave);
        Initialised s;
        ASSERT_EQ(s.run("behave._f2 = function(self, env, word) " + std::string(c.behave) + " end"),
                  "");
        // Preset to -1 so that each outcome, 0 included, is shown to be written.
        int status = -1;
        // The unique_ptr frees the list whichever branch follows.
        std::unique_ptr<StringList, StringListDeleter> list(
            luab_word_syllables(s.L, "h\xc3\xa9", &status));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(lua_gettop(s.L), 0);
        if (c.status == 0) {
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(syllables_of(list.get()), c.expect);
        } else {
            EXPECT_EQ(list, nullptr);
        }
    }
}

TEST(WordSyllables, SuccessClearsEarlierStatus)
{
    Initialised s;
    ASSERT_EQ(s.run("behave._f2 = function(self, env, word) "
                    "if word == 'bad' then error('x') end return {{word}} end"),
              "");
    int status = 0;
    // A failed call writes LUAB_ERR_SCRIPT_CALL and a following success writes 0 over it.
    EXPECT_EQ(luab_word_syllables(s.L, "bad", &status), nullptr);
    EXPECT_EQ(status, LUAB_ERR_SCRIPT_CALL);
    StringList* l = luab_word_syllables(s.L, "good", &status);
    EXPECT_EQ(status, 0);
    strlist_list_free(l);
    // The env built by luab_init reaches _f2 as its second argument.
    EXPECT_EQ(s.eval("seen._f2[2].tag or seen._f2[2].language"), "english");
}

// _f3 builds the index and _f6 is then called with it: false is accepted, nil gives
// LUAB_ERR_INDEX_SETUP, an error in _f3 gives LUAB_ERR_SCRIPT_CALL, and an error in _f6 gives
// LUAB_ERR_INDEX_SETUP; db is replaced only on success.
TEST(VoiceIndex, BinaryStatusTable)
{
    struct Case {
        const char* f3;
        const char* f6;
        int status;
    } cases[] = {
        {"return {tag = 'new'}", "", 0},
        {"return false", "", 0},
        {"return nil", "", LUAB_ERR_INDEX_SETUP},
        {"error('x')", "", LUAB_ERR_SCRIPT_CALL},
        {"return {tag = 'new'}", "error('x')", LUAB_ERR_INDEX_SETUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.f3) + " / " + c.f6);
        Initialised s;
        ASSERT_EQ(s.run(std::string("db = {tag = 'old'} behave._f3 = function(self, env, b) ") +
                        c.f3 + " end behave._f6 = function(self, i) " + c.f6 + " end"),
                  "");
        EXPECT_EQ(luab_load_db_index_binary(s.L, "ab", 2), c.status);
        EXPECT_EQ(lua_gettop(s.L), 0);
        if (c.status == 0)
            EXPECT_EQ(s.eval("db == seen._f6[2]"), "true");
        else
            EXPECT_EQ(s.eval("db.tag"), "old");
    }
    /* The bytes reach _f3 whole, zero bytes included. */
    Initialised s;
    const char bytes[] = {'L', '\0', '7', '\0', '\xff'};
    EXPECT_EQ(luab_load_db_index_binary(s.L, bytes, 5), 0);
    EXPECT_EQ(s.eval("#db.bytes"), "5");
    EXPECT_EQ(s.eval("db.bytes == 'L\\0' .. '7\\0\\255'"), "true");
    EXPECT_EQ(s.eval("seen._f3[1] == lirn and seen._f3[2] == env"), "true");
    // A NULL pointer with a negative length reaches _f3 as an empty string.
    EXPECT_EQ(luab_load_db_index_binary(s.L, NULL, -3), 0);
    EXPECT_EQ(s.eval("#db.bytes"), "0");
}

// _f4's second result maps 1 to LUAB_ERR_INDEX and '2' to LUAB_ERR_INDEX_CODE2; an error in _f5 or
// _f6, run after a good _f4, gives LUAB_ERR_INDEX_SETUP, and db is replaced only on success.
TEST(VoiceIndex, TextStatusTable)
{
    struct Case {
        const char* f4;
        const char* f5;
        const char* f6;
        int status;
    } cases[] = {
        {"return {tag = 'new'}, 0", "", "", 0},
        {"return {tag = 'new'}", "", "", 0},
        {"return {tag = 'new'}, 1", "", "", LUAB_ERR_INDEX},
        {"return {tag = 'new'}, '2'", "", "", LUAB_ERR_INDEX_CODE2},
        {"error('x')", "", "", LUAB_ERR_SCRIPT_CALL},
        {"return {tag = 'new'}, 0", "error('x')", "", LUAB_ERR_INDEX_SETUP},
        {"return {tag = 'new'}, 0", "", "error('x')", LUAB_ERR_INDEX_SETUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f4);
        Initialised s;
        ASSERT_EQ(s.run(std::string("db = {tag = 'old'} behave._f4 = function(self, e, f, t) ") +
                        c.f4 + " end behave._f5 = function(self, i) " + c.f5 +
                        " end behave._f6 = function(self, i) " + c.f6 + " end"),
                  "");
        EXPECT_EQ(luab_load_db_index_text(s.L, "/voices/a", "file x\n"), c.status);
        EXPECT_EQ(lua_gettop(s.L), 0);
        EXPECT_EQ(s.eval("db.tag"), c.status == 0 ? "new" : "old");
    }
    Initialised s;
    EXPECT_EQ(luab_load_db_index_text(s.L, "/voices/a", "file x\n"), 0);
    // The folder and the text reach _f4 unchanged.
    EXPECT_EQ(s.eval("db.folder .. '|' .. db.text"), "/voices/a|file x\n");
    /* A nil index is not tested: `db` becomes nil. */
    ASSERT_EQ(s.run("behave._f4 = function() return nil, 0 end"), "");
    EXPECT_EQ(luab_load_db_index_text(s.L, "f", "t"), 0);
    EXPECT_EQ(s.eval("db"), "nil");
}

// Names from _f7 come back as separate strings in an array that the caller frees with free.
// Numbers become their text and strings are cut at a zero byte; any other shape gives NULL with
// count untouched.
TEST(VoiceIndex, FileNames)
{
    struct Case {
        const char* behave; /* body of _f7(self, db) */
        bool ok;
        std::vector<std::string> names;
    } cases[] = {
        {"return {'voice_a', 'b'}", true, {"voice_a", "b"}},
        {"return {}", true, {}},
        {"return {12, 'x\\0y'}", true, {"12", "x"}},
        {"return nil", false, {}},
        {"error('x')", false, {}},
        {"return 'abc'", false, {}},
        {"return {'a', {}}", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behave);
        Initialised s;
        // A db has to be loaded first, since _f7 is called with it.
        ASSERT_EQ(luab_load_db_index_binary(s.L, "x", 1), 0);
        ASSERT_EQ(s.run("behave._f7 = function(self, db) " + std::string(c.behave) + " end"), "");
        int count = -5;
        char** names = luab_db_file_names(s.L, &count);
        EXPECT_EQ(lua_gettop(s.L), 0);
        if (!c.ok) {
            EXPECT_EQ(names, nullptr);
            EXPECT_EQ(count, -5);
            continue;
        }
        ASSERT_NE(names, nullptr);
        ASSERT_EQ(count, (int)c.names.size());
        for (int i = 0; i < count; i++) {
            EXPECT_EQ(names[i], c.names[i]);
            free(names[i]);
        }
        free(names);
    }
    // Without a db the call returns NULL and leaves count unchanged.
    ContractState s; /* no db */
    int count = -5;
    EXPECT_EQ(luab_db_file_names(s.L, &count), nullptr);
    EXPECT_EQ(count, -5);
}

// _f9 returns per-note values and a total. Numeric strings are converted, other values and a
// non-numeric total read as 0, and a first result that is not a table or a missing total gives
// NULL.
TEST(ScoreTiming, ResultsAndBreaches)
{
    struct Case {
        const char* behave; /* body of _f9(f, score) */
        bool ok;
        std::vector<float> values;
        float total;
    } cases[] = {
        {"return {0.5, '1.5', 'x'}, 2.5", true, {0.5f, 1.5f, 0.0f}, 2.5f},
        {"return {}, 0", true, {}, 0.0f},
        {"return {}, 'abc'", true, {}, 0.0f},
        {"return nil, 1", false, {}, 0},
        {"return {}", false, {}, 0},
        {"return 'ab', 1", false, {}, 0},
        {"error('x')", false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behave);
        ContractState s;
        ASSERT_EQ(s.run("score = {notes = {}} behave._f9 = function(f, score) " +
                        std::string(c.behave) + " end"),
                  "");
        int count = -5;
        float total = -5;
        float* v = luab_score_timing(s.L, &count, &total);
        EXPECT_EQ(lua_gettop(s.L), 0);
        if (!c.ok) {
            EXPECT_EQ(v, nullptr);
            continue;
        }
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(std::vector<float>(v, v + count), c.values);
        EXPECT_EQ(total, c.total);
        // _f9's first argument is lirn._f9 itself, not lirn.
        EXPECT_EQ(s.eval("seen._f9[1] == lirn._f9"), "true");
        free(v);
    }
    // Without a global score the call returns NULL.
    ContractState s; /* no score */
    int count = 0;
    float total = 0;
    EXPECT_EQ(luab_score_timing(s.L, &count, &total), nullptr);
}

} // namespace test_luabridge_cpp
