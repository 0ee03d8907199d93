/* The built-in front-end chunk driven the way a session drives it: open,
 * resource folder, language resources, initialisation and word queries
 * (the voice index and the segments: test_voiceindex.cpp,
 * test_segments.cpp). */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "frontend/langres.h"
#include "frontend/scorebuild.h"
#include "lua_util.h"

namespace test_frontscript_cpp
{

namespace {

/* A session's interpreter up to a successful initialisation. */
struct Session : LuaState {
    explicit Session(const char* language = "english", const char* phoneset = "arpabet")
    {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(luab_set_resource_path(L, "/nonexistent"), 1);
        EXPECT_EQ(luab_load_language_resources(L, language, 0), 1);
        init_status = luab_init(L, language, phoneset);
    }
    int init_status;
};

} // namespace

TEST(FrontScript, SessionFlow)
{
    Session s;
    ASSERT_EQ(s.init_status, 0);
    int status = -1;
    StringList* syl = luab_word_syllables(s.L, "[k aa - t]", &status);
    ASSERT_NE(syl, nullptr);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(syl->count, 2);
    EXPECT_STREQ(((StringList*)syl->items[0])->items[1], "aa");
    EXPECT_STREQ(((StringList*)syl->items[1])->items[0], "t");
    strlist_list_free(syl);
    /* unknown phonemes are dropped: the default vowel, not a failure */
    syl = luab_word_syllables(s.L, "[qq]", &status);
    ASSERT_NE(syl, nullptr);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(syl->count, 1);
    EXPECT_STREQ(((StringList*)syl->items[0])->items[0], "ah");
    strlist_list_free(syl);
    /* a word over the line limit gives no syllables: an empty list */
    syl = luab_word_syllables(s.L, std::string(5000, 'a').c_str(), &status);
    ASSERT_NE(syl, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(syl->count, 0);
    strlist_list_free(syl);

    EXPECT_EQ(lua_gettop(s.L), 0);
}

TEST(FrontScript, StatusesOfTheScript)
{
    EXPECT_EQ(Session("english", "xsampa").init_status, LUAB_ERR_INIT_CODE2);
    EXPECT_EQ(Session("klingon", "x").init_status, LUAB_ERR_INIT_CODE1);
    EXPECT_EQ(Session("mandarin", "xsampa").init_status, 0);
    EXPECT_EQ(Session("japanese", "romaji").init_status, 0);
    /* a note whose phoneme the phone set lacks: the phoneme is dropped */
    Session s;
    char zz[] = "zz";
    char* items[] = {zz};
    StringList ph = {1, items};
    NoteRecord bad = {&ph, 0.5, 60, NOTE_LYRIC, NULL, 0, 0, 1, 0};
    NoteRecord* notes[] = {&bad};
    EXPECT_EQ(luab_build_score(s.L, notes, 1), 0);
}

TEST(FrontScript, DictionaryFilesNeeded)
{
    LuaState s;
    ASSERT_EQ(s.status, 0);
    EXPECT_EQ(luab_set_resource_path(s.L, "/nonexistent"), 1);
    /* files asked for but absent: the first dictionary answers nil */
    EXPECT_EQ(luab_load_language_resources(s.L, "english", 1), -1);
}

} // namespace test_frontscript_cpp
