#include "UstFormat.h"

#include "FileReplacement.h"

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

juce::OwnedArray<UstSection> parseUstSections (const juce::StringArray& lines)
{
    juce::OwnedArray<UstSection> sections;
    UstSection* open = nullptr;

    for (const auto& line : lines)
    {
        if (line.length() > 2 && line[0] == '[' && line.getLastCharacter() == ']')
        {
            open = sections.add (new UstSection());
            open->name = line.substring (1, line.length() - 1);
            continue;
        }

        if (open == nullptr)
            continue;

        juce::StringArray tokens;
        tokens.addTokens (line, "=", "\"");

        if (tokens.size() == 2)
            open->values.set (tokens[0], tokens[1]);
        else if (tokens.size() == 1)
            open->text = tokens[0];
    }

    return sections;
}

bool readUstNoteSection (Track& track, const UstSection& section, juce::int64& position)
{
    const auto where = "Section [" + section.name + "]";

    for (const char* key : { "Length", "Lyric" })
        if (! section.values.contains (key))
            refuseScore (where + " has no " + key + ": the file is cut short or damaged.");

    const int ustLength = requireInt (section.values["Length"], where + ": the Length");

    if (ustLength < 0)
        refuseScore (where + " has the Length " + juce::String (ustLength) + ".");

    const juce::int64 length = requireTicks (ustLength, ustTickFactor, where + ": the Length");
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
        n->pitch = requireInt (section.values["NoteNum"], where + ": the NoteNum");
        n->lyric = lyric;
        requireNote (*n, where);
        track.addNote (n.release());
    }

    if (section.values.contains ("Tempo"))
    {
        const double bpm = requireNumber (section.values["Tempo"], where + ": the Tempo");
        requireTempo (position, bpm, where);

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
        return importFailed;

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

int readUstData (Project& project, const juce::MemoryBlock& bytes)
{
    if (bytes.isEmpty())
        return importFailed;

    const auto text = decodeTextFileWithBom (bytes);
    juce::StringArray lines;
    lines.addLines (text);
    const auto sections = parseUstSections (lines);

    // A file without a single section is not a score.
    if (sections.isEmpty())
        return importFailed;

    // Every line of a whole file ends with a line break; a header line
    // holds its own end. A last key line without one may be cut short.
    const auto last = text.trimEnd();

    if (! text.endsWithChar ('\n') && ! text.endsWithChar ('\r')
        && ! (last.startsWithChar ('[') && last.endsWithChar (']')))
        refuseScore ("The last line, " + lines[lines.size() - 1].quoted() + ", is cut short.");

    project.resetToDefault();

    while (project.getNumTempoMarkers() > 0)
        project.removeTempoMarker (project.getTempoMarker (0));

    // Without a tempo at 0 the tempo map has no start: 120 BPM then.
    auto completeTempoMap = [&project]
    {
        if (project.getNumTempoMarkers() == 0 || project.getTempoMarker (0)->position > 0)
            project.addTempoMarker (new TempoMarker (0, 120.0));
    };

    juce::int64 position = 0;
    int noteSections = 0;

    for (const auto* s : sections)
    {
        if (s->name == "#VERSION")
            continue;

        if (s->name == "#SETTING")
        {
            if (! s->values.contains ("Tempo"))
            {
                completeTempoMap();
                return importFailed;
            }

            const double bpm = requireNumber (s->values["Tempo"], "Section [#SETTING]: the Tempo");
            requireTempo (0, bpm, "Section [#SETTING]");
            project.addTempoMarker (new TempoMarker (0, bpm));
            continue;
        }

        if (s->name == "#TRACKEND")
            break;

        if (! s->name.startsWithChar ('#'))
            continue;

        readUstNoteSection (*project.getTrack (0), *s, position);
        ++noteSections;
    }

    completeTempoMap();

    // A file without a single note or rest section holds no score.
    return noteSections > 0 ? importSucceeded : importFailed;
}
