/* The voice index of the built-in chunk: the text and binary forms carry
 * one content (the binary form made by tools/voice_index.py), malformed and
 * truncated indexes give their statuses, and a failed load keeps the index
 * loaded before. */
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <cmath>
#include <string>

#include "voice_util.h"

namespace test_voiceindex_cpp
{

namespace {

/* Lua code dumping the loaded `db` canonically: voices, units, look-up. */
const char* kDump = R"(
function test_dump()
  local out = {}
  for _, v in ipairs(db.voices) do out[#out + 1] = "voice " .. v end
  for _, u in ipairs(db.units) do
    out[#out + 1] = string.format("unit %s %s %.9g %.9g %.9g %.9g %s %s", u.voice, u.entry,
      u.s, u.j, u.e, u.pitch, tostring(u.sublib), table.concat(u.ph, "+"))
  end
  local keys = {}
  for k in pairs(db.by_key) do keys[#keys + 1] = k end
  table.sort(keys)
  for _, k in ipairs(keys) do
    local l = {}
    for _, u in ipairs(db.by_key[k]) do l[#l + 1] = u.voice .. "/" .. u.entry .. "@" .. u.pitch end
    out[#out + 1] = k .. ": " .. table.concat(l, ",")
  end
  return table.concat(out, "\n")
end)";

// Defines test_dump in the state, then calls it. The run must return an empty error string before
// the eval result means anything. The dump is sorted text, so two states that loaded the same
// content give equal strings.
std::string dump(LuaState& s)
{
    EXPECT_EQ(s.run(kDump), "");
    return s.eval("test_dump()");
}

// Copies the names from luab_db_file_names into a vector, then frees each name and the array, so
// the caller keeps nothing to release. A null return gives an empty vector, and count is only read
// when names is non-null.
std::vector<std::string> file_names(lua_State* L)
{
    int count = -1;
    char** names = luab_db_file_names(L, &count);
    std::vector<std::string> out;
    if (!names) return out;
    for (int i = 0; i < count; i++) {
        out.push_back(names[i]);
        free(names[i]);
    }
    free(names);
    return out;
}

/* A binary index written field by field. */
struct Bin {
    // The bytes written so far; each writer appends in call order, so the chain order is the file
    // layout.
    std::string b;
    Bin& raw(const std::string& s)
    {
        b += s;
        return *this;
    }
    Bin& u8(uint8_t v) { return raw(std::string(1, (char)v)); }
    // u16, u32 and f32 copy the value's bytes as they lie in memory, so the written layout follows
    // the host's byte order.
    Bin& u16(uint16_t v) { return raw(std::string((const char*)&v, 2)); }
    Bin& u32(uint32_t v) { return raw(std::string((const char*)&v, 4)); }
    Bin& f32(float v) { return raw(std::string((const char*)&v, 4)); }
    // A string is written as a two-byte length followed by its bytes, with no terminator. For
    // example, "main" takes 2 + 4 = 6 bytes.
    Bin& str(const std::string& s) { return u16((uint16_t)s.size()).raw(s); }
};

/* One voice, one unit; each field can be replaced. */
struct BinSpec {
    // The defaults describe one valid index: one voice "main" holding one unit with start 0 <=
    // junction 0.04 <= end 0.6, pitch 60 and phoneme "aa". Each fault case changes one field away
    // from this.
    std::string magic = "L7LI";
    uint32_t version = 1, nvoice = 1;
    std::string voice = "main";
    uint32_t nunit = 1, vi = 0;
    std::string entry = "1";
    float s = 0.0f, j = 0.04f, e = 0.6f, pitch = 60.0f;
    std::string sublib;
    uint8_t nph = 1;
    std::string ph = "aa";
    std::string tail;
    bool write_unit = true;
    std::string bytes() const
    {
        Bin b;
        b.raw(magic).u32(version).u32(nvoice).str(voice).u32(nunit);
        // With write_unit false, the unit record is left out and only the header, counts and tail
        // are written; this pairs with nunit = 0.
        if (!write_unit) return b.raw(tail).b;
        b.u32(vi).str(entry).f32(s).f32(j).f32(e).f32(pitch).str(sublib).u8(nph);
        // The phoneme is written nph times but at most twice. So nph 0 writes none, and nph 3
        // writes only two strings, leaving the count at odds with the data.
        for (int k = 0; k < nph && k < 2; k++) b.str(ph);
        return b.raw(tail).b;
    }
};

// Passes the length explicitly, so zero bytes inside the index reach the reader instead of ending
// it.
int load_binary(lua_State* L, const std::string& b) { return luab_load_db_index_binary(L, b.data(), (int)b.size()); }

} // namespace

TEST(VoiceIndex, BothFormsCarryOneContent)
{
    const std::string text = test_index_text();
    // The binary form from the converter is checked by its four-byte magic before either form is
    // loaded.
    const std::string bin = convert_index("to-binary", text);
    ASSERT_EQ(bin.substr(0, 4), "L7LI");

    EnglishState a;
    ASSERT_EQ(luab_load_db_index_text(a.L, "/db", text.c_str()), 0);
    const std::string from_text = dump(a);
    EnglishState b;
    ASSERT_EQ(load_binary(b.L, bin), 0);
    // The binary load is judged only by giving the same dump as the text load, in separate states.
    EXPECT_EQ(dump(b), from_text);

    /* the look-up: by key, sorted by pitch, equal pitches in file order;
     * numbers are the single-precision values of the text */
    EXPECT_NE(from_text.find("\naa: main/0@48.0,main/1@60.0,soft/0@60.0,main/2@72.0\n"), std::string::npos)
        << from_text;
    EXPECT_NE(from_text.find("\nk aa: main/10@60.0\n"), std::string::npos);
    // %.9g shows the single-precision value, so 0.01 in the text prints as 0.00999999978. The
    // unit's numbers are stored as floats in both forms.
    EXPECT_NE(from_text.find("unit main 3 0.00999999978 0.0450000018 0.610000014 60.5 nil iy"), std::string::npos);
    EXPECT_NE(from_text.find("unit soft 0 0 0.0500000007 0.699999988 60 breathy aa"), std::string::npos);
    EXPECT_NE(from_text.find("unit main /units/n "), std::string::npos);
    // The file names are the declared voices, in the order they appear in the index.
    EXPECT_EQ(file_names(a.L), (std::vector<std::string>{"main", "soft"}));
    EXPECT_EQ(file_names(b.L), (std::vector<std::string>{"main", "soft"}));

    /* CR LF line ends, tabs and trailing blanks read the same */
    std::string crlf;
    // Builds a variant where each LF gets a blank, tab and CR before it, and each blank becomes
    // blank plus tab. For example, "a b\n" becomes "a \tb \t\r\n".
    for (char c : text) {
        if (c == '\n') crlf += " \t\r";
        crlf += c == ' ' ? std::string(" \t") : std::string(1, c);
    }
    EnglishState c;
    ASSERT_EQ(luab_load_db_index_text(c.L, "/db", crlf.c_str()), 0);
    EXPECT_EQ(dump(c), from_text);

    /* the converter's round trip: binary -> text -> binary gives the bytes */
    const std::string text2 = convert_index("to-text", bin);
    EXPECT_EQ(convert_index("to-binary", text2), bin);
    // Loading and dumping must leave nothing on the Lua stack.
    EXPECT_EQ(lua_gettop(a.L), 0);
}

TEST(VoiceIndex, TextFaultsGiveTheirCodes)
{
    // head plus unit is the smallest valid index; the cases add to it or alter it.
    const std::string head = "lirenta-voice-index 1\nvoice main\n";
    const std::string unit = "unit main 1 0 0.04 0.6 60 - aa\n";
    struct Case {
        const char* what;
        std::string text;
        int status;
    } cases[] = {
        {"valid", head + unit, 0},
        {"comments and blanks first", "# c\n\n  # c\n" + head + "  \n" + unit, 0},
        {"transition unit", head + "unit main 1 0 0.04 0.6 60 - k aa\n", 0},
        {"line of 4096 bytes", head + "#" + std::string(4095, 'x') + "\n" + unit, 0},
        {"numbers with signs and exponents", head + "unit main 1 +0 4e-2 .6 6.0E1 - aa\n", 0},
        /* code 1: not a voice index of this version */
        {"empty", "", 30},
        {"comments only", "# nothing\n\n", 30},
        {"wrong header", "lirenta-voice-index\n" + unit, 30},
        {"version 2", "lirenta-voice-index 2\nvoice main\n" + unit, 30},
        {"header with more fields", "lirenta-voice-index 1 x\n", 30},
        {"unit before the header", unit + head, 30},
        {"binary magic", "L7LI\x01", 30},
        /* code 2: malformed lines */
        {"unknown keyword", head + "voices main\n" + unit, 31},
        {"second header", head + "lirenta-voice-index 1\n" + unit, 31},
        {"voice without name", head + "voice\n" + unit, 31},
        {"voice with two names", head + "voice a b\n" + unit, 31},
        {"unit with 8 fields", head + "unit main 1 0 0.04 0.6 60 -\n", 31},
        {"unit with 11 fields", head + "unit main 1 0 0.04 0.6 60 - aa k s\n", 31},
        {"word for a number", head + "unit main 1 zero 0.04 0.6 60 - aa\n", 31},
        {"hexadecimal number", head + "unit main 1 0 0x1 0.6 60 - aa\n", 31},
        {"nan", head + "unit main 1 0 0.04 nan 60 - aa\n", 31},
        {"inf", head + "unit main 1 0 0.04 inf 60 - aa\n", 31},
        {"bare exponent", head + "unit main 1 0 0.04 1e 60 - aa\n", 31},
        {"lone point", head + "unit main 1 0 . 0.6 60 - aa\n", 31},
        {"line of 4097 bytes", head + "#" + std::string(4096, 'x') + "\n" + unit, 31},
        {"long line before the header", std::string(5000, '#') + "\n" + head + unit, 31},
        /* the meaning (_f5, _f6): 32 */
        {"no unit", head, 32},
        {"voice not declared", head + "unit other 1 0 0.04 0.6 60 - aa\n", 32},
        {"start after junction", head + "unit main 1 0.05 0.04 0.6 60 - aa\n", 32},
        {"junction after end", head + "unit main 1 0 0.7 0.6 60 - aa\n", 32},
        {"negative start", head + "unit main 1 -0.01 0.04 0.6 60 - aa\n", 32},
        {"pitch above 127", head + "unit main 1 0 0.04 0.6 127.5 - aa\n", 32},
        {"pitch below 0", head + "unit main 1 0 0.04 0.6 -1 - aa\n", 32},
        {"end beyond single precision", head + "unit main 1 0 0.04 1e39 60 - aa\n", 32},
        {"phoneme not in the phone set", head + "unit main 1 0 0.04 0.6 60 - zz\n", 32},
        {"second phoneme not in the set", head + "unit main 1 0 0.04 0.6 60 - aa zz\n", 32},
        {"voice name leaving the folder", "lirenta-voice-index 1\nvoice ../x\nunit ../x 1 0 0.04 0.6 60 - aa\n", 32},
        {"voice name with a backslash", "lirenta-voice-index 1\nvoice a\\b\nunit a\\b 1 0 0.04 0.6 60 - aa\n", 32},
    };
    // The state starts from the full index. After each case that loads, the full index is loaded
    // again. So the final file_names check shows that the failing cases left the previous index in
    // place.
    EnglishState s;
    ASSERT_EQ(luab_load_db_index_text(s.L, "/db", test_index_text().c_str()), 0);
    for (const Case& c : cases) {
        EXPECT_EQ(luab_load_db_index_text(s.L, "/db", c.text.c_str()), c.status) << c.what;
        EXPECT_EQ(lua_gettop(s.L), 0) << c.what;
        if (c.status == 0) ASSERT_EQ(luab_load_db_index_text(s.L, "/db", test_index_text().c_str()), 0);
    }
    /* every failure kept the index loaded before */
    EXPECT_EQ(file_names(s.L), (std::vector<std::string>{"main", "soft"}));

    /* the voice and unit limits (lowered here; 4096 and 2,000,000) */
    ASSERT_EQ(s.run("front.vindex_limits.units = 2; front.vindex_limits.voices = 2"), "");
    EXPECT_EQ(luab_load_db_index_text(s.L, "/db", (head + unit + unit).c_str()), 0);
    EXPECT_EQ(luab_load_db_index_text(s.L, "/db", (head + unit + unit + unit).c_str()), 31);
    EXPECT_EQ(luab_load_db_index_text(s.L, "/db", (head + "voice b\n" + unit).c_str()), 0);
    // head already declares main, so b makes two voices and c a third.
    EXPECT_EQ(luab_load_db_index_text(s.L, "/db", (head + "voice b\nvoice c\n" + unit).c_str()), 31);
    BinSpec three;
    three.nunit = 3;
    // Skips magic 4, version 4, voice count 4, "main" as 2 + 4, and unit count 4, leaving just the
    // unit record. Three copies of it are then over the unit limit of 2, and two copies with nunit
    // = 2 load.
    std::string u = three.bytes().substr(4 + 4 + 4 + 6 + 4);
    EXPECT_EQ(load_binary(s.L, three.bytes() + u + u), 32);
    three.nunit = 2;
    EXPECT_EQ(load_binary(s.L, three.bytes() + u), 0);
}

TEST(VoiceIndex, TruncatedTextNeverLoadsHalfAHeader)
{
    const std::string text = test_index_text();
    // The offset just past the header keyword and its version. Every cut shorter than this must
    // read as "not an index" (30).
    const size_t header_end = text.find("lirenta-voice-index 1") + strlen("lirenta-voice-index 1");
    EnglishState s;
    int loaded = 0;
    // Tries every prefix length, from empty to the whole text.
    for (size_t n = 0; n <= text.size(); n++) {
        int st = luab_load_db_index_text(s.L, "/db", text.substr(0, n).c_str());
        EXPECT_TRUE(st == 0 || st == 30 || st == 31 || st == 32) << n << ": " << st;
        if (n < header_end) EXPECT_EQ(st, 30) << n;
        if (st == 0) loaded++;
        EXPECT_EQ(lua_gettop(s.L), 0);
    }
    // At least one cut, such as the whole text, must load.
    EXPECT_GT(loaded, 0);
    /* a cut inside the number of a unit line still reads a number, but a
     * cut phoneme is not one of the set */
    EXPECT_EQ(luab_load_db_index_text(s.L, "/db", text.substr(0, text.size() - 2).c_str()), 32);
}

TEST(VoiceIndex, BinaryFaultsGiveStatus32)
{
    struct Case {
        const char* what;
        BinSpec spec;
        int status;
    };
    std::vector<Case> cases;
    // Each case starts from the valid BinSpec and applies one change through the lambda. The
    // stored spec is a copy, so cases do not affect one another.
    auto add = [&](const char* what, int status, auto change) {
        BinSpec b;
        change(b);
        cases.push_back({what, b, status});
    };
    add("valid", 0, [](BinSpec&) {});
    add("sub-library", 0, [](BinSpec& b) { b.sublib = "breathy"; });
    add("sub-library '-' is none", 0, [](BinSpec& b) { b.sublib = "-"; });
    add("transition unit", 0, [](BinSpec& b) { b.nph = 2; });
    add("magic", 32, [](BinSpec& b) { b.magic = "L7LX"; });
    add("text magic", 32, [](BinSpec& b) { b.magic = "lire"; });
    add("version 2", 32, [](BinSpec& b) { b.version = 2; });
    add("version 0", 32, [](BinSpec& b) { b.version = 0; });
    add("voice count huge", 32, [](BinSpec& b) { b.nvoice = 0xFFFFFFFFu; });
    add("voice count over the limit", 32, [](BinSpec& b) { b.nvoice = 4097; });
    // The count claims two voices, but only one name follows, so the unit bytes are read where the
    // second voice should be.
    add("voice count 2, one voice", 32, [](BinSpec& b) { b.nvoice = 2; });
    add("unit count huge", 32, [](BinSpec& b) { b.nunit = 0xFFFFFFFFu; });
    add("unit count over the limit", 32, [](BinSpec& b) { b.nunit = 2000001; });
    add("unit count 2, one unit", 32, [](BinSpec& b) { b.nunit = 2; });
    add("no unit", 32, [](BinSpec& b) {
        b.nunit = 0;
        b.write_unit = false;
    });
    add("voice index out of range", 32, [](BinSpec& b) { b.vi = 1; });
    add("voice index huge", 32, [](BinSpec& b) { b.vi = 0x80000000u; });
    add("phoneme count 0", 32, [](BinSpec& b) { b.nph = 0; });
    add("phoneme count 3", 32, [](BinSpec& b) { b.nph = 3; });
    // Any byte left over after the declared units makes the index invalid.
    add("a byte after the last unit", 32, [](BinSpec& b) { b.tail = "x"; });
    add("nan start", 32, [](BinSpec& b) { b.s = NAN; });
    add("infinite end", 32, [](BinSpec& b) { b.e = INFINITY; });
    add("start after junction", 32, [](BinSpec& b) { b.s = 0.05f; });
    add("junction after end", 32, [](BinSpec& b) { b.j = 0.7f; });
    add("pitch 200", 32, [](BinSpec& b) { b.pitch = 200.0f; });
    add("phoneme not in the set", 32, [](BinSpec& b) { b.ph = "zz"; });
    add("empty phoneme", 32, [](BinSpec& b) { b.ph = ""; });
    add("zero byte in a phoneme", 32, [](BinSpec& b) { b.ph = std::string("a\0a", 3); });
    add("empty entry", 32, [](BinSpec& b) { b.entry = ""; });
    add("blank in the entry", 32, [](BinSpec& b) { b.entry = "1 2"; });
    add("empty voice name", 32, [](BinSpec& b) { b.voice = ""; });
    add("voice name with a slash", 32, [](BinSpec& b) { b.voice = "../main"; });
    add("voice name with a newline", 32, [](BinSpec& b) { b.voice = "a\nb"; });

    EnglishState s;
    // Here the state is not reloaded between cases. Only the valid cases load, and each loads the
    // same one-voice index.
    for (const Case& c : cases) {
        EXPECT_EQ(load_binary(s.L, c.spec.bytes()), c.status) << c.what;
        EXPECT_EQ(lua_gettop(s.L), 0) << c.what;
    }

    /* a valid index cut at every length */
    const std::string bin = convert_index("to-binary", test_index_text());
    ASSERT_EQ(load_binary(s.L, bin), 0);
    // Every prefix shorter than the full binary, including zero bytes, must fail with 32. ASSERT
    // stops at the first cut that does not.
    for (size_t n = 0; n < bin.size(); n++)
        ASSERT_EQ(luab_load_db_index_binary(s.L, bin.data(), (int)n), 32) << "cut at " << n;
    // After all the failed cuts, the full index loaded just before is still in place.
    EXPECT_EQ(file_names(s.L), (std::vector<std::string>{"main", "soft"}));
    /* an index holding zero bytes reaches the reader whole */
    BinSpec z;
    z.entry = "0";
    std::string with_zeros = z.bytes();
    // The u32 fields, such as version 1, already contain zero bytes. This check makes sure a zero
    // is present before showing that the reader takes the whole length.
    ASSERT_NE(with_zeros.find('\0'), std::string::npos);
    EXPECT_EQ(load_binary(s.L, with_zeros), 0);
}

} // namespace test_voiceindex_cpp
