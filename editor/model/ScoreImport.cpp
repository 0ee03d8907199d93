/*
 * Shared helpers of the score importers: the chooser's default answers, emptying and completing a
 * project, step curves built from controller points, and text decoding from raw bytes (UTF-8, then
 * Shift-JIS through iconv, then one character per byte). Before a text reaches the framework's
 * parsers, the JSON nesting is checked by a scan, and the XML by a raw-text scan for nesting,
 * document types and processing instructions plus an expat pass for well-formedness and attribute
 * bounds. Readers then validate each value with the require functions, which throw a ScoreRefusal
 * instead of clamping. readOrRefuse or placeRefusals catches it, and TextPlaces, which builds its
 * line table once and reuses it, supplies the "Line, column" prefix.
 */
#include "ScoreImport.h"

#include <expat.h>
#include <iconv.h>

#include <cerrno>
#include <string>
#include <algorithm>
#include <unordered_set>

#include <locale>
#include <sstream>

//==============================================================================
juce::Array<bool> ScoreImportChooser::showMidiExportTrackChooser (const Project& project)
{
    // The default answers as if the dialog were confirmed unchanged, so it returns the ticks the
    // dialog first shows.
    return midiExportInitialTicks (project);
}

juce::Array<bool> ScoreImportChooser::showMidiImportTrackChooser (const juce::Array<MidiImportTrackInfo>& rows)
{
    juce::Array<bool> ticks;

    // Rows without notes, such as a slot holding only meta events, start unticked; one flag is
    // added per row, in row order.
    for (const auto& r : rows)
        ticks.add (r.noteCount > 0);

    return ticks;
}

juce::Array<bool> midiExportInitialTicks (const Project& project)
{
    juce::Array<bool> ticks;

    // Display order, so flag p matches the p-th row of the export chooser.
    for (const auto* t : project.getTracksInDisplayOrder())
    {
        const auto m = t->getMixer();
        ticks.add (! m.muted && m.engineOn);
    }

    return ticks;
}

juce::String midiImportRowLabel (const MidiImportTrackInfo& row, int index)
{
    juce::String s;
    // The index is 0-based but shown from 1: index 0 with 12 notes from C3 to G4 gives "Track 1
    // (12 notes, C3 - G4", and the closing parenthesis is added on return.
    s << TRANS ("Track") << " " << (index + 1) << " (" << row.noteCount << " " << TRANS ("notes") << ", "
      << row.getLowestNoteName() << " - " << row.getHighestNoteName();

    const auto families = row.getInstrumentFamilyNames();

    if (! families.isEmpty())
        s << ", " << families.joinIntoString (", ");

    return s + ")";
}

//==============================================================================
void emptyProjectForImport (Project& project)
{
    // The loops below then remove whatever markers, signatures and tracks remain after the reset,
    // so a reader starts from nothing.
    project.resetToDefault();

    while (project.getNumTempoMarkers() > 0)
        project.removeTempoMarker (project.getTempoMarker (0));

    while (project.getNumTimeSignatures() > 0)
        project.removeTimeSignature (project.getTimeSignature (0));

    // Removing by the last index keeps every index passed valid as the count shrinks.
    while (project.getNumTracks() > 0)
        project.removeTrack (project.getNumTracks() - 1);
}

Track* createImportTrack (const Project& project)
{
    // The caller owns the returned track and must add it to a project or delete it.
    auto* t = new Track();

    // The first track of an empty project keeps the default colour.
    if (project.getNumTracks() > 0)
        t->setColour (project.pickNewTrackColour());

    return t;
}

void ensureMinimalContent (Project& project)
{
    // Each default is added only when the import produced none of its kind, so call this after the
    // reader has filled the project.
    if (project.getNumTempoMarkers() == 0)
        project.addTempoMarker (new TempoMarker (0, 120.0));

    if (project.getNumTimeSignatures() == 0)
        project.addTimeSignature (new TimeSignature (0, 4, 4));

    if (project.getNumTracks() == 0)
        project.insertTrack (new Track(), -1);
}

//==============================================================================
void fillCurveFromPoints (ParameterSet::Curve& curve, const CurvePoints& points)
{
    // value starts at 0, so nothing is written before the first point, and each point only closes
    // the step begun by the one before it: (0,0.5),(10,0),(20,1) writes 0.5 over [0,10), nothing
    // over [10,20), and nothing for the last point.
    float value = 0.0f;
    int start = 0;

    for (const auto& p : points)
    {
        // A value that is not finite would poison every later computation
        // with the curve: such a step writes nothing, like a step of 0.
        if (value != 0.0f && std::isfinite (value) && p.first > start)
        {
            // Computed in 64 bits so start + maxCurveRunSamples cannot overflow near the int
            // limit; a step from 0 to 5,000,000 is cut to end at 1,048,576.
            const juce::int64 end = juce::jmin ((juce::int64) p.first, (juce::int64) start + maxCurveRunSamples);
            curve.assignRange (start, end, value);
        }

        // The start moves even when nothing was written, so a backwards point begins a new step at
        // its own index.
        start = p.first;
        value = p.second;
    }
}

ParameterSet::Curve buildCurveFromPoints (const CurvePoints& points)
{
    ParameterSet::Curve curve;
    fillCurveFromPoints (curve, points);
    return curve;
}

//==============================================================================
int parseDecimalInt (const juce::String& text) noexcept
{
    auto p = text.getCharPointer();

    while (p.isWhitespace())
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    juce::int64 v = 0;

    while (*p >= '0' && *p <= '9')
    {
        // Capping the accumulator at 2^40 after every digit keeps it far from 64-bit overflow
        // however many digits follow; toIntHeld then makes the int.
        v = juce::jmin (v * 10 + (juce::int64) (*p - '0'), (juce::int64) 1 << 40);
        ++p;
    }

    if (negative)
        v = -v;

    return toIntHeld (v);
}

double parseDecimalDouble (const juce::String& text)
{
    const std::string s = text.toStdString();
    // Text made only of white space, or empty text, reads as 0.0.
    size_t i = s.find_first_not_of (" \t\r\n\v\f");

    if (i == std::string::npos)
        return 0.0;

    const size_t start = i;
    // The lambda advances the shared cursor i and returns how many digits it passed.
    auto digits = [&] { size_t n = 0; while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++n; } return n; };

    if (s[i] == '+' || s[i] == '-')
        ++i;

    size_t mantissa = digits();

    if (i < s.size() && s[i] == '.')
    {
        ++i;
        mantissa += digits();
    }

    // Without a digit before or after the point ("+", ".", "abc") no number is read.
    if (mantissa == 0)
        return 0.0;

    // The exponent joins the number only when it has digits, so "1e" and "1e+" both read as 1.
    size_t end = i;

    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;

        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;

        if (digits() > 0)
            end = i;
    }

    // Only the checked prefix reaches the stream, and the classic locale makes '.' the decimal
    // point whatever the global locale is.
    std::istringstream in (s.substr (start, end - start));
    in.imbue (std::locale::classic());
    double v = 0.0;
    in >> v;

    // Out of range: the stream gives the largest value with the sign kept.
    return v;
}

juce::String textFromFileBytes (const void* data, size_t size)
{
    // The bound leaves room for the 8 bytes of padding and for the int the conversion takes; empty
    // input gives an empty string.
    if (size == 0 || size > (size_t) std::numeric_limits<int>::max() - 8)
        return {};

    // The block is zero-filled and the conversion is told the real size, so any byte it reads past
    // the data is 0.
    juce::MemoryBlock padded (size + 8, true);
    padded.copyFrom (data, 0, size);
    return juce::String::createStringFromData (padded.getData(), (int) size);
}

juce::String utf8OrBytes (const void* data, size_t size)
{
    if (size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return {};

    if (juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), (int) size))
        return juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);

    juce::String s;
    const auto* b = static_cast<const juce::uint8*> (data);

    // Each byte becomes the code point of the same value: byte 0xE9 becomes U+00E9.
    for (size_t i = 0; i < size; ++i)
        s += juce::String::charToString ((juce::juce_wchar) b[i]);

    return s;
}

juce::String textFromCodePage932 (const void* data, size_t size, bool* wasValid)
{
    if (wasValid != nullptr)
        *wasValid = true;

    // Without a CP932 converter the framework's decoding is used and the text is reported as not
    // valid.
    iconv_t cd = iconv_open ("UTF-8", "CP932");

    if (cd == (iconv_t) -1)
    {
        if (wasValid != nullptr)
            *wasValid = false;

        return textFromFileBytes (data, size);
    }

    juce::MemoryOutputStream out;
    char buffer[1024];
    // iconv takes a non-const input pointer but only advances it; the bytes are not written.
    char* in = const_cast<char*> (static_cast<const char*> (data));
    size_t inLeft = size;

    while (inLeft > 0)
    {
        char* o = buffer;
        size_t outLeft = sizeof (buffer);
        // Output goes through a 1024-byte buffer; E2BIG only means the buffer filled, so what was
        // produced is written and the loop continues with an empty buffer.
        const size_t r = iconv (cd, &in, &inLeft, &o, &outLeft);
        out.write (buffer, (size_t) (o - buffer));

        // Any other error (an undefined or truncated sequence) emits U+FFFD as UTF-8, skips a
        // single byte and resets the converter's state, so every pass consumes input and the loop
        // ends.
        if (r == (size_t) -1 && errno != E2BIG)
        {
            if (wasValid != nullptr)
                *wasValid = false;

            out.write ("\xEF\xBF\xBD", 3);
            ++in;
            --inLeft;
            iconv (cd, nullptr, nullptr, nullptr, nullptr);
        }
    }

    iconv_close (cd);
    // Re-read through utf8OrBytes so that converter output which is not valid UTF-8 still yields
    // text.
    return utf8OrBytes (out.getData(), out.getDataSize());
}

juce::String midiTextFromBytes (const void* data, size_t size)
{
    if (size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return {};

    if (juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), (int) size))
        return juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);

    bool valid = false;
    // Shift-JIS is kept only when every sequence was defined; a missing converter also counts as
    // not valid, which leads to one character per byte.
    auto text = textFromCodePage932 (data, size, &valid);

    if (valid)
        return text;

    return utf8OrBytes (data, size);
}

namespace
{
    // Counts what the expat parser meets and stops it at the first element
    // beyond the bounds.
    struct XmlCheck
    {
        // The handler needs the parser to read byte offsets and to stop parsing.
        XML_Parser parser = nullptr;
        // Every distinct attribute name seen so far in the document, across all elements.
        std::unordered_set<std::string> names;
        std::vector<size_t>* elementStarts = nullptr;
        const char* beyondLimits = nullptr;   // what broke the bounds
        XML_Index beyondAt = 0;

        static void XMLCALL startElement (void* data, const XML_Char*, const XML_Char** attributes)
        {
            auto& self = *static_cast<XmlCheck*> (data);
            int count = 0;

            // The offset is recorded before the attribute checks, so an element that breaks a
            // bound is still listed.
            if (self.elementStarts != nullptr)
                self.elementStarts->push_back ((size_t) juce::jmax ((XML_Index) 0, XML_GetCurrentByteIndex (self.parser)));

            // expat passes attributes as alternating name and value entries ending in null, so *a
            // is always a name.
            for (const XML_Char** a = attributes; *a != nullptr; a += 2)
            {
                const bool tooMany = ++count > maxXmlAttributesPerElement;

                // The per-element count is checked first; a name counts toward the document bound
                // only the first time it is inserted, so the 257th distinct name fails.
                if (tooMany || (self.names.insert (*a).second && (int) self.names.size() > maxXmlAttributeNames))
                {
                    self.beyondLimits = tooMany ? "an element has more attributes than any score uses"
                                                : "the document uses more attribute names than any score";
                    self.beyondAt = XML_GetCurrentByteIndex (self.parser);
                    // A stop that cannot be resumed makes XML_Parse report an error, so parsed is
                    // false as well.
                    XML_StopParser (self.parser, XML_FALSE);
                    return;
                }
            }
        }
    };
}

bool xmlWellFormedWithinLimits (const juce::String& text, juce::String* problem, std::vector<size_t>* elementStarts)
{
    // The text is given as UTF-8 whatever its declaration says: it has been
    // decoded already, as the framework's parser will read it.
    XmlCheck check;
    check.parser = XML_ParserCreate ("UTF-8");
    check.elementStarts = elementStarts;

    // When no parser can be created, the function returns false and leaves problem untouched.
    if (check.parser == nullptr)
        return false;

    XML_SetUserData (check.parser, &check);
    XML_SetStartElementHandler (check.parser, XmlCheck::startElement);
    const char* utf8 = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    const bool fits = size <= (size_t) std::numeric_limits<int>::max();
    // The whole text is passed in one call marked final; texts whose length does not fit an int
    // are never parsed.
    const bool parsed = fits && XML_Parse (check.parser, utf8, (int) size, XML_TRUE) == XML_STATUS_OK;

    // The causes are tested in this order because a bounds stop also fails the parse, and expat's
    // own error must not replace the bound's reason.
    if (problem != nullptr && ! (parsed && check.beyondLimits == nullptr))
    {
        const TextPlaces places (utf8, size);

        if (! fits)
            *problem = "The document is larger than any score.";
        else if (check.beyondLimits != nullptr)
            *problem = places.describe ((size_t) juce::jmax ((XML_Index) 0, check.beyondAt)) + ": " + check.beyondLimits + ".";
        else
            *problem = places.describe ((size_t) juce::jmax ((XML_Index) 0, XML_GetCurrentByteIndex (check.parser)))
                     + ": the XML is broken (" + XML_ErrorString (XML_GetErrorCode (check.parser)) + ").";
    }

    XML_ParserFree (check.parser);
    return parsed && check.beyondLimits == nullptr;
}

float toFloatHeld (double value) noexcept
{
    // Infinities also become NaN; finite values beyond the float range are held at it, so 1e39
    // becomes the largest float.
    if (! std::isfinite (value))
        return std::numeric_limits<float>::quiet_NaN();

    const double m = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-m, m, value);
}

int importDisplayOrder (juce::int64 order) noexcept
{
    // 70000 or -3 gives -1; 0 to 65535 pass unchanged.
    return order < 0 || order > 65535 ? -1 : (int) order;
}

void scaleBendBySensitivity (CurvePoints& bend, CurvePoints& sensitivity)
{
    // The default of 2 semitones is appended to the caller's list, which is why it is not const.
    if (sensitivity.empty())
        sensitivity.emplace_back (0, 2.0f);

    // The cursor never moves back, so one pass matches bends given in ascending index order; a
    // bend earlier than the one before it keeps the cursor's current sensitivity.
    size_t cursor = 0;

    for (auto& b : bend)
    {
        // The strict comparison means a sensitivity point does not yet apply to a bend at its own
        // index: with (0,2),(100,12), a bend of 0.5 at 100 gives 100 cents and at 101 gives 600
        // cents.
        while (cursor + 1 < sensitivity.size() && sensitivity[cursor + 1].first < b.first)
            ++cursor;

        b.second = toFloatHeld ((double) sensitivity[cursor].second * 100.0 * (double) b.second);
    }
}

bool jsonNestingWithin (const juce::String& text, int maxDepth)
{
    int depth = 0;
    bool inString = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        // Brackets inside strings do not count; a backslash skips the next character so that \"
        // does not end the string.
        if (inString)
        {
            if (c == '\\')
            {
                ++p;

                if (p.isEmpty())
                    break;
            }
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            // Only openings are checked; with maxDepth 2, "[[[" fails at its third bracket.
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }

    return true;
}

bool xmlSafeForParser (const juce::String& text, int maxDepth, juce::String* problem)
{
    // Offsets into this UTF-8 copy are byte offsets, which is what TextPlaces expects.
    const std::string s = text.toStdString();

    // Always false, so a check can return unsafe(...) directly.
    auto unsafe = [&] (size_t at, const char* what)
    {
        if (problem != nullptr)
            *problem = TextPlaces (s.data(), s.size()).describe (at) + ": " + what + ".";

        return false;
    };

    // Only the XML declaration, at the very start, may be a processing
    // instruction; no document type may be declared.
    const size_t firstInstruction = s.find ("<?");

    if (firstInstruction != std::string::npos)
    {
        // The search runs over raw text, so a "<?" anywhere, including inside comments or
        // character data, counts as an instruction unless it is the first non-blank text.
        if (s.find_first_not_of (" \t\r\n") != firstInstruction)
            return unsafe (firstInstruction, "a processing instruction, which only the XML declaration at the start may be");

        if (const size_t second = s.find ("<?", firstInstruction + 2); second != std::string::npos)
            return unsafe (second, "a processing instruction, which only the XML declaration at the start may be");
    }

    if (const size_t doctype = s.find ("<!DOCTYPE"); doctype != std::string::npos)
        return unsafe (doctype, "a document type declaration, which no score holds");

    int depth = 0;

    // Elements open at "<name" and close at "</" or "/>"; comments,
    // character data and processing instructions are skipped whole.
    for (size_t i = 0; i < s.size(); ++i)
    {
        // An unterminated comment or character section jumps to the end (npos is held at the
        // size), which ends the scan.
        if (s.compare (i, 4, "<!--") == 0)
            i = juce::jmin (s.size(), s.find ("-->", i + 4));
        else if (s.compare (i, 9, "<![CDATA[") == 0)
            i = juce::jmin (s.size(), s.find ("]]>", i + 9));
        else if (s.compare (i, 2, "<?") == 0 || s.compare (i, 2, "<!") == 0)
            i = juce::jmin (s.size(), s.find ('>', i + 2));
        else if (s.compare (i, 2, "</") == 0 || s.compare (i, 2, "/>") == 0)
            depth = juce::jmax (0, depth - 1);
        else if (s[i] == '<' && ++depth > maxDepth)
            return unsafe (i, "elements nest deeper than any score's");
    }

    return true;
}

//==============================================================================
void refuseScore (const juce::String& reason)
{
    // Unplaced, so placeRefusals may still prefix the place where it occurred.
    throw ScoreRefusal { reason };
}

juce::String scoreFailureMessage (const juce::String& format, const juce::String& reason)
{
    auto message = "Failed to parse the " + format + " file.";

    if (reason.isNotEmpty())
        message << "\n\n" << reason;

    return message;
}

void refuseScoreAt (const juce::String& place, const juce::String& reason)
{
    // Marked placed, so placeRefusals leaves the reason as it is.
    throw ScoreRefusal { place + ": " + reason, true };
}

//==============================================================================
TextPlaces::TextPlaces (const char* utf8, size_t n) : text (utf8), size (n) {}

std::pair<juce::int64, juce::int64> TextPlaces::lineAndColumn (size_t offset) const
{
    // The table is built on the first call and reused, so many descriptions of one text cost a
    // single scan.
    if (lineStarts.empty())
    {
        lineStarts.push_back (0);

        for (size_t i = 0; i < size; ++i)
        {
            // CR LF counts as one break: the CR is skipped, so a single start is pushed after the
            // LF; "a\r\nb" has line starts 0 and 3.
            if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n')
                ++i;

            if (text[i] == '\r' || text[i] == '\n')
                lineStarts.push_back (i + 1);
        }
    }

    offset = juce::jmin (offset, size);
    // Starts begin with 0, so the last start at or before the offset always exists.
    const auto line = std::upper_bound (lineStarts.begin(), lineStarts.end(), offset) - 1;
    juce::int64 column = 1;

    // Characters, not bytes: continuation bytes of UTF-8 do not count.
    for (size_t i = *line; i < offset; ++i)
        if (((unsigned char) text[i] & 0xC0) != 0x80)
            ++column;

    return { (juce::int64) (line - lineStarts.begin()) + 1, column };
}

juce::String TextPlaces::describe (size_t offset) const
{
    const auto [line, column] = lineAndColumn (offset);
    return "Line " + juce::String (line) + ", column " + juce::String (column);
}

namespace
{
    juce::String quoted (const juce::String& text)
    {
        // Long values are cut to 40 characters plus "..." so the message stays readable.
        return "\"" + (text.length() > 40 ? text.substring (0, 40) + "..." : text) + "\"";
    }
}

int requireInt (const juce::String& text, const juce::String& what)
{
    const std::string s = text.trim().toStdString();
    const size_t first = ! s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;

    // A lone sign, an empty text or any non-digit after the sign refuses the text.
    if (first == s.size() || s.find_first_not_of ("0123456789", first) != std::string::npos)
        refuseScore (what + " is " + quoted (text) + ", not a whole number.");

    juce::int64 v = 0;

    for (size_t i = first; i < s.size(); ++i)
    {
        v = v * 10 + (s[i] - '0');

        // The magnitude may reach INT_MAX + 1, the size of INT_MIN; requireIntRange then accepts
        // "-2147483648" and refuses "2147483648".
        if (v > (juce::int64) std::numeric_limits<int>::max() + 1)
            refuseScore (what + " is " + quoted (text) + ", beyond what it can hold.");
    }

    return requireIntRange (s[0] == '-' ? -v : v, what);
}

double requireNumber (const juce::String& text, const juce::String& what)
{
    const auto t = text.trim();
    const std::string s = t.toStdString();
    size_t i = 0;
    auto digits = [&] { size_t n = 0; while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++n; } return n; };

    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;

    size_t mantissa = digits();

    if (i < s.size() && s[i] == '.')
    {
        ++i;
        mantissa += digits();
    }

    bool exponentOk = true;

    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;

        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;

        exponentOk = digits() > 0;
    }

    // The grammar is parseDecimalDouble's, but it must cover the whole trimmed text: ".5" and "5."
    // pass, while "1.5e" and "1x" are refused.
    if (mantissa == 0 || ! exponentOk || i != s.size())
        refuseScore (what + " is " + quoted (text) + ", not a number.");

    const double v = parseDecimalDouble (t);

    // parseDecimalDouble returns the largest value for an overflow, so "1e400" is caught by the
    // second test.
    if (! std::isfinite (v) || std::abs (v) >= std::numeric_limits<double>::max())
        refuseScore (what + " is " + quoted (text) + ", beyond what it can hold.");

    return v;
}

juce::int64 requireTicks (juce::int64 value, juce::int64 factor, const juce::String& what)
{
    juce::int64 r;

    // The multiplication is checked for 64-bit overflow before the range test: 480 x 4 gives 1920
    // ticks.
    if (__builtin_mul_overflow (value, factor, &r) || r > maxImportTicks || r < -maxImportTicks)
        refuseScore (what + " (" + juce::String (value) + ") lies beyond any score.");

    return r;
}

juce::int64 requireTickSum (juce::int64 a, juce::int64 b, const juce::String& what)
{
    juce::int64 r;

    if (__builtin_add_overflow (a, b, &r) || r > maxImportTicks || r < -maxImportTicks)
        refuseScore (what + " lies beyond any score.");

    return r;
}

juce::int64 requireTicksFromDouble (double ticks, const juce::String& what)
{
    // Written as a negation so that NaN also fails.
    if (! (std::abs (ticks) <= (double) maxImportTicks))
        refuseScore (what + " lies beyond any score.");

    // The cast truncates toward zero: 10.9 becomes 10 and -10.9 becomes -10.
    return (juce::int64) ticks;
}

int requireIntRange (juce::int64 value, const juce::String& what)
{
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        refuseScore (what + " is " + juce::String (value) + ", beyond what it can hold.");

    return (int) value;
}

float requireFloat (double value, const juce::String& what)
{
    // The negation refuses NaN along with infinities and values beyond the float range.
    if (! (std::abs (value) <= (double) std::numeric_limits<float>::max()))
        refuseScore (what + " is " + juce::String (value) + ", beyond what it can hold.");

    return (float) value;
}

void requireNote (const Note& note, const juce::String& where)
{
    if (note.pitch < lowestShownPitch || note.pitch > highestShownPitch)
        refuseScore (where + " has the key " + juce::String (note.pitch) + "; keys run from " + juce::String (lowestShownPitch)
                     + " to " + juce::String (highestShownPitch) + ".");

    if (note.onset < 0)
        refuseScore (where + " starts before the start of the score.");

    if (note.duration <= 0)
        refuseScore (where + " has no length.");

    // Written as onset > max - duration so that onset + duration is never computed; duration is
    // already known to be above 0, so the subtraction cannot overflow.
    if (note.onset > maxImportTicks - note.duration)
        refuseScore (where + " ends beyond any score.");
}

void requireTempo (juce::int64 position, double beatPerMinute, const juce::String& where)
{
    // The negated range also refuses a NaN tempo.
    if (! (beatPerMinute >= TempoMarker::minEditorTempo && beatPerMinute <= TempoMarker::maxEditorTempo))
        refuseScore (where + " has the tempo " + juce::String (beatPerMinute) + "; tempos run from "
                     + juce::String (TempoMarker::minEditorTempo) + " to " + juce::String (TempoMarker::maxEditorTempo)
                     + " beats per minute.");

    if (position < 0)
        refuseScore (where + " lies before the start of the score.");
}

void requireMeter (const TimeSignature& signature, const juce::String& where)
{
    if (! TimeSignature::isValidMeter (signature.beatPerMeasure, signature.beatGranularity))
        refuseScore (where + " has the meter " + juce::String (signature.beatPerMeasure) + "/"
                     + juce::String (signature.beatGranularity) + ".");

    if (signature.measure < 0)
        refuseScore (where + " lies before the start of the score.");
}

double requirePan (double pan, const juce::String& where)
{
    // The negation refuses NaN as well as values beyond -1..1.
    if (! (pan >= -1.0 && pan <= 1.0))
        refuseScore (where + " has a pan beyond the far left or right.");

    return pan;
}

int requireSampleIndex (juce::int64 ticks, juce::int64 interval, const juce::String& where)
{
    // interval must not be 0; the division truncates toward zero, so 961 ticks at an interval of 4
    // is index 240.
    return requireIntRange (ticks / interval, where + ": the position");
}
