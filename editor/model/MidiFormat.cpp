/*
 * Imports MIDI files into a project and exports a project's tracks as one, leaving the reading and
 * writing of the format to the framework's MidiFile. Import reads the whole stream into memory and
 * scans its chunks itself (readMidiLayout, walkMidiEvents) beside the framework, so a file the
 * framework rejects or cuts short is refused with the byte where it breaks. summariseMidiTrack
 * splits each track into rows by channel slot, and the chooser picks rows. readMidiTrackNotes
 * turns a row's note-ons into Notes, and the tempo events of every row become TempoMarkers. Export
 * picks the coarsest tick grid that holds every onset and duration, then writes a tempo track
 * followed by one track for each chosen project track.
 */
#include "MidiFormat.h"

#include "FileReplacement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
    // One family name for each eight General MIDI programs, indexed by program / 8.
    const char* const instrumentFamilies[16] = {
        "Piano", "Chromatic Percussion", "Organ", "Guitar", "Bass", "Strings", "Ensemble", "Brass",
        "Reed", "Pipe", "Synth Lead", "Synth Pad", "Synth Effects", "Ethnic", "Percussive", "Sound Effects"
    };

    juce::String noteName (int n)
    {
        if (n < 0 || n > 127)
            return {};

        // Sharps and the octave are included, with middle C as octave 4, so key 60 gives "C4".
        return juce::MidiMessage::getMidiNoteName (n, true, true, 4);
    }

    int statusOf (const juce::MidiMessage& m) noexcept
    {
        return m.getRawDataSize() > 0 ? m.getRawData()[0] : 0;
    }

    int slotOf (const juce::MidiMessage& m) noexcept
    {
        const int status = statusOf (m);
        // System and meta events (status 0xF0 and up) share slot 0; channel messages take their
        // channel plus one, so status 0x93 lands in slot 4.
        return status >= 0xF0 ? 0 : (status & 0x0F) + 1;
    }

    bool isSoundingNoteOn (const juce::MidiMessage& m) noexcept
    {
        // A note-on with velocity 0 acts as a note-off in MIDI, so it does not count.
        return (statusOf (m) & 0xF0) == 0x90 && m.getRawDataSize() >= 3 && m.getRawData()[2] != 0;
    }

    bool isMetaOfType (const juce::MidiMessage& m, int type) noexcept
    {
        return m.getRawDataSize() >= 2 && m.getRawData()[0] == 0xFF && m.getRawData()[1] == type;
    }

    // Microseconds per quarter note of a tempo event; 0 when it holds fewer
    // than 3 bytes.
    juce::uint32 tempoMicroseconds (const juce::MidiMessage& m) noexcept
    {
        if (m.getMetaEventLength() < 3)
            return 0;

        const auto* d = m.getMetaEventData();
        // Three big-endian bytes: 0x07 0xA1 0x20 is 500,000 microseconds per quarter note.
        return ((juce::uint32) d[0] << 16) | ((juce::uint32) d[1] << 8) | d[2];
    }

    juce::int64 midiToModelTicks (double midiTime, int tpq, const juce::String& what)
    {
        // midiTime / tpq counts quarter notes; the product goes through requireTicksFromDouble
        // together with what.
        return requireTicksFromDouble (midiTime / tpq * 705600000.0, what);
    }

    //==============================================================================
    // The chunks of a file as the framework's reader meets them, and why and
    // where it stops when it refuses the file. Offsets count bytes from the
    // start of the file.
    struct MidiLayout
    {
        struct TrackChunk
        {
            juce::int64 at = 0;        // the chunk's "MTrk"
            juce::int64 size = 0;      // of its events, which follow its 8-byte head
        };

        juce::int64 headerAt = 0;      // "MThd"
        std::vector<TrackChunk> tracks;
        juce::String problem;          // empty when the reader takes the file
    };

    juce::uint32 bigEndian (const juce::uint8* d, int bytes) noexcept
    {
        juce::uint32 v = 0;

        // Reads up to four bytes, most significant first, so a four-letter tag such as "MThd"
        // compares as a single number.
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | d[i];

        return v;
    }

    juce::String atByte (juce::int64 offset)
    {
        return "Byte " + juce::String (offset);
    }

    MidiLayout readMidiLayout (const juce::uint8* d, juce::int64 size)
    {
        MidiLayout layout;
        // A failure keeps the tracks found so far and the problem met first.
        auto fail = [&layout] (juce::int64 at, const juce::String& what)
        {
            layout.problem = atByte (at) + ": " + what;
            return layout;
        };

        if (size < 4)
            return fail (size, "the file ends before its header.");

        // The header may follow a RIFF head, within its first eight words.
        if (bigEndian (d, 4) != bigEndian ((const juce::uint8*) "MThd", 4))
        {
            bool found = false;

            if (bigEndian (d, 4) == bigEndian ((const juce::uint8*) "RIFF", 4))
                for (juce::int64 at = 4; at + 4 <= size && at <= 32 && ! found; at += 4)
                    if (bigEndian (d + at, 4) == bigEndian ((const juce::uint8*) "MThd", 4))
                        found = true, layout.headerAt = at;

            if (! found)
                return fail (0, "the file does not begin with a MIDI header (\"MThd\").");
        }

        const juce::int64 h = layout.headerAt;

        // The header chunk takes 14 bytes: its tag and length, then the type, the chunk count and
        // the time division, two bytes each.
        if (h + 14 > size)
            return fail (size, "the file ends inside its header.");

        // The length field may not claim more bytes than follow its 8-byte tag and length.
        if (bigEndian (d + h + 4, 4) > (juce::uint32) (size - h - 8))
            return fail (h + 4, "the header claims more bytes than the file holds.");

        const auto fileType = bigEndian (d + h + 8, 2);
        const auto chunks = (short) bigEndian (d + h + 10, 2);

        if (fileType > 2)
            return fail (h + 8, "the file type is " + juce::String (fileType) + "; MIDI files are of type 0, 1 or 2.");

        if (fileType == 0 && chunks != 1)
            return fail (h + 10, "a file of type 0 holds one track, not " + juce::String (chunks) + ".");

        juce::int64 at = h + 14;

        for (int i = 0; i < chunks; ++i)
        {
            const auto name = "Chunk " + juce::String (i + 1) + " of " + juce::String (chunks);

            // For the first of 3 chunks the text reads "chunk 1 of 3 is missing: the file ends.",
            // with "inside its head" added when a few bytes remain.
            if (at + 8 > size)
                return fail (at, name.toLowerCase() + " is missing: the file ends" + (at == size ? juce::String() : " inside its head") + ".");

            const juce::int64 length = bigEndian (d + at + 4, 4);

            if (length > size - at - 8)
                return fail (at, name.toLowerCase() + " claims " + juce::String (length) + " bytes, but the file ends "
                                 + juce::String (size - at - 8) + " bytes after its head.");

            // Chunks with another tag are stepped over but still count against the header's
            // number.
            if (bigEndian (d + at, 4) == bigEndian ((const juce::uint8*) "MTrk", 4))
                layout.tracks.push_back ({ at, length });

            at += 8 + length;
        }

        // Bytes left after the listed chunks are a problem as well; a problem is shown only when
        // the framework refuses the file.
        if (at != size)
            return fail (at, juce::String (size - at) + " bytes follow the last of the " + juce::String (chunks)
                             + " chunks the header lists.");

        return layout;
    }

    // Walks the events of a track chunk as the framework's reader does,
    // handing each to visit (its offset, the message). Returns the offset
    // where reading stopped: the end of the chunk unless an event could not
    // be read.
    template <typename Visit>
    juce::int64 walkMidiEvents (const juce::uint8* d, const MidiLayout::TrackChunk& chunk, Visit&& visit)
    {
        // Events start after the chunk's 8-byte head, and time sums their delays in ticks.
        juce::int64 at = chunk.at + 8;
        const juce::int64 end = at + chunk.size;
        double time = 0;
        juce::uint8 lastStatus = 0;

        while (at < end)
        {
            const auto delay = juce::MidiMessage::readVariableLengthValue (d + at, (int) (end - at));

            // The delay must leave at least one byte for its event.
            if (! delay.isValid() || delay.bytesUsed >= end - at)
                return at;

            int used = 0;
            // lastStatus lets an event with no status byte reuse the last channel status (running
            // status).
            const juce::MidiMessage m (d + at + delay.bytesUsed, (int) (end - at - delay.bytesUsed), used, lastStatus, time + delay.value);

            if (used <= 0)
                return at;

            visit (at, m);
            time += delay.value;
            at += delay.bytesUsed + used;

            // Only channel statuses are remembered; meta and system events leave running status as
            // it was.
            if ((m.getRawData()[0] & 0xF0) != 0xF0)
                lastStatus = m.getRawData()[0];
        }

        return end;
    }

    // Every track chunk of a whole file ends with its end-of-track event;
    // the framework's reader stops quietly at the first event it cannot
    // read, so a track without that end lost what followed.
    void requireWholeTracks (const juce::MidiFile& midi, const juce::uint8* d, const MidiLayout& layout)
    {
        for (int i = 0; i < midi.getNumTracks(); ++i)
        {
            const auto& seq = *midi.getTrack (i);
            const int n = seq.getNumEvents();

            if (n > 0 && seq.getEventPointer (n - 1)->message.isEndOfTrackMetaEvent())
                continue;

            const auto where = "Track " + juce::String (i + 1);

            // A track that the framework read but that has no MTrk chunk in the layout can be
            // named only by its number.
            if (i >= (int) layout.tracks.size())
                refuseScore (where + " of the file is cut short or damaged: it does not end with its end-of-track event.");

            const auto& chunk = layout.tracks[(size_t) i];
            // The events are walked again only to learn where reading stops; the visitor does
            // nothing.
            const juce::int64 stopped = walkMidiEvents (d, chunk, [] (juce::int64, const juce::MidiMessage&) {});

            if (stopped < chunk.at + 8 + chunk.size)
                refuseScoreAt (where + ", byte " + juce::String (stopped),
                               "the event there cannot be read: the track is damaged or cut short.");

            // Every event could be read, so the end of the chunk is the place named.
            refuseScoreAt (where + ", byte " + juce::String (chunk.at + 8 + chunk.size),
                           "the track ends without its end-of-track event: it is damaged or cut short.");
        }
    }

    // The text of a lyric event without line ends and BEL characters, in
    // the encoding its bytes are valid in (midiTextFromBytes).
    juce::String lyricText (const juce::MidiMessage& m)
    {
        const int length = m.getMetaEventLength();
        const auto* d = m.getMetaEventData();
        std::vector<juce::uint8> bytes;
        bytes.reserve ((size_t) juce::jmax (0, length));

        // Line feeds, carriage returns and BEL bytes are dropped before the text is decoded.
        for (int i = 0; i < length; ++i)
            if (d[i] != '\n' && d[i] != 0x07 && d[i] != '\r')
                bytes.push_back (d[i]);

        return midiTextFromBytes (bytes.data(), bytes.size());
    }
}

//==============================================================================
juce::StringArray MidiImportTrackInfo::getInstrumentFamilyNames() const
{
    juce::StringArray names;

    // Program 40 gives family 5, "Strings"; a program out of range gets an empty name, so the
    // entries keep the positions of the programs.
    for (int p : programs)
        names.add (p >= 0 && p <= 127 ? instrumentFamilies[p / 8] : "");

    return names;
}

juce::String MidiImportTrackInfo::getHighestNoteName() const
{
    // noteNumbers is kept sorted ascending, so its last entry is the highest; with no notes, key 0
    // is named.
    return noteName (noteNumbers.isEmpty() ? 0 : noteNumbers.getLast());
}

juce::String MidiImportTrackInfo::getLowestNoteName() const
{
    return noteName (noteNumbers.isEmpty() ? 0 : noteNumbers.getFirst());
}

//==============================================================================
juce::int64 midiTicksGcd (juce::int64 a, juce::int64 b) noexcept
{
    while (a != 0)
    {
        // This is Euclid's algorithm: for 12 and 18 it goes 18 % 12 = 6, then 12 % 6 = 0, and
        // returns 6. A zero argument returns the other one; the result can come out negative, so
        // callers take its magnitude.
        const juce::int64 r = (a == -1) ? 0 : b % a;   // INT64_MIN % -1 would trap
        b = a;
        a = r;
    }

    return b;
}

int midiTempoMicroseconds (double beatPerMinute) noexcept
{
    // There are 60,000,000 microseconds in a minute, so 120 bpm gives 500,000.
    const double us = 60000000.0 / beatPerMinute;

    // Also catches NaN and negative tempos, which become 1.
    if (! (us >= 1.0))
        return 1;

    // 16,777,215 is the largest value of the 3-byte tempo field; 0 bpm gives an infinite value
    // that lands here.
    return us >= 16777215.0 ? 16777215 : (int) us;
}

juce::Result exportMidiFile (const Project& project, const juce::File& file, ScoreImportChooser& chooser)
{
    // flags has one entry for each chooser row; rows beyond its size count as not chosen.
    const auto flags = chooser.showMidiExportTrackChooser (project);

    // Row p shows the p-th track in display order.
    const auto rows = project.getTracksInDisplayOrder();
    juce::Array<const Track*> chosenRows;

    for (int p = 0; p < flags.size() && p < rows.size(); ++p)
        if (flags[p])
            chosenRows.add (rows[p]);

    if (chosenRows.isEmpty())
        return juce::Result::fail (TRANS ("No track was chosen for the export."));

    juce::Array<const Track*> chosen;   // in the project's track order

    for (int i = 0; i < project.getNumTracks(); ++i)
        if (chosenRows.contains (project.getTrack (i)))
            chosen.add (project.getTrack (i));

    // Resolution: the coarsest grid that holds every onset and duration.
    juce::int64 g = ticksPerQuarterNote;

    for (const auto* t : chosen)
    {
        const juce::ScopedReadLock r (t->getNotesLock());

        for (int i = 0; i < t->notes.size(); ++i)
        {
            g = midiTicksGcd (g, t->notes[i]->onset);
            g = midiTicksGcd (g, t->notes[i]->duration);
        }
    }

    // Negative onsets give a negative divisor; the grid is its magnitude.
    g = g < 0 ? -g : g;
    // r is the number of MIDI ticks per quarter note, kept within 120 to 1440. A grid as coarse as
    // a quarter note gives 1, doubled up to 128; a grid so fine that r passes 1440 is cut to 1440.
    juce::int64 r = ticksPerQuarterNote / juce::jmax ((juce::int64) 1, g);

    if (r >= 1440)
        r = 1440;

    while (r < 120)
        r *= 2;

    // unit is the count of model ticks per MIDI tick; the integer division in toMidi truncates any
    // time that lies off it.
    const juce::int64 unit = ticksPerQuarterNote / r;
    // Negative times are clamped to tick 0.
    auto toMidi = [unit] (juce::int64 ticks) { return (double) juce::jmax ((juce::int64) 0, ticks / unit); };

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote ((int) r);

    juce::MidiMessageSequence tempoTrack;

    // Every tempo marker goes into the first track, ahead of the note tracks.
    for (const auto& m : project.getTempoMarkers())
    {
        const int us = midiTempoMicroseconds (m.beatPerMinute);
        auto e = juce::MidiMessage::tempoMetaEvent (us);
        e.setTimeStamp (toMidi (m.position));
        tempoTrack.addEvent (e);
    }

    midi.addTrack (tempoTrack);

    for (const auto* t : chosen)
    {
        juce::MidiMessageSequence seq;
        const juce::ScopedReadLock rl (t->getNotesLock());

        for (int i = 0; i < t->notes.size(); ++i)
        {
            const Note* n = t->notes[i];

            // Rests (pitch -1) and keys outside the MIDI range do not sound.
            if (n->pitch < 0 || n->pitch > 127)
                continue;

            const double on = toMidi (n->onset);
            const double off = toMidi (n->onset + n->duration);

            // Meta type 5 carries the note's lyric at its onset; every note goes on channel 1 with
            // velocity 127.
            auto lyric = juce::MidiMessage::textMetaEvent (5, n->lyric);
            lyric.setTimeStamp (on);
            seq.addEvent (lyric);
            seq.addEvent (juce::MidiMessage::noteOn (1, n->pitch, (juce::uint8) 127), on);
            seq.addEvent (juce::MidiMessage::noteOff (1, n->pitch, (juce::uint8) 127), off);
        }

        midi.addTrack (seq);
    }

    // Written beside the target, which is replaced only by a complete file
    // (the framework's writer does not look at what its stream refused).
    return replaceFileWith (file, [&midi] (juce::OutputStream& out) { return midi.writeTo (out, 1); });
}

//==============================================================================
juce::Array<MidiImportTrackInfo> summariseMidiTrack (const juce::MidiMessageSequence& midiTrack)
{
    // Slot 0 gathers system and meta events, slots 1 to 16 the channels; each row points back at
    // the sequence it summarises.
    MidiImportTrackInfo slots[17];

    for (int s = 0; s < 17; ++s)
    {
        slots[s].midiTrack = &midiTrack;
        slots[s].channelSlot = s;
    }

    for (const auto* e : midiTrack)
    {
        const auto& m = e->message;
        auto& row = slots[slotOf (m)];
        const int status = statusOf (m);

        if (isSoundingNoteOn (m))
        {
            ++row.noteCount;
            ++row.countedEvents;
            const int key = m.getRawData()[1];

            if (! row.noteNumbers.contains (key))
                row.noteNumbers.addUsingDefaultSort (key);
        }
        else if (isMetaOfType (m, 0x51))
        {
            // Tempo events count, and being meta events they make slot 0 a row.
            ++row.countedEvents;
        }
        else if ((status & 0xF0) == 0xC0 && m.getRawDataSize() >= 2)
        {
            // Program changes are recorded but not counted, so a slot holding only program changes
            // yields no row.
            const int program = m.getRawData()[1];

            if (! row.programs.contains (program))
                row.programs.addUsingDefaultSort (program);
        }
    }

    juce::Array<MidiImportTrackInfo> rows;

    for (auto& s : slots)
        if (s.countedEvents > 0)
            rows.add (s);

    return rows;
}

int readMidiTrackNotes (Track& track, int tpq, const juce::String& defaultLyric, MidiImportTrackInfo row,
                        const juce::String& where, const std::function<juce::String (const juce::MidiMessage&)>& placeOf)
{
    // Every path returns 1.
    if (row.midiTrack == nullptr || tpq <= 0)
        return 1;

    const auto& seq = *row.midiTrack;
    int lyricEvents = 0, noteOns = 0;

    for (const auto* e : seq)
    {
        // Lyric events of 32 bytes or more are not counted.
        if (isMetaOfType (e->message, 0x05) && e->message.getMetaEventLength() < 32)
            ++lyricEvents;
        else if (isSoundingNoteOn (e->message))
            ++noteOns;
    }

    // Lyrics are used when there are more than 5, or any at all with fewer than 20 note-ons: 3
    // lyrics over 50 notes are ignored, while 3 over 10 notes are used.
    const bool useLyrics = lyricEvents > 5 || (lyricEvents > 0 && noteOns < 20);
    // pending holds the last lyric not yet given to a note. Once a lyric has been taken, notes
    // without one of their own get "-" instead of defaultLyric.
    juce::String pending, currentDefault = defaultLyric;

    for (const auto* e : seq)
    {
        const auto& m = e->message;
        if (isSoundingNoteOn (m))
        {
            // Lyric events sit in slot 0 and so reach every row, while notes are taken only from
            // this row's channel.
            if (slotOf (m) != row.channelSlot)
                continue;

            // A refusal in the body that names no place is placed at the event through placeOf;
            // without placeOf the place stays empty.
            placeRefusals ([&]
            {
                const auto at = "The note " + juce::MidiMessage::getMidiNoteName (m.getRawData()[1] & 0x7F, true, true, 4)
                              + " at tick " + juce::String ((juce::int64) m.getTimeStamp()) + " of " + where;
                const juce::int64 t = midiToModelTicks (m.getTimeStamp(), tpq, at);

                // A note-on that no note-off ends lasts to the end of its track.
                const double endTime = e->noteOffObject != nullptr ? e->noteOffObject->message.getTimeStamp()
                                                                   : seq.getEndTime();

                auto n = std::make_unique<Note>();
                n->onset = t;
                // Both ends are converted on their own, so the duration is the difference of two
                // converted times.
                n->duration = midiToModelTicks (endTime, tpq, at) - t;
                n->pitch = m.getRawData()[1];
                n->lyric = pending.isNotEmpty() ? pending : currentDefault;
                pending = {};
                // The note passes requireNote before the track receives it from the unique_ptr.
                requireNote (*n, at);
                track.addNote (n.release());
            }, [&] { return placeOf != nullptr ? placeOf (m) : juce::String(); });
        }
        else if (useLyrics && isMetaOfType (m, 0x05))
        {
            const auto text = lyricText (m);

            // A text of 32 characters or more leaves pending and the default as they were.
            if (text.length() < 32)
            {
                pending = text;
                currentDefault = "-";
            }
        }
    }

    return 1;
}

int importMidiFile (Project& project, const juce::File& file, const juce::String& defaultLyric,
                    ScoreImportChooser& chooser)
{
    juce::FileInputStream in (file);

    if (! file.existsAsFile() || ! in.openedOk())
    {
        chooser.showWarning ("Invalid Input", scoreFailureMessage ("MIDI", "The file cannot be read."));
        return importFailed;
    }

    return importMidiStream (project, in, defaultLyric, chooser);
}

int importMidiStream (Project& project, juce::InputStream& in, const juce::String& defaultLyric,
                      ScoreImportChooser& chooser)
{
    juce::String reason;
    // readOrRefuse runs the read; a refusal leaves its text in reason, which is then shown as a
    // warning.
    const int result = readOrRefuse (&reason, [&] { return readMidiStream (project, in, defaultLyric, chooser); });

    if (reason.isNotEmpty())
        chooser.showWarning ("Invalid Input", scoreFailureMessage ("MIDI", reason));

    return result;
}

int readMidiStream (Project& project, juce::InputStream& in, const juce::String& defaultLyric,
                    ScoreImportChooser& chooser)
{
    // Read whole (as the framework's reader does, up to its limit), so that
    // a refusal can say where the file breaks.
    juce::MemoryBlock bytes;
    // At most 200 MiB is read.
    in.readIntoMemoryBlock (bytes, 200 * 1024 * 1024);

    if (bytes.isEmpty())
        refuseScore ("The file is empty.");

    const auto* d = static_cast<const juce::uint8*> (bytes.getData());
    // The layout is scanned before the framework reads, so its problem is at hand if the framework
    // refuses the file.
    const auto layout = readMidiLayout (d, (juce::int64) bytes.getSize());
    juce::MidiFile midi;
    juce::MemoryInputStream source (bytes, false);

    // true has the framework pair each note-on with its note-off, which readMidiTrackNotes reads
    // through noteOffObject.
    if (! midi.readFrom (source, true))
        refuseScore (layout.problem.isNotEmpty() ? layout.problem : atByte (0) + ": the file cannot be read as MIDI.");

    // The framework reports SMPTE timing as a negative time format, and ticks per quarter note
    // otherwise.
    const int timeFormat = midi.getTimeFormat();
    // The time division sits at bytes 12 and 13 of the header chunk.
    const auto division = atByte (layout.headerAt + 12);

    if (timeFormat < 0)
    {
        chooser.showWarning ("Invalid Input", "SMPTE Midi files are not supported.\n\n" + division
                                                  + ": the time division counts SMPTE frames.");
        return importFailed;
    }

    // A division of 0 ticks per quarter note gives no time at all.
    if (timeFormat == 0)
        refuseScoreAt (division, "the time division is 0 ticks per quarter note.");

    if (midi.getNumTracks() == 0)
    {
        chooser.showWarning ("Invalid Input", "The Midi file is empty.\n\n" + atByte (layout.headerAt)
                                                  + ": the header lists no track (\"MTrk\") chunk.");
        return importFailed;
    }

    // This runs before any row is offered, so a cut-short track is refused rather than imported in
    // part.
    requireWholeTracks (midi, d, layout);
    juce::Array<MidiImportTrackInfo> rows;

    for (int i = 0; i < midi.getNumTracks(); ++i)
        rows.addArray (summariseMidiTrack (*midi.getTrack (i)));

    // A file without a single note (such as another sequencer's file given
    // this extension) is no score.
    if (std::none_of (rows.begin(), rows.end(), [] (const MidiImportTrackInfo& r) { return r.noteCount > 0; }))
        refuseScore (midi.getNumTracks() == 1 ? juce::String ("Track 1, the file's only track, holds no note.")
                                               : "No track holds a note (tracks 1 to " + juce::String (midi.getNumTracks()) + ").");

    const auto flags = chooser.showMidiImportTrackChooser (rows);

    // When nothing is chosen, the project is left untouched.
    if (! flags.contains (true))
        return importFailed;

    // The project is cleared only now, after the choice has been made.
    project.resetToDefault();

    while (project.getNumTempoMarkers() > 0)
        project.removeTempoMarker (project.getTempoMarker (0));

    while (project.getNumTracks() > 0)
        project.removeTrack (project.getNumTracks() - 1);

    // Where an event of a track stands: its track and the byte of the file.
    auto placeOf = [&] (int trackIndex, const juce::MidiMessage& m)
    {
        const auto where = "Track " + juce::String (trackIndex + 1);

        if (trackIndex >= (int) layout.tracks.size())
            return where;

        // Walks the chunk again on every call and takes the first event with the same time and
        // bytes, so of two identical events at one tick the earlier is named.
        juce::int64 found = -1;
        walkMidiEvents (d, layout.tracks[(size_t) trackIndex], [&] (juce::int64 at, const juce::MidiMessage& e)
        {
            if (found < 0 && e.getTimeStamp() == m.getTimeStamp() && e.getRawDataSize() == m.getRawDataSize()
                && std::memcmp (e.getRawData(), m.getRawData(), (size_t) m.getRawDataSize()) == 0)
                found = at;
        });

        return found < 0 ? where : where + ", byte " + juce::String (found);
    };

    for (int k = 0; k < rows.size(); ++k)
    {
        const auto& row = rows.getReference (k);
        int trackIndex = 0;

        // The row's sequence is found among the file's tracks by pointer.
        while (trackIndex < midi.getNumTracks() && midi.getTrack (trackIndex) != row.midiTrack)
            ++trackIndex;

        auto placeInTrack = [&] (const juce::MidiMessage& m) { return placeOf (trackIndex, m); };

        if (flags[k])
        {
            auto* t = createImportTrack (project);
            // Tracks are named by row position, counting from 1.
            t->setName ("Track " + juce::String (k + 1));
            project.insertTrack (t, -1);
            readMidiTrackNotes (*t, timeFormat, defaultLyric, row, midiImportRowLabel (row, k), placeInTrack);
        }

        // Tempo events are taken from every row, whether or not it was chosen.
        for (const auto* e : *row.midiTrack)
        {
            if (! isMetaOfType (e->message, 0x51))
                continue;

            const juce::uint32 us = tempoMicroseconds (e->message);

            if (us == 0)
                continue;

            placeRefusals ([&]
            {
                // The tempo to two decimals (at most 6,000,000,000 for 1 us).
                const auto at = "The tempo change at tick " + juce::String ((juce::int64) e->message.getTimeStamp());
                // 500,000 us gives 120.0; 461,538 us gives 130.00013..., which rounds to 130.0.
                const double bpm = std::nearbyint (60.0 / (us / 1000000.0) * 100.0) / 100.0;
                const juce::int64 position = midiToModelTicks (e->message.getTimeStamp(), timeFormat, at);
                requireTempo (position, bpm, at);
                project.addTempoMarker (new TempoMarker (position, bpm));
            }, [&] { return placeInTrack (e->message); });
        }

        // A 120 bpm marker goes at 0 when there is no marker or marker 0 lies later; this check
        // and the merge run after every row.
        if (project.getNumTempoMarkers() == 0 || project.getTempoMarker (0)->position > 0)
            project.addTempoMarker (new TempoMarker (0, 120.0));

        project.mergeCloseTempoMarkers (0.5);
    }

    return importSucceeded;
}
