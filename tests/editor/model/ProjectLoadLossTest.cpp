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
