/*
 * Finds and loads fonts for the interface: the look-and-feel's interface font, a test of whether a
 * typeface draws some text, and fontconfig lookups that return the raw bytes of one installed
 * face. Each lookup picks a file path and a face index. readFace then loads the file and passes it
 * to extractCollectionFace, which turns one face of a TrueType collection into a file of its own,
 * or passes a single-face file through when the index is 0. Reader checks every read against the
 * data, every result is capped at maxBytes, and an empty MemoryBlock means no face.
 */
#include "ui/InterfaceFont.h"

#include "ui/ApplicationServices.h"

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <cstring>
#include <vector>

juce::Font getInterfaceFontFor (juce::Component& component)
{
    // The application's look-and-feel wins; next comes the component's own, if it is an
    // ExtendedLookAndFeel; otherwise a plain font of height 14.
    if (ApplicationServices::getInstance() != nullptr)
        return ApplicationServices::getExtendedLookAndFeel().getInterfaceFont();

    if (auto* look = dynamic_cast<juce::ExtendedLookAndFeel*> (&component.getLookAndFeel()))
        return look->getInterfaceFont();

    return juce::Font (14.0f);
}

namespace
{
// U+0378: unassigned, so every face draws it with its missing glyph.
constexpr juce::juce_wchar unassignedCodePoint = 0x0378;

juce::Path outlineOf (juce::Typeface& typeface, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

    juce::Path outline;
    // A character that maps to more or fewer than one glyph gives an empty path, which
    // drawsEveryCharacter counts as not drawn.
    if (glyphs.size() == 1)
        typeface.getOutlineForGlyph (glyphs.getFirst(), outline);
    return outline;
}

// Big-endian reads that fail outside the data.
struct Reader
{
    const std::uint8_t* data;
    size_t size;

    bool u32 (std::uint64_t at, std::uint32_t& value) const
    {
        // Checking at against size first keeps size - at from wrapping around, and at + 4 is never
        // computed. For example, with size 10 and at 7, three bytes are left, so the read fails.
        if (at > size || size - at < 4)
            return false;
        value = (std::uint32_t) data[at] << 24 | (std::uint32_t) data[at + 1] << 16
              | (std::uint32_t) data[at + 2] << 8 | (std::uint32_t) data[at + 3];
        return true;
    }

    bool u16 (std::uint64_t at, std::uint32_t& value) const
    {
        if (at > size || size - at < 2)
            return false;
        value = (std::uint32_t) data[at] << 8 | (std::uint32_t) data[at + 1];
        return true;
    }
};

void putU32 (std::uint8_t* p, std::uint32_t v)
{
    p[0] = (std::uint8_t) (v >> 24);
    p[1] = (std::uint8_t) (v >> 16);
    p[2] = (std::uint8_t) (v >> 8);
    p[3] = (std::uint8_t) v;
}

struct FaceFile
{
    juce::String path;
    int index = -1;
};

juce::MemoryBlock readFace (const FaceFile& face, size_t maxBytes)
{
    const juce::File file (face.path);

    // The size is checked before loading, so a file larger than maxBytes is never read into
    // memory; a negative index also gives an empty result.
    if (face.index < 0 || ! file.existsAsFile() || file.getSize() <= 0 || (juce::uint64) file.getSize() > maxBytes)
        return {};

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return {};

    return extractCollectionFace (bytes.getData(), bytes.getSize(), face.index, maxBytes);
}

FaceFile faceFileOf (FcPattern* font)
{
    FcChar8* path = nullptr;
    int index = 0;

    if (FcPatternGetString (font, FC_FILE, 0, &path) != FcResultMatch || path == nullptr)
        return {};

    // If the pattern has no index, index stays 0, the first face.
    FcPatternGetInteger (font, FC_INDEX, 0, &index);
    return { juce::String::fromUTF8 (reinterpret_cast<const char*> (path)), index };
}

bool hasFamily (FcPattern* font, const juce::String& family)
{
    FcChar8* name = nullptr;

    // Fontconfig can give a face more than one family name; the face is accepted if any of them
    // matches, ignoring case.
    for (int i = 0; FcPatternGetString (font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (name != nullptr && family.equalsIgnoreCase (juce::String::fromUTF8 (reinterpret_cast<const char*> (name))))
            return true;

    return false;
}

// How far a face is from a regular upright one (0: it is).
int distanceFromRegular (FcPattern* font)
{
    // A property the pattern lacks keeps its regular default and adds nothing to the distance.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
    FcPatternGetInteger (font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger (font, FC_SLANT, 0, &slant);
    FcPatternGetInteger (font, FC_WIDTH, 0, &width);
    // A unit of slant difference counts ten times as much as a unit of weight or width, so an
    // upright face beats an italic one even when its weight is further off.
    return std::abs (weight - FC_WEIGHT_REGULAR) + std::abs (slant - FC_SLANT_ROMAN) * 10
         + std::abs (width - FC_WIDTH_NORMAL);
}
}

bool drawsEveryCharacter (juce::Typeface& typeface, const juce::String& text)
{
    // Faces that draw unknown characters with a visible box give a non-empty outline; comparing
    // each outline with this one catches that box.
    const auto missing = outlineOf (typeface, unassignedCodePoint);

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        // Whitespace has no outline in any face, so it is skipped; for empty or all-whitespace
        // text the result is true.
        if (juce::CharacterFunctions::isWhitespace (c))
            continue;

        const auto outline = outlineOf (typeface, c);

        if (outline.isEmpty() || outline == missing)
            return false;
    }

    return true;
}

juce::String cjkSampleText()
{
    return juce::String (juce::CharPointer_UTF8 ("\xe3\x81\x82\xe3\x82\xa2\xe4\xb8\xad\xe8\xaf\xad"));   // あア中语
}

juce::MemoryBlock extractCollectionFace (const void* data, size_t size, int index, size_t maxBytes)
{
    const Reader in { static_cast<const std::uint8_t*> (data), size };
    std::uint32_t tag = 0;

    if (data == nullptr || index < 0 || ! in.u32 (0, tag))
        return {};

    if (tag != 0x74746366)      // "ttcf"
        return index == 0 && size <= maxBytes ? juce::MemoryBlock (data, size) : juce::MemoryBlock();

    std::uint32_t numFonts = 0, offset = 0;

    // A collection has its face count at byte 8 and one four-byte face offset per face from byte
    // 12.
    if (! in.u32 (8, numFonts) || (std::uint32_t) index >= numFonts || ! in.u32 (12 + 4 * (std::uint64_t) index, offset))
        return {};

    std::uint32_t numTables = 0;

    // The face's table count is at its offset plus 4, and its 16-byte table records start at
    // offset plus 12.
    if (! in.u16 ((std::uint64_t) offset + 4, numTables) || numTables == 0)
        return {};

    struct Table { std::uint32_t tag, checksum, offset, length; };
    std::vector<Table> tables (numTables);
    std::uint64_t total = 12 + 16 * (std::uint64_t) numTables;

    for (std::uint32_t t = 0; t < numTables; ++t)
    {
        const auto record = (std::uint64_t) offset + 12 + 16 * (std::uint64_t) t;
        auto& table = tables[t];

        if (! in.u32 (record, table.tag) || ! in.u32 (record + 4, table.checksum)
            || ! in.u32 (record + 8, table.offset) || ! in.u32 (record + 12, table.length))
            return {};

        // A table that runs past the end of the data rejects the whole face, so the copy below
        // never reads outside the data.
        if ((std::uint64_t) table.offset + table.length > size)
            return {};

        // Worked example: two tables of lengths 5 and 8 give 12 + 32 = 44, then 44 + 8 + 8 = 60
        // bytes, with the tables placed at 44 and 52.
        total += ((std::uint64_t) table.length + 3) & ~(std::uint64_t) 3;

        if (total > maxBytes)
            return {};
    }

    // The block is zeroed, so the padding after each table is zero bytes.
    juce::MemoryBlock out ((size_t) total, true);
    auto* o = static_cast<std::uint8_t*> (out.getData());

    // The face's own header (version and search fields), then its table
    // records pointing into the new file, then the tables, each padded to
    // four bytes.
    std::memcpy (o, in.data + offset, 12);
    std::uint64_t next = 12 + 16 * (std::uint64_t) numTables;

    for (std::uint32_t t = 0; t < numTables; ++t)
    {
        const auto& table = tables[t];
        auto* record = o + 12 + 16 * (size_t) t;
        putU32 (record, table.tag);
        putU32 (record + 4, table.checksum);
        putU32 (record + 8, (std::uint32_t) next);
        putU32 (record + 12, table.length);

        if (table.length > 0)
            std::memcpy (o + next, in.data + table.offset, table.length);

        next += ((std::uint64_t) table.length + 3) & ~(std::uint64_t) 3;
    }

    return out;
}

juce::MemoryBlock readInstalledFamily (const juce::String& family, size_t maxBytes)
{
    // A blank family name would not name any family, so nothing is looked up.
    if (family.trim().isEmpty())
        return {};

    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toRawUTF8()));
    FcObjectSet* objects = FcObjectSetBuild (FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
    FcFontSet* fonts = FcFontList (nullptr, pattern, objects);

    // The face nearest to regular upright; among equals the first by file
    // and index, so the choice does not depend on fontconfig's order.
    FaceFile best;
    int bestDistance = 0;

    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i)
    {
        auto* font = fonts->fonts[i];

        if (! hasFamily (font, family))
            continue;

        const auto face = faceFileOf (font);
        const auto distance = distanceFromRegular (font);

        if (face.path.isEmpty())
            continue;

        if (best.path.isEmpty() || distance < bestDistance
            || (distance == bestDistance && (face.path < best.path || (face.path == best.path && face.index < best.index))))
        {
            best = face;
            bestDistance = distance;
        }
    }

    // Each fontconfig object created above is destroyed on every path before the file is read.
    if (fonts != nullptr)
        FcFontSetDestroy (fonts);
    FcObjectSetDestroy (objects);
    FcPatternDestroy (pattern);

    return best.path.isEmpty() ? juce::MemoryBlock() : readFace (best, maxBytes);
}

juce::MemoryBlock readInstalledCjkFace (size_t maxBytes)
{
    const auto sample = cjkSampleText();
    FcCharSet* wanted = FcCharSetCreate();

    // The wanted set holds every character of the sample text.
    for (auto p = sample.getCharPointer(); ! p.isEmpty();)
        FcCharSetAddChar (wanted, (FcChar32) p.getAndAdvance());

    // Asks for a sans-serif face for Japanese that covers the sample; the substitutions fill in
    // the configured and default values before sorting.
    FcPattern* pattern = FcNameParse (reinterpret_cast<const FcChar8*> ("sans-serif:lang=ja"));
    FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort (nullptr, pattern, FcTrue, nullptr, &result);
    FaceFile chosen;

    // Takes the first face in fontconfig's order whose own character set contains every sample
    // character; if none does, the result is empty.
    for (int i = 0; sorted != nullptr && i < sorted->nfont && chosen.path.isEmpty(); ++i)
    {
        FcCharSet* has = nullptr;

        if (FcPatternGetCharSet (sorted->fonts[i], FC_CHARSET, 0, &has) == FcResultMatch && has != nullptr
            && FcCharSetIsSubset (wanted, has))
            chosen = faceFileOf (sorted->fonts[i]);
    }

    if (sorted != nullptr)
        FcFontSetDestroy (sorted);
    FcPatternDestroy (pattern);
    FcCharSetDestroy (wanted);

    return chosen.path.isEmpty() ? juce::MemoryBlock() : readFace (chosen, maxBytes);
}
