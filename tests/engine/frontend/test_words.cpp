/* Words to syllables of phonemes (_f2), the language environments (_f1),
 * syllable structure (clf.syllable) and the parsing of the language data
 * files, through the built-in script and the bridge as a session drives
 * them. The rules run on the small dictionaries of tests/data/frontend/lang;
 * one table runs on the generated language data (LIRENTA_LANG_DATA_DIR). */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "frontend/langres.h"
#include "frontend/scorebuild.h"
#include "lua_util.h"
#include "support/testpaths.h"

namespace test_words_cpp
{

namespace {

const std::string kFixtureDir = std::string(LIRENTA_TEST_DATA_DIR) + "/frontend/lang";

/* A session's interpreter with its language resources read from dir. */
struct WordSession : LuaState {
    WordSession(const char* language, const char* phoneset, const std::string& dir = kFixtureDir,
                int use_files = 1)
    {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(luab_set_resource_path(L, dir.c_str()), 1);
        load_status = luab_load_language_resources(L, language, use_files);
        init_status = load_status == 1 ? luab_init(L, language, phoneset) : -1;
    }
    int load_status;
    int init_status;

    /* The syllables of a word as "p p | p p" (status 0 expected). */
    std::string syllables(const std::string& word)
    {
        int st = -1;
        StringList* list = luab_word_syllables(L, word.c_str(), &st);
        if (!list) return "<null " + std::to_string(st) + ">";
        std::string out;
        for (int32_t i = 0; i < list->count; i++) {
            StringList* syl = (StringList*)list->items[i];
            if (i) out += " | ";
            for (int32_t j = 0; j < syl->count; j++) out += (j ? " " : "") + std::string(syl->items[j]);
        }
        strlist_list_free(list);
        EXPECT_EQ(st, 0) << word;
        EXPECT_EQ(lua_gettop(L), 0) << word;
        return out;
    }
};

struct WordCase {
    const char* word;
    const char* syllables;
};

void expect_words(WordSession& s, std::initializer_list<WordCase> cases)
{
    for (const WordCase& c : cases) EXPECT_EQ(s.syllables(c.word), c.syllables) << "word: " << c.word;
}

} // namespace

TEST(Words, EnglishDictionaryAndFallbacks)
{
    WordSession s("english", "arpabet");
    ASSERT_EQ(s.init_status, 0);
    ASSERT_EQ(s.run("front.g2p_english = nil"), ""); /* default vowel for unknown words */
    expect_words(s, {
        {"hello", "hh ah | l ow"},          /* the first line of a key wins */
        {"HELLO!", "hh ah | l ow"},         /* lower case, punctuation off */
        {"\"Cat,\"", "k ae t"},             /* tabs and runs of blanks separate */
        {"kitten", "k ih | t ah n"},
        {"don't", "d ow n t"},
        {"indented", "ih n"},               /* blanks before the key */
        {"crlf", "k r ah l f"},             /* CR LF line end */
        {"final", "f ay | n ah l"},         /* last line without LF */
        {"weird", "ae"},                    /* unknown phonemes dropped */
        {"well-known", "w eh l | n ow n"},  /* compound from its parts */
        {"cat  cat", "k ae t | k ae t"},    /* words follow one another */
        {"toolong", "ah"},                  /* its line is over 4096 bytes */
        {"badline", "ah"},                  /* a key without phonemes */
        {"notacomment", "ah"},
        {"zzyzx", "ah"},                    /* no letter-to-sound here: default vowel */
        {"", "ah"},                         /* no phonemes: the default vowel */
        {"  \t ", "ah"},
        {"!?...", "ah"},
        {"\xe2\x99\xaa", "ah"},               /* a symbol (eighth note) */
        {"\xff\xfe\xc3", "ah"},               /* invalid UTF-8 */
        {"hello !", "hh ah | l ow"},        /* a symbols-only token adds nothing */
        {"h\xffllo", "ah"},
    });
}

TEST(Words, ExplicitPhonemes)
{
    WordSession s("english", "arpabet");
    ASSERT_EQ(s.init_status, 0);
    expect_words(s, {
        {"[k aa - t]", "k aa | t"},
        {"[k qq aa - - t]", "k aa | t"},      /* unknown phoneme, empty syllable */
        {"[s t r eh ng k th]", "s t r eh ng k th"},
        {"[]", "ah"},
        {"[qq]", "ah"},
        {".hh ah l ow", "hh ah | l ow"},      /* phoneme input: syllabified */
        {".k aa - t", "k aa | t"},            /* ... unless "-" is given */
        {".", "ah"},
    });
}

/* Letter-to-sound output is syllabified by maximal legal onset. */
TEST(Words, EnglishLetterToSoundSyllabified)
{
    WordSession s("english", "arpabet");
    ASSERT_EQ(s.init_status, 0);
    ASSERT_EQ(s.run("G2P = {}\n"
                    "function front.g2p_english(env, w)\n"
                    "  if w == 'boom' then error('broken') end\n"
                    "  return G2P[w]\n"
                    "end"),
              "");
    struct {
        const char* word;
        const char* phonemes; /* Lua list */
        const char* syllables;
    } cases[] = {
        {"atmos", "'ae','t','m','ah','s'", "ae t | m ah s"},     /* no nasal after a stop */
        {"astray", "'ah','s','t','r','ey'", "ah | s t r ey"},    /* s + stop + liquid */
        {"instruct", "'ih','n','s','t','r','ah','k','t'", "ih n | s t r ah k t"},
        {"anger", "'ae','ng','g','er'", "ae ng | g er"},         /* ng never begins one */
        {"apple", "'ae','p','l','ah'", "ae | p l ah"},
        {"atlas", "'ae','t','l','ah','s'", "ae t | l ah s"},     /* tl refused */
        {"ahchoo", "'aa','ch','uw'", "aa | ch uw"},
        {"inch", "'ih','n','ch','ah','z'", "ih n | ch ah z"},    /* affricate alone */
        {"area", "'eh','r','iy','ah'", "eh | r iy | ah"},        /* vowel after vowel */
        {"spring", "'s','p','r','ih','ng'", "s p r ih ng"},
        {"psst", "'p','s','s','t'", "p s s t"},                  /* no vowel: one syllable */
        {"qqa", "'qq','ae'", "ae"},
        {"none", "", "ah"},                                      /* nothing known */
        {"boom", "", "ah"},                                      /* an error inside */
    };
    for (const auto& c : cases) {
        ASSERT_EQ(s.run(std::string("G2P['") + c.word + "'] = {" + c.phonemes + "}"), "");
        EXPECT_EQ(s.syllables(c.word), c.syllables) << c.word;
    }
    /* the dictionary is asked first; nil from letter-to-sound: default vowel */
    EXPECT_EQ(s.syllables("cat"), "k ae t");
    EXPECT_EQ(s.syllables("unlisted"), "ah");
}

TEST(Words, JapaneseKanaKanjiRomaji)
{
    WordSession s("japanese", "romaji");
    ASSERT_EQ(s.init_status, 0);
    /* kana and romaji never need the word list: it stays unindexed */
    expect_words(s, {{"さくら", "s a | k u | r a"}, {"sakura", "s a | k u | r a"}});
    EXPECT_EQ(s.eval("rawget(env.words, 'entries')"), "nil");
    expect_words(s, {
        {"さくら", "s a | k u | r a"},
        {"きゃ", "ky a"},                     /* two kana, one mora */
        {"キャラ", "ky a | r a"},
        {"ぁ", "a"},                          /* small kana alone */
        {"きって", "k i cl | t e"},           /* っ closes the syllable before */
        {"っか", "cl | k a"},                 /* ... or stands alone first */
        {"ラーメン", "r a | a | m e | N"},     /* ー repeats the vowel */
        {"ティー", "t i | i"},
        {"桜", "s a | k u | r a"},
        {"日本語", "n i | h o | N | g o"},     /* whole word */
        {"日本茶", "n i | h o | N | ch a"},    /* longest known prefixes */
        {"咲く", "s a | k u"},                /* a prefix ending in kana */
        {"桜さく", "s a | k u | r a | s a | k u"},
        {"花火", "h a | n a | b i"},
        {"sakura", "s a | k u | r a"},
        {"SaKuRa", "s a | k u | r a"},
        {"kitte", "k i cl | t e"},
        {"kya", "ky a"},
        {"konnichiwa", "k o | N | n i | ch i | w a"},
        {"hon", "h o | N"},
        {"さくら、さくら。", "s a | k u | r a | s a | k u | r a"},
        {"、。", "a"},
        {"漢", "a"},                          /* unknown kanji: default vowel */
        {"\xe3\x81", "a"},                     /* a cut kana */
        {"ー", "a"},
    });
}

TEST(Words, MandarinBothPhoneSets)
{
    struct Case {
        const char* word;
        const char* pinyin_c;
        const char* xsampa;
    } cases[] = {
        {"中国", "zh ong | g uo", "ts` U N | k uo"},
        {"女", "n v", "n y"},
        {"你好", "n i | h ao", "n i | x AU"},
        {"ni3 hao3", "n i | h ao", "n i | x AU"},
        {"ni3hao3", "n i | h ao", "n i | x AU"},
        {"nihao", "n i | h ao", "n i | x AU"},
        {"NiHao", "n i | h ao", "n i | x AU"},
        {"n\xc7\x90h\xc7\x8eo", "n i | h ao", "n i | x AU"}, /* tone marks */
        {"xian", "x ian", "s\\ iE :n"},                       /* longest match */
        {"xi'an", "x i | an", "s\\ i | a :n"},
        {"西安", "x i | an", "s\\ i | a :n"},
        {"nv3", "n v", "n y"},
        {"n\xc3\xbc", "n v", "n y"},                          /* u with diaeresis */
        {"nu:", "n v", "n y"},
        {"zhongguoma", "zh ong | g uo | m a", "ts` U N | k uo | m a"},
        {"中ma", "zh ong | m a", "ts` U N | m a"},
        {"龍", "a", "a"},                                     /* unknown character */
        {"qqq", "a", "a"},
        {"。", "a", "a"},
    };
    WordSession p("mandarin", "pinyin_c");
    WordSession x("mandarin", "xsampa");
    ASSERT_EQ(p.init_status, 0);
    ASSERT_EQ(x.init_status, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(p.syllables(c.word), c.pinyin_c) << c.word;
        EXPECT_EQ(x.syllables(c.word), c.xsampa) << c.word;
    }
}

TEST(Words, EnvironmentsAndStatuses)
{
    struct Case {
        const char* language;
        const char* phoneset;
        int status;
        int phones;
        const char* default_vowel;
    } cases[] = {
        {"english", "arpabet", 0, 46, "ah"},   {"japanese", "romaji", 0, 41, "a"},
        {"mandarin", "pinyin_c", 0, 72, "a"},  {"mandarin", "xsampa", 0, 57, "a"},
        {"english", "xsampa", LUAB_ERR_INIT_CODE2, 0, ""},
        {"japanese", "arpabet", LUAB_ERR_INIT_CODE2, 0, ""},
        {"klingon", "arpabet", LUAB_ERR_INIT_CODE1, 0, ""},
        {"English", "arpabet", LUAB_ERR_INIT_CODE1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + "/" + c.phoneset);
        WordSession s(c.language, c.phoneset);
        EXPECT_EQ(s.load_status, 1);
        EXPECT_EQ(s.init_status, c.status);
        if (c.status != 0) {
            /* no environment: word queries report 50 */
            int st = -1;
            EXPECT_EQ(luab_word_syllables(s.L, "a", &st), nullptr);
            EXPECT_EQ(st, LUAB_ERR_NO_ENV);
            continue;
        }
        EXPECT_EQ(s.eval("#env.phone_list"), std::to_string(c.phones));
        EXPECT_EQ(s.eval("env.default_vowel"), c.default_vowel);
        EXPECT_EQ(s.eval("env.phones[env.default_vowel]"), "vowel");
        /* the inventory is one the native phoneme set accepts */
        EXPECT_EQ(s.eval("#vudezor.clpd(env.inventory):list()"), std::to_string(c.phones));
        EXPECT_EQ(s.eval("vudezor.clpd(env.inventory):categorize('sil')"), "silence");
    }
    /* _f1 called with values that are not names */
    WordSession s("english", "arpabet");
    EXPECT_EQ(s.eval("select(2, lirn:_f1(nil, 'arpabet'))"), "1");
    EXPECT_EQ(s.eval("select(2, lirn:_f1('english', 5))"), "2");
    EXPECT_EQ(s.eval("select(2, lirn:_f1('languages', 'x'))"), "1");
}

/* A dictionary file that is missing stops the loading (status 13 in the
 * session); without files every dictionary is the empty block. */
TEST(Words, MissingDictionaryAndNoFiles)
{
    for (const char* lang : {"english", "japanese", "mandarin"}) {
        WordSession missing(lang, "", "/nonexistent-lang-data");
        EXPECT_EQ(missing.load_status, -1) << lang;
        EXPECT_EQ(lua_gettop(missing.L), 0);
    }
    WordSession e("english", "arpabet", "/nonexistent", 0);
    ASSERT_EQ(e.init_status, 0);
    ASSERT_EQ(e.run("front.g2p_english = nil"), "");
    EXPECT_EQ(e.syllables("hello"), "ah");
    EXPECT_EQ(e.syllables("[hh ah - l ow]"), "hh ah | l ow");
    WordSession j("japanese", "romaji", "/nonexistent", 0);
    ASSERT_EQ(j.init_status, 0);
    EXPECT_EQ(j.syllables("さくら"), "a");
}

TEST(Words, SyllableStructure)
{
    WordSession s("english", "arpabet");
    ASSERT_EQ(s.init_status, 0);
    ASSERT_EQ(s.run("function parts(t)\n"
                    "  local s = clf.syllable:new(env, t)\n"
                    "  return table.concat(s.onset, ' ') .. '/' .. table.concat(s.nucleus, ' ')\n"
                    "    .. '/' .. table.concat(s.coda, ' ') .. '/' .. table.concat(s.phonemes, ' ')\n"
                    "end"),
              "");
    struct {
        const char* phonemes;
        const char* parts;
    } cases[] = {
        {"{'s','t','r','eh','ng','k','th','s'}", "s t r/eh/ng k th s/s t r eh ng k th s"},
        {"{'k','qq','aa','t'}", "k/aa/t/k aa t"},
        {"{'k','t'}", "k t///k t"},
        {"{'aw','ah','t'}", "/aw ah/t/aw ah t"},
        {"{'ah','t','ah'}", "/ah/t ah/ah t ah"}, /* only the first run of vowels */
        {"{'sil'}", "sil///sil"},
        {"{}", "///"},
        {"{1, 'ah', true, {}}", "/ah//ah"},
        {"nil", "///"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.eval(std::string("parts(") + c.phonemes + ")"), c.parts) << c.phonemes;

    /* a note whose phonemes the phone set lacks builds; they are dropped */
    char zz[] = "zz", aa[] = "aa";
    char* items[] = {zz, aa};
    StringList ph = {2, items};
    NoteRecord note = {&ph, 0.5, 60, NOTE_LYRIC, NULL, 0, 0, 1, 0};
    NoteRecord* notes[] = {&note};
    ASSERT_EQ(luab_build_score(s.L, notes, 1), 0);
    EXPECT_EQ(s.eval("table.concat(score.notes[1].syllable.phonemes, ' ')"), "aa");

    WordSession x("mandarin", "xsampa");
    ASSERT_EQ(x.init_status, 0);
    ASSERT_EQ(x.run("s = clf.syllable:new(env, {'ts`', 'U', 'N'})"), "");
    EXPECT_EQ(x.eval("s.onset[1] .. '/' .. s.nucleus[1] .. '/' .. s.coda[1]"), "ts`/U/N");
}

/* Dictionary text that is not in the format is skipped, never an error. */
TEST(Words, MalformedDictionaryText)
{
    WordSession s("english", "arpabet");
    ASSERT_EQ(s.init_status, 0);
    std::string bytes = "\n\n#\n  \t\nk\n\r\n\x01 \x02\na b\n" + std::string(5000, ' ') + "x y\n" +
                        std::string(3, '\0') + " z\nq " + std::string(5000, 'w') + "\nlast  v";
    lua_pushlstring(s.L, bytes.data(), bytes.size());
    lua_setglobal(s.L, "BYTES");
    ASSERT_EQ(s.run("D = front.parse_dict(BYTES)"), "");
    EXPECT_EQ(s.eval("D.count"), "4");
    EXPECT_EQ(s.eval("front.dict_get(D, 'a')"), "b");
    EXPECT_EQ(s.eval("front.dict_get(D, '\\1')"), "\x02");
    EXPECT_EQ(s.eval("front.dict_get(D, '\\0\\0\\0')"), "z");
    EXPECT_EQ(s.eval("front.dict_get(D, 'x')"), "nil"); /* line over 4096 bytes */
    EXPECT_EQ(s.eval("front.dict_get(D, 'q')"), "nil");
    EXPECT_EQ(s.eval("front.dict_get(D, 'last')"), "v");
    EXPECT_EQ(s.eval("D.maxlen"), "4");
    /* phone set and mapping texts with bad lines */
    ASSERT_EQ(s.run("P = front.parse_phones('a vowel\\nbad\\n\\nb  stop \\na nasal\\nc d e')"), "");
    EXPECT_EQ(s.eval("table.concat(P:list(), ' ')"), "a b");
    EXPECT_EQ(s.eval("P:categorize('a')"), "vowel");
    ASSERT_EQ(s.run("M = front.parse_mapping('a b,c d\\nno comma\\nx,y,z\\n,q\\na b,e')"), "");
    EXPECT_EQ(s.eval("#M.rules .. ' ' .. table.concat(M.map['a b'], ' ')"), "1 c d");
}

/* Words of every kind, on random and hostile strings: never an error. */
TEST(Words, AnyStringGivesSyllables)
{
    const char* langs[][2] = {{"english", "arpabet"}, {"japanese", "romaji"},
                              {"mandarin", "pinyin_c"}, {"mandarin", "xsampa"}};
    unsigned seed = 12345;
    for (const auto& l : langs) {
        WordSession s(l[0], l[1]);
        ASSERT_EQ(s.init_status, 0);
        for (int n = 0; n < 300; n++) {
            std::string w;
            int len = (int)((seed = seed * 1103515245u + 12345u) >> 16) % 24;
            for (int i = 0; i < len; i++) {
                seed = seed * 1103515245u + 12345u;
                unsigned r = seed >> 16;
                /* bias toward the bytes of kana, hanzi and ASCII letters */
                const char pool[] = "\xe3\x81\x82\xe3\x83\xbc\xe4\xb8\xad\x80\xff[]-. nkatsu";
                w += (r & 1) ? pool[(r >> 1) % (sizeof pool - 1)] : (char)(r >> 3);
            }
            int st = -1;
            StringList* list = luab_word_syllables(s.L, w.c_str(), &st);
            EXPECT_EQ(st, 0);
            ASSERT_NE(list, nullptr);
            strlist_list_free(list);
        }
        /* the longest word read (4096 bytes), and one byte more: nothing */
        std::string big(4096, 'a');
        for (size_t i = 0; i < big.size(); i += 7) big[i] = ' ';
        for (size_t len : {big.size(), big.size() + 1}) {
            big.resize(len, 'a');
            int st = -1;
            StringList* list = luab_word_syllables(s.L, big.c_str(), &st);
            EXPECT_EQ(st, 0);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->count > 0, len == 4096) << l[0];
            strlist_list_free(list);
        }
    }
}

/* The generated language data (built from the Debian packages). */
TEST(Words, GeneratedLanguageData)
{
    const std::string dir = LIRENTA_LANG_DATA_DIR;
    struct stat sb;
    ASSERT_EQ(stat((dir + "/cmudict-07b.txt").c_str(), &sb), 0)
        << "no generated language data in " << dir;
    struct Case {
        const char* language;
        const char* phoneset;
        const char* word;
        const char* syllables; /* NULL: any syllables, each with a vowel */
    } cases[] = {
        {"english", "arpabet", "hello", "hh ax | l ow"},
        {"english", "arpabet", "Singing!", "s ih ng | ih ng"},
        {"english", "arpabet", "voice", "v oy s"},
        {"english", "arpabet", "[k aa - t]", "k aa | t"},
        {"english", "arpabet", "blorptastic", NULL},
        {"english", "arpabet", "zwiffle", NULL},
        {"japanese", "romaji", "さくら", "s a | k u | r a"},
        {"japanese", "romaji", "きって", "k i cl | t e"},
        {"japanese", "romaji", "ラーメン", "r a | a | m e | N"},
        {"japanese", "romaji", "しゃしん", "sh a | sh i | N"},
        {"japanese", "romaji", "桜", "s a | k u | r a"},
        {"japanese", "romaji", "猫", "n e | k o"},
        {"japanese", "romaji", "花火", "h a | n a | b i"},
        {"japanese", "romaji", "sakura", "s a | k u | r a"},
        {"mandarin", "pinyin_c", "中国", "zh ong | g uo"},
        {"mandarin", "pinyin_c", "你好", "n i | h ao"},
        {"mandarin", "pinyin_c", "女", "n v"},
        {"mandarin", "pinyin_c", "zhong1guo2", "zh ong | g uo"},
        {"mandarin", "pinyin_c", "ni hao", "n i | h ao"},
        {"mandarin", "xsampa", "中国", "ts` U N | k uo"},
        {"mandarin", "xsampa", "你好", "n i | x AU"},
        {"mandarin", "xsampa", "女", "n y"},
        {"mandarin", "xsampa", "zhong1guo2", "ts` U N | k uo"},
        {"mandarin", "xsampa", "nihao", "n i | x AU"},
    };
    std::string open_lang;
    WordSession* s = nullptr;
    for (const Case& c : cases) {
        std::string key = std::string(c.language) + "/" + c.phoneset;
        if (key != open_lang) {
            delete s;
            s = new WordSession(c.language, c.phoneset, dir);
            open_lang = key;
            ASSERT_EQ(s->load_status, 1) << key;
            ASSERT_EQ(s->init_status, 0) << key;
            EXPECT_GT(std::stoi(s->eval("env.words.count")), 1000) << key;
        }
        std::string got = s->syllables(c.word);
        if (c.syllables) {
            EXPECT_EQ(got, c.syllables) << key << " " << c.word;
            continue;
        }
        /* out of the dictionary: letter-to-sound (or the default vowel) */
        ASSERT_EQ(s->run(std::string("W = lirn:_f2(env, '") + c.word + "')"), "");
        EXPECT_NE(s->eval("#W"), "0") << c.word;
        EXPECT_EQ(s->run("for _, syl in ipairs(W) do\n"
                         "  local v = false\n"
                         "  for _, p in ipairs(syl) do\n"
                         "    assert(env.phones[p], p)\n"
                         "    v = v or env.phones[p] == 'vowel' or env.phones[p] == 'diphthong'\n"
                         "  end\n"
                         "  assert(v, 'a syllable without vowel')\n"
                         "end"),
                  "")
            << c.word << ": " << got;
    }
    delete s;
}

} // namespace test_words_cpp
