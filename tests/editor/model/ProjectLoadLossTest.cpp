// A project file that loads only in part says what it left out; one that
// loads whole says nothing, and the part loaded is what the file held.
#include <gtest/gtest.h>

#include "NoteBuilder.h"
#include "model/Project.h"
#include "support/testpaths.h"

#include <sys/stat.h>
#include <unistd.h>

namespace ProjectLoadLossTest_cpp
{

namespace
{
    // One quarter note in ticks. Every note's onset and length below is a multiple of it, so the
    // note written at i * Q has onset i * 705600000 in the file text.
    constexpr juce::int64 Q = ticksPerQuarterNote;

    // One track of 17 notes, a glottal-source event, two tempo markers and
    // two meters, as the writer writes them.
    juce::String songText()
    {
        // The code uses track 0 without adding a track, so it relies on a fresh Project already
        // holding one.
        Project p;
        // The test below finds this marker's written form at position 2822400000 (4 * 705600000)
        // and names it tempo marker 2, so it is the second marker in file order.
        p.addTempoMarker (new TempoMarker (4 * Q, 90.0));
        // Cases that replace "beatPerMeasure": 3 rely on this meter being written with that value,
        // and as time signature 2.
        p.addTimeSignature (new TimeSignature (2, 3, 4));

        // The 17 notes are back to back, a quarter long each, with pitches 60 to 76.
        // pitchesWithout builds the same list, so the two can be compared element by element.
        for (int i = 0; i < 17; ++i)
            p.getTrack (0)->addNote (makeNote (i * Q, Q, 60 + i, "la"));

        // The default event is written with "onset": 0, "duration": 705600000 before its "fadeIn".
        // The glottal-source case replaces exactly that run.
        p.getTrack (0)->addGSEvent (new GSEvent());
        // Every case edits this text by string replacement. The cases therefore depend on the
        // writer's exact spacing, key order and number formatting.
        return p.toJSONString();
    }

    // A snapshot of one load. Each case compares plain values, and the Project is gone by the time
    // they are checked.
    struct Loaded
    {
        int result;
        juce::String warning;
        std::vector<int> pitches;
        // Counts are taken right after the load, so a track, marker or meter left out shows up as
        // a smaller number.
        int tracks, tempos, meters;
    };

    // Loads into a fresh Project, so nothing from an earlier case can leak in. Pitches are
    // gathered track by track in stored note order, so the vector shows both which notes survived
    // and their order.
    Loaded load (const juce::String& text)
    {
        Project p;
        const int r = p.loadFromString (text, "la");
        // The warning is copied at once, so it describes this load only.
        Loaded l { r, p.getLoadWarning(), {}, p.getNumTracks(), p.getNumTempoMarkers(), p.getNumTimeSignatures() };

        for (int i = 0; i < p.getNumTracks(); ++i)
            for (int k = 0; k < p.getTrack (i)->notes.size(); ++k)
                l.pitches.push_back (p.getTrack (i)->notes[k]->pitch);

        return l;
    }

    // Returns 60 to 76 without `left`. Passing -1, which is never in that range, returns all 17.
    // For example, pitchesWithout (65) gives 60..64 followed by 66..76, which is 16 pitches.
    std::vector<int> pitchesWithout (int left)
    {
        std::vector<int> v;

        for (int i = 0; i < 17; ++i)
            if (60 + i != left)
                v.push_back (60 + i);

        return v;
    }
}

// Each damaged text still loads. It must keep exactly the expected pitches and either stay silent
// or carry the expected wording.
TEST (ProjectLoadLoss, EachDamagedProjectIsWholeOrWarnsWhatWasLeftOut)
{
    // The undamaged text must load whole and silent first. Otherwise every case below could fail
    // for a reason unrelated to its damage.
    const auto song = songText();
    const auto whole = load (song);
    ASSERT_EQ (whole.result, Project::loadOk);
    EXPECT_EQ (whole.warning, "");
    EXPECT_EQ (whole.pitches, pitchesWithout (-1));

    // Many tracks: the first 1,024 load.
    juce::StringArray tracks;

    // 1030 tracks, each written the way the "empty lists" case treats as empty. Only the count
    // exceeds the limit, and 1030 - 1024 = 6 is the number the warning must give.
    for (int i = 0; i < 1030; ++i)
        tracks.add ("{\"notes\": [null]}");

    // Built by hand rather than through the writer, so no other content can add a warning of its
    // own.
    const auto manyTracks = "{\"version\": 7, \"meter\": [], \"tempo\": [], \"tracks\": [" + tracks.joinIntoString (", ") + "]}";

    // `warning` is matched as a substring, so a case pins only the part of the message it cares
    // about.
    struct Case
    {
        const char* name;
        juce::String text;
        const char* warning;     // empty: the project loads whole
        std::vector<int> pitches;
    };

    // replaceFirstOccurrenceOf changes only the first match. "\"onset\": 0" therefore hits the
    // first note, pitch 60, and "\"notes\": [" gets a bare 5 in front of all notes. The bare 5 is
    // dropped while all 17 pitches load. Tempo and meter damage leaves every pitch in place.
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
        // replaceFirstOccurrenceOf returns the text unchanged when its target is missing. In that
        // case the test would silently check the whole song, and this assertion stops that.
        ASSERT_NE (c.text, song) << c.name;
        const auto l = load (c.text);
        // Damage inside the project never turns into a failed load; the result stays loadOk.
        ASSERT_EQ (l.result, Project::loadOk) << c.name;
        EXPECT_EQ (l.pitches, c.pitches) << c.name;

        // An empty expected warning demands silence. Any other value only needs to appear
        // somewhere in the actual warning.
        if (juce::String (c.warning).isEmpty())
            EXPECT_EQ (l.warning, "") << c.name;
        else
            EXPECT_TRUE (l.warning.contains (c.warning)) << c.name << ": " << l.warning;
    }

    // The track list is cut at the limit, not dropped: exactly 1024 of the 1030 tracks remain.
    EXPECT_EQ (load (manyTracks).tracks, 1024);
}

// Values no project can hold, members of the wrong kind and keys given
// twice: the note, tempo marker or time signature is left out and the
// warning names it and says why; the edges themselves load whole. Both
// readers (the stream of a file whose "version" comes first, and the whole
// text of any other) read each file alike.
TEST (ProjectLoadLoss, ValuesNoProjectCanHoldAreLeftOutAndNamed)
{
    // The header and the first note's exact text are asserted below, so a change in the writer's
    // format fails here rather than in each case.
    const auto song = songText();
    const auto firstNote = juce::String ("{\"onset\": 0, \"duration\": 705600000, \"lyric\": \"la\", \"comment\": \"\", \"pitch\": 60}");
    // The second tempo marker as written: position 4 * 705600000 = 2822400000, 90 beats per
    // minute.
    const auto secondTempo = juce::String ("{\"position\": 2822400000, \"beatPerMinute\": 90.0}");
    ASSERT_TRUE (song.contains (firstNote) && song.contains (secondTempo)) << song;

    // Each lambda swaps one whole object for an object holding the given members. Every other part
    // of the song stays as written.
    auto note = [&] (const juce::String& members) { return song.replaceFirstOccurrenceOf (firstNote, "{" + members + "}"); };
    auto tempo = [&] (const juce::String& members) { return song.replaceFirstOccurrenceOf (secondTempo, "{" + members + "}"); };
    // Duration and lyric members that stay valid while a case varies onset or pitch.
    const juce::String q = "\"duration\": 705600000, \"lyric\": \"la\"";

    // At the edge pitches the first note loads with its new pitch and, in file order, stays first.
    // pitches12 is 12, 61, 62, …, 76, and pitches112 is 112, 61, …, 76.
    std::vector<int> pitches12 = pitchesWithout (-1), pitches112 = pitchesWithout (-1);
    pitches12.erase (pitches12.begin());
    pitches12.insert (pitches12.begin(), 12);
    pitches112.erase (pitches112.begin());
    pitches112.insert (pitches112.begin(), 112);   // the first note, in file order

    // Mirrors the first test's Case, with the expected tempo marker count added: 2 when the second
    // marker loads, 1 when it is left out.
    struct Case
    {
        const char* name;
        juce::String text;
        const char* detail;      // empty: the file loads whole
        std::vector<int> pitches;
        int tempos;
    };

    // Edges load whole: pitch 12 and 112, 10 and 1000 beats per minute, position 1125899906842624.
    // One step past each is named. The last two cases insert an empty list after the original, so
    // the later, empty list wins and no pitch remains.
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

    // Each case runs through both readers. Both must give the same pitches, tempo count and
    // warning.
    for (const auto& c : cases)
    {
        // Same guard as in the first test: a replacement that found nothing would leave the song
        // unchanged.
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
                // A damaged file's warning opens with this sentence. The detail follows a blank
                // line, so "\n\n" + detail proves it is the first detail named.
                EXPECT_TRUE (l.warning.startsWith ("The file was loaded only in part.")) << c.name << ": " << l.warning;
                EXPECT_TRUE (l.warning.contains ("\n\n" + juce::String (c.detail))) << c.name << ": " << l.warning;
            }
        }
    }

    // Many notes left out: the first twenty are named, and how many more.
    Project many;

    // Pitches 200 to 229 all lie above 112, the highest pitch loaded whole above, so every one of
    // the 30 notes is expected to be left out.
    for (int i = 0; i < 30; ++i)
        many.getTrack (0)->addNote (makeNote (i * Q, Q, 200 + i, "la"));

    // Only notes 1 to 20 are named; the remaining 30 - 20 = 10 are summed up at the end.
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
    // Searching from the first "notes" finds the first note's keys. Any earlier "onset" or
    // "duration" in the text, such as one in another object, is skipped.
    const int first = song.indexOf ("\"notes\"");

    // Only these three keys are damaged; the loop never touches "lyric" or "comment".
    for (const char* key : { "\"onset\"", "\"duration\"", "\"pitch\"" })
    {
        // `at` skips the opening quote, and strlen (key) - 2 leaves out both quotes. For
        // "\"onset\"", 7 characters long, i walks the 5 letters o, n, s, e, t.
        const int at = song.indexOf (first, key) + 1;

        for (int i = 0; i < (int) std::strlen (key) - 2; ++i)
        {
            auto damaged = song;
            // One letter becomes '#', so the first note (pitch 60) loses that key. The expected
            // pitches drop 60 and keep the other 16.
            damaged = damaged.substring (0, at + i) + "#" + damaged.substring (at + i + 1);
            const auto l = load (damaged);
            ASSERT_EQ (l.result, Project::loadOk) << damaged;
            EXPECT_EQ (l.pitches, pitchesWithout (60)) << key << " " << i;
            EXPECT_TRUE (l.warning.contains ("1 note that could not be read")) << key << " " << i;
        }
    }
}

// The project files of every version, and the demo songs, load whole and silent.
TEST (ProjectLoadLoss, WholeFilesLoadSilently)
{
    // The search is not recursive and takes only *.l7p files. The two demo songs are added by
    // path.
    auto files = juce::File (LIRENTA_TEST_DATA_DIR).getChildFile ("projectfile").findChildFiles (juce::File::findFiles, false, "*.l7p");
    files.add (juce::File (LIRENTA_TEST_DATA_DIR).getChildFile ("editor/demo.l7p"));
    files.add (juce::File (LIRENTA_SOURCE_DIR).getChildFile ("examples/demo.l7p"));
    // Guards against an empty or misplaced data folder, which would otherwise let the loop pass
    // without loading anything.
    ASSERT_GE (files.size(), 12);

    for (const auto& f : files)
    {
        Project p;
        // loadFromFile, not loadFromString, so the file-reading path is covered too.
        ASSERT_EQ (p.loadFromFile (f, "la"), Project::loadOk) << f.getFileName();
        EXPECT_EQ (p.getLoadWarning(), "") << f.getFileName();
    }
}

namespace
{
    // Two tracks as the writer writes them: the first with 17 notes, a
    // glottal-source event of two frames and a loudness run over samples 2
    // and 3; the second, "Second", with three notes and nothing else.
    juce::String twoTrackText()
    {
        Project p;
        // Uses the track a fresh project already holds, as songText does.
        auto* first = p.getTrack (0);

        for (int i = 0; i < 17; ++i)
            first->addNote (makeNote (i * Q, Q, 60 + i, "la"));

        // The test below asserts that the written frames list starts with index 0 and also holds
        // this index 1. Damage to this frame is named as frame 2.
        auto* event = new GSEvent();
        GSEventFrame frame;
        frame.index = 1;
        frame.gain = 0.5;
        event->frames.add (frame);
        first->addGSEvent (event);
        // The test below asserts this is written as "loudness": [0, 0, 2, 0.5, 4, 0]. Its curve
        // cases replace that exact text.
        first->setParameterPoints (loudness, { { 2, 0.5f }, { 3, 0.5f } });

        auto* second = new Track();
        second->name = "Second";

        // Three notes at pitches 40 to 42 with lyric "na", on the track named "Second".
        for (int i = 0; i < 3; ++i)
            second->addNote (makeNote (i * Q, Q, 40 + i, "na"));

        // Appended after the first track, so it is written as the second element of "tracks".
        p.addTrack (second);
        return p.toJSONString();
    }

    // The text with its first lyric in single quotes, a liberty of the
    // framework's JSON that sends the file to the reader of whole texts.
    juce::String withLiberty (const juce::String& text)
    {
        // Only the first lyric changes. Every other byte stays as written, so warnings keep the
        // same positions and wording under both readers.
        return text.replaceFirstOccurrenceOf ("\"lyric\": \"la\"", "\"lyric\": 'la'");
    }
}

// Every kind of damage a file can hold is named where it lies, whether the
// file is read as a stream or as a whole text: text after the end of the
// project, a member of the wrong kind at each level, a fraction where the
// format holds a whole number, an interval or a glottal frame index the
// program cannot use. The part that can be read loads.
TEST (ProjectLoadLoss, EveryDamageIsNamedWhereItLies)
{
    const auto song = twoTrackText();
    // The default fadeIn as text. The fade case builds both its damaged text and its expected
    // message from this value, whatever it is.
    const auto sixteenth = juce::String (GSEvent().fadeIn);
    // Offset of the comma that starts the second track. Edits search from it to hit the second
    // track. It also sets the column of the project closed early: "]}" lands at secondTrack and
    // secondTrack + 1, and the comma after them sits at column secondTrack + 3.
    const int secondTrack = song.indexOf (", {\"name\": \"Second\"");
    ASSERT_GT (secondTrack, 0);
    ASSERT_TRUE (song.contains ("\"loudness\": [0, 0, 2, 0.5, 4, 0]")) << song;
    ASSERT_TRUE (song.contains ("\"frames\": [{\"index\": 0,") && song.contains ("{\"index\": 1,")) << song;

    // The undamaged two-track text must load whole and silent through both readers before any case
    // counts.
    for (const auto& text : { song, withLiberty (song) })
    {
        Project p;
        ASSERT_EQ (p.loadFromString (text, "la"), Project::loadOk);
        EXPECT_EQ (p.getLoadWarning(), "");
        EXPECT_EQ (p.getNumTracks(), 2);
    }

    struct Case
    {
        const char* name;
        juce::String text;
        juce::String detail;     // a line of the warning
        int tracks = 2;
    };

    // Replaces the first match at or after `after`. When nothing matches it returns an empty
    // string, which the loop rejects before loading.
    auto edit = [&song] (const juce::String& from, const juce::String& to, int after = 0)
    {
        const int at = song.indexOf (after, from);
        return at < 0 ? juce::String() : song.substring (0, at) + to + song.substring (at + from.length());
    };

    const auto loudness = juce::String ("\"loudness\": [0, 0, 2, 0.5, 4, 0]");
    // Replaces the whole loudness list, so each curve case states the full list it tests.
    const auto curve = [&] (const char* run) { return edit (loudness, "\"loudness\": " + juce::String (run)); };

    // In the messages, elements of a curve count from 1, so "2" in [0, 0, "2", …] is element 3. A
    // track that is a number becomes an empty track, which gives 3 tracks. Closing the project
    // after the first track leaves 1.
    const Case cases[] = {
        // The project ends early: the part before loads, the rest is named.
        { "the project closed after the first track", edit (", {\"name\": \"Second\"", "]}, {\"name\": \"Second\""),
          "Line 1, column " + juce::String (secondTrack + 3) + ": text follows the end of the project; it was not read.", 1 },

        // The tracks, a track, its notes, a note.
        { "a track that is a number", edit ("\"tracks\": [", "\"tracks\": [5, "),
          "Track 1: it is a number, not an object; an empty track stands in its place.", 3 },
        { "a track without notes", edit ("\"notes\": [", "\"notez\": [", secondTrack),
          "Track 2: it has no \"notes\", so nothing of it was read; an empty track stands in its place." },
        { "notes that are an object", edit ("\"notes\": [", "\"notes\": {}, \"x\": [", secondTrack),
          "Track 2: its \"notes\" is an object, not a list; its notes, glottal-source events, parameter curves and mixer were not read." },
        { "a track's name that is a list", edit ("\"name\": \"Second\"", "\"name\": [\"Second\"]"),
          "Track 2: its \"name\" is a list, not text; the default was used." },
        { "a colour that is no colour", edit ("\"color\": \"15e879\"", "\"color\": \"red\""),
          "Track 1: its \"color\" \"red\" is no hexadecimal colour; the default colour was used." },
        { "a display order with a fraction", edit ("\"displayOrder\": 0", "\"displayOrder\": 0.5"),
          "Track 1: its \"displayOrder\" 0.5 is not a whole number; 0 was used." },
        { "voice defaults that are a list", edit ("\"dbDefaults\": {}", "\"dbDefaults\": []"),
          "Track 1: its \"dbDefaults\" is a list, not an object; the voice's defaults were used." },
        { "a voice default of the wrong kind", edit ("\"dbDefaults\": {}", "\"dbDefaults\": {\"tension\": \"high\"}"),
          "Track 1, voice defaults: its \"tension\" is text, not a number; it was left unset." },
        { "a pitch with a fraction", edit ("\"pitch\": 60}", "\"pitch\": 60.5}"),
          "Track 1, note 1: its \"pitch\" 60.5 is not a whole number; 60 was used." },
        { "an onset with a fraction", edit ("\"onset\": 705600000, \"duration\"", "\"onset\": 705600000.5, \"duration\""),
          "Track 1, note 2: its \"onset\" 705600000.5 is not a whole number; 705600000 was used." },
        { "a note setting of the wrong kind", edit ("\"pitch\": 60}", "\"pitch\": 60, \"tF0Left\": true}"),
          "Track 1, note 1: its \"tF0Left\" is true or false, not a number; it was left unset." },
        { "a note setting beyond a float", edit ("\"pitch\": 60}", "\"pitch\": 60, \"tF0Left\": 1e39}"),
          "Track 1, note 1: its \"tF0Left\" lies beyond the range it holds; it was left unset." },

        // The time map and the document.
        { "a measure with a fraction", edit ("\"measure\": 0,", "\"measure\": 0.5,"),
          "Time signature 1: its \"measure\" 0.5 is not a whole number; 0 was used." },
        { "a tempo position with a fraction", edit ("\"position\": 0,", "\"position\": 0.25,"),
          "Tempo marker 1: its \"position\" 0.25 is not a whole number; 0 was used." },
        { "a version with a fraction", edit ("\"version\": 7,", "\"version\": 7.5,"),
          "The file: its \"version\" 7.5 is not a whole number; 7 was used." },
        { "a mixer that is a list", edit ("\"mixer\": {\"gainInstrumentalDecibel\"", "\"mixer\": [], \"x\": {\"gainInstrumentalDecibel\""),
          "The file: its \"mixer\" is a list, not an object; the default mixer was used." },
        { "a mixer member of the wrong kind", edit ("\"instrumentalMuted\": false", "\"instrumentalMuted\": \"no\""),
          "The mixer: its \"instrumentalMuted\" is text, not true or false; the default was used." },
        { "an instrumental that is text", edit ("\"instrumental\": {", "\"instrumental\": \"backing.wav\", \"x\": {"),
          "The file: its \"instrumental\" is text, not an object; no instrumental was read." },
        { "an instrumental file name that is a number", edit ("\"filename\": \"\"", "\"filename\": 7"),
          "The instrumental: its \"filename\" is a number, not text; no instrumental was read." },
        { "a track mixer that is a number", edit ("\"mixer\": {\"gainDecibel\"", "\"mixer\": 1, \"x\": {\"gainDecibel\""),
          "Track 1: its \"mixer\" is a number, not an object; the default mixer was used." },
        { "a track mixer member of the wrong kind", edit ("\"muted\": false", "\"muted\": 0"),
          "Track 1, mixer: its \"muted\" is a number, not true or false; the default was used." },

        // Parameter curves.
        { "parameters that are a number", edit ("\"parameters\": {", "\"parameters\": 3, \"x\": {"),
          "Track 1: its \"parameters\" is a number, not an object; its parameter curves were not read." },
        { "parameters without an interval", edit ("\"interval\": 5512500, ", ""),
          "Track 1, parameters: it has no \"interval\"; its curves were not read." },
        { "an interval of 0", edit ("\"interval\": 5512500", "\"interval\": 0"),
          "Track 1, parameters: its \"interval\" 0 is not above 0; the curves were read with the default interval of 5512500 ticks." },
        { "an interval below 0", edit ("\"interval\": 5512500", "\"interval\": -5"),
          "Track 1, parameters: its \"interval\" -5 is not above 0; the curves were read with the default interval of 5512500 ticks." },
        { "an interval too long for the sample positions", edit ("\"interval\": 5512500", "\"interval\": 10000000000"),
          "Track 1, parameters: its \"interval\" 10000000000 lies beyond 4294967296 ticks; the curves were read with the default interval of 5512500 ticks." },
        { "a curve that is an object", curve ("{}"),
          "Track 1, parameters: its \"loudness\" is an object, not a list; the curve was not read." },
        { "a sample index that is text", curve ("[0, 0, \"2\", 0.5, 4, 0]"),
          "Track 1, curve \"loudness\": its element 3, a sample index, is text, not a number; the rest of the curve was not read." },
        { "a sample index beyond a curve", curve ("[0, 0, 2, 0.5, 3000000000, 0]"),
          "Track 1, curve \"loudness\": its sample index 3000000000 lies beyond the samples a curve holds; the rest of the curve was not read." },
        { "a sample index with a fraction", curve ("[0, 0, 2.5, 0.5, 4, 0]"),
          "Track 1, curve \"loudness\": its sample index 2.5 is not a whole number; 2 was used." },
        { "a curve value that is text", curve ("[0, 0, 2, \"0.5\", 4, 0]"),
          "Track 1, curve \"loudness\": its element 4, the value from sample 2, is text, not a number; that run was left out." },
        { "a curve value beyond a float", curve ("[0, 0, 2, 1e39, 4, 0]"),
          "Track 1, curve \"loudness\": its value from sample 2 lies beyond the range it holds; that run was left out." },
        { "sample indexes that go back", curve ("[0, 0, 2, 0.5, 1, 0]"),
          "Track 1, curve \"loudness\": its sample index goes back from 2 to 1; the run from 2 was left out." },
        { "a last run without an end", curve ("[0, 0, 2, 0.5]"),
          "Track 1, curve \"loudness\": its last run, from sample 2, has no end; it was left out." },

        // Glottal-source events and their frames.
        { "events that are an object", edit ("\"gsEvents\": null", "\"gsEvents\": {}", secondTrack),
          "Track 2: its \"gsEvents\" is an object, not a list; no glottal-source event was read." },
        { "an event that is a number", edit ("\"gsEvents\": [", "\"gsEvents\": [5, "),
          "Track 1, glottal-source event 1: it is a number, not an object." },
        { "an event member of the wrong kind", edit ("\"loop\": true", "\"loop\": \"yes\""),
          "Track 1, glottal-source event 1: its \"loop\" is text, not true or false; the default was used." },
        { "an event fade with a fraction", edit ("\"fadeIn\": " + sixteenth, "\"fadeIn\": " + sixteenth + ".5"),
          "Track 1, glottal-source event 1: its \"fadeIn\" " + sixteenth + ".5 is not a whole number; " + sixteenth + " was used." },
        { "frames that are a number", edit ("\"frames\": [", "\"frames\": 3, \"x\": ["),
          "Track 1, glottal-source event 1: its \"frames\" is a number, not a list; no frame was read." },
        { "a frame that is a flag", edit ("\"frames\": [", "\"frames\": [true, "),
          "Track 1, glottal-source event 1, frame 1: it is true or false, not an object; it was left out." },
        { "a frame index beyond the pulses of an event", edit ("{\"index\": 1,", "{\"index\": 3e9,"),
          "Track 1, glottal-source event 1, frame 2: its index 3000000000 lies beyond the pulses an event holds; it was left out." },
        { "a frame index before the first pulse", edit ("{\"index\": 1,", "{\"index\": -1,"),
          "Track 1, glottal-source event 1, frame 2: its index -1 lies before the first pulse (0); it was left out." },
        { "a frame index given twice", edit ("{\"index\": 1,", "{\"index\": 0,"),
          "Track 1, glottal-source event 1, frame 2: its index 0 is that of a frame before it; it was left out." },
        { "a frame index with a fraction", edit ("{\"index\": 1,", "{\"index\": 1.5,"),
          "Track 1, glottal-source event 1, frame 2: its \"index\" 1.5 is not a whole number; 1 was used." },
    };

    for (const auto& c : cases)
    {
        // Catches an edit whose target was not found in the song.
        ASSERT_TRUE (c.text.isNotEmpty()) << c.name;

        // Both readers must name the same damage with the same words.
        for (const auto& text : { c.text, withLiberty (c.text) })
        {
            Project p;
            ASSERT_EQ (p.loadFromString (text, "la"), Project::loadOk) << c.name;
            const auto& warning = p.getLoadWarning();
            EXPECT_TRUE (warning.startsWith ("The file was loaded only in part.")) << c.name << ": " << warning;
            // Each detail starts a line of its own, so a match cannot begin in the middle of
            // another line.
            EXPECT_TRUE (warning.contains ("\n" + c.detail)) << c.name << ":\n" << warning << "\nnot:\n" << c.detail;
            EXPECT_EQ (p.getNumTracks(), c.tracks) << c.name;
        }
    }
}

// A project that ends early in a file of many lines (the example song,
// indented) loads its first part and names the line and column where the
// rest begins, from a file and from a text alike; white space after the end
// is nothing lost.
TEST (ProjectLoadLoss, TextAfterTheEndIsNamedByLineAndColumn)
{
    // The example song is indented over many lines, so line and column differ from plain offsets.
    const auto example = juce::File (LIRENTA_SOURCE_DIR).getChildFile ("examples/demo.l7p").loadFileAsString();
    // First "name" after "tracks" belongs to track 1. The next "name" is track 2's, and the last
    // comma before it separates the two tracks.
    const int tracks = example.indexOf ("\"tracks\"");
    const int secondName = example.indexOf (example.indexOf (tracks, "\"name\"") + 1, "\"name\"");
    const int secondStart = example.substring (0, secondName).lastIndexOf (",");
    // The comma must lie after "tracks"; otherwise the example holds fewer than two tracks.
    ASSERT_GT (secondStart, tracks);

    // "]}" before the comma closes the track list and the project after the first track. The comma
    // and everything after it become text after the end.
    const auto damaged = example.substring (0, secondStart) + "]}" + example.substring (secondStart);
    const auto before = damaged.substring (0, secondStart + 2);
    // Line number = newlines before the comma plus 1.
    const int line = before.retainCharacters ("\n").length() + 1;
    // Column is 1-based from the line start. For example, if the line starts at offset 100 and
    // secondStart is 104, the comma at 106 is column 106 - 100 + 1 = 7.
    const int column = secondStart + 2 - (before.lastIndexOf ("\n") + 1) + 1;
    const auto detail = "Line " + juce::String (line) + ", column " + juce::String (column)
                      + ": text follows the end of the project; it was not read.";

    // One temporary file is rewritten for each text and deleted at the end.
    const auto file = juce::File::createTempFile (".l7p");

    for (const auto& text : { damaged, withLiberty (damaged) })
    {
        ASSERT_TRUE (file.replaceWithText (text));
        Project fromFile, fromText;
        ASSERT_EQ (fromFile.loadFromFile (file, "la"), Project::loadOk);
        ASSERT_EQ (fromText.loadFromString (text, "la"), Project::loadOk);

        for (const auto* p : { &fromFile, &fromText })
        {
            EXPECT_EQ (p->getNumTracks(), 1);
            // The whole warning is compared, so nothing else may be named: the first track loads
            // without loss.
            EXPECT_EQ (p->getLoadWarning(), "The file was loaded only in part. Left out: the text after the end of the project.\n\n" + detail);
        }
    }

    // Spaces, CRLF and a tab after an intact project add no warning.
    ASSERT_TRUE (file.replaceWithText (example + "\n  \r\n\t "));
    Project whole;
    ASSERT_EQ (whole.loadFromFile (file, "la"), Project::loadOk);
    EXPECT_EQ (whole.getLoadWarning(), "");
    EXPECT_GT (whole.getNumTracks(), 1);
    file.deleteFile();
}

// A file that cannot be read says which file it is and why, and the project
// stays as it was.
TEST (ProjectLoadLoss, ARefusedFileSaysWhichAndWhy)
{
    // Gives a fresh name in the temporary folder, which is then made a folder.
    const auto dir = juce::File::createTempFile ("refused");
    ASSERT_TRUE (dir.createDirectory());
    juce::String deep;

    // 100 opening brackets, beyond the 64 levels the message names.
    for (int i = 0; i < 100; ++i)
        deep << "[";

    struct Case
    {
        const char* name;
        const char* contents;   // nullptr: no file
        int result;
        juce::String why;       // after the file's path
    };

    // Failure text follows the path directly with ": ", or with a line and column when a position
    // is known. future.l7p has no "tracks" yet is refused for its version, so the version is
    // judged before the tracks.
    const Case cases[] = {
        { "missing.l7p", nullptr, Project::loadNotJSON, ": there is no such file." },
        { "empty.l7p", "", Project::loadNotJSON, ": the file is empty." },
        { "blank.l7p", "  \n ", Project::loadNotJSON, ": the file is empty." },
        { "words.l7p", "not a project", Project::loadNotJSON, ", line 1, column 2: it is no JSON text: invalid value." },
        { "cut.l7p", "{\"version\": 7,\n \"tracks\": [", Project::loadNotJSON, ", line 2, column 13: it is no JSON text: invalid value." },
        { "deep.l7p", deep.toRawUTF8(), Project::loadNotJSON,
          ", line 1, column 66: its values nest deeper than 64 levels, far deeper than any project." },
        { "huge.l7p", "{\"version\": 7, \"meter\": [123456789012345678901]}", Project::loadNotJSON,
          ", line 1, column 26: the number 123456789012345678901 lies beyond what a project file holds." },
        { "list.l7p", "[1, 2]", Project::loadInvalidStructure, ": it holds a list, not a project." },
        { "number.l7p", "7", Project::loadNotJSON, ": it holds a number, not a project." },
        { "noversion.l7p", "{\"meter\": [], \"tempo\": [], \"tracks\": []}", Project::loadInvalidStructure, ": it has no \"version\"." },
        { "notracks.l7p", "{\"version\": 7, \"meter\": [], \"tempo\": []}", Project::loadInvalidStructure, ": it has no \"tracks\"." },
        { "tempo.l7p", "{\"version\": 7, \"meter\": [], \"tempo\": {}, \"tracks\": []}", Project::loadInvalidStructure,
          ": its \"tempo\" is an object, not a list." },
        { "tracks.l7p", "{\"version\": 7, \"meter\": [], \"tempo\": [], \"tracks\": null}", Project::loadInvalidStructure,
          ": its \"tracks\" is null, not a list." },
        { "textversion.l7p", "{\"version\": \"7\", \"meter\": [], \"tempo\": [], \"tracks\": []}", Project::loadInvalidStructure,
          ": its \"version\" is text, not a number." },
        { "future.l7p", "{\"version\": 12, \"meter\": [], \"tempo\": []}", Project::loadVersionTooNew,
          ": its version is 12; this editor reads versions up to 9." },
        { "legacy.l7p", "{\"version\": 2, \"meter\": [], \"tempo\": [], \"notes\": 5}", Project::loadInvalidStructure,
          ": its \"notes\" is a number, not a list." },
    };

    for (const auto& c : cases)
    {
        const auto file = dir.getChildFile (c.name);

        // A null `contents` writes nothing, which leaves missing.l7p absent.
        if (c.contents != nullptr)
            ASSERT_TRUE (file.replaceWithText (c.contents));

        // The same through the reader of whole texts, where the text has a liberty to give it.
        Project p;
        // A marker of the project's state before the load. It must survive each refused file.
        p.getTrack (0)->name = "Before";
        ASSERT_EQ (p.loadFromFile (file, "la"), c.result) << c.name;
        // The failure names the full path followed by the reason.
        EXPECT_EQ (p.getLoadFailure(), file.getFullPathName() + c.why) << c.name;
        EXPECT_EQ (p.getTrack (0)->name, "Before") << c.name;
        // A refused file reports a failure, never a warning.
        EXPECT_EQ (p.getLoadWarning(), "") << c.name;
    }

    Project p;
    // Loading the folder itself is refused like an unreadable file.
    ASSERT_EQ (p.loadFromFile (dir, "la"), Project::loadNotJSON);
    EXPECT_EQ (p.getLoadFailure(), dir.getFullPathName() + ": it is a folder, not a file.");

    // A file the user may not read (the superuser may read any).
    const auto locked = dir.getChildFile ("locked.l7p");
    // chmod 0 removes every permission bit, including read for the owner.
    ASSERT_TRUE (locked.replaceWithText ("{}"));
    ASSERT_TRUE (locked.setReadOnly (true));
    ::chmod (locked.getFullPathName().toRawUTF8(), 0);

    // The check is skipped when running as the superuser, who may read the file regardless.
    if (::geteuid() != 0)
    {
        ASSERT_EQ (p.loadFromFile (locked, "la"), Project::loadNotJSON);
        EXPECT_EQ (p.getLoadFailure(), locked.getFullPathName() + ": it cannot be opened: permission denied.");
    }

    // A load that succeeds leaves no failure.
    ASSERT_EQ (p.loadFromFile (juce::File (LIRENTA_SOURCE_DIR).getChildFile ("examples/demo.l7p"), "la"), Project::loadOk);
    EXPECT_EQ (p.getLoadFailure(), "");
    // Removes the folder with every file the cases wrote, including the locked one.
    dir.deleteRecursively();
}

} // namespace ProjectLoadLossTest_cpp
