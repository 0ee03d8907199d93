#include "MidiFormat.h"

#include "FileReplacement.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    const char* const instrumentFamilies[16] = {
        "Piano", "Chromatic Percussion", "Organ", "Guitar", "Bass", "Strings", "Ensemble", "Brass",
        "Reed", "Pipe", "Synth Lead", "Synth Pad", "Synth Effects", "Ethnic", "Percussive", "Sound Effects"
    };

    juce::String noteName (int n)
    {
        if (n < 0 || n > 127)
            return {};

        return juce::MidiMessage::getMidiNoteName (n, true, true, 4);
    }

    int statusOf (const juce::MidiMessage& m) noexcept
    {
        return m.getRawDataSize() > 0 ? m.getRawData()[0] : 0;
    }

    int slotOf (const juce::MidiMessage& m) noexcept
    {
        const int status = statusOf (m);
        return status >= 0xF0 ? 0 : (status & 0x0F) + 1;
    }

    bool isSoundingNoteOn (const juce::MidiMessage& m) noexcept
    {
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
        return ((juce::uint32) d[0] << 16) | ((juce::uint32) d[1] << 8) | d[2];
    }

    juce::int64 midiToModelTicks (double midiTime, int tpq, const juce::String& what)
    {
        return requireTicksFromDouble (midiTime / tpq * 705600000.0, what);
    }

    // Every track chunk of a whole file ends with its end-of-track event;
    // the framework's reader stops quietly at the first event it cannot
    // read, so a track without that end lost what followed.
    void requireWholeTracks (const juce::MidiFile& midi)
    {
        for (int i = 0; i < midi.getNumTracks(); ++i)
        {
            const auto& seq = *midi.getTrack (i);
            const int n = seq.getNumEvents();

            if (n == 0 || ! seq.getEventPointer (n - 1)->message.isEndOfTrackMetaEvent())
                refuseScore ("Track " + juce::String (i + 1) + " of the file is cut short or damaged: it does not end"
                             " with its end-of-track event.");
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

    for (int p : programs)
        names.add (p >= 0 && p <= 127 ? instrumentFamilies[p / 8] : "");

    return names;
}

juce::String MidiImportTrackInfo::getHighestNoteName() const
{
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
        const juce::int64 r = (a == -1) ? 0 : b % a;   // INT64_MIN % -1 would trap
        b = a;
        a = r;
    }

    return b;
}

int midiTempoMicroseconds (double beatPerMinute) noexcept
{
    const double us = 60000000.0 / beatPerMinute;

    if (! (us >= 1.0))
        return 1;

    return us >= 16777215.0 ? 16777215 : (int) us;
}

juce::Result exportMidiFile (const Project& project, const juce::File& file, ScoreImportChooser& chooser)
{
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
    juce::int64 r = ticksPerQuarterNote / juce::jmax ((juce::int64) 1, g);

    if (r >= 1440)
        r = 1440;

    while (r < 120)
        r *= 2;

    const juce::int64 unit = ticksPerQuarterNote / r;
    auto toMidi = [unit] (juce::int64 ticks) { return (double) juce::jmax ((juce::int64) 0, ticks / unit); };

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote ((int) r);

    juce::MidiMessageSequence tempoTrack;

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
            ++row.countedEvents;
        }
        else if ((status & 0xF0) == 0xC0 && m.getRawDataSize() >= 2)
        {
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
                        const juce::String& where)
{
    if (row.midiTrack == nullptr || tpq <= 0)
        return 1;

    const auto& seq = *row.midiTrack;
    int lyricEvents = 0, noteOns = 0;

    for (const auto* e : seq)
    {
        if (isMetaOfType (e->message, 0x05) && e->message.getMetaEventLength() < 32)
            ++lyricEvents;
        else if (isSoundingNoteOn (e->message))
            ++noteOns;
    }

    const bool useLyrics = lyricEvents > 5 || (lyricEvents > 0 && noteOns < 20);
    juce::String pending, currentDefault = defaultLyric;

    for (const auto* e : seq)
    {
        const auto& m = e->message;
        if (isSoundingNoteOn (m))
        {
            if (slotOf (m) != row.channelSlot)
                continue;

            const auto at = "The note " + juce::MidiMessage::getMidiNoteName (m.getRawData()[1] & 0x7F, true, true, 4)
                          + " at tick " + juce::String ((juce::int64) m.getTimeStamp()) + " of " + where;
            const juce::int64 t = midiToModelTicks (m.getTimeStamp(), tpq, at);

            // A note-on that no note-off ends lasts to the end of its track.
            const double endTime = e->noteOffObject != nullptr ? e->noteOffObject->message.getTimeStamp()
                                                               : seq.getEndTime();

            auto n = std::make_unique<Note>();
            n->onset = t;
            n->duration = midiToModelTicks (endTime, tpq, at) - t;
            n->pitch = m.getRawData()[1];
            n->lyric = pending.isNotEmpty() ? pending : currentDefault;
            pending = {};
            requireNote (*n, at);
            track.addNote (n.release());
        }
        else if (useLyrics && isMetaOfType (m, 0x05))
        {
            const auto text = lyricText (m);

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
        chooser.showWarning ("Invalid Input", midiParseFailedMessage);
        return importFailed;
    }

    return importMidiStream (project, in, defaultLyric, chooser);
}

int importMidiStream (Project& project, juce::InputStream& in, const juce::String& defaultLyric,
                      ScoreImportChooser& chooser)
{
    juce::String reason;
    const int result = readOrRefuse (&reason, [&] { return readMidiStream (project, in, defaultLyric, chooser); });

    if (reason.isNotEmpty())
        chooser.showWarning ("Invalid Input", juce::String (midiParseFailedMessage) + "\n\n" + reason);

    return result;
}

int readMidiStream (Project& project, juce::InputStream& in, const juce::String& defaultLyric,
                    ScoreImportChooser& chooser)
{
    juce::MidiFile midi;

    if (! midi.readFrom (in, true))
    {
        chooser.showWarning ("Invalid Input", midiParseFailedMessage);
        return importFailed;
    }

    const int timeFormat = midi.getTimeFormat();

    if (timeFormat < 0)
    {
        chooser.showWarning ("Invalid Input", "SMPTE Midi files are not supported.");
        return importFailed;
    }

    // A division of 0 ticks per quarter note gives no time at all.
    if (timeFormat == 0)
    {
        chooser.showWarning ("Invalid Input", midiParseFailedMessage);
        return importFailed;
    }

    if (midi.getNumTracks() == 0)
    {
        chooser.showWarning ("Invalid Input", "The Midi file is empty.");
        return importFailed;
    }

    requireWholeTracks (midi);
    juce::Array<MidiImportTrackInfo> rows;

    for (int i = 0; i < midi.getNumTracks(); ++i)
        rows.addArray (summariseMidiTrack (*midi.getTrack (i)));

    // A file without a single note (such as another sequencer's file given
    // this extension) is no score.
    if (std::none_of (rows.begin(), rows.end(), [] (const MidiImportTrackInfo& r) { return r.noteCount > 0; }))
    {
        chooser.showWarning ("Invalid Input", midiParseFailedMessage);
        return importFailed;
    }

    const auto flags = chooser.showMidiImportTrackChooser (rows);

    if (! flags.contains (true))
        return importFailed;

    project.resetToDefault();

    while (project.getNumTempoMarkers() > 0)
        project.removeTempoMarker (project.getTempoMarker (0));

    while (project.getNumTracks() > 0)
        project.removeTrack (project.getNumTracks() - 1);

    for (int k = 0; k < rows.size(); ++k)
    {
        const auto& row = rows.getReference (k);

        if (flags[k])
        {
            auto* t = createImportTrack (project);
            t->setName ("Track " + juce::String (k + 1));
            project.insertTrack (t, -1);
            readMidiTrackNotes (*t, timeFormat, defaultLyric, row, midiImportRowLabel (row, k));
        }

        for (const auto* e : *row.midiTrack)
        {
            if (! isMetaOfType (e->message, 0x51))
                continue;

            const juce::uint32 us = tempoMicroseconds (e->message);

            if (us == 0)
                continue;

            // The tempo to two decimals (at most 6,000,000,000 for 1 us).
            const auto at = "The tempo change at tick " + juce::String ((juce::int64) e->message.getTimeStamp());
            const double bpm = std::nearbyint (60.0 / (us / 1000000.0) * 100.0) / 100.0;
            const juce::int64 position = midiToModelTicks (e->message.getTimeStamp(), timeFormat, at);
            requireTempo (position, bpm, at);
            project.addTempoMarker (new TempoMarker (position, bpm));
        }

        if (project.getNumTempoMarkers() == 0 || project.getTempoMarker (0)->position > 0)
            project.addTempoMarker (new TempoMarker (0, 120.0));

        project.mergeCloseTempoMarkers (0.5);
    }

    return importSucceeded;
}
