// Descriptor files of voice databases: reading settings.xml and the legacy
// settings.ini, writing settings.xml, and the sub-library chosen for a pitch.
#include "VoiceDbTestSupport.h"

#include "voicedb/VoiceDatabaseInfo.h"

#include <cmath>

namespace VoiceDatabaseInfoTest_cpp
{

using namespace voicedbtest;

namespace
{
    // Each test gets a new temporary folder, deleted in TearDown. readXml writes the text as
    // settings.xml and constructs from that file. readIni writes settings.ini and calls
    // loadFromIni on a default-constructed info.
    class DescriptorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = lirenta::test::createTemporaryFolder ("lirenta-descriptor-");
            ASSERT_TRUE (folder.isDirectory());
        }

        // With false, deleteRecursively does not follow symbolic links.
        void TearDown() override { folder.deleteRecursively (false); }

        VoiceDatabaseInfo readXml (const juce::String& text)
        {
            return VoiceDatabaseInfo (writeFile (folder.getChildFile ("settings.xml"), text));
        }

        VoiceDatabaseInfo readIni (const juce::String& text)
        {
            VoiceDatabaseInfo info;
            info.loadFromIni (writeFile (folder.getChildFile ("settings.ini"), text));
            return info;
        }

        juce::File folder;
    };

    // Range is a flat copy of a sub-library's name, default flag and pitch range, so whole lists
    // compare with one EXPECT_EQ.
    struct Range
    {
        juce::String name;
        bool isDefault;
        int low, high;
    };

    std::vector<Range> rangesOf (const VoiceDatabaseInfo& info)
    {
        std::vector<Range> r;

        for (const auto& s : info.subLibraries)
            r.push_back ({ s.name, s.isDefault, s.pitchRangeLow, s.pitchRangeHigh });

        return r;
    }

    bool operator== (const Range& a, const Range& b)
    {
        return a.name == b.name && a.isDefault == b.isDefault && a.low == b.low && a.high == b.high;
    }

    // Google Test finds PrintTo next to the type, so a failure prints "{name, default, low..high}"
    // instead of raw bytes.
    void PrintTo (const Range& r, std::ostream* os)
    {
        *os << "{" << r.name << (r.isDefault ? ", default, " : ", ") << r.low << ".." << r.high << "}";
    }

    // subLibraryXml wraps the given VALUE elements in one SubLibrary inside an otherwise valid
    // Database descriptor.
    juce::String subLibraryXml (const juce::String& values)
    {
        return "<Database name=\"V\" language=\"english\" phoneset=\"arpabet\"><SubLibrary>"
               + values + "</SubLibrary></Database>";
    }
}

TEST_F (DescriptorTest, ReadsEveryFieldOfASettingsXml)
{
    // The root's name ("Voice") is not checked. SubLibrary and Defaults match in any case
    // ("sublibrary", "DEFAULTS"), "Other" is ignored, CRLF line ends are read, and version "012"
    // reads as 12. A sub-library without range keys gets 0..0.
    const auto info = readXml (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Voice name=\"Aoi\" language=\"japanese\" phoneset=\"romaji\" version=\"012\">\r\n"
        "  <SubLibrary><VALUE name=\"name\" val=\"soft\"/><VALUE name=\"isDefault\" val=\"1\"/></SubLibrary>\r\n"
        "  <sublibrary><VALUE name=\"name\" val=\"high\"/><VALUE name=\"isDefault\" val=\"0\"/>\r\n"
        "    <VALUE name=\"pitchRangeLow\" val=\"60\"/><VALUE name=\"pitchRangeHigh\" val=\"84\"/></sublibrary>\r\n"
        "  <Other><VALUE name=\"name\" val=\"ignored\"/></Other>\r\n"
        "  <DEFAULTS><VALUE name=\"lyric\" val=\"a\"/><VALUE name=\"tension\" val=\"0.25\"/>\r\n"
        "    <VALUE name=\"gender\" val=\"-0.5\"/><VALUE name=\"fF0Vbr\" val=\"5.5\"/></DEFAULTS>\r\n"
        "  <Defaults><VALUE name=\"gender\" val=\"0.125\"/><VALUE name=\"dF0Jitter\"/></Defaults>\r\n"
        "</Voice>\r\n");

    EXPECT_TRUE (info.valid);
    EXPECT_EQ (info.name, "Aoi");
    EXPECT_EQ (info.language, "japanese");
    EXPECT_EQ (info.phoneset, "romaji");
    EXPECT_EQ (info.version, 12);
    EXPECT_EQ (info.folder, folder);
    EXPECT_EQ (rangesOf (info), (std::vector<Range> { { "soft", true, 0, 0 }, { "high", false, 60, 84 } }));
    EXPECT_EQ (info.defaults.lyric, "a");
    EXPECT_EQ (info.defaults.tension, 0.25f);
    // The second Defaults element overrides only the keys it repeats. tension and fF0Vbr from the
    // first element still stand.
    EXPECT_EQ (info.defaults.gender, 0.125f);       // the later Defaults element wins
    EXPECT_EQ (info.defaults.fF0Vbr, 5.5f);
    EXPECT_TRUE (isUnset (info.defaults.dF0Jitter));  // a VALUE without "val" does not count
    EXPECT_TRUE (isUnset (info.defaults.breathiness));
}

TEST_F (DescriptorTest, SubLibraryValuesAndRanges)
{
    // Traces: a lone pitchRangeLow 70 gives a high of 256, and a lone high 50 gives a low of 0.
    // Low 70 with high 50 raises the high to 70. isDefault "2" counts as true, but "yes" reads as
    // 0. " +48xyz" reads as 48, and "99999999999" stops at INT_MAX. A missing name gives "".
    const struct { const char* values; Range expected; } cases[] = {
        { "<VALUE name=\"name\" val=\"A\"/>", { "A", false, 0, 0 } },
        { "<VALUE name=\"name\" val=\"A\"/><VALUE name=\"pitchRangeLow\" val=\"70\"/>", { "A", false, 70, 256 } },
        { "<VALUE name=\"name\" val=\"A\"/><VALUE name=\"pitchRangeHigh\" val=\"50\"/>", { "A", false, 0, 50 } },
        { "<VALUE name=\"name\" val=\"A\"/><VALUE name=\"pitchRangeLow\" val=\"70\"/><VALUE name=\"pitchRangeHigh\" val=\"50\"/>",
          { "A", false, 70, 70 } },
        { "<VALUE name=\"isDefault\" val=\"2\"/>", { "", true, 0, 0 } },
        { "<VALUE name=\"name\" val=\"A\"/><VALUE name=\"isDefault\" val=\"yes\"/>", { "A", false, 0, 0 } },
        // A repeated key keeps the later value; names are case-sensitive.
        { "<VALUE name=\"name\" val=\"A\"/><VALUE name=\"name\" val=\"B\"/><VALUE name=\"Name\" val=\"C\"/>", { "B", false, 0, 0 } },
        // Integers as C reads them: white space and a sign, up to the first other character.
        { "<VALUE name=\"name\" val=\"A\"/><VALUE name=\"pitchRangeLow\" val=\" +48xyz\"/><VALUE name=\"pitchRangeHigh\" val=\"99999999999\"/>",
          { "A", false, 48, 2147483647 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (rangesOf (readXml (subLibraryXml (c.values))), std::vector<Range> { c.expected }) << c.values;
}

TEST_F (DescriptorTest, VersionTexts)
{
    // The version reads like a C integer: absent gives 0, "001" gives 1, "12abc" gives 12, " -7"
    // gives -7 and "x1" gives 0.
    const struct { const char* attribute; int version; } cases[] = {
        { "", 0 }, { " version=\"001\"", 1 }, { " version=\"12abc\"", 12 }, { " version=\" -7\"", -7 }, { " version=\"x1\"", 0 },
    };

    for (const auto& c : cases)
    {
        const auto info = readXml (juce::String ("<Database name=\"V\" language=\"english\" phoneset=\"arpabet\"")
                                   + c.attribute + "/>");
        EXPECT_TRUE (info.valid);
        EXPECT_EQ (info.version, c.version) << c.attribute;
    }
}

TEST_F (DescriptorTest, DescriptorsThatAreNotListed)
{
    // None of these are valid. folder is set whenever the XML parsed, even if attributes are
    // missing or not engine identifiers, and left empty otherwise, so comparing it with the
    // fixture folder tells parsed from not.
    const struct { const char* text; bool parsed; } cases[] = {
        { "<Database language=\"english\" phoneset=\"arpabet\"/>", true },                   // no name
        { "<Database name=\"V\" phoneset=\"arpabet\"/>", true },                             // no language
        { "<Database name=\"V\" language=\"english\"/>", true },                             // no phoneme set
        { "<Database name=\"V\" language=\"../x\" phoneset=\"arpabet\"/>", true },
        { "<Database name=\"V\" language=\"english\" phoneset=\"a/b\"/>", true },
        { "<Database name=\"V\" language=\"eng lish\" phoneset=\"arpabet\"/>", true },
        { "Database name=V language=english phoneset=arpabet", false },                       // no XML
        { "<Database name=\"V\" language=\"english\" phoneset=\"arpabet>", false },          // not well formed
        { "", false },
        // No document type: its entities could expand without end.
        { "<!DOCTYPE d [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
          "<Database name=\"&b;\" language=\"english\" phoneset=\"arpabet\"/>", false },
    };

    for (const auto& c : cases)
    {
        const auto info = readXml (c.text);
        EXPECT_FALSE (info.valid) << c.text;
        EXPECT_EQ (info.folder == folder, c.parsed) << c.text;
    }

    // Nesting the parser would descend into without end, and files larger
    // than any descriptor, are not parsed.
    std::string deep ("<Database name=\"V\" language=\"english\" phoneset=\"arpabet\">");

    // A hundred thousand unclosed "<a>" elements: the document is refused before parsing, so
    // folder stays empty.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";

    EXPECT_EQ (readXml (deep).folder, juce::File());

    juce::String large ("<Database name=\"V\" language=\"english\" phoneset=\"arpabet\"><!--");
    // A comment padded with maxDescriptorBytes characters pushes the file past the limit. A
    // missing file is invalid too.
    large << juce::String::repeatedString ("x", (int) VoiceDatabaseInfo::maxDescriptorBytes) << "--></Database>";
    EXPECT_FALSE (readXml (large).valid);
    EXPECT_FALSE (VoiceDatabaseInfo (folder.getChildFile ("absent.xml")).valid);
}

TEST (EngineIdentifiers, OnlyLettersDigitsUnderscoreAndDash)
{
    // Identifiers are 1 to 64 ASCII letters, digits, '_' or '-'. Accented letters, dot, space,
    // path characters, newline and '~' fail. 64 characters pass and 65 fail.
    for (const auto* ok : { "english", "japanese", "mandarin", "arpabet", "romaji", "pinyin_c", "xsampa", "X-2" })
        EXPECT_TRUE (isEngineIdentifier (ok)) << ok;

    for (const auto* bad : { "", "../x", "a/b", "a\\b", "a.b", "a b", "\xc3\xa9t\xc3\xa9", "a\nb", "~" })
        EXPECT_FALSE (isEngineIdentifier (juce::String::fromUTF8 (bad))) << bad;

    EXPECT_TRUE (isEngineIdentifier (juce::String::repeatedString ("a", 64)));
    EXPECT_FALSE (isEngineIdentifier (juce::String::repeatedString ("a", 65)));
}

TEST_F (DescriptorTest, WritesTheDocumentTheReaderReadsBack)
{
    VoiceDatabaseInfo info;
    // The name mixes non-ASCII text with '&' and '<', which must survive escaping. The floats
    // include the largest finite float and a tiny value, to test exact round trips.
    info.name = juce::String::fromUTF8 ("Mei \xe6\xa2\x85 & <co>");
    info.language = "mandarin";
    info.phoneset = "xsampa";
    info.version = 7;
    info.subLibraries = { { "soft", true, 0, 0 }, { "high", false, 60, 84 }, { "empty", false, 60, 60 } };
    info.defaults.lyric = juce::String::fromUTF8 ("\xe5\x95\xa6");
    info.defaults.tension = 0.1f;
    info.defaults.dF0Vbr = 1.0e-7f;
    info.defaults.fF0Vbr = 3.4028235e38f;
    info.defaults.dF0Jitter = -123456.789f;

    const auto file = folder.getChildFile ("settings.xml");
    ASSERT_TRUE (info.writeToFile (file).wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = bytes.toString();
    // The header is followed by a blank line, and every line end in the file is CRLF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Database name=")) << text;
    EXPECT_TRUE (text.contains ("version=\"007\"")) << text;
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\r'));

    const VoiceDatabaseInfo back (file);
    EXPECT_TRUE (back.valid);
    EXPECT_EQ (back.name, info.name);
    EXPECT_EQ (back.version, 7);
    // "empty" (60..60) reads back as 0..0, because an empty range writes no range keys.
    EXPECT_EQ (rangesOf (back), (std::vector<Range> { { "soft", true, 0, 0 }, { "high", false, 60, 84 }, { "empty", false, 0, 0 } }));
    EXPECT_TRUE (back.defaults.isSameAs (info.defaults));   // floats read back to the same float

    // The range keys are written only for a non-empty range.
    const auto xml = info.createXml();
    // Children 0 to 2 are the sub-libraries. Each has name and isDefault, and "high" adds its two
    // range keys.
    EXPECT_EQ (xml->getChildElement (0)->getNumChildElements(), 2);
    EXPECT_EQ (xml->getChildElement (1)->getNumChildElements(), 4);
    EXPECT_EQ (xml->getChildElement (2)->getNumChildElements(), 2);

    // Negative and wide versions keep the three-digit form of "%03d".
    info.version = -5;
    // The width 3 of "%03d" counts the minus sign, so -5 gives "-05". 1234 is wider and is not
    // cut.
    EXPECT_EQ (info.createXml()->getStringAttribute ("version"), "-05");
    info.version = 1234;
    EXPECT_EQ (info.createXml()->getStringAttribute ("version"), "1234");
}

TEST (DescriptorDefaults, WrittenInKeyOrderAndOnlyWhenSet)
{
    DBDefaults d;
    // With nothing set, createDefaultsXml gives a bare Defaults element.
    EXPECT_EQ (createDefaultsXml (d)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()), "<Defaults/>");

    d.dF0Jitter = 1.0f;
    d.tension = 0.5f;
    d.lyric = "la";
    const auto xml = createDefaultsXml (d);
    juce::StringArray keys;

    for (auto* v : xml->getChildIterator())
        keys.add (v->getStringAttribute ("name") + "=" + v->getStringAttribute ("val"));

    // Keys come out in a fixed order, not the order they were set. 0.5 is written "0.5" and 1.0 is
    // written "1.0".
    EXPECT_EQ (keys, juce::StringArray ({ "lyric=la", "tension=0.5", "dF0Jitter=1.0" }));
}

TEST_F (DescriptorTest, ReadsALegacyIni)
{
    // [master] gives name, language and phoneset; "other" is ignored. In [sublibraries],
    // "=default" marks a default and "low-high" sets a range. The last line needs no line end. The
    // ini has no version or defaults, so these stay 0 and unset.
    const auto info = readIni ("[master]\r\nname=Old Voice\r\nlanguage=english\r\nphoneset=arpabet\r\nother=x\r\n"
                               "[sublibraries]\r\nSoft=default\r\nHigh=60-84");
    EXPECT_TRUE (info.valid);
    EXPECT_EQ (info.name, "Old Voice");
    EXPECT_EQ (info.version, 0);
    EXPECT_EQ (info.folder, folder);
    EXPECT_EQ (rangesOf (info), (std::vector<Range> { { "Soft", true, 0, 0 }, { "High", false, 60, 84 } }));
    EXPECT_TRUE (info.defaults.isSameAs (DBDefaults()));
}

TEST_F (DescriptorTest, LegacyIniLines)
{
    const juce::String master ("[master]\nname=V\nlanguage=english\nphoneset=arpabet\n");
    // A high end below the low, or missing or unreadable, ends up equal to the low: "84-60" gives
    // 84..84, while "60" and " 60-x" give 60..60. "Default" does not match "default", so D is not
    // a default.
    const struct { juce::String text; std::vector<Range> expected; } cases[] = {
        { master + "[sublibraries]\nHigh=84-60", { { "High", false, 84, 84 } } },
        { master + "[sublibraries]\nHigh=60", { { "High", false, 60, 60 } } },
        { master + "[sublibraries]\nHigh= 60-x", { { "High", false, 60, 60 } } },
        // A text ending in a line end has a last, empty line: one more sub-library.
        { master + "[sublibraries]\nHigh=60-84\n", { { "High", false, 60, 84 }, { "", false, 0, 0 } } },
        // Lone CR line ends; a line without "=" is a name with an empty value.
        { "[master]\rname=V\rlanguage=english\rphoneset=arpabet\r[sublibraries]\rA\rB=default",
          { { "A", false, 0, 0 }, { "B", true, 0, 0 } } },
        // Lines before the first header and in other sections are ignored;
        // comparisons are case-sensitive.
        { "A=1-2\n" + master + "[other]\nB=1-2\n[SUBLIBRARIES]\nC=1-2\n[sublibraries]\nD=Default", { { "D", false, 0, 0 } } },
    };

    for (const auto& c : cases)
    {
        const auto info = readIni (c.text);
        EXPECT_TRUE (info.valid) << c.text;
        EXPECT_EQ (rangesOf (info), c.expected) << c.text;
    }

    // Header lines need both brackets; keys are not trimmed.
    const auto info = readIni ("[master\nname=V\n[master]\nname =W\nlanguage=english\nphoneset=arpabet");
    EXPECT_EQ (info.name, "");
    EXPECT_FALSE (info.valid);
}

TEST (SubLibraryForPitch, FirstMatchingRangeElseLastDefault)
{
    // At pitch 60 the first non-default sub-library whose low..high holds the pitch wins; the high
    // end is excluded. So B 48..60 misses and C 60..72 is chosen, and E 60..60 never matches.
    // Without a match the last default is chosen (B in the third case), or "" when there is none.
    const struct { std::vector<SubLibraryInfo> subs; const char* expected; } cases[] = {
        { { { "A", true, 0, 0 }, { "B", false, 48, 60 }, { "C", false, 60, 72 } }, "C" },
        { { { "B", false, 48, 60 } }, "" },
        { { { "A", true, 0, 0 }, { "B", true, 0, 0 } }, "B" },
        { { { "B", false, 60, 72 }, { "C", false, 55, 65 }, { "A", true, 0, 0 } }, "B" },
        { { { "A", true, 0, 100 }, { "E", false, 60, 60 } }, "A" },   // a default's range does not count
        { {}, "" },
    };

    for (const auto& c : cases)
    {
        VoiceDatabaseInfo info;
        info.subLibraries = c.subs;
        EXPECT_EQ (info.subLibraryForPitch (60), c.expected);
    }
}

} // namespace VoiceDatabaseInfoTest_cpp
