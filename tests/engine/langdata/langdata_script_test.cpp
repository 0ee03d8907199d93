/*
 * The language-data builder (tools/langdata/build_lang_data.py) on small
 * fixtures of the three package formats under tests/data/langdata/: the
 * conversion rules, idempotence, and the failures it must report.
 *
 * tests/data/langdata/edict is EUC-JP, as Debian ships the dictionary; in
 * UTF-8 it reads: a header line, a kana-only word without reading, 歌 [うた]
 * (P), 私 [あたし] (fem)(uk)(P), 私 [わたし] (P), 女 [うみな] (ok), 女 [おんな],
 * 中 [じゅう] (suf)(P), 中 [ちゅう] (P), 〆パフェ [しめパフェ],
 * １Ｒ [ワン・アール], 音楽 [おんがく] (P), 歌 [か], ＸＹ [ｘｙ].
 */
#include "langdata_util.h"

#include <algorithm>
#include <sys/wait.h>
#include "support/testpaths.h"

namespace langdata_script_test_cpp
{

namespace {

const std::string kScript = std::string(LIRENTA_SOURCE_DIR) + "/tools/langdata/build_lang_data.py";
const std::string kFixtures = std::string(LIRENTA_TEST_DATA_DIR) + "/langdata";

const char* const kFiles[] = {
    "cmudict-07b.txt", "edict.txt", "cedict.txt",
    "japanese-hira2romaji-dict.txt", "japanese-kata2romaji-dict.txt",
    "japanese-sute2romaji-dict.txt", "japanese-romaji-dict.txt",
    "mandarin-pinyin-c-dict.txt", "mandarin-xsampa-dict.txt",
};

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

class LangDataScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/lirenta-langdata-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp_ = tmpl;
        out_ = tmp_ + "/lang-data";
    }
    void TearDown() override
    {
        if (!tmp_.empty())
            std::system(("rm -rf '" + tmp_ + "'").c_str());
    }

    /* Runs the builder with the fixture inputs; extra replaces or adds options. */
    RunResult run(const std::string& extra = "", const std::string& edict = kFixtures + "/edict")
    {
        std::string cmd = "/usr/bin/python3 '" + kScript + "' --out '" + out_ + "'" +
                          " --cmudict '" + kFixtures + "/cmudict.out'" + " --edict '" + edict + "'" +
                          " --unihan '" + kFixtures + "/unihan.txt' " + extra + " >'" + tmp_ +
                          "/stdout' 2>'" + tmp_ + "/stderr'";
        RunResult r;
        int rc = std::system(cmd.c_str());
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = ld_read_file(tmp_ + "/stdout");
        r.err = ld_read_file(tmp_ + "/stderr");
        return r;
    }

    std::string tmp_;
    std::string out_;
};

struct FileId {
    ino_t ino;
    long long mtime_ns;
    bool operator==(const FileId& o) const { return ino == o.ino && mtime_ns == o.mtime_ns; }
};

FileId file_id(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return FileId{0, -1};
    return FileId{st.st_ino, (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

}  // namespace

TEST_F(LangDataScript, ConvertsTheThreePackageFormats)
{
    RunResult r = run();
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* f : kFiles)
        EXPECT_EQ(ld_read_dict(out_ + "/" + f).problem, "") << f;

    /* English: first entry of a word, lower case, syllables kept, stress
     * digits dropped, a syllable without vowel joined to the next one (the
     * last to the one before); words with an unknown phone or a silence, or
     * with other characters, left out. */
    EXPECT_EQ(ld_data_lines(out_ + "/cmudict-07b.txt"),
              (std::vector<std::string>{
                  "a ax",
                  "aaa t r ih - p ax - l ey",
                  "beetlejuice b iy - t ax l - jh uw s",
                  "o'clock ax - k l aa k",
                  "singing s ih ng - ih ng",
                  "stressed s t r eh s t",
                  "zblouin b l w iy n",
                  "zhmm hh m",
                  "zsyllables s ih - l ax b l z",
              }));
    EXPECT_NE(r.out.find("1 with other characters, 2 with unmapped phones, 0 malformed; 2 vowelless"),
              std::string::npos)
        << r.out;

    /* Japanese: EUC-JP decoded; the common, unmarked reading of a word;
     * katakana in a reading turned into hiragana, the middle dot dropped, the
     * long-vowel mark kept; kana-only words and non-kana readings left out. */
    EXPECT_EQ(ld_data_lines(out_ + "/edict.txt"),
              (std::vector<std::string>{
                  "歌 うた",
                  "私 わたし",
                  "女 おんな",
                  "中 ちゅう",
                  "〆パフェ しめぱふぇ",
                  "１Ｒ わんあーる",
                  "音楽 おんがく",
              }));

    /* Mandarin: tone marks to numbers (neutral 5), ü to v, the first reading
     * that is a syllable of the table (m, n, hm, ng are not). */
    EXPECT_EQ(ld_data_lines(out_ + "/cedict.txt"),
              (std::vector<std::string>{"中 zhong1", "了 le5", "女 nv3", "略 lve4", "一 yi1", "高 gao1"}));

    /* The hand tables are copied as they are. */
    for (const char* f : {"japanese-hira2romaji-dict.txt", "japanese-kata2romaji-dict.txt",
                          "japanese-sute2romaji-dict.txt", "japanese-romaji-dict.txt",
                          "english-arpabet.txt", "japanese-romaji.txt", "mandarin-xsampa.txt"})
        EXPECT_EQ(ld_read_file(out_ + "/" + f),
                  ld_read_file(std::string(LIRENTA_SOURCE_DIR) + "/tools/langdata/" + f))
            << f;
}

TEST_F(LangDataScript, SecondRunWritesNothingAndAChangedInputRewritesOnlyItsFile)
{
    ASSERT_EQ(run().status, 0);
    std::map<std::string, FileId> before;
    for (const char* f : kFiles)
        before[f] = file_id(out_ + "/" + f);
    /* Make any rewrite visible in the modification time. */
    usleep(20000);

    RunResult again = run();
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("up to date"), std::string::npos) << again.out;
    for (const char* f : kFiles)
        EXPECT_TRUE(file_id(out_ + "/" + f) == before[f]) << f << " was written again";

    /* One more Unihan line: cedict.txt alone is replaced (a new file, by rename). */
    std::string unihan = ld_read_file(kFixtures + "/unihan.txt") + "U+6B4C\tkMandarin\tgē\n";
    ASSERT_TRUE(ld_write_file(tmp_ + "/unihan-more.txt", unihan));
    RunResult changed = run("--unihan '" + tmp_ + "/unihan-more.txt'");
    ASSERT_EQ(changed.status, 0) << changed.err;
    for (const char* f : kFiles) {
        bool same = file_id(out_ + "/" + f) == before[f];
        EXPECT_EQ(same, std::string(f) != "cedict.txt") << f;
    }
    EXPECT_EQ(ld_data_lines(out_ + "/cedict.txt").back(), "歌 ge1");

    /* No temporary file is left beside the outputs. */
    std::string listing = tmp_ + "/listing";
    std::system(("ls -A '" + out_ + "' | wc -l >'" + listing + "'").c_str());
    EXPECT_EQ(std::atoi(ld_read_file(listing).c_str()), 12);
}

TEST_F(LangDataScript, MissingPackageFileIsNamedOnOneLineAndNothingIsWritten)
{
    struct Case {
        const char* option;
        const char* package;
    };
    const Case cases[] = {
        {"--cmudict", "festlex-cmu"},
        {"--edict", "edict"},
        {"--unihan", "unicode-data"},
    };
    for (const Case& c : cases) {
        std::string missing = tmp_ + "/no-such-file";
        RunResult r = run(std::string(c.option) + " '" + missing + "'");
        EXPECT_NE(r.status, 0) << c.option;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Debian package " + std::string(c.package)), std::string::npos) << r.err;
        struct stat st;
        EXPECT_NE(stat(out_.c_str(), &st), 0) << c.option << ": the folder was made";
    }
}

TEST_F(LangDataScript, FaultyHandTableStopsTheBuildWithItsLine)
{
    const std::string src = std::string(LIRENTA_SOURCE_DIR) + "/tools/langdata/";
    struct Case {
        const char* file;
        const char* appended;
        const char* message;
    };
    const Case cases[] = {
        {"japanese-romaji-dict.txt", "qa q a\n", "q is not a romaji phoneme"},
        {"japanese-romaji-dict.txt", "ka k a\n", "ka appears twice"},
        {"japanese-hira2romaji-dict.txt", "ぬぁ nwa\n", "nwa is missing from japanese-romaji-dict.txt"},
        {"japanese-kata2romaji-dict.txt", "カア ka\n", "not one mora"},
        {"japanese-sute2romaji-dict.txt", "あ a\n", "not one small kana"},
        {"english-arpabet.txt", "xx vowel b*a*t\n", "xx is not in english_arpabet_phones.txt"},
        {"japanese-romaji.txt", "kk stop *k*a\n", "kk is not in japanese_romaji_phones.txt"},
        {"mandarin-xsampa.txt", "q stop *q*i\n", "q is not in mandarin_xsampa_phones.txt"},
    };
    for (const Case& c : cases) {
        std::string tables = tmp_ + "/tables";
        std::system(("rm -rf '" + tables + "' && mkdir -p '" + tables + "'").c_str());
        for (const char* f : {"japanese-hira2romaji-dict.txt", "japanese-kata2romaji-dict.txt",
                              "japanese-sute2romaji-dict.txt", "japanese-romaji-dict.txt",
                              "english-arpabet.txt", "japanese-romaji.txt", "mandarin-xsampa.txt"}) {
            std::string text = ld_read_file(src + f);
            if (std::string(f) == c.file)
                text += c.appended;
            ASSERT_TRUE(ld_write_file(tables + "/" + f, text));
        }
        RunResult r = run("--tables '" + tables + "'");
        EXPECT_EQ(r.status, 1) << c.appended;
        EXPECT_NE(r.err.find(std::string(c.file) + ": line "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        struct stat st;
        EXPECT_NE(stat(out_.c_str(), &st), 0) << c.appended << ": the folder was made";
    }
}

TEST_F(LangDataScript, UndecodableEdictLineIsSkippedAndCounted)
{
    /* A byte sequence that is not EUC-JP in the middle of the dictionary. */
    std::string edict = ld_read_file(kFixtures + "/edict");
    size_t cut = edict.find('\n') + 1;
    edict.insert(cut, "\xff\xfe [\xa4\xa2] /broken/\n");
    ASSERT_TRUE(ld_write_file(tmp_ + "/edict-broken", edict));
    RunResult r = run("", tmp_ + "/edict-broken");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 undecodable lines"), std::string::npos) << r.out;
    EXPECT_EQ(ld_data_lines(out_ + "/edict.txt").size(), 7u);
}

} // namespace langdata_script_test_cpp
