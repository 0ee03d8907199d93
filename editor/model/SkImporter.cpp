/*
 * Reads an SK score from a byte buffer into a Project, and refuses the whole file through
 * refuseScore or refuseScoreAt when a chunk or value does not fit. SkBytes spans give
 * bounds-checked little-endian reads. readSkChunkChecked cuts length-prefixed chunks out of a span
 * and keeps a pointer to the file's start, so byteAt can name the file offset of any byte.
 * readSkData checks the header, empties the project, then reads the tempo list, the meter list and
 * the tracks; each track reads its parts and each part its notes. Every step returns the bytes it
 * consumed, and the caller advances its offset by that amount.
 */
#include "SkImporter.h"

#include <cmath>
#include <cstring>

juce::uint8 SkBytes::readByte (juce::int64 offset) const noexcept
{
    // Offsets outside the span, negative ones included, read as 0, so a read off the end of a
    // short span stays inside it.
    return offset >= 0 && offset < size ? data[offset] : 0;
}

juce::int32 SkBytes::readInt (juce::int64 offset) const noexcept
{
    juce::uint32 v = 0;

    // The byte at offset + 3 is shifted in first and ends up highest: the bytes 01 00 00 00 give
    // 1.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | readByte (offset + i);

    return (juce::int32) v;
}

float SkBytes::readFloat (juce::int64 offset) const noexcept
{
    const juce::uint32 bits = (juce::uint32) readInt (offset);
    float f;
    // Copies the 32 bits of the int into a float unchanged.
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

SkBytes readSkChunkChecked (const SkBytes& in, juce::int64 offset, bool& fits)
{
    const juce::int64 length = in.readInt (offset);
    // The int32 length is widened to 64 bits, so the sum cannot overflow. With size 10 and offset
    // 2, length 4 ends at 10 and fits; length 5 does not.
    fits = length >= 0 && offset >= 0 && offset + 4 + length <= in.size;

    if (! fits)
        return {};

    // The sub-span keeps the file's start, which is the outer data when the outer span is the
    // file, so nested chunks still report file offsets.
    return { in.data + offset + 4, length, in.file != nullptr ? in.file : in.data };
}

SkBytes readSkChunk (const SkBytes& in, juce::int64 offset)
{
    bool fits;
    return readSkChunkChecked (in, offset, fits);
}

std::vector<std::pair<juce::int64, float>> readSkPairList (const SkBytes& content, juce::int64 positionOffset)
{
    std::vector<std::pair<juce::int64, float>> pairs;
    const juce::int64 n = content.readInt (0);

    // A count of 2 needs exactly 20 bytes. A negative count or a wrong size gives an empty list,
    // the same as a count of 0.
    if (n < 0 || content.size != 4 + 8 * n)
        return pairs;

    for (juce::int64 i = 0; i < n; ++i)
        pairs.emplace_back ((juce::int64) content.readInt (4 + 8 * i) + positionOffset,
                            (float) content.readInt (8 + 8 * i));

    return pairs;
}

namespace
{
    juce::String byteAt (const SkBytes& in, juce::int64 offset)
    {
        return "Byte " + juce::String (in.fileOffset (offset));
    }

    // A chunk that must hold something: refused when empty or cut short.
    SkBytes requireChunk (const SkBytes& in, juce::int64 offset, const juce::String& what)
    {
        const auto chunk = readSkChunk (in, offset);

        // readSkChunk returns an empty span both for a zero-length chunk and for one that does not
        // fit, so both are refused here.
        if (chunk.size == 0)
            refuseScoreAt (byteAt (in, offset), what + " is empty or runs past its end.");

        return chunk;
    }

    // A chunk that may be empty but must fit.
    SkBytes requireFittingChunk (const SkBytes& in, juce::int64 offset, const juce::String& what)
    {
        bool fits = false;
        const auto chunk = readSkChunkChecked (in, offset, fits);

        if (! fits)
            refuseScoreAt (byteAt (in, offset), what + " runs past its end.");

        return chunk;
    }
}

bool readSkMeter (Project& project, const SkBytes& content)
{
    const juce::int64 m = content.readInt (0);

    // Each record is 12 bytes: measure, beats and granularity.
    if (m < 0 || content.size != 4 + 12 * m)
        return false;

    for (juce::int64 i = 0; i < m; ++i)
    {
        const TimeSignature s (content.readInt (4 + 12 * i), content.readInt (8 + 12 * i), content.readInt (12 + 12 * i));
        requireMeter (s, "Meter change " + juce::String (i + 1));
        project.addTimeSignature (new TimeSignature (s));
    }

    return true;
}

static juce::String utf8Text (const SkBytes& chunk)
{
    return utf8OrBytes (chunk.data, (size_t) chunk.size);
}

// "br" followed by the decimal text of an integer (br1, br-3; not br, br01).
static bool isBreathLyric (const juce::String& lyric)
{
    if (! lyric.startsWith ("br"))
        return false;

    const auto rest = lyric.substring (2);
    return rest.isNotEmpty() && juce::String (parseDecimalInt (rest)) == rest;
}

juce::int64 readSkNote (Note& note, Project& project, const SkBytes& chunk, juce::int64 n, int version,
                       const juce::String& where)
{
    // Refusals raised in the first lambda are placed at the note record's file byte, which the
    // second lambda gives.
    placeRefusals ([&]
    {
        // Record layout: start at n, length at n + 4, key at n + 8, vibrato at n + 12, lyric chunk
        // at n + 16. The start is added to the part's onset that the caller set.
        note.onset = requireTickSum (note.onset, requireTicks (chunk.readInt (n), skTickFactor, where + ": the start"), where);
        note.duration = requireTicks (chunk.readInt (n + 4), skTickFactor, where + ": the length");
        // The key is stored inverted: a stored 55 gives pitch 60.
        note.pitch = requireIntRange (115 - (juce::int64) chunk.readInt (n + 8), where + ": the key");
        requireNote (note, where);
        const int vibrato = chunk.readInt (n + 12);

        if (vibrato == 0)
        {
            note.properties.dF0Vbr = 0.0f;
        }
        else if (const auto* m = project.getTempoMarkerAt (note.onset))
        {
            // Length in quarters times 60 / bpm gives seconds. One quarter at 120 bpm is 0.5 s,
            // and vibrato 40 starts it at 0.3 s. With no tempo marker at the onset, nothing is
            // set.
            const double seconds = (double) note.duration / 705600000.0 * 60.0 / m->beatPerMinute;
            note.properties.tF0VbrStart = requireFloat ((100.0 - vibrato) / 100.0 * seconds, where + ": the vibrato");
        }
    }, [&] { return byteAt (chunk, n); });

    const auto lyricChunk = requireFittingChunk (chunk, n + 16, where + ": the lyric chunk");
    // The lyric chunk occupies n + 16 to n + 20 + its size, where the second chunk's length
    // follows.
    const auto secondChunk = requireFittingChunk (chunk, n + 20 + lyricChunk.size, where + ": the second text chunk");

    auto lyric = utf8Text (lyricChunk);
    auto comment = utf8Text (secondChunk);

    if (lyric.containsChar ('<'))
        std::swap (lyric, comment);

    // A breath lyric becomes ".sil", and its text is kept as the comment.
    if (isBreathLyric (lyric))
    {
        comment = lyric;
        lyric = ".sil";
    }

    note.lyric = lyric;
    note.comment = comment;

    // One byte lies between the second text and the third chunk: with both texts empty, the second
    // chunk ends at n + 24 and the third starts at n + 25.
    const juce::int64 third = n + 25 + lyricChunk.size + secondChunk.size;
    const auto c3 = requireChunk (chunk, third, where + ": its third chunk");
    const auto c4 = requireChunk (chunk, third + 4 + c3.size, where + ": its fourth chunk");

    // Versions 5 and above add 12 trailing bytes, versions 3 and 4 add 4, and older ones add none.
    const juce::int64 trailer = version >= 5 ? 12 : (version >= 3 ? 4 : 0);
    return 67 + lyricChunk.size + secondChunk.size + c3.size + c4.size + trailer;
}

juce::int64 readSkPart (Track& track, Project& project, const SkBytes& block, juce::int64 p, int version, int tags,
                       const juce::String& where)
{
    // The part's start is at p; bytes p + 4 to p + 7 are not read.
    const juce::int64 baseOnset = placeRefusals ([&] { return requireTicks (block.readInt (p), skTickFactor, where + ": the start"); },
                                                 [&] { return byteAt (block, p); });
    const auto a = requireFittingChunk (block, p + 8, where + ": its first chunk");
    const auto b = requireFittingChunk (block, p + 12 + a.size, where + ": its second chunk");

    juce::int64 offset = p + 16 + a.size + b.size;

    // A part ending right after its two chunks has neither a note chunk nor controllers.
    if (offset == block.size)
        return offset - p;

    const auto notes = requireFittingChunk (block, offset, where + ": the note chunk");
    const juce::int64 count = notes.readInt (0);
    juce::int64 n = 4;

    // Every record is at least 67 bytes long, so a count beyond what the
    // chunk can hold fails at the first record that does not fit.
    for (juce::int64 i = 0; i < count; ++i)
    {
        auto note = std::make_unique<Note>();
        note->onset = baseOnset;
        // The note's onset is preset to the part's start, so that readSkNote adds the note's own
        // start to it.
        n += readSkNote (*note, project, notes, n, version, "Note " + juce::String (i + 1) + " of " + where.toLowerCase());
        track.addNote (note.release());
    }

    offset += 4 + notes.size;
    // Versions up to 2 hold 4 controller chunks; later ones hold one per "ext" tag counted in the
    // body.
    const int controllers = version <= 2 ? 4 : tags;

    for (int k = 0; k < controllers; ++k)
    {
        // Each controller chunk must be non-empty even though its content is only skipped.
        const auto c = requireChunk (block, offset, where + ": controller chunk " + juce::String (k + 1));

        readSkPairList (c, block.readInt (p));   // controller curves are not imported
        offset += 4 + c.size;
    }

    return offset - p;
}

juce::int64 readSkTrack (Track& track, Project& project, const SkBytes& body, juce::int64 t, int version, int tags,
                        const juce::String& where)
{
    const auto name = requireChunk (body, t + 4, where + ": the name chunk");

    track.setName (utf8Text (name));
    const juce::int64 l1 = name.size;
    auto mixer = track.getMixer();
    // The mute and solo bytes follow the name directly.
    mixer.muted = body.readByte (t + 8 + l1) != 0;
    mixer.solo = body.readByte (t + 9 + l1) != 0;

    // The volume is a percentage: 100 gives 0 dB and 50 about -6.02 dB, while 10 gives -20 dB,
    // which is held at -18.
    const double gain = 20.0 * std::log10 (body.readInt (t + 10 + l1) / 100.0);
    mixer.gainDecibel = gain > -18.0 ? gain : -18.0;   // also NaN and -inf of volumes <= 0

    // Scaled into the mixer's -1..1, which multiplies a channel by 1 - pan.
    mixer.pan = placeRefusals ([&] { return requirePan ((double) body.readFloat (t + 14 + l1) / skPanRange, where); },
                               [&] { return byteAt (body, t + 14 + l1); });
    track.setMixer (mixer);

    // Bytes t to t + 3 are not read.
    const auto block = requireChunk (body, t + 18 + l1, where + ": the notes block");
    const juce::int64 parts = block.readInt (0);
    juce::int64 p = 4;

    for (juce::int64 i = 0; i < parts; ++i)
        p += readSkPart (track, project, block, p, version, tags, "Part " + juce::String (i + 1) + " of " + where.toLowerCase());

    // 22 counts 4 unread bytes, the name length, 2 flag bytes, volume, pan and the block length.
    return 22 + l1 + block.size;
}

int importSkData (Project& project, const void* data, size_t size, juce::String* reason)
{
    return readOrRefuse (reason, [&] { return readSkData (project, data, size); });
}

int readSkData (Project& project, const void* data, size_t size)
{
    const SkBytes file { static_cast<const juce::uint8*> (data), (juce::int64) size };

    // An empty buffer is refused before the header check, with its own message.
    if (size == 0)
        refuseScore ("The file is empty.");

    if (size < 8 || std::memcmp (data, "SHARPKEY", 8) != 0)
        refuseScoreAt (byteAt (file, 0), "the file does not begin with \"SHARPKEY\": it is no SK file.");

    // The version sits at byte 8 and the body chunk at byte 12.
    const int version = file.readInt (8);
    const auto body = requireChunk (file, 12, "the body chunk");

    // The project is emptied only after the header and body chunk pass.
    emptyProjectForImport (project);

    int tags = 0;

    // Counts the leading 4-byte slots whose first three bytes are "ext": two such slots put the
    // tempo chunk at offset 8.
    while (4 * (juce::int64) tags + 3 <= body.size && std::memcmp (body.data + 4 * tags, "ext", 3) == 0)
        ++tags;

    juce::int64 offset = 4 * (juce::int64) tags;
    const auto tempo = requireChunk (body, offset, "the tempo chunk");

    // A list whose size does not match its count is damaged: reading on
    // without it would give the song another tempo.
    const auto tempos = readSkPairList (tempo, 0);

    // A count of 0 legitimately gives an empty list; a non-zero count that gives none has a wrong
    // size or a negative count.
    if (tempos.empty() && tempo.readInt (0) != 0)
        refuseScoreAt (byteAt (tempo, 0), "the tempo list is damaged: its count does not match its size.");

    int number = 0;

    for (const auto& pair : tempos)
    {
        placeRefusals ([&]
        {
            // number is raised first, so the byte lambda finds record number - 1 at 4 + 8 x
            // (number - 1).
            const auto where = "Tempo change " + juce::String (++number);
            const juce::int64 position = requireTicks (pair.first, skTickFactor, where);
            // Tempos are stored times 100: 12000 is 120 bpm.
            requireTempo (position, pair.second / 100.0, where);
            project.addTempoMarker (new TempoMarker (position, pair.second / 100.0));
        }, [&] { return byteAt (tempo, 4 + 8 * (number - 1)); });
    }

    offset += 4 + tempo.size;
    const auto meter = requireChunk (body, offset, "the meter chunk");

    if (! placeRefusals ([&] { return readSkMeter (project, meter); }, [&] { return byteAt (meter, 0); }))
        refuseScoreAt (byteAt (meter, 0), "the meter list is damaged: its count does not match its size.");

    offset += 4 + meter.size;

    const juce::int64 tracks = body.readInt (offset);

    if (tracks < 0)
        refuseScoreAt (byteAt (body, offset), "the track count is " + juce::String (tracks) + ".");

    offset += 4;

    for (juce::int64 i = 0; i < tracks; ++i)
    {
        std::unique_ptr<Track> t (createImportTrack (project));
        // The track adds the bytes it consumed, which moves the offset to the next track.
        offset += readSkTrack (*t, project, body, offset, version, tags, "Track " + juce::String (i + 1));
        project.insertTrack (t.release(), -1);
    }

    ensureMinimalContent (project);
    return importSucceeded;
}

int importSkFile (Project& project, const juce::File& file, juce::String* reason)
{
    juce::MemoryBlock bytes;

    // A read failure is reported through reason without any refusal.
    if (! file.loadFileAsData (bytes))
    {
        if (reason != nullptr)
            *reason = "The file cannot be read.";

        return importFailed;
    }

    return importSkData (project, bytes.getData(), bytes.getSize(), reason);
}
