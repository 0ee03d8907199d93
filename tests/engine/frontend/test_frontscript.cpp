/* The built-in front-end chunk driven the way a session drives it: open,
 * resource folder, language resources, initialisation, word queries, voice
 * index, file names, score and segments. */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "frontend/langres.h"
#include "frontend/scorebuild.h"
#include "lua_util.h"

namespace {

std::string binary_index(std::initializer_list<const char*> files)
{
    std::string s = "L7L1";
    int32_t n = (int32_t)files.size();
    s.append((const char*)&n, 4);
    for (const char* f : files) s.append(f, strlen(f) + 1);
    return s;
}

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
    /* unknown phonemes are dropped: an empty list, not a failure */
    syl = luab_word_syllables(s.L, "[qq]", &status);
    ASSERT_NE(syl, nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(syl->count, 0);
    strlist_list_free(syl);

    std::string index = binary_index({"voice_a", "voice_b"});
    ASSERT_EQ(luab_load_db_index_binary(s.L, index.data(), (int)index.size()), 0);
    int count = 0;
    char** names = luab_db_file_names(s.L, &count);
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "voice_a");
    EXPECT_STREQ(names[1], "voice_b");
    for (int i = 0; i < count; i++) free(names[i]);
    free(names);

    StringList ph = {2, NULL};
    char k[] = "k", aa[] = "aa";
    char* items[] = {k, aa};
    ph.items = items;
    NoteRecord lyric = {&ph, 0.5, 60, NOTE_LYRIC, NULL, 0, 0, 1, 0};
    NoteRecord rest = {NULL, 0.25, 60, NOTE_REST, NULL, 0, 0, 1, 0};
    NoteRecord* notes[] = {&lyric, &rest};
    ASSERT_EQ(luab_build_score(s.L, notes, 2), 0);
    int counts[2] = {0, 0};
    SegmentList* segs = luab_read_segments(s.L, counts, 2);
    ASSERT_NE(segs, nullptr);
    ASSERT_EQ(segs->count, 3);
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], 1);
    EXPECT_STREQ(segs->items[1]->entry, "aa");
    EXPECT_STREQ(segs->items[1]->db_file, "voice_a");
    EXPECT_EQ(segs->items[1]->start, 0.25f);
    EXPECT_EQ(segs->items[2]->skip_flags[0], 1);
    seglist_free(segs);
    float total = 0;
    float* t = luab_score_timing(s.L, &count, &total);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(t[1], 0.5f);
    EXPECT_EQ(total, 0.75f);
    free(t);
    EXPECT_EQ(lua_gettop(s.L), 0);
}

TEST(FrontScript, StatusesOfTheScript)
{
    EXPECT_EQ(Session("english", "xsampa").init_status, LUAB_ERR_INIT_CODE2);
    EXPECT_EQ(Session("klingon", "x").init_status, LUAB_ERR_INIT_CODE1);
    EXPECT_EQ(Session("mandarin", "xsampa").init_status, 0);
    EXPECT_EQ(Session("japanese", "romaji").init_status, 0);

    Session s;
    struct Case {
        const char* text;
        int status;
    } text_cases[] = {
        {"file a\nfile b\n", 0},
        {"", LUAB_ERR_INDEX},
        {"voice a\n", LUAB_ERR_INDEX_CODE2},
        {"file a\nfile a\n", LUAB_ERR_INDEX_SETUP},
    };
    for (const Case& c : text_cases)
        EXPECT_EQ(luab_load_db_index_text(s.L, "/db", c.text), c.status) << c.text;
    std::string bad_magic = "L7L2" + binary_index({"a"}).substr(4);
    EXPECT_EQ(luab_load_db_index_binary(s.L, bad_magic.data(), (int)bad_magic.size()),
              LUAB_ERR_INDEX_SETUP);
    std::string no_files = binary_index({});
    EXPECT_EQ(luab_load_db_index_binary(s.L, no_files.data(), (int)no_files.size()),
              LUAB_ERR_INDEX_SETUP);
    /* the failures left the text index loaded first in place */
    int count = 0;
    char** names = luab_db_file_names(s.L, &count);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(count, 2);
    for (int i = 0; i < count; i++) free(names[i]);
    free(names);
    /* a note whose phoneme the phone set lacks: the phoneme is dropped */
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
