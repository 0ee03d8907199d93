/*
 * The language-data folder built from the Debian packages: every file in the
 * format the front-end script reads, every phoneme in its phone set, the
 * tables consistent with each other, and a few entries that a singer expects.
 */
#include "langdata_util.h"
#include "support/testpaths.h"

namespace langdata_files_test_cpp
{

namespace {

// Folder that every file of these tests is read from; load() joins names onto it through
// path_of().
const std::string kDir = LIRENTA_LANG_DATA_DIR;

std::string path_of(const char* name)
{
    return kDir + "/" + name;
}

// True only when p is in the set and its class is "vowel" or "diphthong"; a symbol missing from
// the set counts as no vowel, so the syllable and final checks below fail for it.
bool is_vowel(const std::map<std::string, std::string>& set, const std::string& p)
{
    auto it = set.find(p);
    return it != set.end() && (it->second == "vowel" || it->second == "diphthong");
}

/* Every phoneme must be a symbol of the set, and none may be a silence
 * (fields equal to separator are no phonemes). */
void expect_phonemes_in(const std::map<std::string, std::string>& set, const DictFile& d,
                        const char* file, size_t first_field, const char* separator = nullptr)
{
    // Counts every offending field, but only the first five get their own failure message; the
    // EXPECT at the end reports the total for the file.
    int bad = 0;
    for (const DictLine& l : d.lines)
        for (size_t i = first_field; i < l.fields.size(); i++) {
            // Separator fields are skipped before the lookup, so the "-" between cmudict syllables
            // is not looked up in the phone set.
            if (separator && l.fields[i] == separator)
                continue;
            auto it = set.find(l.fields[i]);
            // A symbol of class "silence" fails like an unknown one; the post-increment means
            // messages go out while bad is 0 to 4, so five at most.
            if ((it == set.end() || it->second == "silence") && bad++ < 5)
                ADD_FAILURE() << file << " line " << l.line_no << ": " << l.fields[i]
                              << " is not a phoneme of its set";
        }
    EXPECT_EQ(bad, 0) << file;
}

DictFile load(const char* name)
{
    // d.ok is false when the file cannot be read, and d.problem names the first line not in the
    // expected format.
    DictFile d = ld_read_dict(path_of(name));
    EXPECT_TRUE(d.ok) << path_of(name) << " is missing: the lirenta_langdata target builds it";
    EXPECT_EQ(d.problem, "") << name;
    return d;
}

// Accepts U+3041 to U+3096 only; the long-vowel mark U+30FC is outside this range, so callers
// allow it on their own.
bool is_hiragana(char32_t c)
{
    return c >= 0x3041 && c <= 0x3096;
}

}  // namespace

TEST(LangDataFiles, EnglishDictionaryIsSyllabifiedArpabet)
{
    DictFile d = load("cmudict-07b.txt");
    auto arpabet = ld_read_phone_set("english_arpabet_phones.txt");
    ASSERT_FALSE(arpabet.empty());
    EXPECT_GT(d.lines.size(), 100000u);
    int bad = 0;
    for (const DictLine& l : d.lines) {
        const std::string& w = l.fields[0];
        // Only ASCII capitals are searched for, so any other character passes this check.
        bool lower = w.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos;
        /* Syllables: separated by one "-", none empty, each with a vowel (a
         * word of one syllable may have none: "hmmm hh m"). */
        bool ok = lower && l.fields.size() >= 2 && l.fields[1] != "-" && l.fields.back() != "-";
        // Vowels seen since the last "-"; reset at each dash so each syllable is judged on its
        // own.
        int vowels_in_syllable = 0;
        int syllables = 1;
        // Field 0 is the word, so phonemes start at 1; the loop stops at the first failure.
        for (size_t i = 1; ok && i < l.fields.size(); i++) {
            if (l.fields[i] == "-") {
                // A dash closes a syllable, which must hold a vowel and not follow another dash;
                // for "s ih ng - ih ng" the dash sees one vowel and "ng" before it.
                ok = vowels_in_syllable > 0 && l.fields[i - 1] != "-";
                vowels_in_syllable = 0;
                syllables++;
            } else if (is_vowel(arpabet, l.fields[i])) {
                vowels_in_syllable++;
            }
        }
        // The last syllable has no dash after it, so it is checked here; "hh m" passes as a single
        // syllable, but a vowelless syllable after a dash fails.
        ok = ok && (vowels_in_syllable > 0 || syllables == 1);
        if (!ok && bad++ < 5)
            ADD_FAILURE() << "cmudict-07b.txt line " << l.line_no << ": " << w;
    }
    EXPECT_EQ(bad, 0);
    expect_phonemes_in(arpabet, d, "cmudict-07b.txt", 1, "-");

    const std::vector<std::pair<std::string, std::string>> known = {
        {"singing", "s ih ng - ih ng"},
        {"the", "dh ax"},
        {"music", "m y uw - z ih k"},
        {"aardvark", "aa r d - v aa r k"},
    };
    for (const auto& k : known) {
        // ASSERT ends the test when a word is absent, so by_key[] below never inserts an empty
        // entry.
        ASSERT_TRUE(d.by_key.count(k.first)) << k.first;
        std::string got;
        for (const std::string& f : d.by_key[k.first])
            got += (got.empty() ? "" : " ") + f;
        EXPECT_EQ(got, k.second) << k.first;
    }
}

TEST(LangDataFiles, KanaTablesCoverEveryKanaAndUseTheRomajiTable)
{
    DictFile hira = load("japanese-hira2romaji-dict.txt");
    DictFile kata = load("japanese-kata2romaji-dict.txt");
    DictFile sute = load("japanese-sute2romaji-dict.txt");
    DictFile romaji = load("japanese-romaji-dict.txt");
    auto phones = ld_read_phone_set("japanese_romaji_phones.txt");
    ASSERT_FALSE(phones.empty());
    // Romaji table lines: each field after the key must be a non-silence romaji phoneme.
    expect_phonemes_in(phones, romaji, "japanese-romaji-dict.txt", 1);
    for (const DictLine& l : romaji.lines)
        EXPECT_GE(l.fields.size(), 2u) << "japanese-romaji-dict.txt line " << l.line_no;

    /* Every kana table line: one key, one romaji that the romaji table knows
     * ("-" only for the long-vowel mark). */
    for (const DictFile* t : {&hira, &kata, &sute})
        for (const DictLine& l : t->lines) {
            // ASSERT stops at the first kana line without exactly key and romaji, so fields[1]
            // below always exists.
            ASSERT_EQ(l.fields.size(), 2u) << l.fields[0];
            // The long-vowel mark maps to "-", which the romaji table lacks; every other kana must
            // name a key of that table.
            if (l.fields[0] == "ー")
                EXPECT_EQ(l.fields[1], "-");
            else
                EXPECT_TRUE(romaji.by_key.count(l.fields[1])) << l.fields[0] << " -> " << l.fields[1];
        }

    /* Every kana of the two blocks maps on its own: ぁ..ゖ and ァ..ヺ, and ー. */
    std::vector<char32_t> missing;
    // Builds the three-byte UTF-8 form, which is how the table keys are stored; for U+304B the
    // bytes are E3, 80|(0xC1&0x3F)=81 and 80|0x0B=8B. Code points above U+FFFF give an empty key.
    auto maps = [&](char32_t c) {
        std::string s;
        if (c < 0x10000) {
            s += (char)(0xE0 | (c >> 12));
            s += (char)(0x80 | ((c >> 6) & 0x3F));
            s += (char)(0x80 | (c & 0x3F));
        }
        // A kana counts as mapped when any of the three tables has it as a key.
        return hira.by_key.count(s) || kata.by_key.count(s) || sute.by_key.count(s);
    };
    for (char32_t c = 0x3041; c <= 0x3096; c++)
        if (!maps(c))
            missing.push_back(c);
    for (char32_t c = 0x30A1; c <= 0x30FA; c++)
        if (!maps(c))
            missing.push_back(c);
    if (!maps(0x30FC))
        missing.push_back(0x30FC);
    // Reports the count and, in hex, the first missing code point so one failure names where to
    // look.
    EXPECT_TRUE(missing.empty()) << missing.size() << " kana without romaji, first U+" << std::hex
                                 << (missing.empty() ? 0u : (unsigned)missing[0]);

    const std::vector<std::pair<const DictFile*, std::pair<std::string, std::string>>> known = {
        {&hira, {"か", "ka"}},    {&hira, {"し", "shi"}},  {&hira, {"つ", "tsu"}}, {&hira, {"ん", "N"}},
        {&hira, {"っ", "cl"}},    {&hira, {"きゃ", "kya"}}, {&hira, {"じょ", "jo"}}, {&kata, {"ティ", "ti"}},
        {&kata, {"ファ", "fa"}},  {&kata, {"ヴ", "vu"}},   {&kata, {"ー", "-"}},   {&kata, {"ッ", "cl"}},
        {&sute, {"ぁ", "a"}},     {&sute, {"ゃ", "ya"}},   {&sute, {"ァ", "a"}},   {&sute, {"ャ", "ya"}},
        {&romaji, {"ka", "k a"}}, {&romaji, {"kya", "ky a"}}, {&romaji, {"shi", "sh i"}},
        {&romaji, {"tsu", "ts u"}}, {&romaji, {"N", "N"}}, {&romaji, {"cl", "cl"}}, {&romaji, {"a", "a"}},
    };
    for (const auto& k : known) {
        // find() is used because k.first points to a const table, where operator[] is not
        // available.
        auto it = k.first->by_key.find(k.second.first);
        ASSERT_NE(it, k.first->by_key.end()) << k.second.first;
        std::string got;
        for (const std::string& f : it->second)
            got += (got.empty() ? "" : " ") + f;
        EXPECT_EQ(got, k.second.second) << k.second.first;
    }
}

TEST(LangDataFiles, EdictReadingsAreHiraganaThatTheKanaTableSplits)
{
    DictFile edict = load("edict.txt");
    DictFile hira = load("japanese-hira2romaji-dict.txt");
    DictFile sute = load("japanese-sute2romaji-dict.txt");
    EXPECT_GT(edict.lines.size(), 150000u);
    int bad = 0;
    std::vector<char32_t> cps;
    for (const DictLine& l : edict.lines) {
        // The reading must decode as UTF-8 into at least one code point; an undecodable or empty
        // reading fails the line.
        bool ok = l.fields.size() == 2 && ld_utf8_decode(l.fields[1], &cps) && !cps.empty();
        // Every code point must be hiragana or the long-vowel mark U+30FC.
        for (char32_t c : cps)
            ok = ok && (is_hiragana(c) || c == 0x30FC);
        /* The reading splits into moras of the hiragana table (two kana
         * first) and small kana standing alone (ええかっこしぃ). */
        const std::string& r = l.fields[1];
        // Byte offset into the reading; every kana here takes three UTF-8 bytes, so six bytes hold
        // two kana.
        size_t i = 0;
        while (ok && i < r.size()) {
            // Two-kana moras such as きゃ are tried first so they are not split into き and ゃ;
            // otherwise one kana from the hiragana or small-kana table, where a lone ぃ is found.
            // The loop stops at the first unsplittable point.
            if (i + 6 <= r.size() && hira.by_key.count(r.substr(i, 6)))
                i += 6;
            else if (hira.by_key.count(r.substr(i, 3)) || sute.by_key.count(r.substr(i, 3)))
                i += 3;
            else
                ok = false;
        }
        if (!ok && bad++ < 5)
            ADD_FAILURE() << "edict.txt line " << l.line_no << ": " << l.fields[0];
    }
    EXPECT_EQ(bad, 0);
    // operator[] on a missing word yields an empty vector, which fails the comparison instead of
    // crashing.
    EXPECT_EQ(edict.by_key["歌"], std::vector<std::string>{"うた"});
    EXPECT_EQ(edict.by_key["音楽"], std::vector<std::string>{"おんがく"});
    EXPECT_EQ(edict.by_key["私"], std::vector<std::string>{"わたし"});
    EXPECT_EQ(edict.by_key["女"], std::vector<std::string>{"おんな"});
}

TEST(LangDataFiles, MandarinSyllableTablesAgreeAndUseTheirSets)
{
    DictFile pc = load("mandarin-pinyin-c-dict.txt");
    DictFile xs = load("mandarin-xsampa-dict.txt");
    auto pc_set = ld_read_phone_set("mandarin_pinyin_c_phones.txt");
    auto xs_set = ld_read_phone_set("mandarin_xsampa_phones.txt");
    ASSERT_FALSE(pc_set.empty());
    ASSERT_FALSE(xs_set.empty());
    EXPECT_GE(pc.lines.size(), 400u);
    expect_phonemes_in(pc_set, pc, "mandarin-pinyin-c-dict.txt", 1);
    expect_phonemes_in(xs_set, xs, "mandarin-xsampa-dict.txt", 1);
    /* Same syllables in both; pinyin_c is an optional initial and one final. */
    EXPECT_EQ(pc.by_key.size(), xs.by_key.size());
    for (const DictLine& l : pc.lines) {
        EXPECT_TRUE(xs.by_key.count(l.fields[0])) << l.fields[0];
        // ASSERT ends the whole test on a line with neither an initial and final nor a final
        // alone.
        ASSERT_TRUE(l.fields.size() == 2 || l.fields.size() == 3) << l.fields[0];
        // The final, always the last field, must be a vowel class; with three fields the initial,
        // e.g. "zh" of "zh uang", must not be.
        EXPECT_TRUE(is_vowel(pc_set, l.fields.back())) << l.fields[0];
        if (l.fields.size() == 3)
            EXPECT_FALSE(is_vowel(pc_set, l.fields[1])) << l.fields[0];
    }

    /* Checked by hand against the pinyin_c -> X-SAMPA mapping block. */
    const std::vector<std::vector<std::string>> known = {
        {"zhuang", "zh uang", "ts` uA N"},
        {"zhi", "zh -i", "ts` i`"},
        {"si", "s -i", "s i\\"},
        {"yi", "y i", "j i"},
        {"ya", "y a", "j ia"},
        {"ye", "y -e", "j ie"},
        {"wu", "w u", "w u"},
        {"wo", "w o", "w uo"},
        {"yu", "y v", "j y"},
        {"yue", "y ve", "j yE"},
        {"yuan", "y uan", "j y{ :n"},
        {"yun", "y uen", "j yE :n"},
        {"juan", "j uan", "ts\\ y{ :n"},
        {"jun", "j uen", "ts\\ yE :n"},
        {"que", "q ve", "ts\\h yE"},
        {"nv", "n v", "n y"},
        {"lve", "l ve", "l yE"},
        {"bie", "b -e", "p ie"},
        {"liu", "l iou", "l i@U"},
        {"gui", "g uei", "k ue :\\i"},
        {"dun", "d uen", "t u@ :n"},
        {"er", "er", "a r\\`"},
        {"ang", "ang", "A N"},
        {"zhong", "zh ong", "ts` U N"},
    };
    // Joins fields with single spaces so table entries compare against the strings of known.
    auto joined = [](const std::vector<std::string>& v) {
        std::string s;
        for (const std::string& f : v)
            s += (s.empty() ? "" : " ") + f;
        return s;
    };
    for (const auto& k : known) {
        ASSERT_TRUE(pc.by_key.count(k[0])) << k[0];
        // The key is asserted in pinyin_c only; a syllable missing from X-SAMPA gives an empty
        // string and fails here.
        EXPECT_EQ(joined(pc.by_key[k[0]]), k[1]) << k[0];
        EXPECT_EQ(joined(xs.by_key[k[0]]), k[2]) << k[0];
    }
}

TEST(LangDataFiles, CedictGivesOneToneNumberedSyllablePerCharacter)
{
    DictFile ce = load("cedict.txt");
    DictFile pc = load("mandarin-pinyin-c-dict.txt");
    EXPECT_GT(ce.lines.size(), 20000u);
    int bad = 0;
    std::vector<char32_t> cps;
    for (const DictLine& l : ce.lines) {
        // The key must decode to exactly one code point, at or above U+2E80.
        bool ok = l.fields.size() == 2 && ld_utf8_decode(l.fields[0], &cps) && cps.size() == 1 &&
                  cps[0] >= 0x2E80;
        // Bound only for well-formed lines; otherwise it refers to an empty temporary whose
        // lifetime the const reference extends.
        const std::string& r = ok ? l.fields[1] : std::string();
        // The reading needs a syllable plus a tone digit 1 to 5; "zhong1" checks "5 >= '1'" style
        // on '1' and looks up "zhong" in the pinyin_c table.
        ok = ok && r.size() >= 2 && r.back() >= '1' && r.back() <= '5' &&
             pc.by_key.count(r.substr(0, r.size() - 1));
        if (!ok && bad++ < 5)
            ADD_FAILURE() << "cedict.txt line " << l.line_no << ": " << l.fields[0];
    }
    EXPECT_EQ(bad, 0);
    const std::vector<std::pair<std::string, std::string>> known = {
        {"中", "zhong1"}, {"女", "nv3"}, {"了", "le5"}, {"国", "guo2"}, {"爱", "ai4"}, {"略", "lve4"},
    };
    // by_key[] returns an empty vector for a missing character, so an absent entry fails the
    // comparison.
    for (const auto& k : known)
        EXPECT_EQ(ce.by_key[k.first], std::vector<std::string>{k.second}) << k.first;
}

} // namespace langdata_files_test_cpp
