#include "UstFormat.h"

#include "FileReplacement.h"

#include <algorithm>
#include <locale>
#include <sstream>

namespace
{
    bool startsWith (const juce::uint8* d, size_t size, std::initializer_list<int> mark)
    {
        if (size < mark.size())
            return false;

        size_t i = 0;

        for (int b : mark)
            if (d[i++] != (juce::uint8) b)
                return false;

        return true;
    }

    // Length of a text in UTF-16 code units times 2.
    size_t utf16Bytes (const juce::String& s)
    {
        size_t n = 0;

        for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
            n += (*p >= 0x10000) ? 4u : 2u;

        return n;
    }

    // Lines end in CR LF.
    constexpr const char* ustLineEnd = "\r\n";

    void writeSection (juce::OutputStream& out, int number, const juce::String& lyric, int noteNum, juce::int64 ticks)
    {
        out << "[#" << number << "]" << ustLineEnd
            << "Lyric=" << lyric << ustLineEnd
            << "NoteNum=" << noteNum << ustLineEnd
            << "Length=" << (ticks / ustTickFactor) << ustLineEnd;
    }

    // A lyric on one line: line breaks would end the key and start another.
    juce::String lyricForUst (const juce::String& lyric)
    {
        return lyric.removeCharacters ("\r\n");
    }
}

juce::String decodeTextFileWithBom (const juce::MemoryBlock& bytes)
{
    const auto* d = static_cast<const juce::uint8*> (bytes.getData());
    const size_t size = bytes.getSize();

    if (size == 0 || size > (size_t) std::numeric_limits<int>::max())
        return {};

    const auto text = textFromFileBytes (d, size);

    if (startsWith (d, size, { 0xEF, 0xBB, 0xBF }) || startsWith (d, size, { 0xFF, 0xFE, 0x00, 0x00 })
        || startsWith (d, size, { 0x00, 0x00, 0xFE, 0xFF }) || startsWith (d, size, { 0xFF, 0xFE })
        || startsWith (d, size, { 0xFE, 0xFF }))
        return text;

    if (size == text.getNumBytesAsUTF8() || size == utf16Bytes (text))
        return text;

    return textFromCodePage932 (bytes.getData(), size);
}

juce::OwnedArray<UstSection> parseUstSections (const juce::StringArray& lines, int* brokenHeaderLine)
{
    juce::OwnedArray<UstSection> sections;
    UstSection* open = nullptr;

    if (brokenHeaderLine != nullptr)
        *brokenHeaderLine = 0;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];

        if (line.length() > 2 && line[0] == '[' && line.getLastCharacter() == ']')
        {
            open = sections.add (new UstSection());
            open->name = line.substring (1, line.length() - 1);
            open->line = i + 1;
            continue;
        }

        // A header that lost a bracket, or ran into the line before it.
        if (brokenHeaderLine != nullptr && *brokenHeaderLine == 0
            && (line.startsWithChar ('[') || (line.endsWithChar (']') && ! line.containsChar ('='))))
            *brokenHeaderLine = i + 1;

        if (open == nullptr)
            continue;

        juce::StringArray tokens;
        tokens.addTokens (line, "=", "\"");

        if (tokens.size() == 2)
        {
            if (open->values.contains (tokens[0]) && open->repeatedKeyLine == 0)
            {
                open->repeatedKeyLine = i + 1;
                open->repeatedKeyFirstLine = open->keyLines[tokens[0]];
                open->repeatedKey = tokens[0];
            }

            open->values.set (tokens[0], tokens[1]);
            open->keyLines.set (tokens[0], i + 1);
        }
        else if (tokens.size() == 1)
        {
            open->text = tokens[0];
        }
    }

    return sections;
}

int ustLineOfFirstNul (const juce::MemoryBlock& bytes)
{
    const auto* d = static_cast<const juce::uint8*> (bytes.getData());
    const size_t size = bytes.getSize();
    const bool utf16 = startsWith (d, size, { 0xFF, 0xFE }) || startsWith (d, size, { 0xFE, 0xFF });
    const bool bigEndian = utf16 && d[0] == 0xFE;
    const size_t step = utf16 ? 2 : 1;
    int line = 1;
    bool afterReturn = false;

    for (size_t i = utf16 ? 2 : 0; i + step <= size; i += step)
    {
        const unsigned unit = ! utf16 ? d[i] : bigEndian ? (unsigned) (d[i] << 8 | d[i + 1]) : (unsigned) (d[i + 1] << 8 | d[i]);

        if (unit == 0)
            return line;

        // A line ends at CR LF, LF or CR.
        if (unit == '\n' && ! afterReturn)
            ++line;
        else if (unit == '\r')
            ++line;

        afterReturn = unit == '\r';
    }

    return 0;
}

bool readUstNoteSection (Track& track, const UstSection& section, juce::int64& position)
{
    const auto name = "section [" + section.name + "]";
    const auto where = "Line " + juce::String (section.line) + ": " + name;
    auto key = [&] (const char* k) { return "Line " + juce::String (section.lineOf (k)) + ": the " + k + " of " + name; };

    for (const char* required : { "Length", "Lyric" })
        if (! section.values.contains (required))
            refuseScore (where + " has no " + required + ": the file is cut short or damaged.");

    const int ustLength = requireInt (section.values["Length"], key ("Length"));

    if (ustLength < 0)
        refuseScore (key ("Length") + " is " + juce::String (ustLength) + ".");

    const juce::int64 length = requireTicks (ustLength, ustTickFactor, key ("Length"));
    const auto lyric = section.values["Lyric"];

    if (lyric != "R" && lyric != "r")
    {
        // A sung lyric without its key is what a file cut after the lyric
        // line looks like: taking it as a rest would lose the note.
        if (! section.values.contains ("NoteNum"))
            refuseScore (where + " has the lyric " + lyric.quoted() + " but no NoteNum: the file is cut short or damaged.");

        auto n = std::make_unique<Note>();
        n->onset = position;
        n->duration = length;
        n->pitch = requireInt (section.values["NoteNum"], key ("NoteNum"));
        n->lyric = lyric;
        requireNote (*n, where);
        track.addNote (n.release());
    }

    if (section.values.contains ("Tempo"))
    {
        const double bpm = requireNumber (section.values["Tempo"], key ("Tempo"));
        requireTempo (position, bpm, key ("Tempo"));

        if (auto* p = track.getProject())
            p->addTempoMarker (new TempoMarker (position, bpm));
    }

    position = requireTickSum (position, length, where);
    return true;
}

juce::String formatUstTempo (double beatPerMinute)
{
    std::ostringstream s;
    s.imbue (std::locale::classic());
    s << beatPerMinute;
    return s.str();
}

//==============================================================================
juce::Result Project::exportUst (const juce::File& file, int trackIndex) const
{
    // An index that names no track writes nothing.
    if (getTrack (trackIndex) == nullptr)
        return juce::Result::fail (TRANS ("There is no track to export."));

    // The old file stays until the new one is whole on the disk: a full disk
    // fails the export instead of leaving a cut or empty score behind.
    return replaceFileWith (file, [this, trackIndex] (juce::OutputStream& out) { return writeUst (out, trackIndex); });
}

bool Project::writeUst (juce::OutputStream& out, int trackIndex) const
{
    const Track* track = getTrack (trackIndex);

    if (track == nullptr)
        return false;

    out << "[#VERSION]" << ustLineEnd << "UST Version1.2" << ustLineEnd << "[#SETTING]" << ustLineEnd;

    const TempoMarker* current = getTempoMarker (0);
    out << "Tempo=" << formatUstTempo (current != nullptr ? current->beatPerMinute : 120.0) << ustLineEnd
        << "Tracks=1" << ustLineEnd << "VoiceDir=" << ustLineEnd;

    juce::int64 previousEnd = 0;
    int number = 0;

    auto writeTempoIfChanged = [&] (const TempoMarker* m)
    {
        if (m != nullptr && m != current)
        {
            out << "Tempo=" << formatUstTempo (m->beatPerMinute) << ustLineEnd;
            current = m;
        }
    };

    {
        const juce::ScopedReadLock r (track->getNotesLock());

        for (int i = 0; i < track->notes.size(); ++i)
        {
            const Note* note = track->notes[i];
            const TempoMarker* m = getTempoMarkerAt (previousEnd);

            if (note->onset > previousEnd)
            {
                writeSection (out, number++, "R", 60, note->onset - previousEnd);
                writeTempoIfChanged (m);
            }

            m = getTempoMarkerAt (note->onset);
            writeSection (out, number, lyricForUst (note->lyric), note->pitch, note->duration);
            writeTempoIfChanged (m);
            previousEnd = note->onset + note->duration;
            ++number;
        }
    }

    writeSection (out, number, "R", 60, 480 * ustTickFactor);
    return true;
}

int Project::importUst (const juce::File& file, juce::String* reason)
{
    juce::MemoryBlock bytes;

    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
    {
        if (reason != nullptr)
            *reason = "The file cannot be read.";

        return importFailed;
    }

    return importUstData (*this, bytes, reason);
}

int importUstData (Project& project, const juce::MemoryBlock& bytes, juce::String* reason)
{
    const int result = readOrRefuse (reason, [&] { return readUstData (project, bytes); });

    // A refused file still leaves a usable tempo map behind.
    if (project.getNumTempoMarkers() == 0 || project.getTempoMarker (0)->position > 0)
        project.addTempoMarker (new TempoMarker (0, 120.0));

    return result;
}

namespace
{
    // Whether a section name is "#" and digits, and its number then.
    bool ustSectionNumber (const juce::String& name, juce::String& digits)
    {
        if (name.length() < 2 || name[0] != '#' || ! name.substring (1).containsOnly ("0123456789"))
            return false;

        digits = name.substring (1).trimCharactersAtStart ("0");

        if (digits.isEmpty())
            digits = "0";

        return true;
    }

    // The first damage of the file's layout before reading stops, by line:
    // a NUL character, a damaged header, a key given twice where it is read,
    // note sections out of their numbering, a last line cut short.
    void refuseDamagedUstLayout (const juce::OwnedArray<UstSection>& sections, const juce::StringArray& lines,
                                 const juce::String& text, int brokenHeaderLine, int nulLine)
    {
        int firstLine = std::numeric_limits<int>::max();
        juce::String reason;

        auto found = [&] (int line, const juce::String& what)
        {
            if (line > 0 && line < firstLine)
            {
                firstLine = line;
                reason = what;
            }
        };

        int endLine = std::numeric_limits<int>::max();
        juce::int64 expected = 0;

        // A file that a plug-in of a score editor is handed holds the notes
        // around the selection as [#PREV] and [#NEXT] and numbers the
        // selected notes from the first one's number in the whole score.
        const bool excerpt = std::any_of (sections.begin(), sections.end(),
                                          [] (const UstSection* s) { return s->name == "#PREV" || s->name == "#NEXT"; });
        bool numbered = false;

        for (const auto* s : sections)
        {
            if (s->name == "#TRACKEND")
            {
                endLine = s->line;
                break;
            }

            juce::String digits;

            // The sections the reader reads: the settings and the notes.
            if (s->name.startsWithChar ('#') && s->name != "#VERSION")
                found (s->repeatedKeyLine, "section [" + s->name + "] gives the key " + s->repeatedKey.quoted()
                                               + " a second time (first at line " + juce::String (s->repeatedKeyFirstLine)
                                               + "): a section header is missing or damaged.");

            if (ustSectionNumber (s->name, digits))
            {
                if (excerpt && ! numbered && digits.length() < 10)
                    expected = digits.getLargeIntValue();

                numbered = true;

                if (digits != juce::String (expected))
                    found (s->line, "section [" + s->name + "] should be numbered " + juce::String (expected)
                                        + ": a section is missing or out of place.");

                ++expected;
            }
        }

        if (brokenHeaderLine > 0 && brokenHeaderLine < endLine)
            found (brokenHeaderLine, lines[brokenHeaderLine - 1].quoted() + " is a damaged section header.");

        // The text ends at a NUL: whatever followed is lost, unless reading
        // had stopped before it.
        if (nulLine > 0 && endLine == std::numeric_limits<int>::max())
            found (nulLine, "the line holds a NUL character: the file is damaged.");

        // Every line of a whole file ends with a line break; a header line
        // holds its own end. A last key line without one may be cut short.
        const auto last = text.trimEnd();

        if (! text.endsWithChar ('\n') && ! text.endsWithChar ('\r')
            && ! (last.startsWithChar ('[') && last.endsWithChar (']')))
            found (lines.size(), "the last line, " + lines[lines.size() - 1].quoted() + ", is cut short.");

        if (reason.isNotEmpty())
            refuseScore ("Line " + juce::String (firstLine) + ": " + reason);
    }
}

int readUstData (Project& project, const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty())
        refuseScore ("The file is empty.");

    const auto text = decodeTextFileWithBom (bytes);
    juce::StringArray lines;
    lines.addLines (text);
    int brokenHeaderLine = 0;
    const auto sections = parseUstSections (lines, &brokenHeaderLine);
    const int nulLine = ustLineOfFirstNul (bytes);

    // The lines of the text, less the empty one after its last line break.
    const int numLines = juce::jmax (1, lines.size() - (text.endsWithChar ('\n') || text.endsWithChar ('\r') ? 1 : 0));
    const auto allLines = numLines == 1 ? juce::String ("Line 1 holds") : "Lines 1 to " + juce::String (numLines) + " hold";

    // A file without a single section is not a score.
    if (sections.isEmpty())
    {
        if (nulLine > 0)
            refuseScore ("Line " + juce::String (nulLine) + ": the line holds a NUL character: the file is damaged.");

        refuseScore (allLines + " no section header (such as [#0000]): this is no UST file.");
    }

    refuseDamagedUstLayout (sections, lines, text, brokenHeaderLine, nulLine);

    project.resetToDefault();

    while (project.getNumTempoMarkers() > 0)
        project.removeTempoMarker (project.getTempoMarker (0));

    juce::int64 position = 0;
    int noteSections = 0;

    for (const auto* s : sections)
    {
        if (s->name == "#VERSION")
            continue;

        if (s->name == "#SETTING")
        {
            if (! s->values.contains ("Tempo"))
                refuseScore ("Line " + juce::String (s->line) + ": section [#SETTING] has no Tempo.");

            const auto where = "Line " + juce::String (s->lineOf ("Tempo")) + ": the Tempo of section [#SETTING]";
            const double bpm = requireNumber (s->values["Tempo"], where);
            requireTempo (0, bpm, where);
            project.addTempoMarker (new TempoMarker (0, bpm));
            continue;
        }

        if (s->name == "#TRACKEND")
        {
            if (noteSections == 0)
                refuseScore ("Line " + juce::String (s->line) + ": the track ends before any note or rest section.");

            break;
        }

        if (! s->name.startsWithChar ('#'))
            continue;

        readUstNoteSection (*project.getTrack (0), *s, position);
        ++noteSections;
    }

    // A file without a single note or rest section holds no score.
    if (noteSections == 0)
        refuseScore (allLines + " no note or rest section (such as [#0000]).");

    // Without a tempo at 0 the tempo map has no start: 120 BPM then.
    if (project.getNumTempoMarkers() == 0 || project.getTempoMarker (0)->position > 0)
        project.addTempoMarker (new TempoMarker (0, 120.0));

    return importSucceeded;
}
