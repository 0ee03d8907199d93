/* Built-in resource blocks, the packed-table loader and the loading of a
 * language's resources. */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <vector>

#include "frontend/langres.h"
#include "lua_util.h"
#include "support/testpaths.h"

namespace test_langres_cpp
{

namespace {

std::string builtin(const char* name)
{
    // Starts at -1 so that a lookup which does not write the size is not quietly taken as a valid
    // zero length.
    int size = -1;
    const char* b = luab_builtin_resource(name, &size);
    return b ? std::string(b, (size_t)size) : std::string("<none>");
}

/* Calls loader_tr on bytes; returns "nil", "table" or "error: ...", and
 * leaves the result (or nil) in the global `unpacked`. */
std::string unpack(LuaState& s, const std::string& bytes)
{
    // The loader runs under lua_pcall, so a Lua error it raises is caught and reported as "error:
    // ..." instead of unwinding the test; it takes one argument and returns one result.
    lua_pushcfunction(s.L, luab_loader_tr);
    lua_pushlstring(s.L, bytes.data(), bytes.size());
    std::string out;
    if (lua_pcall(s.L, 1, 1, 0) != LUA_OK) {
        out = std::string("error: ") + lua_tostring(s.L, -1);
        // Pushes nil on failure so that lua_setglobal always has one value to pop and `unpacked`
        // never keeps the previous case's table.
        lua_pushnil(s.L);
    } else {
        // Any result that is not a table is reported by its Lua type name, so bytes the loader
        // rejects read as "nil".
        out = lua_istable(s.L, -1) ? "table" : luaL_typename(s.L, -1);
    }
    lua_setglobal(s.L, "unpacked");
    // Empties the stack so each call leaves it as found; FormatCases checks after all its cases
    // that the top is 0.
    lua_settop(s.L, 0);
    return out;
}

// i32 and f32 return the four bytes of the value as they lie in memory, in host byte order, so
// tests can build packed blocks by hand.
std::string i32(int32_t v)
{
    return std::string((const char*)&v, 4);
}
std::string f32(float v)
{
    return std::string((const char*)&v, 4);
}

// The packed tables under test; tables whose names contain pbgp also get the sum-to-one check in
// BuiltinTablesMatchTheirText.
const char* const kTables[] = {"english_arpabet_pg2p",   "english_arpabet_pbgp",
                               "mandarin_pinyin_c_pg2p", "mandarin_pinyin_c_pbgp",
                               "mandarin_xsampa_pg2p",   "mandarin_xsampa_pbgp",
                               "japanese_romaji_pg2p",   "japanese_romaji_pbgp"};

/* The lengths a block is cut to: every length of a small block. A large one
 * (the letter-to-sound table derived at build time; unpacking each of its
 * cuts would take minutes) is cut at its first 256 and last 32 lengths,
 * around the end of its names and of its name indexes, and at 128 lengths
 * between. */
std::vector<size_t> cuts(const std::string& b)
{
    std::vector<size_t> out;
    size_t size = b.size();
    // A block of up to 8192 bytes is cut to every proper prefix, 0 to size-1; the full length is
    // left out because it must unpack.
    if (size <= 8192) {
        for (size_t n = 0; n < size; n++) out.push_back(n);
        return out;
    }
    // The block starts with a four-byte name count c; the loop walks past c space-terminated names
    // so that p ends just after the last name, where the four-byte entry count lies.
    int32_t c = 0, entries = 0;
    memcpy(&c, b.data(), 4);
    size_t p = 4;
    // The walk stops at the end of the block or at a missing space, so a bad count cannot move p
    // past the string.
    for (int32_t i = 0; i < c && p < size; i++) {
        size_t space = b.find(' ', p);
        if (space == std::string::npos) break;
        p = space + 1;
    }
    // entries stays 0 when fewer than four bytes follow the names.
    if (p + 4 <= size) memcpy(&entries, b.data() + p, 4);
    // The float values start after the four-byte entry count and the four-byte indexes; for
    // example, p = 20 and entries = 3 give 20 + 4 + 12 = 36.
    size_t values = p + 4 + 4 * (size_t)entries;
    // Keeps lengths in the first 256, in the last 32, within 32 bytes either side of p and of
    // values, and each multiple of size/128; size is above 8192 here, so that step is at least 64
    // and never zero, and a 12800-byte block gives a step of 100.
    for (size_t n = 0; n < size; n++)
        if (n < 256 || n + 32 >= size || (n + 32 > p && n < p + 32) ||
            (n + 32 > values && n < values + 32) || n % (size / 128) == 0)
            out.push_back(n);
    return out;
}

/* The text form a packed table was made from: generated at build time for
 * the tables derived from Debian data, else the one of embedded/tables. */
std::string table_text(const char* name)
{
    // Tries the generated-tables folder first and reopens the stream on the embedded copy only
    // when that file does not open.
    std::string path = std::string(LIRENTA_GENERATED_TABLES_DIR) + "/" + name + ".txt";
    std::ifstream in(path);
    if (!in) in.open(std::string(LIRENTA_SOURCE_DIR) + "/embedded/tables/" + name + ".txt");
    std::stringstream text;
    // If neither file opens, no text is read, and the Lua check then fails on the sub-table count
    // rather than passing.
    text << in.rdbuf();
    return text.str();
}

} // namespace

// For each text block, checks the byte size, the line count, and the exact leading and trailing
// bytes; the "dummy" block is the single byte "\n".
TEST(BuiltinBlocks, TextBlocksAndSizes)
{
    struct Case {
        const char* name;
        int size;
        int lines;
        const char* first;
        const char* last;
    } cases[] = {
        {"english_arpabet_phones", 479, 46, "aa vowel", "sil silence\n"},
        {"japanese_romaji_phones", 384, 41, "a vowel", "sil silence"},
        {"mandarin_pinyin_c_phones", 868, 72, "-i vowel", "sil silence"},
        {"mandarin_xsampa_phones", 617, 57, "a vowel", "sil silence"},
        {"mandarin_pinyin_c_to_xsampa", 864, 101, "j uan,ts\\ y{ :n", "sil,sil"},
        {"dummy", 1, 1, "\n", "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string b = builtin(c.name);
        EXPECT_EQ((int)b.size(), c.size);
        int lf = 0;
        for (char ch : b) lf += ch == '\n';
        // A final line without a newline still counts: "dummy" has one newline and ends in it, so
        // it gives 1 + 0 = 1 line, while a block that ends without a newline gets one line added.
        EXPECT_EQ(lf + (b.back() == '\n' ? 0 : 1), c.lines);
        EXPECT_EQ(b.compare(0, strlen(c.first), c.first), 0);
        EXPECT_EQ(b.compare(b.size() - strlen(c.last), strlen(c.last), c.last), 0);
    }
    // Spot-checks two inner lines whose backslashes and backquotes must survive embedding byte for
    // byte.
    EXPECT_NE(builtin("mandarin_xsampa_phones").find("\nts`h affricate\n"), std::string::npos);
    EXPECT_NE(builtin("mandarin_pinyin_c_to_xsampa").find("\ner,a r\\`\n"), std::string::npos);
    // Preset to 5 to show that a failed lookup writes 0 to the size.
    int size = 5;
    // Lookup matches names exactly: a different case, a trailing space and a NULL name all return
    // nullptr.
    EXPECT_EQ(luab_builtin_resource("Dummy", &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(luab_builtin_resource("dummy ", &size), nullptr);
    EXPECT_EQ(luab_builtin_resource(NULL, &size), nullptr);
    for (const char* t : kTables) EXPECT_NE(builtin(t), "<none>") << t;
}

// loader_im returns a block as a Lua string of its full length, and nil for an unknown name, a
// table argument or no argument.
TEST(BuiltinBlocks, LoaderIm)
{
    // The chunk given only creates empty lirn and clf tables, which is enough for the loaders to
    // be called.
    LuaState s("lirn = {} clf = {}");
    lua_pushcfunction(s.L, luab_loader_im);
    lua_setglobal(s.L, "loader_im");
    EXPECT_EQ(s.eval("loader_im('dummy') == '\\n'"), "true");
    EXPECT_EQ(s.eval("#loader_im('english_arpabet_phones')"), "479");
    EXPECT_EQ(s.eval("loader_im('nope')"), "nil");
    EXPECT_EQ(s.eval("loader_im({})"), "nil");
    EXPECT_EQ(s.eval("loader_im()"), "nil");
}

/* Every packed table unpacks to what its text form lists (the tables are
 * packed from embedded/tables/, or from the text generated at build time, by
 * tools/pack_table.py). */
TEST(PackedTables, BuiltinTablesMatchTheirText)
{
    LuaState s("lirn = {} clf = {}");
    for (const char* name : kTables) {
        SCOPED_TRACE(name);
        // ASSERT rather than EXPECT, because the Lua check below reads `unpacked` and would only
        // pile up errors on a stale or missing table.
        ASSERT_EQ(unpack(s, builtin(name)), "table");
        // The text is handed over as a global so the Lua check can parse it line by line.
        lua_pushstring(s.L, table_text(name).c_str());
        lua_setglobal(s.L, "text");
        // Each line that does not start with # names a sub-table followed by key/value pairs. The
        // sub-table must hold exactly that many entries, each a float equal to the text value
        // rounded through a four-byte float, and unpacked may hold no sub-table the text lacks.
        EXPECT_EQ(s.run(R"(
          local subs = 0
          for line in text:gmatch("[^\n]+") do
            if line:sub(1, 1) ~= "#" then
              local tok = {}
              for w in line:gmatch("%S+") do tok[#tok + 1] = w end
              local sub = assert(unpacked[tok[1]], "no sub-table " .. tok[1])
              local n = 0
              for _ in pairs(sub) do n = n + 1 end
              assert(n == (#tok - 1) / 2, "entries of " .. tok[1])
              for i = 2, #tok, 2 do
                local v = sub[tok[i]]
                assert(math.type(v) == "float" and v == string.unpack("<f", string.pack("<f", tonumber(tok[i + 1]))),
                       tok[1] .. "." .. tok[i])
              end
              subs = subs + 1
            end
          end
          local n = 0
          for _ in pairs(unpacked) do n = n + 1 end
          assert(n == subs, "sub-table count")
        )"),
                  "");
        // For pbgp tables, the values of each sub-table must sum to 1 within 1e-6.
        if (strstr(name, "pbgp"))
            EXPECT_EQ(s.run("for k, sub in pairs(unpacked) do local t = 0 "
                            "for _, v in pairs(sub) do t = t + v end "
                            "assert(math.abs(t - 1) < 1e-6, k) end"),
                      "");
    }
}

// Every prefix from cuts, and the block with one extra byte, must give nil, while the block itself
// still unpacks; so the loader accepts only a block of exactly its stated length.
TEST(PackedTables, TruncatedAndExtendedBlocks)
{
    LuaState s("lirn = {} clf = {}");
    for (const char* name : kTables) {
        SCOPED_TRACE(name);
        std::string b = builtin(name);
        // The cut length is streamed into the failure message so a failing prefix can be found.
        for (size_t n : cuts(b)) EXPECT_EQ(unpack(s, b.substr(0, n)), "nil") << n;
        EXPECT_EQ(unpack(s, b + "x"), "nil");
        EXPECT_EQ(unpack(s, b), "table");
    }
}

// Blocks are built from the layout: a name count C, C names each ended by a space, an entry count
// N, N indexes into the names counted from 1, and N floats. A negative float opens the sub-table
// of its index's name, and any other float, NaN and -0 included, sets that name's value in the
// open sub-table; opening a name again replaces its sub-table.
TEST(PackedTables, FormatCases)
{
    // Used by the case where NaN is set as a value and then overwritten by -0, so only -0 has to
    // be compared.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::string bytes;
        const char* result;
        const char* check; /* Lua expression on `unpacked`, or NULL */
    } cases[] = {
        {"empty", i32(0) + i32(0), "table", "next(unpacked) == nil"},
        {"empty plus a byte", i32(0) + i32(0) + "x", "nil", NULL},
        {"four bytes", i32(0), "nil", NULL},
        {"nothing", "", "nil", NULL},
        {"negative C", i32(-3) + i32(0), "table", "next(unpacked) == nil"},
        {"one sub-table", i32(2) + "a b " + i32(2) + i32(1) + i32(2) + f32(-1) + f32(0.25f), "table",
         "unpacked.a.b == 0.25 and unpacked.b == nil"},
        {"replaced sub-table",
         i32(2) + "a b " + i32(4) + i32(1) + i32(2) + i32(1) + i32(1) + f32(-1) + f32(0.5f) +
             f32(-2) + f32(0.75f),
         "table", "unpacked.a.b == nil and unpacked.a.a == 0.75"},
        {"NaN and -0 set values",
         i32(1) + "a " + i32(3) + i32(1) + i32(1) + i32(1) + f32(-1) + f32(nan) + f32(-0.0f),
         "table", "unpacked.a.a == 0 and 1 / unpacked.a.a < 0"},
        {"empty name", i32(2) + " b " + i32(1) + i32(1) + f32(-1), "table", "unpacked[''] ~= nil"},
        {"names past the end", i32(3) + "a b ", "nil", NULL},
        {"nothing after the names", i32(2) + "a b ", "nil", NULL},
        {"entry count cut", i32(1) + "a " + "\1\0", "nil", NULL},
        {"size mismatch", i32(1) + "a " + i32(2) + i32(1) + i32(1) + f32(-1), "nil", NULL},
        {"negative N", i32(1) + "a " + i32(-1) + i32(1), "nil", NULL},
        /* 8 N wraps to 8 in 32 bits: the block would pass a 32-bit check */
        {"N wrapping 32 bits", i32(0) + i32(0x20000001) + i32(1) + f32(-1), "nil", NULL},
        {"huge C", i32(0x7fffffff) + "a b c " + i32(0), "nil", NULL},
        {"index 0", i32(1) + "a " + i32(1) + i32(0) + f32(-1), "nil", NULL},
        {"index above C", i32(1) + "a " + i32(1) + i32(2) + f32(-1), "nil", NULL},
        {"index with no names", i32(0) + i32(1) + i32(1) + f32(-1), "nil", NULL},
        {"first entry sets a value", i32(1) + "a " + i32(1) + i32(1) + f32(0.5f),
         "error: loader_tr: the first entry does not open a sub-table", NULL},
    };
    LuaState s("lirn = {} clf = {}");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A negative C reads as no names, an index of 0 or above C is rejected, and a first value
        // that opens nothing raises a Lua error instead of returning nil.
        EXPECT_EQ(unpack(s, c.bytes), c.result);
        if (c.check) EXPECT_EQ(s.eval(c.check), "true");
    }
    // The cases together must leave the Lua stack empty.
    EXPECT_EQ(lua_gettop(s.L), 0);
}

namespace {

// A temporary folder that removes itself: write records each file name so the destructor can
// unlink the files before rmdir, which removes only an empty folder.
struct ResourceDir {
    std::string dir;
    ResourceDir()
    {
        // mkdtemp rewrites the trailing six X characters in place, so the template must be a
        // writable array.
        char tmpl[] = "/tmp/lirenta_res_XXXXXX";
        EXPECT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void write(const char* name, const std::string& text)
    {
        // Opened in binary mode so the bytes land exactly as given.
        FILE* f = fopen((dir + "/" + name).c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        files.push_back(name);
    }
    ~ResourceDir()
    {
        for (const std::string& f : files) unlink((dir + "/" + f).c_str());
        rmdir(dir.c_str());
    }
    std::vector<std::string> files;
};

} // namespace

// luab_set_resource_path stores the path with a slash appended even when one is already there, and
// a second call replaces path[1]; the first call leaves exactly one entry.
TEST(ResourcePath, SlashAppended)
{
    ContractState s;
    EXPECT_EQ(luab_set_resource_path(s.L, "/data/lang"), 1);
    EXPECT_EQ(s.eval("clf.resource.path[1]"), "/data/lang/");
    EXPECT_EQ(s.eval("#clf.resource.path"), "1");
    EXPECT_EQ(luab_set_resource_path(s.L, "/data/lang/"), 1);
    EXPECT_EQ(s.eval("clf.resource.path[1]"), "/data/lang//");
    ASSERT_EQ(s.run("clf = nil"), "");
    // With clf removed the call returns 0 and still leaves the stack empty.
    EXPECT_EQ(luab_set_resource_path(s.L, "/x"), 0);
    EXPECT_EQ(lua_gettop(s.L), 0);
}

TEST(LanguageResources, BuiltinLoadingOrder)
{
    ContractState s;
    // The last argument 0 makes every resource come from built-in blocks; the log shows, for each
    // resource in turn, its source step naming the block and then its load step, and cmudict uses
    // the "dummy" block.
    EXPECT_EQ(luab_load_language_resources(s.L, "english", 0), 1);
    EXPECT_EQ(lua_gettop(s.L), 0);
    EXPECT_EQ(s.eval("table.concat(log, ' ')"),
              "cmudict:source:dummy cmudict:load "
              "arpabet_phones:source:english_arpabet_phones arpabet_phones:load "
              "arpabet_pg2p:source:english_arpabet_pg2p arpabet_pg2p:load "
              "arpabet_pbgp:source:english_arpabet_pbgp arpabet_pbgp:load");
    // The dictionary gets only loader_im, packed tables such as arpabet_pbgp get loader_tr, and
    // the arpabet_phones block gets no loader_tr.
    EXPECT_EQ(s.eval("type(clf.languages.english.resources.cmudict.loader_im)"), "function");
    EXPECT_EQ(s.eval("clf.languages.english.resources.cmudict.loader_tr"), "nil");
    EXPECT_EQ(s.eval("clf.languages.english.resources.cmudict.loader_fs"), "nil");
    EXPECT_EQ(s.eval("type(clf.languages.english.resources.arpabet_pbgp.loader_tr)"), "function");
    EXPECT_EQ(s.eval("clf.languages.english.resources.arpabet_phones.loader_tr"), "nil");

    ContractState m;
    EXPECT_EQ(luab_load_language_resources(m.L, "mandarin", 0), 1);
    // Mandarin logs 20 entries, a source and a load step for each of ten resources, so entry 13 is
    // the source step of the seventh.
    EXPECT_EQ(m.eval("#log"), "20");
    EXPECT_EQ(m.eval("log[13]"), "pinyin_c_to_xsampa:source:mandarin_pinyin_c_to_xsampa");
    ContractState j;
    EXPECT_EQ(luab_load_language_resources(j.L, "japanese", 0), 1);
    // Entry 9 is the source step of the fifth Japanese resource and entry 16 the load step of the
    // eighth.
    EXPECT_EQ(j.eval("log[9] .. ' ' .. log[16]"), "romaji_dict:source:dummy romaji_pbgp:load");

    // Language names must match exactly; an unknown name is not an error: the call returns 1 and
    // runs no step.
    for (const char* other : {"English", "german", "", "english "}) {
        ContractState o;
        EXPECT_EQ(luab_load_language_resources(o.L, other, 0), 1) << other;
        EXPECT_EQ(o.eval("#log"), "0");
    }
}

// An error in any step returns 0, and a load answering nil returns -1; in both cases the log ends
// at the step where loading stopped. A load answering false is not a failure: every step runs and
// the call returns 1.
TEST(LanguageResources, FailuresStopTheLoading)
{
    struct Case {
        const char* behave;
        int result;
        const char* log_last;
    } cases[] = {
        {"if self.name == 'arpabet_phones' and step == 'source' then error('x') end "
         "if step == 'load' then return true end",
         0, "arpabet_phones:source:english_arpabet_phones"},
        {"if self.name == 'arpabet_pg2p' and step == 'load' then error('x') end "
         "if step == 'load' then return true end",
         0, "arpabet_pg2p:load"},
        {"if self.name == 'cmudict' and step == 'load' then return nil end "
         "if step == 'load' then return true end",
         -1, "cmudict:load"},
        {"if step == 'load' then return false end", 1, "arpabet_pbgp:load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behave);
        ContractState s;
        // The hook is called with the resource as self and the step name, so each case can fail
        // one chosen step.
        ASSERT_EQ(s.run(std::string("behave.resource = function(self, step) ") + c.behave + " end"),
                  "");
        EXPECT_EQ(luab_load_language_resources(s.L, "english", 0), c.result);
        EXPECT_EQ(lua_gettop(s.L), 0);
        EXPECT_EQ(s.eval("log[#log]"), c.log_last);
    }
    /* A resource the script does not declare, or no language table. */
    ContractState s;
    // A resource the language declares but the script does not, or a missing language table, makes
    // the call return 0.
    ASSERT_EQ(s.run("clf.languages.english.resources.arpabet_pg2p = nil"), "");
    EXPECT_EQ(luab_load_language_resources(s.L, "english", 0), 0);
    ASSERT_EQ(s.run("clf.languages.english = nil"), "");
    EXPECT_EQ(luab_load_language_resources(s.L, "english", 0), 0);
    EXPECT_EQ(lua_gettop(s.L), 0);
}

TEST(LanguageResources, DictionariesFromFiles)
{
    ResourceDir res;
    res.write("cmudict-07b.txt", "HELLO hh ah - l ow\n");
    ContractState s;
    // With a resource path set and the last argument 1, the dictionary's source becomes its file
    // name and it gets loader_fs in place of loader_im.
    ASSERT_EQ(luab_set_resource_path(s.L, res.dir.c_str()), 1);
    // The hook prefers loader_fs and records what each load returns, so the file's bytes can be
    // compared.
    ASSERT_EQ(s.run("loaded = {} behave.resource = function(self, step) if step == 'load' then "
                    "local v = (self.loader_fs or self.loader_im)(self.src) loaded[self.name] = v "
                    "return v end end"),
              "");
    EXPECT_EQ(luab_load_language_resources(s.L, "english", 1), 1);
    EXPECT_EQ(s.eval("loaded.cmudict"), "HELLO hh ah - l ow\n");
    EXPECT_EQ(s.eval("log[1]"), "cmudict:source:cmudict-07b.txt");
    EXPECT_EQ(s.eval("clf.languages.english.resources.cmudict.loader_im"), "nil");
    /* a dictionary file that is missing: load answers nil */
    ContractState m;
    ASSERT_EQ(luab_set_resource_path(m.L, res.dir.c_str()), 1);
    // The folder has no Mandarin dictionary, so its load answers nil and the call returns -1 with
    // cedict's load as the last step.
    EXPECT_EQ(luab_load_language_resources(m.L, "mandarin", 1), -1);
    EXPECT_EQ(m.eval("log[#log]"), "cedict:load");
    /* loader_fs reads plain names inside the folder only */
    EXPECT_EQ(s.eval("clf.languages.english.resources.cmudict.loader_fs('../x')"), "nil");
    EXPECT_EQ(s.eval("clf.languages.english.resources.cmudict.loader_fs('a\\\\b')"), "nil");
    EXPECT_EQ(s.eval("clf.languages.english.resources.cmudict.loader_fs('')"), "nil");
    // A plain name is read whole: "HELLO hh ah - l ow\n" is 19 bytes.
    EXPECT_EQ(s.eval("#clf.languages.english.resources.cmudict.loader_fs('cmudict-07b.txt')"),
              "19");
}

TEST(LanguageResources, OneDictionary)
{
    ContractState s;
    // luab_load_resource works on the resources table on top of the stack, so the test pushes
    // clf.languages.japanese.resources by hand.
    lua_getglobal(s.L, "clf");
    lua_getfield(s.L, -1, "languages");
    lua_getfield(s.L, -1, "japanese");
    lua_getfield(s.L, -1, "resources");
    // Recorded so a success can be shown to leave the stack exactly as it was.
    int top = lua_gettop(s.L);
    EXPECT_EQ(luab_load_resource(s.L, "edict", "edict.txt", 0), 1);
    EXPECT_EQ(lua_gettop(s.L), top);
    EXPECT_EQ(s.eval("log[1]"), "edict:source:dummy");
    ASSERT_EQ(s.run("behave.resource = function(self, step) if step == 'load' then return nil end end"),
              "");
    // When the load answers nil the call returns -1, and afterwards the stack is empty instead of
    // back at the recorded top.
    EXPECT_EQ(luab_load_resource(s.L, "edict", "edict.txt", 0), -1);
    EXPECT_EQ(lua_gettop(s.L), 0);
}

} // namespace test_langres_cpp
