/*
 * Tests how ExtendedColourScheme reads colours from a property set, turns colours into property
 * text, and treats indices outside its table. SchemeFile gives each test a private temporary
 * folder. It writes key and value pairs through a juce::PropertiesFile saved as XML with
 * case-sensitive keys, and reads them back through fromPropertySet, so every round trip goes
 * through a real file on disk. withColour builds the expected result as the default scheme with
 * one entry replaced, so comparing whole schemes shows that exactly that one colour changed.
 */
#include "LookTestSupport.h"
#include "ui/ExtendedColourScheme.h"

#include <gtest/gtest.h>

#include <set>
#include "support/testpaths.h"

namespace ExtendedColourSchemeTest_cpp
{

namespace
{
using juce::uint32;

// A colour-scheme file written and read back by the framework's property
// file, as the editor opens them: XML, key names case-sensitive.
class SchemeFile
{
public:
    // Test programs run side by side: each file has a folder of its own.
    SchemeFile()
        : folder (lirenta::test::createTemporaryFolder ("lirenta-scheme-")),
          file (folder.getChildFile ("scheme.xml"))
    {
    }

    // The whole folder is removed when the SchemeFile goes out of scope, so no test leaves files
    // behind.
    ~SchemeFile() { folder.deleteRecursively(); }

    // The writer, the reader and the hand-written file test all use these same options.
    static juce::PropertiesFile::Options options()
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        // The case test depends on this: "WindowBackground" must not match the table's key.
        o.ignoreCaseOfKeyNames = false;
        o.millisecondsBeforeSaving = 3000;
        return o;
    }

    // Writes the values through a property file and saves it.
    void write (const std::vector<std::pair<juce::String, juce::String>>& values) const
    {
        juce::PropertiesFile props (file, options());
        for (const auto& [key, value] : values)
            props.setValue (key, value);
        // This assertion sits in a void helper, so a failure returns from write only and the
        // calling test carries on to read.
        ASSERT_TRUE (props.save());
    }

    ExtendedColourScheme read() const
    {
        // A new PropertiesFile loads the file afresh, so the result reflects what was saved to
        // disk, not the writer's memory.
        juce::PropertiesFile props (file, options());
        return ExtendedColourScheme::fromPropertySet (props);
    }

    const juce::File folder;
    const juce::File file;
};

// Every other entry keeps its default, so an equality check against this also proves that nothing
// else changed.
ExtendedColourScheme withColour (int index, uint32 argb)
{
    auto scheme = ExtendedColourScheme::getDefault();
    scheme.setUIColour (index, juce::Colour (argb));
    return scheme;
}

TEST (ExtendedColourScheme, FileWithOneKeyChangesOnlyThatColour)
{
    SchemeFile f;
    f.write ({ { "outline", "ff0000ff" } });
    EXPECT_EQ (f.read(), withColour (ExtendedColourScheme::outline, 0xff0000ff));
}

TEST (ExtendedColourScheme, ValuesAreParsedAsHexadecimalArgb)
{
    struct Case
    {
        const char* text;
        uint32 expected;
    };
    // As traced here, "#" and "0x" are skipped as non-digits, and six digits such as "555555"
    // leave the alpha at 00, giving a transparent colour.
    const Case cases[] = {
        { "#FF9C9C9C", 0xff9c9c9c },
        { "ff9c9c9c", 0xff9c9c9c },
        { "0xff9c9c9c", 0xff9c9c9c },
        { "1ff9c9c9c", 0xff9c9c9c }, // only the last eight digits count
        { "FF 9c-9C 9c", 0xff9c9c9c }, // other characters are skipped
        { "555555", 0x00555555 },
        { "", 0x00000000 },           // no digits: transparent black, not the default
        { "none", 0x0000000e },       // the one hexadecimal digit of the word
        { "xyz", 0x00000000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Each case gets a fresh file, so a key from an earlier case cannot carry over.
        SchemeFile f;
        f.write ({ { "noteBarFill", c.text } });
        EXPECT_EQ (f.read(), withColour (ExtendedColourScheme::noteBarFill, c.expected));
    }
}

TEST (ExtendedColourScheme, KeysFollowTheSetsOwnCaseRuleAndUnknownKeysAreIgnored)
{
    SchemeFile f;
    f.write ({ { "WindowBackground", "ff112233" }, { "noSuchColour", "ff445566" } });
    // Both keys are ignored: the first because the file's set is case-sensitive, the second
    // because no table entry has that key. The result is therefore the default.
    EXPECT_EQ (f.read(), ExtendedColourScheme::getDefault());

    // A set that ignores case takes the same key.
    juce::PropertySet lenient (true);
    lenient.setValue ("WindowBackground", "ff112233");
    EXPECT_EQ (ExtendedColourScheme::fromPropertySet (lenient),
               withColour (ExtendedColourScheme::windowBackground, 0xff112233));
}

TEST (ExtendedColourScheme, IndicesOutsideTheTable)
{
    auto scheme = ExtendedColourScheme::getDefault();
    // The values are below the table, one past its last entry, and far past it. For each one the
    // getter gives transparent black, the setter changes nothing and the key is empty.
    for (int index : { -1, (int) ExtendedColourScheme::numColours, 1000 })
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (scheme.getUIColour (index).getARGB(), 0x00000000u);
        scheme.setUIColour (index, juce::Colours::red);
        EXPECT_EQ (scheme, ExtendedColourScheme::getDefault());
        EXPECT_TRUE (ExtendedColourScheme::getKey (index).isEmpty());
    }
}

TEST (ExtendedColourScheme, ColoursAreWrittenWithoutLeadingZerosAndReadBack)
{
    struct Case
    {
        uint32 argb;
        const char* text;
    };
    // A zero alpha is dropped from the text, so 0x00555555 becomes "555555" and zero becomes "0".
    const Case cases[] = {
        { 0x00555555, "555555" },
        { 0x00000000, "0" },
        { 0xff303030, "ff303030" },
        { 0x0a0b0c0d, "a0b0c0d" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto text = ExtendedColourScheme::toPropertyText (juce::Colour (c.argb));
        EXPECT_EQ (text, juce::String (c.text));

        SchemeFile f;
        f.write ({ { "pianoRollHorizontalGrid", text } });

        // The file holds the text as it was written.
        auto xml = juce::parseXML (f.file);
        ASSERT_NE (xml, nullptr);
        // The file holds one key, so the first VALUE element is the one that was written.
        ASSERT_NE (xml->getChildByName ("VALUE"), nullptr);
        EXPECT_EQ (xml->getChildByName ("VALUE")->getStringAttribute ("val"), juce::String (c.text));

        // Reading the short text back restores the full ARGB, alpha included, because missing
        // leading digits count as zero.
        EXPECT_EQ (f.read().getUIColour (ExtendedColourScheme::pianoRollHorizontalGrid).getARGB(), c.argb);
    }
}

TEST (ExtendedColourScheme, AWholeSchemeSurvivesAFile)
{
    // Every colour distinct from its default and from each other.
    ExtendedColourScheme scheme;
    for (int i = 0; i < ExtendedColourScheme::numColours; ++i)
        scheme.setUIColour (i, juce::Colour ((uint32) (0x01020304u * (uint32) (i + 1)) ^ 0x80000000u));

    std::vector<std::pair<juce::String, juce::String>> values;
    std::set<juce::String> keys;
    for (int i = 0; i < ExtendedColourScheme::numColours; ++i)
    {
        values.emplace_back (ExtendedColourScheme::getKey (i), ExtendedColourScheme::toPropertyText (scheme.getUIColour (i)));
        keys.insert (ExtendedColourScheme::getKey (i));
    }
    // If two indices shared a key, one write would overwrite the other in the file, and the set
    // would then be smaller than numColours.
    EXPECT_EQ (keys.size(), (size_t) ExtendedColourScheme::numColours);

    SchemeFile f;
    f.write (values);
    EXPECT_EQ (f.read(), scheme);
}

TEST (ExtendedColourScheme, AHandWrittenSchemeFileSetsEveryColour)
{
    const juce::File file (juce::String (LIRENTA_TEST_DATA_DIR) + "/color-schemes/Daylight.xml");
    ASSERT_TRUE (file.existsAsFile());
    juce::PropertiesFile props (file, SchemeFile::options());
    const auto scheme = ExtendedColourScheme::fromPropertySet (props);

    // Every key of the file is one of the table's: no entry keeps its default.
    const auto defaults = ExtendedColourScheme::getDefault();
    for (int i = 0; i < ExtendedColourScheme::numColours; ++i)
        EXPECT_NE (scheme.getUIColour (i), defaults.getUIColour (i)) << ExtendedColourScheme::getKey (i);

    // Spot checks on two entries; the second has alpha 0xe0, which shows that alpha is read from
    // the file as well.
    EXPECT_EQ (scheme.getUIColour (ExtendedColourScheme::windowBackground).getARGB(), 0xffe8e4dau);
    EXPECT_EQ (scheme.getUIColour (ExtendedColourScheme::floatingBoxBackground).getARGB(), 0xe0f6f3ecu);
}

TEST (ExtendedColourScheme, ConstructionFromLeadingColours)
{
    // The first colour is passed as a Colour and the second as a raw uint32. They fill entries 0
    // and 1, and every other entry keeps its default.
    const ExtendedColourScheme scheme (juce::Colour (0xff010203), 0xff040506u);
    auto expected = ExtendedColourScheme::getDefault();
    expected.setUIColour (0, juce::Colour (0xff010203));
    expected.setUIColour (1, juce::Colour (0xff040506));
    EXPECT_EQ (scheme, expected);
}
}

} // namespace ExtendedColourSchemeTest_cpp
