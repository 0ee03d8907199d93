// A project file that loads only in part says what it left out; one that
// loads whole says nothing, and the part loaded is what the file held.
#include <gtest/gtest.h>

#include "NoteBuilder.h"
#include "model/Project.h"
#include "support/testpaths.h"

namespace ProjectLoadLossTest_cpp
{

namespace
{
    constexpr juce::int64 Q = ticksPerQuarterNote;

    // One track of 17 notes, a glottal-source event, two tempo markers and
    // two meters, as the writer writes them.
    juce::String songText()
    {
        Project p;
        p.addTempoMarker (new TempoMarker (4 * Q, 90.0));
        p.addTimeSignature (new TimeSignature (2, 3, 4));

        for (int i = 0; i < 17; ++i)
            p.getTrack (0)->addNote (makeNote (i * Q, Q, 60 + i, "la"));

        p.getTrack (0)->addGSEvent (new GSEvent());
        return p.toJSONString();
    }

    struct Loaded
    {
        int result;
        juce::String warning;
        std::vector<int> pitches;
        int tracks, tempos, meters;
    };

    Loaded load (const juce::String& text)
    {
        Project p;
        const int r = p.loadFromString (text, "la");
        Loaded l { r, p.getLoadWarning(), {}, p.getNumTracks(), p.getNumTempoMarkers(), p.getNumTimeSignatures() };

        for (int i = 0; i < p.getNumTracks(); ++i)
            for (int k = 0; k < p.getTrack (i)->notes.size(); ++k)
                l.pitches.push_back (p.getTrack (i)->notes[k]->pitch);

        return l;
    }

    std::vector<int> pitchesWithout (int left)
    {
        std::vector<int> v;

        for (int i = 0; i < 17; ++i)
            if (60 + i != left)
                v.push_back (60 + i);

        return v;
    }
}

TEST (ProjectLoadLoss, EachDamagedProjectIsWholeOrWarnsWhatWasLeftOut)
{
    const auto song = songText();
    const auto whole = load (song);
    ASSERT_EQ (whole.result, Project::loadOk);
    EXPECT_EQ (whole.warning, "");
    EXPECT_EQ (whole.pitches, pitchesWithout (-1));

    // Many tracks: the first 1,024 load.
    juce::StringArray tracks;

    for (int i = 0; i < 1030; ++i)
        tracks.add ("{\"notes\": [null]}");

    const auto manyTracks = "{\"version\": 7, \"meter\": [], \"tempo\": [], \"tracks\": [" + tracks.joinIntoString (", ") + "]}";

    struct Case
    {
        const char* name;
        juce::String text;
        const char* warning;     // empty: the project loads whole
        std::vector<int> pitches;
    };

    const Case cases[] = {
        { "the key \"duration\" of one note damaged", song.replaceFirstOccurrenceOf ("\"duration\"", "\"durAtion\""),
          "The file was loaded only in part. Left out: 1 note that could not be read.", pitchesWithout (60) },
        { "a note without its key", song.replaceFirstOccurrenceOf ("\"pitch\": 65", "\"pitcj\": 65"),
          "Left out: 1 note that could not be read.", pitchesWithout (65) },
        { "a note beyond any song", song.replaceFirstOccurrenceOf ("\"onset\": 0", "\"onset\": 9000000000000000000"),
          "1 note that could not be read", pitchesWithout (60) },
        { "a note that is a number", song.replaceFirstOccurrenceOf ("\"notes\": [", "\"notes\": [5, "),
          "1 note that could not be read", pitchesWithout (-1) },
        { "a tempo without its value", song.replaceFirstOccurrenceOf ("\"beatPerMinute\": 90", "\"beatPerMinutes\": 90"),
          "1 tempo marker that could not be read", pitchesWithout (-1) },
        { "a tempo the model cannot use", song.replaceFirstOccurrenceOf ("\"beatPerMinute\": 90", "\"beatPerMinute\": 0"),
          "1 tempo marker that could not be read", pitchesWithout (-1) },
        { "a meter the model cannot use", song.replaceFirstOccurrenceOf ("\"beatPerMeasure\": 3", "\"beatPerMeasure\": 0"),
          "1 time signature that could not be read", pitchesWithout (-1) },
        { "a glottal-source event beyond any song", song.replaceFirstOccurrenceOf ("\"onset\": 0, \"duration\": 705600000, \"fadeIn\"",
                                                                                     "\"onset\": -9000000000000000000, \"duration\": 705600000, \"fadeIn\""),
          "1 glottal-source event that could not be read", pitchesWithout (-1) },
        { "more tracks than the limit", manyTracks, "6 tracks beyond the limit of 1024 tracks", {} },
        // What the writer writes for an empty list is no loss.
        { "empty lists", "{\"version\": 7, \"meter\": [null], \"tempo\": [null], \"tracks\": [{\"notes\": [null]}]}", "", {} },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (c.text, song) << c.name;
        const auto l = load (c.text);
        ASSERT_EQ (l.result, Project::loadOk) << c.name;
        EXPECT_EQ (l.pitches, c.pitches) << c.name;

        if (juce::String (c.warning).isEmpty())
            EXPECT_EQ (l.warning, "") << c.name;
        else
            EXPECT_TRUE (l.warning.contains (c.warning)) << c.name << ": " << l.warning;
    }

    EXPECT_EQ (load (manyTracks).tracks, 1024);
}

// Values no project can hold, members of the wrong kind and keys given
// twice: the note, tempo marker or time signature is left out and the
// warning names it and says why; the edges themselves load whole. Both
// readers (the stream of a file whose "version" comes first, and the whole
// text of any other) read each file alike.
TEST (ProjectLoadLoss, ValuesNoProjectCanHoldAreLeftOutAndNamed)
{
    const auto song = songText();
    const auto firstNote = juce::String ("{\"onset\": 0, \"duration\": 705600000, \"lyric\": \"la\", \"comment\": \"\", \"pitch\": 60}");
    const auto secondTempo = juce::String ("{\"position\": 2822400000, \"beatPerMinute\": 90.0}");
    ASSERT_TRUE (song.contains (firstNote) && song.contains (secondTempo)) << song;

    auto note = [&] (const juce::String& members) { return song.replaceFirstOccurrenceOf (firstNote, "{" + members + "}"); };
    auto tempo = [&] (const juce::String& members) { return song.replaceFirstOccurrenceOf (secondTempo, "{" + members + "}"); };
    const juce::String q = "\"duration\": 705600000, \"lyric\": \"la\"";

    std::vector<int> pitches12 = pitchesWithout (-1), pitches112 = pitchesWithout (-1);
    pitches12.erase (pitches12.begin());
    pitches12.insert (pitches12.begin(), 12);
    pitches112.erase (pitches112.begin());
    pitches112.insert (pitches112.begin(), 112);   // the first note, in file order

    struct Case
    {
        const char* name;
        juce::String text;
        const char* detail;      // empty: the file loads whole
        std::vector<int> pitches;
        int tempos;
    };

    const Case cases[] = {
        { "the largest pitch", note ("\"onset\": 0, " + q + ", \"pitch\": 2147483647"),
          "Track 1, note 1: its pitch 2147483647 lies outside the keys the piano roll shows (12 to 112).", pitchesWithout (60), 2 },
        { "the smallest pitch", note ("\"onset\": 0, " + q + ", \"pitch\": -2147483648"),
          "Track 1, note 1: its pitch -2147483648 lies outside", pitchesWithout (60), 2 },
        { "a pitch of a million", note ("\"onset\": 0, " + q + ", \"pitch\": 1000000"), "Track 1, note 1: its pitch 1000000 lies", pitchesWithout (60), 2 },
        { "a pitch below the piano roll", note ("\"onset\": 0, " + q + ", \"pitch\": 11"), "Track 1, note 1: its pitch 11 lies", pitchesWithout (60), 2 },
        { "a pitch above the piano roll", note ("\"onset\": 0, " + q + ", \"pitch\": 113"), "Track 1, note 1: its pitch 113 lies", pitchesWithout (60), 2 },
        { "the lowest pitch shown", note ("\"onset\": 0, " + q + ", \"pitch\": 12"), "", pitches12, 2 },
        { "the highest pitch shown", note ("\"onset\": 0, " + q + ", \"pitch\": 112"), "", pitches112, 2 },
        { "a length of 0", note ("\"onset\": 0, \"duration\": 0, \"pitch\": 60"), "Track 1, note 1: its length (0 ticks) is not above 0.", pitchesWithout (60), 2 },
        { "a length of -1", note ("\"onset\": 0, \"duration\": -1, \"pitch\": 60"), "Track 1, note 1: its length (-1 ticks) is not above 0.", pitchesWithout (60), 2 },
        { "a length of minus a quarter", note ("\"onset\": 0, \"duration\": -705600000, \"pitch\": 60"), "Track 1, note 1: its length (-705600000 ticks)", pitchesWithout (60), 2 },
        { "an onset before the start", note ("\"onset\": -1, " + q + ", \"pitch\": 60"),
          "Track 1, note 1: its onset (-1 ticks) lies before the start of the song.", pitchesWithout (60), 2 },
        { "an end beyond any song", note ("\"onset\": 1125899906842624, \"duration\": 1, \"pitch\": 60"),
          "Track 1, note 1: it ends beyond any song.", pitchesWithout (60), 2 },
        { "an onset as text", note ("\"onset\": \"0\", " + q + ", \"pitch\": 60"), "Track 1, note 1: its \"onset\" is text, not a number.", pitchesWithout (60), 2 },
        { "a length that is a flag", note ("\"onset\": 0, \"duration\": true, \"pitch\": 60"),
          "Track 1, note 1: its \"duration\" is true or false, not a number.", pitchesWithout (60), 2 },
        { "a null pitch", note ("\"onset\": 0, " + q + ", \"pitch\": null"), "Track 1, note 1: its \"pitch\" is null, not a number.", pitchesWithout (60), 2 },
        { "a lyric that is a number", note ("\"onset\": 0, \"duration\": 705600000, \"lyric\": 5, \"pitch\": 60"),
          "Track 1, note 1: its \"lyric\" is a number, not text.", pitchesWithout (60), 2 },
        { "a key given twice", note ("\"onset\": 0, " + q + ", \"pitch\": 60, \"onset\": 5"), "Track 1, note 1: it gives \"onset\" twice.", pitchesWithout (60), 2 },
        { "a tempo of 0.0001 far beyond the song", tempo ("\"position\": 9000000000000000000, \"beatPerMinute\": 0.0001"),
          "Tempo marker 2: its tempo 0.0001 lies outside 10 to 1000 beats per minute.", pitchesWithout (-1), 1 },
        { "a tempo below the editor's", tempo ("\"position\": 2822400000, \"beatPerMinute\": 9.99"), "Tempo marker 2: its tempo 9.99 lies", pitchesWithout (-1), 1 },
        { "a tempo above the editor's", tempo ("\"position\": 2822400000, \"beatPerMinute\": 1000.01"), "Tempo marker 2: its tempo 1000.01 lies", pitchesWithout (-1), 1 },
        { "the slowest tempo", tempo ("\"position\": 2822400000, \"beatPerMinute\": 10"), "", pitchesWithout (-1), 2 },
        { "the fastest tempo", tempo ("\"position\": 2822400000, \"beatPerMinute\": 1000"), "", pitchesWithout (-1), 2 },
        { "a tempo at the end of the range", tempo ("\"position\": 1125899906842624, \"beatPerMinute\": 90"), "", pitchesWithout (-1), 2 },
        { "a tempo beyond any song", tempo ("\"position\": 1125899906842625, \"beatPerMinute\": 90"),
          "Tempo marker 2: its position (1125899906842625 ticks) lies beyond any song.", pitchesWithout (-1), 1 },
        { "a tempo before the start", tempo ("\"position\": -1, \"beatPerMinute\": 90"),
          "Tempo marker 2: its position (-1 ticks) lies before the start of the song.", pitchesWithout (-1), 1 },
        { "a tempo as text", tempo ("\"position\": 2822400000, \"beatPerMinute\": \"90\""),
          "Tempo marker 2: its \"beatPerMinute\" is text, not a number.", pitchesWithout (-1), 1 },
        { "a tempo's key given twice", tempo ("\"position\": 2822400000, \"beatPerMinute\": 90, \"position\": 7"),
          "Tempo marker 2: it gives \"position\" twice.", pitchesWithout (-1), 1 },
        { "a meter's key given twice", song.replaceFirstOccurrenceOf ("\"beatPerMeasure\": 3", "\"beatPerMeasure\": 3, \"measure\": 1"),
          "Time signature 2: it gives \"measure\" twice.", pitchesWithout (-1), 2 },
        // A track or the document that gives a list twice: the last is read, and said so.
        { "a track's notes given twice", song.replaceFirstOccurrenceOf ("\"gsEvents\"", "\"notes\": [null], \"gsEvents\""),
          "Track 1: it gives \"notes\" more than once; only the last was read.", {}, 2 },
        { "the tracks given twice", song.replaceFirstOccurrenceOf ("\"instrumental\"", "\"tracks\": [], \"instrumental\""),
          "The file: it gives \"tracks\" more than once; only the last was read.", {}, 2 },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (c.text, song) << c.name;

        // The same file with its "version" last goes through the whole-text reader.
        const auto versionLast = c.text.replaceFirstOccurrenceOf ("{\"version\": 7, ", "{").dropLastCharacters (1) + ", \"version\": 7}";

        for (const auto& text : { c.text, versionLast })
        {
            const auto l = load (text);
            ASSERT_EQ (l.result, Project::loadOk) << c.name;
            EXPECT_EQ (l.pitches, c.pitches) << c.name;
            EXPECT_EQ (l.tempos, c.tempos) << c.name;

            if (juce::String (c.detail).isEmpty())
            {
                EXPECT_EQ (l.warning, "") << c.name;
            }
            else
            {
                EXPECT_TRUE (l.warning.startsWith ("The file was loaded only in part.")) << c.name << ": " << l.warning;
                EXPECT_TRUE (l.warning.contains ("\n\n" + juce::String (c.detail))) << c.name << ": " << l.warning;
            }
        }
    }

    // Many notes left out: the first twenty are named, and how many more.
    Project many;

    for (int i = 0; i < 30; ++i)
        many.getTrack (0)->addNote (makeNote (i * Q, Q, 200 + i, "la"));

    const auto l = load (many.toJSONString());
    EXPECT_EQ (l.pitches, std::vector<int> {});
    EXPECT_TRUE (l.warning.startsWith ("The file was loaded only in part. Left out: 30 notes that could not be read.\n\n"
                                       "Track 1, note 1: its pitch 200 lies outside")) << l.warning;
    EXPECT_TRUE (l.warning.contains ("\nTrack 1, note 20: its pitch 219 lies outside")) << l.warning;
    EXPECT_FALSE (l.warning.contains ("note 21:")) << l.warning;
    EXPECT_TRUE (l.warning.endsWith ("\n(and 10 more)")) << l.warning;
}

// Every byte of the keys a note needs, changed: the note is left out and
// said so; the other 16 load as they were.
TEST (ProjectLoadLoss, ADamagedRequiredKeyLosesOnlyItsNoteAndSaysSo)
{
    const auto song = songText();
    const int first = song.indexOf ("\"notes\"");

    for (const char* key : { "\"onset\"", "\"duration\"", "\"pitch\"" })
    {
        const int at = song.indexOf (first, key) + 1;

        for (int i = 0; i < (int) std::strlen (key) - 2; ++i)
        {
            auto damaged = song;
            damaged = damaged.substring (0, at + i) + "#" + damaged.substring (at + i + 1);
            const auto l = load (damaged);
            ASSERT_EQ (l.result, Project::loadOk) << damaged;
            EXPECT_EQ (l.pitches, pitchesWithout (60)) << key << " " << i;
            EXPECT_TRUE (l.warning.contains ("1 note that could not be read")) << key << " " << i;
        }
    }
}

// The project files of every version, and the demo song, load whole and silent.
TEST (ProjectLoadLoss, WholeFilesLoadSilently)
{
    auto files = juce::File (LIRENTA_TEST_DATA_DIR).getChildFile ("projectfile").findChildFiles (juce::File::findFiles, false, "*.l7p");
    files.add (juce::File (LIRENTA_TEST_DATA_DIR).getChildFile ("editor/demo.l7p"));
    ASSERT_GE (files.size(), 11);

    for (const auto& f : files)
    {
        Project p;
        ASSERT_EQ (p.loadFromFile (f, "la"), Project::loadOk) << f.getFileName();
        EXPECT_EQ (p.getLoadWarning(), "") << f.getFileName();
    }
}

} // namespace ProjectLoadLossTest_cpp
