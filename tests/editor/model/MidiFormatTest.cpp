/*
 * Tests MIDI import into a Project and export from one. The Python library mido, run through
 * runPython, writes the input files and reads back the exported ones. A ScriptedChooser answers in
 * the user's place: it records the rows the importer offers, the warnings shown and the number of
 * questions asked, and it ticks rows by default or from its ticks array when useDefaultTicks is
 * false. Import returns importSucceeded or importFailed, and on failure the project keeps its
 * tracks. Positions in the assertions are project units built from Q, and export picks the file's
 * ticks per quarter from the positions it has to write.
 */
#include "ScoreTestSupport.h"
#include "NoteBuilder.h"

#include "model/MidiFormat.h"

#include <cstring>

namespace MidiFormatTest_cpp
{

using namespace scoretest;

namespace
{
    // Only the note fields compared across import and export; operator<< lets gtest print a
    // mismatch readably.
    struct NoteValues
    {
        juce::int64 onset, duration;
        int pitch;
        juce::String lyric;

        bool operator== (const NoteValues& o) const
        {
            return onset == o.onset && duration == o.duration && pitch == o.pitch && lyric == o.lyric;
        }
    };

    std::ostream& operator<< (std::ostream& os, const NoteValues& n)
    {
        return os << "{" << n.onset << ", " << n.duration << ", " << n.pitch << ", " << n.lyric << "}";
    }

    // Collects the notes of a track in the order notesOf returns them.
    std::vector<NoteValues> valuesOf (const Track& t)
    {
        std::vector<NoteValues> v;

        for (const auto* n : notesOf (t))
            v.push_back ({ n->onset, n->duration, n->pitch, n->lyric });

        return v;
    }

    // A MIDI file written by mido from events given as absolute times.
    juce::File writeWithMido (const juce::File& target, const std::string& body)
    {
        // mido tracks store delta times, so the prelude sorts the (absolute time, message) pairs
        // and turns each time into the gap since the previous event. Python's sort is stable, so
        // events at the same tick keep the order given. The body must define mid, which is then
        // saved to the target path given as a raw string.
        runPython (
            "import mido\n"
            "def track(events):\n"
            "    t = mido.MidiTrack()\n"
            "    last = 0\n"
            "    for at, msg in sorted(events, key=lambda e: e[0]):\n"
            "        t.append(msg.copy(time=at - last))\n"
            "        last = at\n"
            "    return t\n"
            "M = mido.MetaMessage\n"
            "N = mido.Message\n"
            + body +
            "mid.save(r'''" + target.getFullPathName().toStdString() + "''')\n");
        return target;
    }
}

TEST (MidiImport, FileWrittenByMidoWithTempoMeterLyricsAndTracks)
{
    juce::TemporaryFile tmp (".mid");
    writeWithMido (tmp.getFile(),
        "mid = mido.MidiFile(type=1, ticks_per_beat=480)\n"
        "mid.tracks.append(track([\n"
        "    (0, M('set_tempo', tempo=mido.bpm2tempo(120))),\n"
        "    (0, M('time_signature', numerator=3, denominator=4)),\n"
        "    (1920, M('set_tempo', tempo=mido.bpm2tempo(150))),\n"
        "    (1920, M('time_signature', numerator=4, denominator=4)),\n"
        "    (3840, M('set_tempo', tempo=mido.bpm2tempo(90)))]))\n"
        "mid.tracks.append(track([\n"
        "    (0, N('program_change', channel=0, program=0)),\n"
        "    (0, M('lyrics', text='ka')), (0, N('note_on', note=60, velocity=90)), (480, N('note_off', note=60)),\n"
        "    (480, M('lyrics', text='ra')), (480, N('note_on', note=62, velocity=90)), (960, N('note_off', note=62)),\n"
        "    (960, N('note_on', note=64, velocity=90)), (1440, N('note_off', note=64)),\n"
        "    (1920, M('lyrics', text='su\\r\\n')), (1920, N('note_on', note=65, velocity=90)),\n"
        "    (2880, N('note_on', note=65, velocity=0))]))\n"
        "mid.tracks.append(track([\n"
        "    (0, N('program_change', channel=1, program=40)),\n"
        "    (0, N('note_on', channel=1, note=48, velocity=80)), (960, N('note_off', channel=1, note=48)),\n"
        "    (960, N('note_on', channel=1, note=55, velocity=80)), (1920, N('note_on', channel=1, note=55, velocity=0)),\n"
        "    (2400, N('note_on', channel=1, note=67, velocity=80)),\n"
        "    (3360, M('end_of_track'))]))\n");

    Project p;
    ScriptedChooser chooser;
    // "la" is the lyric given to notes when the file supplies none.
    ASSERT_EQ (importMidiFile (p, tmp.getFile(), "la", chooser), importSucceeded);

    // Rows: the tempo track's meta slot, channel 1 of track 2, channel 2 of track 3.
    ASSERT_EQ (chooser.rowsSeen.size(), 3);
    EXPECT_EQ (chooser.rowsSeen[0].channelSlot, 0);
    // countedEvents is 3 here, matching the three tempo changes of the first track.
    EXPECT_EQ (chooser.rowsSeen[0].countedEvents, 3);
    // The labels show note count, pitch span and program: program 0 reads as Piano, program 40 as
    // Strings.
    EXPECT_EQ (midiImportRowLabel (chooser.rowsSeen[1], 1), "Track 2 (4 notes, C4 - F4, Piano)");
    EXPECT_EQ (midiImportRowLabel (chooser.rowsSeen[2], 2), "Track 3 (3 notes, C3 - G4, Strings)");

    // The tempo-only track becomes no project track, so the two note tracks land at indexes 0 and
    // 1.
    ASSERT_EQ (p.getNumTracks(), 2);
    EXPECT_EQ (p.getTrack (0)->getName(), "Track 2");
    // At 480 ticks a quarter, tick 1920 is 4 * Q. Note 65 ends at tick 2880 with a note-on of
    // velocity 0, so it lasts 2 * Q, and its lyric loses the trailing CR LF. In track 3, note 67
    // starts at 2400 (5 * Q) and runs to the end-of-track event at 3360, again 2 * Q.
    EXPECT_EQ (p.getTrack (1)->getName(), "Track 3");

    // Lyrics name the next note; once one was seen, notes without get "-".
    EXPECT_EQ (valuesOf (*p.getTrack (0)), (std::vector<NoteValues> {
        { 0, Q, 60, "ka" }, { Q, Q, 62, "ra" }, { 2 * Q, Q, 64, "-" }, { 4 * Q, 2 * Q, 65, "su" } }));

    // No lyrics: the default lyric. The note-on without a note-off lasts to
    // the end of its track.
    EXPECT_EQ (valuesOf (*p.getTrack (1)), (std::vector<NoteValues> {
        { 0, 2 * Q, 48, "la" }, { 2 * Q, 2 * Q, 55, "la" }, { 5 * Q, 2 * Q, 67, "la" } }));

    // Tempo changes at ticks 1920 and 3840 land at 4 * Q and 8 * Q.
    EXPECT_EQ (p.getTempoMarkers(), juce::Array<TempoMarker> (TempoMarker (0, 120.0), TempoMarker (4 * Q, 150.0), TempoMarker (8 * Q, 90.0)));
    // The file's meter is not read.
    EXPECT_EQ (p.getTimeSignatures(), juce::Array<TimeSignature> (TimeSignature (0, 4, 4)));
}

TEST (MidiImport, FormatZeroRowsAndChoices)
{
    juce::TemporaryFile tmp (".mid");
    // A single format-0 track at 96 ticks a quarter, with notes on channels 0 and 9 and three
    // tempo changes close together starting at one quarter.
    writeWithMido (tmp.getFile(),
        "mid = mido.MidiFile(type=0, ticks_per_beat=96)\n"
        "mid.tracks.append(track([\n"
        "    (96, M('set_tempo', tempo=mido.bpm2tempo(100))),\n"
        "    (100, M('set_tempo', tempo=mido.bpm2tempo(200))),\n"
        "    (104, M('set_tempo', tempo=mido.bpm2tempo(50))),\n"
        "    (0, N('note_on', channel=0, note=60, velocity=1)), (96, N('note_off', channel=0, note=60)),\n"
        "    (0, N('note_on', channel=9, note=36, velocity=100)), (48, N('note_off', channel=9, note=36))]))\n");

    struct Case
    {
        juce::Array<bool> ticks;
        juce::StringArray names;
        int notes;
    };

    // The first case ticks the two channel rows and gets one track per channel with one note each;
    // the second ticks only the meta row, which yields one track named "Track 1" with no notes,
    // while the tempo markers are still read.
    for (const auto& c : { Case { { false, true, true }, { "Track 2", "Track 3" }, 2 },
                           Case { { true, false, false }, { "Track 1" }, 0 } })
    {
        Project p;
        ScriptedChooser chooser;
        chooser.useDefaultTicks = false;
        chooser.ticks = c.ticks;
        ASSERT_EQ (importMidiFile (p, tmp.getFile(), "la", chooser), importSucceeded);
        ASSERT_EQ (chooser.rowsSeen.size(), 3);
        // channelSlot counts channels from 1, so mido's channel 9 shows as slot 10; slot 0 is the
        // meta slot.
        EXPECT_EQ (chooser.rowsSeen[2].channelSlot, 10);

        juce::StringArray names;
        int notes = 0;

        for (int i = 0; i < p.getNumTracks(); ++i)
        {
            names.add (p.getTrack (i)->getName());
            notes += p.getTrack (i)->notes.size();
        }

        EXPECT_EQ (names, c.names);
        EXPECT_EQ (notes, c.notes);

        // Tempo events from one quarter on: a marker of 120 in front, and
        // the three within half a quarter merged into two.
        ASSERT_EQ (p.getNumTempoMarkers(), 3);
        EXPECT_EQ (*p.getTempoMarker (0), TempoMarker (0, 120.0));
        // Of the changes at ticks 96, 100 and 104, the one at 100 no longer appears; the others
        // are scaled from 96 ticks a quarter to Q.
        EXPECT_EQ (p.getTempoMarker (1)->position, Q);
        EXPECT_EQ (p.getTempoMarker (2)->position, 104 * Q / 96);
    }
}

TEST (MidiImport, RefusedFiles)
{
    juce::TemporaryFile tmp (".mid");

    struct Case
    {
        const char* name;
        std::vector<int> bytes;
        juce::String warning;
    };

    // The message names what is wrong and where: the byte of the file.
    const juce::String unreadable = "Invalid Input: Failed to parse the MIDI file.\n\n";

    // Each case pairs a byte sequence with the single warning expected for it; the warning gives
    // the byte offset or the track where reading stopped.
    const std::vector<Case> cases = {
        { "SMPTE time", { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0xE7, 0x28,
                          'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0 },
          "Invalid Input: SMPTE Midi files are not supported.\n\nByte 12: the time division counts SMPTE frames." },
        { "no track", { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 0, 0, 96 },
          "Invalid Input: The Midi file is empty.\n\nByte 0: the header lists no track (\"MTrk\") chunk." },
        { "division 0", { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0,
                          'M', 'T', 'r', 'k', 0, 0, 0, 8, 0, 0x90, 60, 100, 10, 0x80, 60, 0 },
          unreadable + "Byte 12: the time division is 0 ticks per quarter note." },
        { "truncated track", { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                               'M', 'T', 'r', 'k', 0, 0, 0, 80, 0, 0x90, 60, 100 },
          unreadable + "Byte 14: chunk 1 of 1 claims 80 bytes, but the file ends 4 bytes after its head." },
        { "track without its end", { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                     'M', 'T', 'r', 'k', 0, 0, 0, 8, 0, 0x90, 60, 100, 10, 0x80, 60, 0 },
          unreadable + "Track 1, byte 30: the track ends without its end-of-track event: it is damaged or cut short." },
        { "unreadable event", { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                'M', 'T', 'r', 'k', 0, 0, 0, 7, 0, 0x40, 0x40, 0, 0xFF, 0x2F, 0 },
          unreadable + "Track 1, byte 22: the event there cannot be read: the track is damaged or cut short." },
        { "bytes after the last chunk", { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                          'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0, 7 },
          unreadable + "Byte 26: 1 bytes follow the last of the 1 chunks the header lists." },
        { "truncated header", { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0 }, unreadable + "Byte 9: the file ends inside its header." },
        { "empty", {}, unreadable + "The file cannot be read." },   // writing no bytes removes the file
        { "not MIDI", { 'R', 'I', 'F', 'F' }, unreadable + "Byte 0: the file does not begin with a MIDI header (\"MThd\")." },
        // Another program's sequence file given this extension: tracks with
        // a tempo and a program change, but not a single note.
        { "no note", { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                       'M', 'T', 'r', 'k', 0, 0, 0, 14, 0, 0xFF, 0x51, 3, 7, 0xA1, 0x20, 0, 0xC0, 5, 0, 0xFF, 0x2F, 0 },
          unreadable + "Track 1, the file's only track, holds no note." },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock b;

        for (int x : c.bytes)
            b.append (&x, 1);

        // One temporary file is reused and overwritten with each case's bytes.
        tmp.getFile().replaceWithData (b.getData(), b.getSize());
        Project p;
        ScriptedChooser chooser;
        EXPECT_EQ (importMidiFile (p, tmp.getFile(), "la", chooser), importFailed) << c.name;
        EXPECT_EQ (chooser.warnings, juce::StringArray (c.warning)) << c.name << ": " << chooser.warnings.joinIntoString ("/");
        EXPECT_EQ (chooser.questions, 0) << c.name;   // no chooser for a file that is no score
        // A fresh Project holds one track, so a count of 1 shows that the import added nothing.
        EXPECT_EQ (p.getNumTracks(), 1) << c.name;   // untouched
    }

    // A folder and a missing file say the same.
    for (const auto& f : { tmp.getFile().getParentDirectory(), tmp.getFile().getSiblingFile ("missing.mid") })
    {
        // A directory and a missing file both give the same message as an empty file.
        Project p;
        ScriptedChooser chooser;
        EXPECT_EQ (importMidiFile (p, f, "la", chooser), importFailed);
        EXPECT_EQ (chooser.warnings, juce::StringArray (unreadable + "The file cannot be read."));
    }

    // Nothing chosen: no import, project untouched.
    writeWithMido (tmp.getFile(), "mid = mido.MidiFile()\n"
                                  "mid.tracks.append(track([(0, N('note_on', note=60, velocity=9)), (9, N('note_off', note=60))]))\n");
    Project p;
    p.getTrack (0)->setName ("mine");
    ScriptedChooser none;
    none.useDefaultTicks = false;
    // With useDefaultTicks false and no ticks set, no row is chosen, and that counts as a failed
    // import.
    EXPECT_EQ (importMidiFile (p, tmp.getFile(), "la", none), importFailed);
    EXPECT_EQ (p.getTrack (0)->getName(), "mine");
}

TEST (MidiImport, LyricRules)
{
    struct Case
    {
        int lyrics, notes, longLyric;
        bool used;
    };

    // 3 lyrics on 10 notes and 6 on 30 turn lyrics on; 3 on 30 do not, so the share of notes that
    // carry a lyric decides. The last case has one lyric of 40 characters on two notes.
    for (const auto& c : { Case { 3, 10, 0, true }, Case { 3, 30, 0, false }, Case { 6, 30, 0, true }, Case { 1, 2, 1, true } })
    {
        juce::TemporaryFile tmp (".mid");
        std::string events;

        for (int i = 0; i < c.notes; ++i)
        {
            if (i < c.lyrics)
                events += "    (" + std::to_string (i * 10) + ", M('lyrics', text='" + (c.longLyric && i == 0 ? std::string (40, 'x') : "l" + std::to_string (i)) + "')),\n";

            events += "    (" + std::to_string (i * 10) + ", N('note_on', note=60, velocity=9)), (" + std::to_string (i * 10 + 5)
                      + ", N('note_off', note=60)),\n";
        }

        writeWithMido (tmp.getFile(), "mid = mido.MidiFile(ticks_per_beat=10)\nmid.tracks.append(track([\n" + events + "]))\n");
        Project p;
        ScriptedChooser chooser;
        ASSERT_EQ (importMidiFile (p, tmp.getFile(), "la", chooser), importSucceeded);
        const auto notes = valuesOf (*p.getTrack (0));
        ASSERT_EQ ((int) notes.size(), c.notes);

        if (! c.used)
            EXPECT_EQ (notes[0].lyric, "la");
        else if (c.longLyric)
            EXPECT_EQ (notes[0].lyric, "la");   // a 40-character lyric is skipped
        else
        {
            EXPECT_EQ (notes[0].lyric, "l0");
            // Index c.lyrics is the first note after the last lyric, so once lyrics are in use it
            // must read "-".
            EXPECT_EQ (notes[(size_t) c.lyrics].lyric, "-");
        }
    }
}

// Lyric text in the encodings tools write: UTF-8 (current tools), Shift-JIS
// (older Japanese tools) and bytes valid in neither, one character per byte.
TEST (MidiImport, LyricEncodings)
{
    struct Case
    {
        const char* charset;
        const char* lyric;     // as UTF-8
        const char* expected;  // as UTF-8
    };

    const Case cases[] = {
        { "utf-8", "\xe3\x81\xa9", "\xe3\x81\xa9" },                     // do
        { "utf-8", "\xe3\x81\x8d\xe3\x82\x83", "\xe3\x81\x8d\xe3\x82\x83" },   // kya, two characters
        { "cp932", "\xe3\x81\xa9", "\xe3\x81\xa9" },
        { "cp932", "\xe3\x82\xbd", "\xe3\x82\xbd" },                     // so: its second byte is a backslash
        { "latin1", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9" },        // neither UTF-8 nor Shift-JIS: by byte
        { "ascii", "la", "la" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.charset);
        juce::TemporaryFile tmp (".mid");
        // The lyric reaches Python as the hex of its UTF-8 bytes and is decoded there, so the
        // generated script holds only ASCII. mido then writes the text in the charset given to
        // MidiFile.
        const std::string lyric = "bytes.fromhex('" + juce::String::toHexString (c.lyric, (int) std::strlen (c.lyric), 0).toStdString()
                                  + "').decode('utf-8')";
        writeWithMido (tmp.getFile(), std::string ("mid = mido.MidiFile(charset='") + c.charset + "')\n"
                                      "mid.tracks.append(track([(0, M('lyrics', text=" + lyric + ")),"
                                      " (0, N('note_on', note=60, velocity=9)), (9, N('note_off', note=60))]))\n");
        Project p;
        ScriptedChooser chooser;
        ASSERT_EQ (importMidiFile (p, tmp.getFile(), "la", chooser), importSucceeded);
        ASSERT_EQ (p.getTrack (0)->notes.size(), 1);
        // For latin1, reading one character per byte yields the same é, because Latin-1 byte
        // values equal their Unicode code points.
        EXPECT_EQ (p.getTrack (0)->notes[0]->lyric, juce::String (juce::CharPointer_UTF8 (c.expected)));
    }
}

//==============================================================================
TEST (MidiExport, ReadBackByMido)
{
    Project p;
    auto* lead = p.getTrack (0);
    lead->setName ("Lead");
    lead->addNote (makeNote (0, Q, 60, "ka"));
    lead->addNote (makeNote (Q, Q / 2, 62, juce::String (juce::CharPointer_UTF8 ("\xe3\x81\x82"))));
    lead->addNote (makeNote (3 * Q / 2, Q / 2, -1, "rest"));   // a rest does not sound
    lead->addNote (makeNote (2 * Q, Q, 64, ""));
    auto* second = new Track();
    second->addNote (makeNote (Q / 2, Q / 2, 48, "lo"));
    p.insertTrack (second, -1);
    p.addTempoMarker (new TempoMarker (2 * Q, 140.0));
    p.addTempoMarker (new TempoMarker (4 * Q, 2.0));   // slower than 3 bytes can say

    juce::TemporaryFile tmp (".mid");
    ScriptedChooser chooser;
    ASSERT_TRUE (exportMidiFile (p, tmp.getFile(), chooser));

    // The reader adds up delta times into absolute ticks. mido decodes meta text as latin1, so the
    // lyric is turned back into its bytes and decoded as UTF-8 to compare real characters.
    const auto out = runPython (
        "import mido, json\n"
        "mid = mido.MidiFile(r'''" + tmp.getFile().getFullPathName().toStdString() + "''')\n"
        "tracks = []\n"
        "for t in mid.tracks:\n"
        "    at, ev = 0, []\n"
        "    for m in t:\n"
        "        at += m.time\n"
        "        if m.type == 'set_tempo': ev.append([at, 'tempo', m.tempo])\n"
        "        elif m.type == 'lyrics': ev.append([at, 'lyric', m.text.encode('latin1').decode('utf-8')])\n"
        "        elif m.type in ('note_on', 'note_off'): ev.append([at, m.type, m.note, m.velocity, m.channel])\n"
        "    tracks.append(ev)\n"
        "print(json.dumps({'type': mid.type, 'tpq': mid.ticks_per_beat, 'tracks': tracks}))\n");

    const auto v = juce::JSON::parse (juce::String::fromUTF8 (out.c_str()));
    ASSERT_TRUE (v.isObject()) << out;
    EXPECT_EQ ((int) v["type"], 1);
    EXPECT_EQ ((int) v["tpq"], 128);   // every position on an eighth: 2 ticks a quarter, doubled up to 128

    const auto json = juce::JSON::toString (v["tracks"], true);
    // At 128 ticks a quarter, Q is 128, Q / 2 is 64 and 4 * Q is 512. Tempo 120 gives 500000 µs
    // and 140 gives 428571 (60000000 / 140, rounded down), while 2 bpm is clamped to 16777215. The
    // rest produces no events. The note with an empty lyric still gets an empty lyric event. Every
    // note is sent at velocity 127 on channel 0, and the tempo events sit alone in the first file
    // track.
    EXPECT_EQ (json, juce::JSON::toString (juce::JSON::parse (juce::String::fromUTF8 (
        "[[[0, \"tempo\", 500000], [256, \"tempo\", 428571], [512, \"tempo\", 16777215]], "
        "[[0, \"lyric\", \"ka\"], [0, \"note_on\", 60, 127, 0], [128, \"note_off\", 60, 127, 0], "
        "[128, \"lyric\", \"\xe3\x81\x82\"], [128, \"note_on\", 62, 127, 0], [192, \"note_off\", 62, 127, 0], "
        "[256, \"lyric\", \"\"], [256, \"note_on\", 64, 127, 0], [384, \"note_off\", 64, 127, 0]], "
        "[[64, \"lyric\", \"lo\"], [64, \"note_on\", 48, 127, 0], [128, \"note_off\", 48, 127, 0]]]")), true));
}

TEST (MidiExport, ResolutionChoicesAndTheChosenTracks)
{
    struct Case
    {
        juce::int64 onset;
        int division;
    };

    // Each case puts one note at a different onset, including a negative one, and expects the
    // division that export picks for it.
    for (const auto& c : { Case { Q, 128 }, Case { 1470000, 480 }, Case { 1, 1440 }, Case { -Q / 3, 192 } })
    {
        Project p;
        p.getTrack (0)->addNote (makeNote (c.onset, Q, 60, "a"));
        juce::TemporaryFile tmp (".mid");
        ScriptedChooser chooser;
        ASSERT_TRUE (exportMidiFile (p, tmp.getFile(), chooser));
        juce::FileInputStream in (tmp.getFile());
        juce::MidiFile m;
        ASSERT_TRUE (m.readFrom (in));
        EXPECT_EQ (m.getTimeFormat(), c.division) << c.onset;
    }

    // Display orders 2, 0, 1: the first row shows the second track.
    Project p;
    emptyProjectForImport (p);

    for (int order : { 2, 0, 1 })
    {
        auto* t = new Track();
        t->displayOrder = order;
        t->addNote (makeNote (0, Q, 60 + order, "a"));
        p.addTrack (t);
    }

    juce::TemporaryFile tmp (".mid");
    ScriptedChooser chooser;
    chooser.useDefaultTicks = false;
    // Rows follow display order, so ticking only row 0 exports the track of order 0, whose pitch
    // is 60.
    chooser.ticks = { true, false, false };
    ASSERT_TRUE (exportMidiFile (p, tmp.getFile(), chooser));
    juce::FileInputStream in (tmp.getFile());
    juce::MidiFile m;
    ASSERT_TRUE (m.readFrom (in));
    ASSERT_EQ (m.getNumTracks(), 2);
    // The file holds a tempo track and the one chosen track, whose event 1 is expected to be the
    // note-on.
    EXPECT_EQ (m.getTrack (1)->getEventPointer (1)->message.getNoteNumber(), 60);
}

// Display orders need not run from 0 without gaps (a VSQX file gives its
// tracks 3 and 7): rows follow the orders, and ticking both rows exports
// both tracks, each once.
TEST (MidiExport, SparseDisplayOrdersExportEveryChosenTrack)
{
    struct Case { std::vector<int> orders; juce::Array<bool> ticks; std::vector<int> pitches; };
    // Pitches are 60 and 62 in project order, so the expected output shows which tracks were
    // written and in what order.
    const Case cases[] = {
        { { 3, 7 }, { true, true }, { 60, 62 } },
        { { 7, 3 }, { true, true }, { 60, 62 } },          // tracks keep their project order in the file
        { { 7, 3 }, { true, false }, { 62 } },             // row 0: the track of order 3
        { { 3, 7 }, { false, true }, { 62 } },
    };

    for (const auto& c : cases)
    {
        Project p;
        emptyProjectForImport (p);

        for (size_t i = 0; i < c.orders.size(); ++i)
        {
            auto* t = new Track();
            t->displayOrder = c.orders[i];
            t->addNote (makeNote (0, Q, 60 + 2 * (int) i, "a"));
            p.addTrack (t);
        }

        juce::TemporaryFile tmp (".mid");
        ScriptedChooser chooser;
        chooser.useDefaultTicks = false;
        chooser.ticks = c.ticks;
        ASSERT_TRUE (exportMidiFile (p, tmp.getFile(), chooser));

        const auto out = runPython (
            "import mido\n"
            "mid = mido.MidiFile(r'''" + tmp.getFile().getFullPathName().toStdString() + "''')\n"
            "print(' '.join(str(m.note) for t in mid.tracks for m in t if m.type == 'note_on'))\n");

        std::string expected;
        for (auto pitch : c.pitches)
            expected += (expected.empty() ? "" : " ") + std::to_string (pitch);
        // mido prints the note-on pitches of all tracks joined by spaces, which is compared with
        // the expected pitches joined the same way.
        EXPECT_EQ (juce::String (out).trim().toStdString(), expected) << c.orders[0] << " " << c.ticks[0];
    }
}

TEST (MidiExport, FailuresLeaveTheTargetAsItWas)
{
    Project p;
    p.getTrack (0)->addNote (makeNote (0, Q, 60, "a"));
    juce::TemporaryFile tmp (".mid");
    tmp.getFile().replaceWithText ("previous");

    ScriptedChooser none;
    none.useDefaultTicks = false;
    // No row ticked, first with an empty ticks array and then with a single false, makes the
    // export fail, and the file keeps its previous text.
    EXPECT_FALSE (exportMidiFile (p, tmp.getFile(), none));
    none.ticks = { false };
    EXPECT_FALSE (exportMidiFile (p, tmp.getFile(), none));
    EXPECT_EQ (tmp.getFile().loadFileAsString(), "previous");

    // A folder is not replaced by the file.
    ScriptedChooser chooser;
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    EXPECT_FALSE (exportMidiFile (p, folder.getFile(), chooser));
    EXPECT_TRUE (folder.getFile().isDirectory());
    folder.getFile().deleteRecursively();

    // A target inside a folder that does not exist makes the export fail.
    EXPECT_FALSE (exportMidiFile (p, juce::File ("/nonexistent-folder/x.mid"), chooser));

    // The microseconds are a minute divided by the bpm, clamped to 1..16777215: 3.5 bpm would need
    // about 17.1 million, and 1e12 bpm gives less than 1.
    EXPECT_EQ (midiTempoMicroseconds (120.0), 500000);
    EXPECT_EQ (midiTempoMicroseconds (3.5), 16777215);
    EXPECT_EQ (midiTempoMicroseconds (1e12), 1);
    EXPECT_EQ (midiTicksGcd (12, 18), 6);
    // A gcd with 0 returns the other argument, as usual for gcd.
    EXPECT_EQ (midiTicksGcd (705600000, 0), 705600000);
}

TEST (MidiExport, RoundTripThroughImport)
{
    Project p;
    p.getTrack (0)->addNote (makeNote (0, Q, 60, "do"));
    p.getTrack (0)->addNote (makeNote (Q, Q / 4, 67, "so"));
    // A non-integer tempo of 133.33 must come back equal after the export and import.
    p.addTempoMarker (new TempoMarker (Q, 133.33));

    juce::TemporaryFile tmp (".mid");
    ScriptedChooser chooser;
    ASSERT_TRUE (exportMidiFile (p, tmp.getFile(), chooser));
    Project q;
    ASSERT_EQ (importMidiFile (q, tmp.getFile(), "la", chooser), importSucceeded);
    ASSERT_EQ (q.getNumTracks(), 1);
    EXPECT_EQ (valuesOf (*q.getTrack (0)), valuesOf (*p.getTrack (0)));
    EXPECT_EQ (q.getTempoMarkers(), p.getTempoMarkers());
}

TEST (MidiImport, TruncatedAtEveryOffset)
{
    Project p;
    p.getTrack (0)->addNote (makeNote (0, Q, 60, "ka"));
    p.getTrack (0)->addNote (makeNote (Q, Q, 62, "ra"));
    p.addTempoMarker (new TempoMarker (Q, 90.0));
    juce::TemporaryFile whole (".mid");
    ScriptedChooser chooser;
    ASSERT_TRUE (exportMidiFile (p, whole.getFile(), chooser));
    juce::MemoryBlock bytes;
    whole.getFile().loadFileAsData (bytes);

    juce::TemporaryFile cut (".mid");

    // Every proper prefix of a valid file, from zero bytes upward, must give one of the two
    // results without crashing, and the project must still end up with at least one tempo marker.
    for (size_t n = 0; n < bytes.getSize(); ++n)
    {
        cut.getFile().replaceWithData (bytes.getData(), n);
        Project q;
        const int r = importMidiFile (q, cut.getFile(), "la", chooser);
        EXPECT_TRUE (r == importFailed || r == importSucceeded) << n;
        EXPECT_GE (q.getNumTempoMarkers(), 1);
    }
}

} // namespace MidiFormatTest_cpp
