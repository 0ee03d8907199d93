#include "ScoreImport.h"

#include <expat.h>
#include <iconv.h>

#include <cerrno>
#include <string>
#include <unordered_set>

#include <locale>
#include <sstream>

//==============================================================================
juce::Array<bool> ScoreImportChooser::showMidiExportTrackChooser (const Project& project)
{
    return midiExportInitialTicks (project);
}

juce::Array<bool> ScoreImportChooser::showMidiImportTrackChooser (const juce::Array<MidiImportTrackInfo>& rows)
{
    juce::Array<bool> ticks;

    for (const auto& r : rows)
        ticks.add (r.noteCount > 0);

    return ticks;
}

juce::Array<bool> midiExportInitialTicks (const Project& project)
{
    juce::Array<bool> ticks;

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
    project.resetToDefault();

    while (project.getNumTempoMarkers() > 0)
        project.removeTempoMarker (project.getTempoMarker (0));

    while (project.getNumTimeSignatures() > 0)
        project.removeTimeSignature (project.getTimeSignature (0));

    while (project.getNumTracks() > 0)
        project.removeTrack (project.getNumTracks() - 1);
}

Track* createImportTrack (const Project& project)
{
    auto* t = new Track();

    if (project.getNumTracks() > 0)
        t->setColour (project.pickNewTrackColour());

    return t;
}

void ensureMinimalContent (Project& project)
{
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
    float value = 0.0f;
    int start = 0;

    for (const auto& p : points)
    {
        // A value that is not finite would poison every later computation
        // with the curve: such a step writes nothing, like a step of 0.
        if (value != 0.0f && std::isfinite (value) && p.first > start)
        {
            const juce::int64 end = juce::jmin ((juce::int64) p.first, (juce::int64) start + maxCurveRunSamples);
            curve.assignRange (start, end, value);
        }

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
    size_t i = s.find_first_not_of (" \t\r\n\v\f");

    if (i == std::string::npos)
        return 0.0;

    const size_t start = i;
    auto digits = [&] { size_t n = 0; while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++n; } return n; };

    if (s[i] == '+' || s[i] == '-')
        ++i;

    size_t mantissa = digits();

    if (i < s.size() && s[i] == '.')
    {
        ++i;
        mantissa += digits();
    }

    if (mantissa == 0)
        return 0.0;

    size_t end = i;

    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        ++i;

        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;

        if (digits() > 0)
            end = i;
    }

    std::istringstream in (s.substr (start, end - start));
    in.imbue (std::locale::classic());
    double v = 0.0;
    in >> v;

    // Out of range: the stream gives the largest value with the sign kept.
    return v;
}

juce::String textFromFileBytes (const void* data, size_t size)
{
    if (size == 0 || size > (size_t) std::numeric_limits<int>::max() - 8)
        return {};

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

    for (size_t i = 0; i < size; ++i)
        s += juce::String::charToString ((juce::juce_wchar) b[i]);

    return s;
}

juce::String textFromCodePage932 (const void* data, size_t size, bool* wasValid)
{
    if (wasValid != nullptr)
        *wasValid = true;

    iconv_t cd = iconv_open ("UTF-8", "CP932");

    if (cd == (iconv_t) -1)
    {
        if (wasValid != nullptr)
            *wasValid = false;

        return textFromFileBytes (data, size);
    }

    juce::MemoryOutputStream out;
    char buffer[1024];
    char* in = const_cast<char*> (static_cast<const char*> (data));
    size_t inLeft = size;

    while (inLeft > 0)
    {
        char* o = buffer;
        size_t outLeft = sizeof (buffer);
        const size_t r = iconv (cd, &in, &inLeft, &o, &outLeft);
        out.write (buffer, (size_t) (o - buffer));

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
    return utf8OrBytes (out.getData(), out.getDataSize());
}

juce::String midiTextFromBytes (const void* data, size_t size)
{
    if (size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return {};

    if (juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data), (int) size))
        return juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);

    bool valid = false;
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
        XML_Parser parser = nullptr;
        std::unordered_set<std::string> names;
        bool withinLimits = true;

        static void XMLCALL startElement (void* data, const XML_Char*, const XML_Char** attributes)
        {
            auto& self = *static_cast<XmlCheck*> (data);
            int count = 0;

            for (const XML_Char** a = attributes; *a != nullptr; a += 2)
            {
                if (++count > maxXmlAttributesPerElement
                    || (self.names.insert (*a).second && (int) self.names.size() > maxXmlAttributeNames))
                {
                    self.withinLimits = false;
                    XML_StopParser (self.parser, XML_FALSE);
                    return;
                }
            }
        }
    };
}

bool xmlWellFormedWithinLimits (const juce::String& text)
{
    // The text is given as UTF-8 whatever its declaration says: it has been
    // decoded already, as the framework's parser will read it.
    XmlCheck check;
    check.parser = XML_ParserCreate ("UTF-8");

    if (check.parser == nullptr)
        return false;

    XML_SetUserData (check.parser, &check);
    XML_SetStartElementHandler (check.parser, XmlCheck::startElement);
    const char* utf8 = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    const bool parsed = size <= (size_t) std::numeric_limits<int>::max()
                     && XML_Parse (check.parser, utf8, (int) size, XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree (check.parser);
    return parsed && check.withinLimits;
}

float toFloatHeld (double value) noexcept
{
    if (! std::isfinite (value))
        return std::numeric_limits<float>::quiet_NaN();

    const double m = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-m, m, value);
}

int importDisplayOrder (juce::int64 order) noexcept
{
    return order < 0 || order > 65535 ? -1 : (int) order;
}

void scaleBendBySensitivity (CurvePoints& bend, CurvePoints& sensitivity)
{
    if (sensitivity.empty())
        sensitivity.emplace_back (0, 2.0f);

    size_t cursor = 0;

    for (auto& b : bend)
    {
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
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }

    return true;
}

bool xmlSafeForParser (const juce::String& text, int maxDepth)
{
    const std::string s = text.toStdString();

    // Only the XML declaration, at the very start, may be a processing
    // instruction; no document type may be declared.
    const size_t firstInstruction = s.find ("<?");

    if (firstInstruction != std::string::npos
        && (s.find_first_not_of (" \t\r\n") != firstInstruction || s.find ("<?", firstInstruction + 2) != std::string::npos))
        return false;

    if (s.find ("<!DOCTYPE") != std::string::npos)
        return false;

    int depth = 0;

    // Elements open at "<name" and close at "</" or "/>"; comments,
    // character data and processing instructions are skipped whole.
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s.compare (i, 4, "<!--") == 0)
            i = juce::jmin (s.size(), s.find ("-->", i + 4));
        else if (s.compare (i, 9, "<![CDATA[") == 0)
            i = juce::jmin (s.size(), s.find ("]]>", i + 9));
        else if (s.compare (i, 2, "<?") == 0 || s.compare (i, 2, "<!") == 0)
            i = juce::jmin (s.size(), s.find ('>', i + 2));
        else if (s.compare (i, 2, "</") == 0 || s.compare (i, 2, "/>") == 0)
            depth = juce::jmax (0, depth - 1);
        else if (s[i] == '<' && ++depth > maxDepth)
            return false;
    }

    return true;
}

//==============================================================================
void refuseScore (const juce::String& reason)
{
    throw ScoreRefusal { reason };
}

namespace
{
    juce::String quoted (const juce::String& text)
    {
        return "\"" + (text.length() > 40 ? text.substring (0, 40) + "..." : text) + "\"";
    }
}

int requireInt (const juce::String& text, const juce::String& what)
{
    const std::string s = text.trim().toStdString();
    const size_t first = ! s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;

    if (first == s.size() || s.find_first_not_of ("0123456789", first) != std::string::npos)
        refuseScore (what + " is " + quoted (text) + ", not a whole number.");

    juce::int64 v = 0;

    for (size_t i = first; i < s.size(); ++i)
    {
        v = v * 10 + (s[i] - '0');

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

    if (mantissa == 0 || ! exponentOk || i != s.size())
        refuseScore (what + " is " + quoted (text) + ", not a number.");

    const double v = parseDecimalDouble (t);

    if (! std::isfinite (v) || std::abs (v) >= std::numeric_limits<double>::max())
        refuseScore (what + " is " + quoted (text) + ", beyond what it can hold.");

    return v;
}

juce::int64 requireTicks (juce::int64 value, juce::int64 factor, const juce::String& what)
{
    juce::int64 r;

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
    if (! (std::abs (ticks) <= (double) maxImportTicks))
        refuseScore (what + " lies beyond any score.");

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
    if (! (std::abs (value) <= (double) std::numeric_limits<float>::max()))
        refuseScore (what + " is " + juce::String (value) + ", beyond what it can hold.");

    return (float) value;
}

void requireNote (const Note& note, const juce::String& where)
{
    if (note.pitch < 0 || note.pitch > 127)
        refuseScore (where + " has the key " + juce::String (note.pitch) + "; keys run from 0 to 127.");

    if (note.onset < 0)
        refuseScore (where + " starts before the start of the score.");

    if (note.duration <= 0)
        refuseScore (where + " has no length.");

    if (note.onset > maxImportTicks - note.duration)
        refuseScore (where + " ends beyond any score.");
}

void requireTempo (juce::int64 position, double beatPerMinute, const juce::String& where)
{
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
    if (! (pan >= -1.0 && pan <= 1.0))
        refuseScore (where + " has a pan beyond the far left or right.");

    return pan;
}

int requireSampleIndex (juce::int64 ticks, juce::int64 interval, const juce::String& where)
{
    return requireIntRange (ticks / interval, where + ": the position");
}
