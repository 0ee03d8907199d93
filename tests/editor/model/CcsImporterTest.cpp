/*
 * Tests the CCS reader on a fixture file and on small XML strings built by the helpers below. The
 * tests check the tracks, mixers, tempo, meters and notes that importCcsData yields from good
 * input. Broken, looping or out-of-range input must return importFailed. When a reason string is
 * passed in, it must name the fault and, for notes, tempos and groups, where the fault is in the
 * text. Each Project is checked right after one import, except in one case where a second import
 * into the same project must replace the first import's maps.
 */
#include "ScoreTestSupport.h"

#include "model/CcsImporter.h"

namespace CcsImporterTest_cpp
{

using namespace scoretest;

namespace
{
    // Passes no reason pointer, so only the status comes back.
    int importText (Project& p, const std::string& xml)
    {
        return importCcsData (p, xml.data(), xml.size());
    }

    // Wraps units and groups in the Scenario, Sequence and Scene nesting; the Failures cases show
    // that a missing Sequence or Groups is refused.
    std::string scene (const std::string& units, const std::string& groups)
    {
        return "<Scenario><Sequence><Scene><Units>" + units + "</Units><Groups>" + groups + "</Groups></Scene></Sequence></Scenario>";
    }

    // The one SingerSong group that unit() points at through Group="g".
    const std::string singer = "<Group Category=\"SingerSong\" Id=\"g\" />";

    // SingerSong units must hold a Song, so the song text always goes inside one.
    std::string unit (const std::string& song)
    {
        return "<Unit Category=\"SingerSong\" Group=\"g\"><Song>" + song + "</Song></Unit>";
    }
}

TEST (CcsImport, GroupsUnitsTempoAndMeter)
{
    Project p;
    ASSERT_EQ (importCcsFile (p, fixture ("score.ccs")), importSucceeded);

    ASSERT_EQ (p.getNumTracks(), 3);
    EXPECT_EQ (p.getTrack (0)->getName(), "Alto");
    EXPECT_EQ (p.getTrack (1)->getName(), "Bass");
    EXPECT_EQ (p.getTrack (2)->getName(), "Silent");

    // Display order follows the tracks' order in the file, from 0 to 2.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (p.getTrack (i)->getDisplayOrder(), i);

    // Pans of -100..100 scaled into -1..1.
    EXPECT_EQ (p.getTrack (0)->getMixer(), (TrackMixer { -6.0, 0.5, true, false, true, true }));
    EXPECT_EQ (p.getTrack (1)->getMixer(), (TrackMixer { 0.0, -1.0, false, true, true, true }));

    // The first song with both tempo and meter; meter changes placed on
    // their bars.
    EXPECT_EQ (p.getTempoMarkers(), juce::Array<TempoMarker> (TempoMarker (0, 150.0)));
    EXPECT_EQ (p.getTimeSignatures(),
               juce::Array<TimeSignature> (TimeSignature (0, 4, 4), TimeSignature (2, 3, 4), TimeSignature (3, 6, 8)));

    // Two units of one group fill one track; element names in capitals are found.
    const auto alto = notesOf (*p.getTrack (0));
    ASSERT_EQ (alto.size(), 2u);
    EXPECT_EQ (alto[0]->onset, 2 * Q);
    EXPECT_EQ (alto[0]->duration, Q);
    EXPECT_EQ (alto[0]->pitch, 60);
    EXPECT_EQ (alto[0]->lyric, "a");
    // Notes of two units that start on the same tick are both kept, not merged.
    EXPECT_EQ (alto[1]->onset, 2 * Q);
    EXPECT_EQ (alto[1]->duration, 2 * Q);
    EXPECT_EQ (alto[1]->pitch, 64);

    const auto bass = notesOf (*p.getTrack (1));
    ASSERT_EQ (bass.size(), 1u);
    EXPECT_EQ (bass[0]->pitch, 62);
    // A group with no notes still makes a track.
    EXPECT_TRUE (notesOf (*p.getTrack (2)).empty());
}

TEST (CcsImport, MeterChangesOffTheBarLineAndWithoutSongMaps)
{
    Project p;
    ASSERT_EQ (importText (p, scene (unit ("<Tempo><Sound Clock=\"0\" Tempo=\"100\" /></Tempo>"
                                           "<Beat><Time Clock=\"1000\" Beats=\"3\" BeatType=\"8\" />"
                                           "<Time Clock=\"4000\" Beats=\"2\" BeatType=\"2\" /></Beat>"), singer)),
               importSucceeded);
    // 1000 clocks lie in the first 4/4 bar: the change starts at the next
    // bar line (measure 1, clock 3840); 4000 lies in the first 3/8 bar after it.
    EXPECT_EQ (p.getTimeSignatures(), juce::Array<TimeSignature> (TimeSignature (1, 3, 8), TimeSignature (2, 2, 2)));

    // The same project is imported again, and nothing of the first import's maps survives. A song
    // with a tempo but no Beat does not count as a song with both maps, so its tempo of 100 is
    // ignored and the defaults 120 and 4/4 apply.
    ASSERT_EQ (importText (p, scene (unit ("<Tempo><Sound Clock=\"0\" Tempo=\"100\" /></Tempo>"), singer)), importSucceeded);
    EXPECT_EQ (p.getTempoMarkers(), juce::Array<TempoMarker> (TempoMarker (0, 120.0)));
    EXPECT_EQ (p.getTimeSignatures(), juce::Array<TimeSignature> (TimeSignature (0, 4, 4)));
}

TEST (CcsImport, Failures)
{
    // Each case must return importFailed rather than crash or hang.
    const std::vector<std::pair<const char*, std::string>> cases = {
        { "not XML", "<Scenario><Sequence>" },
        { "no Sequence", "<Scenario><Scene /></Scenario>" },
        { "no Groups", "<Scenario><Sequence><Scene><Units /></Scene></Sequence></Scenario>" },
        { "unknown group", scene ("<Unit Category=\"SingerSong\" Group=\"other\"><Song /></Unit>", singer) },
        { "group of another category", scene (unit (""), "<Group Category=\"singersong\" Id=\"g\" />") },
        { "unit without Song", scene ("<Unit Category=\"SingerSong\" Group=\"g\" />", singer) },
        // An entity that expands into itself would never end.
        { "document type", "<!DOCTYPE Scenario [<!ENTITY e \"<Sequence>&e;</Sequence>\">]>" + scene ("", singer) },
        { "nesting beyond any score", std::string (5000, '<') },
        // Found by fuzzing: the XML parser loops for ever on these.
        { "processing instruction before text", "<Scenario><?xml version=\"1.0\"?>text</Scenario>" },
        { "processing instruction in a tag", "<Scenario><Unit <!x<?xml a?>text</Scenario>" },
    };

    for (const auto& [name, xml] : cases)
    {
        Project p;
        EXPECT_EQ (importText (p, xml), importFailed) << name;
    }

    // Units of other categories need no Song; a group's attributes that are
    // absent read as 0.
    Project p;
    // The pitch is 12 * (octave + 1) + step, so 12 * 1 + 2 = 14. A Duration of 480 is half of Q.
    ASSERT_EQ (importText (p, scene ("<Unit Category=\"Audio\" Group=\"zz\" />"
                                     + unit ("<Score><Note Clock=\"0\" Duration=\"480\" PitchStep=\"2\" PitchOctave=\"0\" Lyric=\"\" /></Score>"),
                                     "<Group Category=\"SingerSong\" Id=\"g\" IsMuted=\" y\" />")),
               importSucceeded);
    const auto* n = notesOf (*p.getTrack (0))[0];
    EXPECT_EQ (n->onset, 0);
    EXPECT_EQ (n->duration, Q / 2);
    EXPECT_EQ (n->pitch, 14);
    EXPECT_EQ (n->lyric, "");
    EXPECT_TRUE (p.getTrack (0)->getMixer().muted);

    // Values a score cannot hold, and a note without a value it needs,
    // refuse the file with the reason and its place.
    auto note = [] (const std::string& attributes)
    {
        return unit ("<Score>\n  <Note " + attributes + " />\n</Score>");
    };

    // All five values a note needs; without() removes one of them.
    const std::string whole = "Clock=\"0\" Duration=\"480\" PitchStep=\"0\" PitchOctave=\"4\" Lyric=\"a\"";
    auto without = [&] (const std::string& name)
    {
        const auto at = whole.find (name + "=");
        // Drops the text from the name up to just past the second quote of its value. The space
        // before the name stays, so without("Clock") starts with " Duration".
        return whole.substr (0, at) + whole.substr (whole.find ('"', whole.find ('"', at) + 1) + 1);
    };

    // Each song is paired with a piece of text the reason must contain. For example, PitchStep and
    // PitchOctave of 2147483647 give 12 * 2147483648 + 2147483647 = 27917287423, and step 8 with
    // octave 9 gives 128. The Sound in the tempo cases sits at column 86: the scene prefix is 34
    // characters, the Unit and Song tags 44, and Tempo 7.
    const std::vector<std::pair<std::string, const char*>> refused = {
        { note ("Clock=\"x\" Duration=\"480\" PitchStep=\"0\" PitchOctave=\"4\" Lyric=\"a\""), "Clock is \"x\", not a whole number" },
        { note ("Clock=\"0\" Duration=\"0\" PitchStep=\"0\" PitchOctave=\"4\" Lyric=\"a\""), "has no length" },
        { note ("Clock=\"0\" Duration=\"-2147483648\" PitchStep=\"0\" PitchOctave=\"4\" Lyric=\"a\""), "the Duration (-2147483648) lies beyond any score" },
        { note ("Clock=\"0\" Duration=\"480\" PitchStep=\"99999999999999999999999\" PitchOctave=\"4\" Lyric=\"a\""), "beyond what it can hold" },
        { note ("Clock=\"0\" Duration=\"480\" PitchStep=\"2147483647\" PitchOctave=\"2147483647\" Lyric=\"a\""), "the key is 27917287423, beyond" },
        { note ("Clock=\"0\" Duration=\"480\" PitchStep=\"8\" PitchOctave=\"9\" Lyric=\"a\""), "has the key 128" },
        { note ("Clock=\"-1\" Duration=\"480\" PitchStep=\"0\" PitchOctave=\"4\" Lyric=\"a\""), "starts before the start" },
        { note (without ("Clock")), "Line 2, column 3: Note 1 of group \"g\" has no Clock." },
        { note (without ("Duration")), "Line 2, column 3: Note 1 of group \"g\" has no Duration." },
        { note (without ("PitchStep")), "Line 2, column 3: Note 1 of group \"g\" has no PitchStep." },
        { note (without ("PitchOctave")), "Line 2, column 3: Note 1 of group \"g\" has no PitchOctave." },
        { note (without ("Lyric")), "Line 2, column 3: Note 1 of group \"g\" has no Lyric." },
        { unit ("<Tempo><Sound Tempo=\"0\" /></Tempo><Beat />"), "Line 1, column 86: Tempo change 1 has the tempo 0" },
        { unit ("<Tempo><Sound Tempo=\"1e999\" /></Tempo><Beat />"), "beyond what it can hold" },
        { unit ("<Tempo /><Beat><Time Beats=\"0\" BeatType=\"4\" /></Beat>"), "Meter change 1 has the meter 0/4" },
    };

    for (const auto& [song, reason] : refused)
    {
        Project q;
        juce::String why;
        // The scene is built twice, but both temporaries hold the same text and live until the
        // statement ends, so the data and size agree.
        EXPECT_EQ (importCcsData (q, scene (song, singer).data(), scene (song, singer).size(), &why), importFailed) << song;
        EXPECT_TRUE (why.contains (reason)) << song << ": " << why;
    }

    // A Volume that is not a number and a Pan outside -100..100 are both refused.
    for (const char* group : { "<Group Category=\"SingerSong\" Id=\"g\" Volume=\"abc\" />",
                               "<Group Category=\"SingerSong\" Id=\"g\" Pan=\"-250\" />" })
    {
        Project q;
        juce::String why;
        EXPECT_EQ (importCcsData (q, scene ("", group).data(), scene ("", group).size(), &why), importFailed) << group;
        // The reason starts at the Group tag. The prefix before it is 50 characters long: Scenario
        // 10, Sequence 10, Scene 7, Units 7, closing Units 8 and Groups 8.
        EXPECT_TRUE (why.startsWith ("Line 1, column 51: The group \"g\"")) << why;
    }
}

TEST (CcsImport, TruncatedAtEveryOffset)
{
    const auto bytes = fixtureBytes ("score.ccs");

    // Every prefix of the fixture, from empty up to one byte short, must give one of the two
    // statuses and nothing else.
    for (size_t n = 0; n < bytes.getSize(); ++n)
    {
        Project p;
        const int r = importCcsData (p, bytes.getData(), n);
        EXPECT_TRUE (r == importFailed || r == importSucceeded);
    }
}

} // namespace CcsImporterTest_cpp
