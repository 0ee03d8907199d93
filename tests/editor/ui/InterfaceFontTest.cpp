// Faces taken out of font collections, and the installed faces the
// interface font is read from.

#include "editor/GuiTestEnvironment.h"
#include "ui/InterfaceFont.h"

#include <cstdint>
#include <vector>

namespace InterfaceFontTest_cpp
{

namespace
{
using Bytes = std::vector<std::uint8_t>;

void put32 (Bytes& b, size_t at, std::uint32_t v)
{
    if (b.size() < at + 4)
        b.resize (at + 4);
    b[at] = (std::uint8_t) (v >> 24);
    b[at + 1] = (std::uint8_t) (v >> 16);
    b[at + 2] = (std::uint8_t) (v >> 8);
    b[at + 3] = (std::uint8_t) v;
}

std::uint32_t get32 (const juce::MemoryBlock& b, size_t at)
{
    auto* p = static_cast<const std::uint8_t*> (b.getData()) + at;
    return (std::uint32_t) p[0] << 24 | (std::uint32_t) p[1] << 16 | (std::uint32_t) p[2] << 8 | p[3];
}

// A collection of two faces: face 0 has tables "AAAA" (5 bytes) and "SHRD";
// face 1 has "SHRD" alone, shared with face 0, as collections share tables.
Bytes twoFaceCollection()
{
    Bytes b;
    put32 (b, 0, 0x74746366);   // "ttcf"
    put32 (b, 4, 0x00010000);
    put32 (b, 8, 2);
    put32 (b, 12, 20);          // face 0's header
    put32 (b, 16, 64);          // face 1's header
    // face 0: version, 2 tables, then two records
    put32 (b, 20, 0x4f54544f); put32 (b, 24, 0x00020000); put32 (b, 28, 0);
    put32 (b, 32, 0x41414141); put32 (b, 36, 11); put32 (b, 40, 96); put32 (b, 44, 5);
    put32 (b, 48, 0x53485244); put32 (b, 52, 22); put32 (b, 56, 104); put32 (b, 60, 8);
    // face 1: version, 1 table
    put32 (b, 64, 0x4f54544f); put32 (b, 68, 0x00010000); put32 (b, 72, 0);
    put32 (b, 76, 0x53485244); put32 (b, 80, 22); put32 (b, 84, 104); put32 (b, 88, 8);
    b.resize (112);
    for (int i = 0; i < 5; ++i) b[96 + (size_t) i] = (std::uint8_t) ('a' + i);
    for (int i = 0; i < 8; ++i) b[104 + (size_t) i] = (std::uint8_t) ('0' + i);
    return b;
}
}

TEST (ExtractCollectionFace, TakesOneFaceWithItsOwnTablesOnly)
{
    const auto c = twoFaceCollection();

    // Face 1: header, one record, the shared table right after it.
    const auto one = extractCollectionFace (c.data(), c.size(), 1, 1000);
    ASSERT_EQ (one.getSize(), 12u + 16u + 8u);
    EXPECT_EQ (get32 (one, 0), 0x4f54544fu);
    EXPECT_EQ (get32 (one, 12), 0x53485244u);     // tag
    EXPECT_EQ (get32 (one, 16), 22u);             // checksum kept
    EXPECT_EQ (get32 (one, 20), 28u);             // offset in the new file
    EXPECT_EQ (get32 (one, 24), 8u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (one.getData()) + 28, 8), "01234567");

    // Face 0: the 5-byte table padded to 8, then the shared one.
    const auto zero = extractCollectionFace (c.data(), c.size(), 0, 1000);
    ASSERT_EQ (zero.getSize(), 12u + 32u + 8u + 8u);
    EXPECT_EQ (get32 (zero, 20), 44u);
    EXPECT_EQ (get32 (zero, 36), 52u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (zero.getData()) + 44, 5), "abcde");
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (zero.getData()) + 52, 8), "01234567");
}

TEST (ExtractCollectionFace, RefusesWhatIsNotInTheData)
{
    struct Case { const char* what; Bytes bytes; int index; size_t maxBytes; bool whole; };
    auto tableOutside = twoFaceCollection();
    put32 (tableOutside, 84, 108);                 // face 1's table runs past the end
    auto manyTables = twoFaceCollection();
    put32 (manyTables, 68, 0xffff0000);            // face 1 claims 65535 records
    auto headerOutside = twoFaceCollection();
    put32 (headerOutside, 16, 0xfffffff0);
    const Bytes single { 0x00, 0x01, 0x00, 0x00, 0x00, 0x00 };

    const Case cases[] = {
        { "index past the faces", twoFaceCollection(), 2, 1000, false },
        { "negative index", twoFaceCollection(), -1, 1000, false },
        { "table outside", tableOutside, 1, 1000, false },
        { "records outside", manyTables, 1, 1000, false },
        { "header outside", headerOutside, 1, 1000, false },
        { "truncated count", Bytes { 't', 't', 'c', 'f', 0, 1, 0, 0, 0 }, 0, 1000, false },
        { "too large", twoFaceCollection(), 0, 40, false },
        { "empty", Bytes(), 0, 1000, false },
        { "single font", single, 0, 1000, true },
        { "single font, face 1", single, 1, 1000, false },
    };

    for (const auto& k : cases)
    {
        const auto face = extractCollectionFace (k.bytes.data(), k.bytes.size(), k.index, k.maxBytes);
        if (k.whole)
            EXPECT_EQ (face, juce::MemoryBlock (k.bytes.data(), k.bytes.size())) << k.what;
        else
            EXPECT_TRUE (face.isEmpty()) << k.what;
    }
}

// Debian's CJK fonts live in one collection whose faces the framework's own
// list never shows; each family is read as its own face, and the default
// face has kana and hanzi.
TEST (InstalledFaces, FamiliesInsideACollectionAndTheCjkDefaultLoad)
{
    constexpr size_t max = 1u << 28;
    if (readInstalledFamily ("Noto Sans CJK JP", max).isEmpty())
        GTEST_SKIP() << "fonts-noto-cjk is not installed";

    struct Case { const char* setting; const char* family; const char* style; };
    for (auto k : { Case { "Noto Sans CJK JP", "Noto Sans CJK JP", "Regular" },
                    Case { "noto sans cjk kr", "Noto Sans CJK KR", "Regular" },
                    Case { "DejaVu Sans", "DejaVu Sans", "Book" } })
    {
        const auto data = readInstalledFamily (k.setting, max);
        ASSERT_FALSE (data.isEmpty()) << k.setting;
        auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        EXPECT_EQ (typeface->getName(), k.family);
        EXPECT_EQ (typeface->getStyle(), k.style) << k.setting;   // not the bold or oblique face
        EXPECT_EQ (drawsEveryCharacter (*typeface, cjkSampleText()), juce::String (k.family).contains ("CJK")) << k.setting;
    }

    for (auto* absent : { "", "No Such Family", "Noto Sans CJK" })
        EXPECT_TRUE (readInstalledFamily (absent, max).isEmpty()) << absent;

    const auto cjk = readInstalledCjkFace (max);
    ASSERT_FALSE (cjk.isEmpty());
    auto typeface = juce::Typeface::createSystemTypefaceFor (cjk.getData(), cjk.getSize());
    EXPECT_TRUE (drawsEveryCharacter (*typeface, cjkSampleText())) << typeface->getName();
}

} // namespace InterfaceFontTest_cpp
