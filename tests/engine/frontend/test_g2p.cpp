/* English letter-to-sound: the table derivation (tools/g2p_table.py) on a
 * fixture lexicon, and front.g2p_english of the built-in script on that
 * table and on the built-in table derived from the pronouncing lexicon. */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/langres.h"
#include "lua_util.h"
#include "support/testpaths.h"

namespace test_g2p_cpp
{

namespace {

typedef std::vector<std::string> Phones;

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string join(const Phones& p)
{
    std::string s;
    for (const std::string& x : p) s += (s.empty() ? "" : " ") + x;
    return s;
}

/* The built-in script with the English resources loaded (no dictionary
 * files) and `env` set to the English ARPAbet environment. */
struct English : LuaState {
    English()
    {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(luab_set_resource_path(L, "/nonexistent"), 1);
        EXPECT_EQ(luab_load_language_resources(L, "english", 0), 1);
        EXPECT_EQ(run("env = lirn:_f1('english', 'arpabet')"), "");
    }

    /* front.g2p_english(env, word); *is_nil tells a nil result. */
    Phones g2p(const std::string& word, bool* is_nil = nullptr)
    {
        Phones out;
        lua_getglobal(L, "front");
        lua_getfield(L, -1, "g2p_english");
        lua_getglobal(L, "env");
        lua_pushlstring(L, word.data(), word.size());
        if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
            ADD_FAILURE() << word << ": " << lua_tostring(L, -1);
        } else if (lua_istable(L, -1)) {
            lua_Integer n = luaL_len(L, -1);
            for (lua_Integer i = 1; i <= n; i++) {
                lua_rawgeti(L, -1, i);
                out.push_back(lua_tostring(L, -1) ? lua_tostring(L, -1) : "<not a string>");
                lua_pop(L, 1);
            }
        }
        if (is_nil) *is_nil = lua_isnil(L, -1);
        lua_settop(L, 0);
        return out;
    }

    bool in_english_set(const std::string& ph)
    {
        return eval("env.phones['" + ph + "'] ~= nil") == "true";
    }
};

size_t edit_distance(const Phones& a, const Phones& b)
{
    std::vector<size_t> d(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) d[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diag = d[0];
        d[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t up = d[j];
            d[j] = std::min({d[j] + 1, d[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return d[b.size()];
}

bool derived_table_built()
{
    return strlen(LIRENTA_G2P_HELD_OUT) > 0;
}

/* A temporary folder, removed with what is in it. */
struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/lirenta_g2p_XXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "";
    }
    ~TempDir()
    {
        if (!path.empty()) system(("rm -rf '" + path + "'").c_str());
    }
};

/* Runs tools/g2p_table.py on the fixture lexicon; "" or the failure. */
std::string derive_fixture(const std::string& table, const std::string& dir)
{
    std::string cmd = std::string("/usr/bin/python3 ") + LIRENTA_SOURCE_DIR + "/tools/g2p_table.py " +
                      LIRENTA_TEST_DATA_DIR + "/g2p/lexicon.out " + table + " --held-out " + dir +
                      "/held_out.txt --alignments " + dir +
                      "/alignments.txt --min-gain 1 --min-prob 0 --phones " + LIRENTA_SOURCE_DIR +
                      "/embedded/resources/english_arpabet_phones.txt 2>/dev/null";
    int rc = system(cmd.c_str());
    return rc == 0 ? "" : "g2p_table.py failed: " + cmd;
}

} // namespace

/* The fixture lexicon holds a word held out by the CRC rule ("tax"), one no
 * alignment explains ("bbc"), a homograph, an upper-case word, one with an
 * apostrophe and one with a phone outside the English set ("bix", left
 * out); expected_*.txt were worked out by hand (silent letters and
 * doubled letters, "x" as two phones, the windows that change a letter's
 * best output). */
TEST(G2pTable, FixtureAlignmentAndTable)
{
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    std::string data = std::string(LIRENTA_TEST_DATA_DIR) + "/g2p/";
    ASSERT_EQ(derive_fixture(tmp.path + "/table.txt", tmp.path), "");
    EXPECT_EQ(read_file(tmp.path + "/table.txt"), read_file(data + "expected_table.txt"));
    EXPECT_EQ(read_file(tmp.path + "/alignments.txt"), read_file(data + "expected_alignments.txt"));
    EXPECT_EQ(read_file(tmp.path + "/held_out.txt"), read_file(data + "expected_held_out.txt"));

    /* The packed form is what loader_tr reads, and the script decodes with
     * it: the largest window the table holds decides each letter. */
    ASSERT_EQ(derive_fixture(tmp.path + "/table.bin", tmp.path), "");
    English e;
    std::string packed = read_file(tmp.path + "/table.bin");
    lua_pushcfunction(e.L, luab_loader_tr);
    lua_pushlstring(e.L, packed.data(), packed.size());
    ASSERT_EQ(lua_pcall(e.L, 1, 1, 0), LUA_OK);
    ASSERT_TRUE(lua_istable(e.L, -1));
    lua_setglobal(e.L, "fixture");
    EXPECT_EQ(e.eval("fixture.C.k == 0.5 and fixture.C.s == 0.5 and fixture['L.'].l"), "1.0");
    ASSERT_EQ(e.run("clf.languages.english.resources.arpabet_pg2p.data = fixture"), "");
    struct Case {
        const char* word;
        const char* phones;
    } cases[] = {
        {"cell", "s eh l"},   /* "Ce", then "L" (silent) and "L." */
        {"tax", "ae k s"},    /* held out; its first t falls back to "T" */
        {"knitt", "n ih t"},  /* silent k, doubled t */
        {"Cab-Box", "k ae b b aa k s"}, /* upper case and the hyphen dropped */
    };
    for (const Case& c : cases) EXPECT_EQ(join(e.g2p(c.word)), c.phones) << c.word;
    /* every letter silent: the first letter that has a sound */
    EXPECT_EQ(join(e.g2p("tk")), "t");
}

/* Words held out of the training of the built-in table, scored against
 * their dictionary pronunciation. Measured: 55.9% of the words and 89.6% of
 * the phonemes right (phoneme accuracy = 1 - edit distance / phonemes). */
TEST(G2pEnglish, HeldOutWordsAccuracy)
{
    if (!derived_table_built()) GTEST_SKIP() << "festlex-cmu lexicon absent: placeholder table";
    std::ifstream in(LIRENTA_G2P_HELD_OUT);
    ASSERT_TRUE(in) << LIRENTA_G2P_HELD_OUT;
    English e;
    size_t words = 0, right = 0, phones = 0, errors = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        std::string word, ph;
        Phones ref;
        ss >> word;
        while (ss >> ph) ref.push_back(ph);
        size_t d = edit_distance(e.g2p(word), ref);
        words++;
        right += d == 0;
        phones += ref.size();
        errors += d;
    }
    ASSERT_GT(words, 1500u);
    double word_acc = (double)right / words, phone_acc = 1.0 - (double)errors / phones;
    RecordProperty("word_accuracy", std::to_string(word_acc));
    RecordProperty("phoneme_accuracy", std::to_string(phone_acc));
    EXPECT_GT(word_acc, 0.53);
    EXPECT_GT(phone_acc, 0.88);
}

/* Words of the dictionary, made-up words and rare spellings: every result is
 * non-empty and in the English phone set; regular spellings come out as
 * they are said. */
TEST(G2pEnglish, DictionaryAndMadeUpWords)
{
    if (!derived_table_built()) GTEST_SKIP() << "festlex-cmu lexicon absent: placeholder table";
    English e;
    struct Case {
        const char* word;
        const char* phones; /* exactly, or NULL */
        const char* prefix;
        const char* suffix;
    } cases[] = {
        {"cat", "k ae t", "", ""},
        {"phone", "f ow n", "", ""},
        {"knight", "n ay t", "", ""},
        {"box", "b aa k s", "", ""},
        {"through", "th r uw", "", ""},
        {"station", "s t ey sh ax n", "", ""},
        {"music", "m y uw z ih k", "", ""},
        {"table", "t ey b ax l", "", ""},
        {"singing", "s ih ng ih ng", "", ""},
        {"blorfing", NULL, "b l", "ng"},
        {"shrendles", NULL, "sh r eh n", "z"},
        {"thrimble", NULL, "th r ih m b", "l"},
        {"splongers", NULL, "s p l", "z"},
        {"zib", NULL, "z", "b"},
        {"quixotically", NULL, "k w", "iy"},
        {"xylqwzt", NULL, "", "t"},
        {"pneumonoultramicroscopic", NULL, "", "k"},
        {"aaaaaaaaaa", NULL, "", ""},
        {"hh", NULL, "", ""},
        {"q", NULL, "", ""},
        {"don't", NULL, "d", "t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        bool is_nil = true;
        Phones p = e.g2p(c.word, &is_nil);
        ASSERT_FALSE(is_nil);
        ASSERT_FALSE(p.empty());
        for (const std::string& ph : p) EXPECT_TRUE(e.in_english_set(ph)) << ph;
        std::string s = join(p);
        if (c.phones) EXPECT_EQ(s, c.phones);
        EXPECT_EQ(s.compare(0, strlen(c.prefix), c.prefix), 0) << s;
        EXPECT_TRUE(s.size() >= strlen(c.suffix) &&
                    s.compare(s.size() - strlen(c.suffix), strlen(c.suffix), c.suffix) == 0)
            << s;
    }
}

/* A word without a letter a-z has no pronunciation: nil, not an empty list
 * or an error. */
TEST(G2pEnglish, NonLettersGiveNil)
{
    English e;
    for (const char* w : {"", "123", "--", "'", "\xc3\xa9", "?!", " "}) {
        bool is_nil = false;
        EXPECT_TRUE(e.g2p(w, &is_nil).empty()) << w;
        EXPECT_TRUE(is_nil) << w;
    }
}

} // namespace test_g2p_cpp
