/*
 * Tests the project file format from end to end. A fixed worked example must serialise byte for
 * byte, numbers and text must take the writer's exact forms, parameter curves must become run
 * lists, and the fixture of every version from 0 to 9 must load. Bad or oversized inputs must
 * either be refused, leaving the open project as it was, or be repaired with a warning. Failed
 * saves must leave the old file and no temporary file behind. The helpers build two sample
 * projects and per-process temporary folders, and several tests compare the streaming reader and
 * writer against the framework's JSON parser and writer.
 */
#include <gtest/gtest.h>

#include "model/JsonTextWriter.h"
#include "model/Project.h"
#include "NoteBuilder.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <csignal>
#include <functional>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/testpaths.h"

namespace ProjectFileTest_cpp
{

namespace
{
    // Ticks per quarter note. The worked example shows one quarter as 705600000 ticks, and its
    // default parameter interval of 5512500 ticks is Q / 128.
    constexpr juce::int64 Q = ticksPerQuarterNote;

    // The project of the format's worked example.
    void buildExample (Project& p)
    {
        // Uses the track a new Project already holds; the expected text shows it is named "Unnamed
        // Track".
        Track& t = *p.getTrack (0);
        t.addNote (makeNote (0, Q, 60, "la"));
        auto* second = makeNote (Q, Q / 2, 62, "la");
        // Set as a float and written widened to double, which is why the expected text shows
        // 0.07000000029802322.
        second->properties.tF0Left = 0.07f;
        t.addNote (second);
        // Samples 10, 11 and 12 share one value, so the writer folds them into one run: 10 opens
        // it with 3.5 and 13 ends it with 0. Sample 20 opens a second run that ends at 21, giving
        // [0, 0, 10, 3.5, 13, 0, 20, -2.0, 21, 0].
        t.setParameterPoints (loudness, { { 10, 3.5f }, { 11, 3.5f }, { 12, 3.5f }, { 20, -2.0f } });
    }

    // A project that uses every part of the format.
    void buildRich (Project& p)
    {
        // Added beside the defaults, so the file holds two tempo markers and two time signatures.
        p.addTempoMarker (new TempoMarker (4 * Q, 92.5));
        p.addTimeSignature (new TimeSignature (2, 6, 8));
        // A path with non-ASCII characters, which the writer must escape and the reader must
        // restore exactly.
        p.instrumental.filename = juce::String (juce::CharPointer_UTF8 ("/music/\xe3\x81\x82 backing.wav"));
        // A negative offset checks that the sign survives the round trip.
        p.instrumental.offset = -0.25;
        p.mixer = { -3.5, 1.25, true, false };

        Track& a = *p.getTrack (0);
        // A name that mixes non-ASCII text, quotes, a backslash and a tab, so the writer's escape
        // forms are exercised.
        a.name = juce::String (juce::CharPointer_UTF8 ("Lead \xe6\xad\x8c \xf0\x9f\x8e\xb5 \"q\" \\ \t"));
        a.dbName = "voiceA";
        // A colour with its high bits set; the load checks that it comes back unchanged.
        a.color = 0xff336699u;
        a.dbDefaults.lyric = "na";
        a.dbDefaults.tension = 0.15f;
        // A negative default, so the sign of track defaults is covered as well.
        a.dbDefaults.dF0Jitter = -1.0f;
        // Six mixer values, compared as a whole after the reload.
        a.mixer = { -6.0, -0.5, true, true, false, false };

        // The lyric is then set again from the same bytes read as UTF-8, so the stored lyric does
        // not depend on how makeNote converts its text.
        auto* n1 = makeNote (0, Q, 64, "\xe3\x81\x8b");
        n1->lyric = juce::String (juce::CharPointer_UTF8 ("\xe3\x81\x8b"));
        n1->comment = "breath\nhere \\ud83c\\udfb5";  // text that looks like an escaped pair
        n1->properties.sublib = "soft";
        // Gives each float property a distinct non-zero value (0.01, 0.02, …) through the table of
        // member pointers. A value written or read into the wrong member then shows up in
        // isSameAs.
        for (int k = 0; k < NoteProperties::numFloats; ++k)
            n1->properties.*NoteProperties::floatFields[k] = 0.01f * (float) (k + 1);
        a.addNote (n1);
        // Pitch -1 and an empty lyric are edge values. The duration Q / 3 is 235200000 ticks.
        a.addNote (makeNote (Q, Q / 3, -1, ""));
        a.addNote (makeNote (Q, Q / 3, 65, ".a i"));
        // Equal notes: the list keeps them in no set order; the file keeps it.
        for (int i = 0; i < 5; ++i)
            a.addNote (makeNote (2 * Q, Q, 60 + i, "same"));

        // One glottal-source event with a single frame; after the load it is compared whole
        // through hasSameContentAs.
        auto* e = new GSEvent();
        e->onset = Q / 2;
        e->duration = 2 * Q;
        e->loop = false;
        e->filterCutoff = 1234.5;
        GSEventFrame f;
        f.index = 3;
        f.gain = 0.8;
        f.shapeOpen = 0.6;
        e->frames.add (f);
        a.addGSEvent (e);

        // Twice the default interval (Q / 64 against Q / 128), so a non-default interval must
        // survive the round trip.
        a.setParameterInterval (Q / 64);
        // Samples 1 and 2 share 13.0 and fold into one run. The final -100.0 checks a negative
        // value.
        a.setParameterPoints (pitchDelta, { { 0, 12.5f }, { 1, 13.0f }, { 2, 13.0f }, { 7, -100.0f } });
        a.setParameterPoints (gender, { { 100, 0.333f } });

        // A second, mostly default track, checking that defaults and a colour with only the low
        // bit set round-trip.
        auto* b = new Track();
        b->name = "Second";
        b->color = 0x00000001u;
        p.addTrack (b);
    }

    juce::File tempFolder (const char* name)
    {
        // The process id keeps concurrent runs apart. Deleting first clears whatever an aborted
        // earlier run left behind.
        auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("lirenta-projectfile-" + juce::String (name) + "-" + juce::String (::getpid()));
        dir.deleteRecursively();
        dir.createDirectory();
        return dir;
    }

    juce::String fixture (const char* name)
    {
        // Full path of a stored fixture in the projectfile folder of the test data directory.
        return juce::File (LIRENTA_TEST_DATA_DIR).getChildFile ("projectfile").getChildFile (name).getFullPathName();
    }
}

//==============================================================================
TEST (ProjectFile, WorkedExampleIsByteIdentical)
{
    // The exact bytes the worked example must give. The text is on one line, with members in a
    // fixed order, an empty dbDefaults as {}, a null gsEvents, every untouched curve as the empty
    // run list [0, 0], and unset note properties left out.
    const char* expected =
        R"({"version": 7, "meter": [{"measure": 0, "beatPerMeasure": 4, "beatGranularity": 4}], "tempo": [{"position": 0, "beatPerMinute": 120.0}], "tracks": [{"name": "Unnamed Track", "dbName": "", "color": "15e879", "displayOrder": 0, "dbDefaults": {}, "notes": [{"onset": 0, "duration": 705600000, "lyric": "la", "comment": "", "pitch": 60}, {"onset": 705600000, "duration": 352800000, "lyric": "la", "comment": "", "pitch": 62, "tF0Left": 0.07000000029802322}], "gsEvents": null, "mixer": {"gainDecibel": 0.0, "pan": 0.0, "muted": false, "solo": false, "engineOn": true, "display": true}, "parameters": {"interval": 5512500, "pitchDelta": [0, 0], "vibratoEnv": [0, 0], "loudness": [0, 0, 10, 3.5, 13, 0, 20, -2.0, 21, 0], "tension": [0, 0], "breathiness": [0, 0], "voicing": [0, 0], "gender": [0, 0]}}], "instrumental": {"filename": "", "offset": 0.0}, "mixer": {"gainInstrumentalDecibel": 0.0, "gainVocalMasterDecibel": 0.0, "instrumentalMuted": false, "vocalMasterMuted": false}})";

    Project p;
    buildExample (p);
    // The in-memory text and the saved file are checked separately, because saving must add
    // nothing around the text.
    EXPECT_EQ (p.toJSONString(), juce::String (expected));

    const auto dir = tempFolder ("example");
    const auto file = dir.getChildFile ("example.l7p");
    ASSERT_TRUE (p.saveToFile (file));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), juce::String (expected));  // no line break, no byte-order mark
    // The size check proves the file has exactly the expected byte count, with nothing after the
    // text.
    EXPECT_EQ (bytes.getSize(), std::strlen (expected));
    dir.deleteRecursively();
}

TEST (ProjectFile, NumberAndTextForms)
{
    struct Case { double value; const char* text; };
    // Integral values keep a ".0", and floats appear as their widened doubles. 1234567.0 and
    // 0.000001 switch to exponent forms, while 0.00006 and 192000.0 stay plain.
    const Case cases[] = {
        { 0.0, "0.0" }, { 120.0, "120.0" }, { -2.0, "-2.0" }, { 3.5, "3.5" },
        { (double) 0.15f, "0.1500000059604645" }, { 1234567.0, "1.234567e6" }, { 0.000001, "1.0e-6" },
        { 0.00006, "0.00006" }, { 192000.0, "192000.0" },
    };

    for (const auto& c : cases)
    {
        Project p;
        p.mixer.gainInstrumentalDecibel = c.value;
        // The trailing comma pins the whole number, so a longer text that only begins with the
        // expected one fails.
        EXPECT_TRUE (p.toJSONString().contains ("\"gainInstrumentalDecibel\": " + juce::String (c.text) + ","))
            << c.text;
    }

    Project p;
    p.getTrack (0)->name = juce::String (juce::CharPointer_UTF8 ("\xe6\xad\x8c\xf0\x9f\x8e\xb5\"\\\x07"));
    const auto text = p.toJSONString();
    EXPECT_TRUE (text.contains (R"("name": "\u6b4c\ud83c\udfb5\"\\\a")")) << text;

    // Every character of the text must be printable ASCII; the UTF-16 load further down relies on
    // this.
    for (auto c : text)
        EXPECT_TRUE (c >= 32 && c < 127);
}

TEST (ProjectFile, CurveRunLists)
{
    struct Case { ParameterSet::Curve curve; const char* text; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A curve is written as pairs of index and value. A value opens a run, an integer 0 ends the
    // run at the first index without a sample, and [0, 0] is an empty curve. Non-finite samples
    // are never written.
    const Case cases[] = {
        { {}, "[0, 0]" },
        { { { 0, 2.5f } }, "[0, 2.5, 1, 0]" },
        { { { 10, 1.0f }, { 20, 1.0f } }, "[0, 0, 10, 1.0, 11, 0, 20, 1.0, 21, 0]" },
        { { { 3, nan }, { 4, inf } }, "[0, 0]" },
        // A skipped sample reads back as absent; a stored 0 continues a gap.
        { { { 0, 1.0f }, { 1, nan }, { 2, 1.0f }, { 3, 0.0f }, { 4, 2.0f } }, "[0, 1.0, 1, 0, 2, 1.0, 3, 0.0, 4, 2.0, 5, 0]" },
    };

    for (const auto& c : cases)
    {
        // Written on one line, the same way the project text shows its run lists.
        EXPECT_EQ (juce::JSON::toString (ParameterSet::curveToVar (c.curve), true), juce::String (c.text));

        // Reading it back restores every finite non-zero sample.
        ParameterSet::Curve expected;
        // A stored 0.0 and non-finite samples drop out of the expected curve, since a zero reads
        // as the end of a run.
        for (const auto& [i, v] : c.curve)
            if (std::isfinite (v) && v != 0.0f)
                expected[i] = v;

        // Version 7 is passed as the file version, a version that reads number lists.
        EXPECT_EQ (ParameterSet::curveFromVar (juce::JSON::parse (c.text), 7), expected) << c.text;
    }

    struct ReadCase { const char* text; int version; ParameterSet::Curve expected; };
    // A run fills every index up to its end index, and a run that never ends gives nothing. A
    // trailing odd element is ignored. Versions 0 and 3 read point objects with "t" and "v", where
    // a "v" of 0 ends the run. An end before the start ends no run, and values beyond the float
    // range are dropped.
    const ReadCase reads[] = {
        { "[0, 2.5, 3, 0]", 7, { { 0, 2.5f }, { 1, 2.5f }, { 2, 2.5f } } },
        { "[5, 1.0]", 9, {} },
        { "[0, 1.0, 2, 0, 1]", 4, { { 0, 1.0f }, { 1, 1.0f } } },
        { "[0, 1.0, 2, 0]", 3, {} },  // version 3 expects point objects
        { R"([{"t": 1, "v": 2.0}, {"t": 3, "v": 0}])", 3, { { 1, 2.0f }, { 2, 2.0f } } },
        { R"([{"t": 0, "v": 1.5}, {"t": 4, "v": 0}])", 0, { { 0, 1.5f }, { 1, 1.5f }, { 2, 1.5f }, { 3, 1.5f } } },
        { "[4, 1.0, 2, 0]", 7, {} },  // a backwards index ends nothing
        { R"([0, "nan", 2, 1e999, 4, 1.0, 5, 0])", 7, { { 4, 1.0f } } },  // non-finite runs dropped
        { "[0, 1e300, 1, 0]", 7, {} },  // beyond the float range
        { "{}", 7, {} },
    };

    for (const auto& r : reads)
        EXPECT_EQ (ParameterSet::curveFromVar (juce::JSON::parse (r.text), r.version), r.expected) << r.text;
}

TEST (ProjectFile, NonFiniteValuesAreLeftOut)
{
    Project p;
    auto* n = makeNote (0, Q, 60, "la");
    // Infinite and NaN values in a note property, in a track default and in both mixers must be
    // left out of the text, not written as null or as an invalid number.
    n->properties.tF0Left = std::numeric_limits<float>::infinity();
    n->properties.dF0Vbr = 0.5f;
    p.getTrack (0)->addNote (n);
    p.getTrack (0)->dbDefaults.gender = -std::numeric_limits<float>::infinity();
    p.mixer.gainVocalMasterDecibel = std::numeric_limits<double>::infinity();
    p.getTrack (0)->mixer.pan = std::numeric_limits<double>::quiet_NaN();

    const auto text = p.toJSONString();
    EXPECT_FALSE (text.contains ("null, \"comment\"")); // the gsEvents null is the only null
    EXPECT_FALSE (text.contains ("tF0Left"));
    EXPECT_TRUE (text.contains ("\"dF0Vbr\": 0.5"));
    EXPECT_TRUE (text.contains ("\"dbDefaults\": {}"));
    EXPECT_FALSE (text.contains ("gainVocalMasterDecibel"));
    EXPECT_FALSE (text.contains ("\"pan\""));

    Project q;
    // On reading, a missing property stays unset, while a missing mixer member takes its default
    // of 0.
    ASSERT_EQ (q.loadFromString (text, "la"), 1);
    EXPECT_TRUE (isUnset (q.getTrack (0)->notes[0]->properties.tF0Left));
    EXPECT_EQ (q.getTrack (0)->notes[0]->properties.dF0Vbr, 0.5f);
    EXPECT_TRUE (isUnset (q.getTrack (0)->dbDefaults.gender));
    EXPECT_EQ (q.mixer.gainVocalMasterDecibel, 0.0);
    EXPECT_EQ (q.getTrack (0)->mixer.pan, 0.0);

    // Numbers beyond the double range read as infinite, and so are dropped in
    // events and their frames too: the saved text then loads and saves the same.
    const juce::String eventText = R"({"version": 7, "meter": [], "tempo": [], "tracks": [{"notes": [], "gsEvents": [)"
                                   R"({"onset": 0, "duration": 100, "filterCutoff": -1e999, "filterSlope": 1e999, "lowFreqAttenuation": 2e999,)"
                                   R"( "frames": [{"index": 0, "gain": 1.01e999, "shapeOpen": -1e999, "offset": 0.25}]}]}]})";
    Project r;
    ASSERT_EQ (r.loadFromString (eventText, "la"), 1);
    // A default-built event and frame give the values that the dropped members must keep.
    const GSEvent defaults;
    const GSEventFrame defaultFrame;
    const auto& e = *r.getTrack (0)->gsEvents[0];
    EXPECT_EQ (e.filterCutoff, defaults.filterCutoff);
    EXPECT_EQ (e.filterSlope, defaults.filterSlope);
    EXPECT_EQ (e.lowFreqAttenuation, defaults.lowFreqAttenuation);
    EXPECT_EQ (e.frames.getFrame (0).gain, defaultFrame.gain);
    EXPECT_EQ (e.frames.getFrame (0).shapeOpen, defaultFrame.shapeOpen);
    // The finite offset beside the dropped values is still read.
    EXPECT_EQ (e.frames.getFrame (0).offset, 0.25);

    // Saving the repaired project and loading it again must give the same text, so dropping these
    // values happens once and is then stable.
    const auto saved = r.toJSONString();
    Project again;
    ASSERT_EQ (again.loadFromString (saved, "la"), 1);
    EXPECT_EQ (again.toJSONString(), saved);
}

TEST (ProjectFile, SaveLoadSaveIsStable)
{
    Project p;
    buildRich (p);
    const auto dir = tempFolder ("roundtrip");
    const auto first = dir.getChildFile ("a.l7p");
    const auto second = dir.getChildFile ("b.l7p");
    ASSERT_TRUE (p.saveToFile (first));

    Project q;
    // Returns 1 on success and records the path it read in filePath.
    ASSERT_EQ (q.loadFromFile (first, "la"), 1);
    EXPECT_EQ (q.filePath, first.getFullPathName());
    ASSERT_TRUE (q.saveToFile (second));
    // Both saves must give the same text, so one pass loses and reorders nothing.
    EXPECT_EQ (first.loadFileAsString(), second.loadFileAsString());

    // The content, field by field where the text would hide a difference.
    ASSERT_EQ (q.getNumTracks(), 2);
    const Track& a = *q.getTrack (0);
    const Track& src = *p.getTrack (0);
    EXPECT_EQ (a.name, src.name);
    EXPECT_EQ (a.color, 0xff336699u);
    EXPECT_EQ (q.getTrack (1)->color, 0x00000001u);
    EXPECT_TRUE (a.dbDefaults.isSameAs (src.dbDefaults));
    EXPECT_EQ (a.mixer, src.mixer);
    // Eight notes: the three single ones and the five equal ones.
    ASSERT_EQ (a.notes.size(), 8);

    // Compared position by position, which holds because the file keeps the order of equal notes.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (a.notes[i]->onset, src.notes[i]->onset);
        EXPECT_EQ (a.notes[i]->pitch, src.notes[i]->pitch);
        EXPECT_EQ (a.notes[i]->lyric, src.notes[i]->lyric);
        EXPECT_EQ (a.notes[i]->comment, src.notes[i]->comment);
        EXPECT_TRUE (a.notes[i]->properties.isSameAs (src.notes[i]->properties));
    }

    ASSERT_EQ (a.gsEvents.size(), 1);
    EXPECT_TRUE (a.gsEvents[0]->hasSameContentAs (*src.gsEvents[0]));
    EXPECT_EQ (a.parameters, src.parameters);
    EXPECT_EQ (q.instrumental, p.instrumental);
    EXPECT_EQ (q.mixer, p.mixer);
    EXPECT_EQ (q.getTempoMarkers(), p.getTempoMarkers());
    EXPECT_EQ (q.getTimeSignatures(), p.getTimeSignatures());

    // A folder or a missing file is no readable document; q stays as it was.
    EXPECT_EQ (q.loadFromFile (dir, "la"), 0);
    EXPECT_EQ (q.loadFromFile (dir.getChildFile ("missing.l7p"), "la"), 0);
    // The path is still the one from the successful load.
    EXPECT_EQ (q.filePath, first.getFullPathName());
    dir.deleteRecursively();
}

//==============================================================================
// Every version the reader accepts loads its fixture.
TEST (ProjectFile, FixtureOfEveryVersionLoads)
{
    // Each version's fixture must give the same song, apart from the first note's pitch of 60 + v
    // and the track name. Versions up to 2 read with one track, one time signature and no note
    // comments.
    for (int v = 0; v <= 9; ++v)
    {
        SCOPED_TRACE ("version " + std::to_string (v));
        const bool legacy = v <= 2;
        Project p;
        const juce::File file (fixture (("v" + std::to_string (v) + ".l7p").c_str()));
        // The second argument is the default lyric, given to notes whose lyric the file leaves
        // out.
        ASSERT_EQ (p.loadFromFile (file, "la"), 1);
        EXPECT_EQ (p.filePath, file.getFullPathName());

        ASSERT_EQ (p.getNumTempoMarkers(), 2);
        EXPECT_EQ (*p.getTempoMarker (1), TempoMarker (2 * Q, 150.0));
        ASSERT_EQ (p.getNumTimeSignatures(), legacy ? 1 : 2);
        EXPECT_EQ (*p.getTimeSignature (0), TimeSignature (0, 3, 4));  // legacy: granularity always 4

        ASSERT_EQ (p.getNumTracks(), legacy ? 1 : 2);
        const Track& t = *p.getTrack (0);
        EXPECT_EQ (t.name, legacy ? juce::String ("Unnamed Track") : "Lead v" + juce::String (v));
        ASSERT_EQ (t.notes.size(), 2);
        EXPECT_EQ (t.notes[0]->onset, 0);  // sorted on reading
        EXPECT_EQ (t.notes[0]->pitch, 60 + v);
        EXPECT_EQ (t.notes[0]->properties.tF0Left, 0.25f);
        EXPECT_EQ (t.notes[0]->comment, legacy ? juce::String() : juce::String ("first"));
        // Legacy files leave this property unset; later versions give it a value.
        EXPECT_EQ (isUnset (t.notes[0]->properties.wSylNucleus), legacy);
        EXPECT_EQ (t.notes[1]->lyric, "la");  // the default lyric
        EXPECT_EQ (t.notes[1]->properties.sublib, "soft");
        // The run from 2 to 4 at 1.5 must come back the same from every version's curve format.
        EXPECT_EQ (t.parameters.getCurve (loudness), (ParameterSet::Curve { { 2, 1.5f }, { 3, 1.5f }, { 4, 1.5f } }));

        EXPECT_EQ (p.instrumental, (Instrumental { "backing.wav", 0.5 }));
        EXPECT_EQ (p.mixer, (ProjectMixer { -3.0, -6.0, false, true }));

        if (! legacy)
        {
            EXPECT_EQ (t.color, 0xff336699u);
            EXPECT_EQ (t.dbDefaults.tension, 0.1f);
            ASSERT_EQ (t.gsEvents.size(), 1);
            EXPECT_EQ (t.gsEvents[0]->frames.getFrame (0).gain, 0.5);
            EXPECT_EQ (t.mixer, (TrackMixer { -1.0, 0.25, false, false, true, true }));
            EXPECT_EQ (p.getTrack (1)->notes.size(), 0);
            // The second track's colour and display order show that defaults and numbering are
            // filled in on reading.
            EXPECT_EQ (p.getTrack (1)->color, Track::defaultColour);
            EXPECT_EQ (p.getTrack (1)->displayOrder, 1);
        }
    }
}

//==============================================================================
// Bad inputs: a clear failure that leaves the project as it was, or a
// repaired project; never a crash.
TEST (ProjectFile, BadInputsFailOrRepair)
{
    // 100000 open brackets: the reader must return 0 for this nesting depth, without a crash.
    const juce::String deep = juce::String::repeatedString ("[", 100000);
    // 20001 nulls, used as tracks, meter and tempo, to check the caps on element counts.
    const juce::String manyNulls = "[" + juce::String::repeatedString ("null, ", 20000) + "null]";

    struct Case
    {
        const char* name;
        juce::String text;
        // Expected return value. 1 means loaded, possibly with repairs. 0 means the text is not
        // readable. -1 means a required member is missing or of the wrong kind. -2 means a version
        // newer than the reader knows. The version 10 cases show that a missing meter gives -1
        // before the version is judged.
        int result;
        // Further checks on the loaded project; empty for the refused cases.
        std::function<void (const Project&)> check;
    };

    // A version 7 document with one meter entry and one tempo entry, the given tracks text, and
    // any extra top-level members before the closing brace.
    auto base = [] (const juce::String& tracks, const juce::String& extra = {})
    {
        return R"({"version": 7, "meter": [{"measure": 0, "beatPerMeasure": 4}], "tempo": [{"position": 0, "beatPerMinute": 120}], "tracks": )"
               + tracks + extra + "}";
    };

    auto track0 = [] (const Project& p) -> const Track& { return *p.getTrack (0); };

    // The cases run from texts the parser refuses, through documents of the wrong shape, to
    // documents that are read with repairs.
    const Case cases[] = {
        { "empty text", "", 0, {} },
        { "not JSON", "hello", 0, {} },
        { "unterminated", R"({"version": 7, "meter": [)", 0, {} },
        { "top-level string", "\"text\"", 0, {} },
        { "lone minus", "[-", 0, {} },
        { "minus without digits", R"({"version": -x})", 0, {} },
        { "integer beyond 64 bits", R"({"version": 99999999999999999999})", 0, {} },
        { "integer beyond 64 bits, below 2^64", R"({"version": 7, "meter": [], "tempo": [], "tracks": [], "x": 10000000000000000000})", 0, {} },
        { "integer beyond 64 bits before a fraction", R"({"version": 21167000010029802322.5})", 0, {} },
        // Read, but beyond any song: left out, and said so.
        { "the largest integer", R"({"version": 7, "meter": [], "tempo": [{"position": 9223372036854775807, "beatPerMinute": 60}], "tracks": []})", 1,
          [] (const Project& p)
          {
              // The marker at the largest int64 position is dropped, leaving the default tempo of
              // 120 at 0. The warning names the marker by its 1-based number.
              EXPECT_EQ (p.getTempoMarkers(), juce::Array<TempoMarker> ({ TempoMarker (0, 120.0) }));
              EXPECT_TRUE (p.getLoadWarning().contains ("Tempo marker 1: its position (9223372036854775807 ticks) lies beyond any song."))
                  << p.getLoadWarning();
          } },
        { "long exponent", R"({"version": 1e9999999999})", 0, {} },
        { "deep nesting", deep, 0, {} },
        { "top-level array", "[]", -1, {} },
        { "no version", R"({"meter": [], "tempo": [], "tracks": []})", -1, {} },
        { "no meter", R"({"version": 7, "tempo": [], "tracks": []})", -1, {} },
        { "no tempo", R"({"version": 7, "meter": [], "tracks": []})", -1, {} },
        { "no tracks", R"({"version": 7, "meter": [], "tempo": []})", -1, {} },
        { "meter not an array", R"({"version": 7, "meter": {}, "tempo": [], "tracks": []})", -1, {} },
        { "tracks not an array", R"({"version": 7, "meter": [], "tempo": [], "tracks": 5})", -1, {} },
        { "version 10", R"({"version": 10, "meter": 1, "tempo": 1})", -2, {} },
        { "version 10 without meter", R"({"version": 10, "tempo": 1})", -1, {} },
        { "legacy without notes", R"({"version": 2, "meter": [], "tempo": []})", -1, {} },
        { "legacy, notes not an array", R"({"version": null, "meter": [], "tempo": [], "notes": {}})", -1, {} },

        { "tempo and meter <= 0 or wrong", base ("[]").replace (R"("meter": [{"measure": 0, "beatPerMeasure": 4}], "tempo": [{"position": 0, "beatPerMinute": 120}])",
              R"("meter": [{"measure": 0, "beatPerMeasure": 0}, {"measure": 1, "beatPerMeasure": 3, "beatGranularity": -4}, {"measure": -2, "beatPerMeasure": 3}, {"measure": "x"}], "tempo": [{"position": 0, "beatPerMinute": 0}, {"position": 5, "beatPerMinute": -60}, {"position": 9, "beatPerMinute": "nan"}, {"position": 7, "beatPerMinute": 1e999}])"),
          1, [] (const Project& p)
          {
              // Every bad meter entry is dropped: beatPerMeasure 0, a negative granularity, a
              // negative measure and a measure given as text. With none left, 4/4 at measure 0 is
              // used. The tempos of 0, -60, "nan" and 1e999 go the same way, leaving 120 at 0.
              EXPECT_EQ (p.getTimeSignatures(), juce::Array<TimeSignature> ({ TimeSignature (0, 4, 4) }));
              EXPECT_EQ (p.getTempoMarkers(), juce::Array<TempoMarker> ({ TempoMarker (0, 120.0) }));
              // base ("[]") gives an empty tracks list, so the project ends with no track.
              EXPECT_EQ (p.getNumTracks(), 0);
          } },
        { "good elements beside bad ones", base ("[]").replace (R"("beatPerMinute": 120})", R"("beatPerMinute": 120}, {"position": 100, "beatPerMinute": -1}, {"position": 200, "beatPerMinute": 90.5}, {"beatPerMinute": 50})"),
          1, [] (const Project& p)
          {
              // Only the valid marker at 200 joins the first. The negative tempo and the marker
              // without a position are dropped.
              EXPECT_EQ (p.getTempoMarkers(), juce::Array<TempoMarker> ({ TempoMarker (0, 120.0), TempoMarker (200, 90.5) }));
          } },
        { "interval <= 0 keeps the curves", base (R"([{"notes": [null], "parameters": {"interval": -5, "tension": [3, 0.5, 4, 0]}}])"),
          1, [&] (const Project& p)
          {
              // A non-positive interval falls back to the default, while the tension run from 3 to
              // 4 at 0.5 is kept.
              EXPECT_EQ (track0 (p).parameters.getInterval(), defaultParameterInterval);
              EXPECT_EQ (track0 (p).parameters.getCurve (tension), (ParameterSet::Curve { { 3, 0.5f } }));
          } },
        // A note's required member of the wrong kind leaves the note out;
        // any other member of the wrong kind is left out (its default
        // stays), and each is named. A present null reads as 0 or empty.
        { "wrong member types", base (R"([null, {"name": 5, "notes": "x", "mixer": {"display": true}}, {"name": "T", "color": [1], "displayOrder": "2", "notes": [1, "x", null, [], {"onset": "5", "duration": 10, "pitch": "-2147483648"}, {"onset": 5, "duration": 10, "pitch": 60, "lyric": null, "tF0Left": "abc", "tF0Right": null}], "gsEvents": 7, "mixer": 3, "parameters": "p"}])"),
          1, [] (const Project& p)
          {
              // A null track element still becomes a default track, so three tracks come back and
              // the warnings number them from 1.
              ASSERT_EQ (p.getNumTracks(), 3);
              EXPECT_EQ (p.getTrack (0)->name, "Unnamed Track");
              EXPECT_EQ (p.getTrack (1)->name, "Unnamed Track");
              EXPECT_TRUE (p.getTrack (1)->mixer.display);  // notes not an array: mixer not read
              const Track& t = *p.getTrack (2);
              EXPECT_EQ (t.color, Track().color);
              EXPECT_EQ (t.displayOrder, 2);   // the last of three, renumbered
              // Of six note elements only the last is read. The number, the text, the array and
              // the note whose onset is text fail, and the null is skipped without being counted,
              // which gives the warning's count of 4.
              ASSERT_EQ (t.notes.size(), 1);
              EXPECT_EQ (t.notes[0]->onset, 5);
              EXPECT_EQ (t.notes[0]->pitch, 60);
              EXPECT_EQ (t.notes[0]->lyric, "");  // present null: empty, not the default
              EXPECT_TRUE (isUnset (t.notes[0]->properties.tF0Left));
              // A present null reads as 0, whereas text leaves the property unset.
              EXPECT_EQ (t.notes[0]->properties.tF0Right, 0.0f);
              EXPECT_TRUE (t.mixer.display);  // a present mixer that is not an object: the default mixer
              EXPECT_EQ (t.gsEvents.size(), 0);

              const auto warning = p.getLoadWarning();
              // The warning opens with a summary count and then gives one line per problem; each
              // line is checked below after a line break.
              EXPECT_TRUE (warning.startsWith ("The file was loaded only in part. Left out: 4 notes that could not be read.\n\n")) << warning;

              // Each expected line names the track, and the note where there is one, by a 1-based
              // number, together with the member, its kind and what was done instead.
              for (const char* line : { "Track 2: its \"name\" is a number, not text; the default was used.",
                                        "Track 2: its \"notes\" is text, not a list; its notes, glottal-source events, parameter curves and mixer were not read.",
                                        "Track 3: its \"color\" is a list, not text; the default colour was used.",
                                        "Track 3: its \"displayOrder\" is text, not a number; the default was used.",
                                        "Track 3, note 1: it is a number, not an object.",
                                        "Track 3, note 5: its \"onset\" is text, not a number.",
                                        "Track 3, note 6: its \"tF0Left\" is text, not a number; it was left unset.",
                                        "Track 3: its \"gsEvents\" is a number, not a list; no glottal-source event was read.",
                                        "Track 3: its \"parameters\" is text, not an object; its parameter curves were not read.",
                                        "Track 3: its \"mixer\" is a number, not an object; the default mixer was used." })
                  EXPECT_TRUE (warning.contains ("\n" + juce::String (line))) << line << "\n" << warning;
          } },
        { "NaN and infinite values", base (R"([{"notes": [{"onset": 0, "duration": 1, "pitch": 60, "tF0Left": "nan", "dF0Vbr": 1e999}], "mixer": {"gainDecibel": "inf", "pan": "nan"}}])",
                                          R"(, "mixer": {"gainInstrumentalDecibel": -1e999}, "instrumental": {"filename": "f", "offset": "nan"})"),
          1, [&] (const Project& p)
          {
              // The texts "nan" and "inf" and numbers beyond the double range all count as
              // non-finite. Note properties stay unset, and the mixer and instrumental values take
              // their default of 0.
              EXPECT_TRUE (isUnset (track0 (p).notes[0]->properties.tF0Left));
              EXPECT_TRUE (isUnset (track0 (p).notes[0]->properties.dF0Vbr));
              EXPECT_EQ (track0 (p).mixer.gainDecibel, 0.0);
              EXPECT_EQ (track0 (p).mixer.pan, 0.0);
              EXPECT_EQ (p.mixer.gainInstrumentalDecibel, 0.0);
              EXPECT_EQ (p.instrumental, (Instrumental { "f", 0.0 }));
          } },
        { "a note end beyond 64 bits", base (R"([{"notes": [{"onset": 9223372036854775807, "duration": 1, "pitch": 60}, {"onset": 1, "duration": 9223372036854775807, "pitch": 60}, {"onset": -9223372036854775807, "duration": -5, "pitch": 60}, {"onset": 0, "duration": 1, "pitch": 61}]}])"),
          1, [&] (const Project& p)
          {
              // Three notes are dropped. 9223372036854775807 + 1 and 1 + 9223372036854775807 both
              // overflow the note's end, and a negative duration fails, so only pitch 61 is left.
              ASSERT_EQ (track0 (p).notes.size(), 1);
              EXPECT_EQ (track0 (p).notes[0]->pitch, 61);
          } },
        { "events out of order", base (R"([{"notes": [null], "gsEvents": [{"onset": 20, "filterCutoff": 1}, {"onset": 10, "filterCutoff": 2}, {"onset": 10, "duration": 5, "filterCutoff": 3}, {"onset": 20, "filterCutoff": 4}, {"onset": 9223372036854775807}]}])"),
          1, [&] (const Project& p)
          {
              // The event at the largest onset is dropped and the rest are sorted by onset. At 10
              // the event with duration 5 comes before the one without a duration; at 20 the file
              // order, cutoff 1 then 4, holds.
              const Track& t = track0 (p);
              ASSERT_EQ (t.gsEvents.size(), 4);
              for (int i = 0; i < 4; ++i)
                  EXPECT_EQ (t.gsEvents[i]->filterCutoff, (double) (i == 0 ? 3 : i == 1 ? 2 : i == 2 ? 1 : 4));
          } },
        { "a very long run is cut", base (R"([{"notes": [null], "parameters": {"interval": 5512500, "loudness": [0, 1.0, 2147483647, 0]}}])"),
          1, [&] (const Project& p)
          {
              // The run from 0 to 2147483647 is cut to maxRunLength samples, covering indices 0 to
              // maxRunLength - 1.
              const auto& c = track0 (p).parameters.getCurve (loudness);
              EXPECT_EQ ((juce::int64) c.size(), ParameterSet::maxRunLength);
              EXPECT_EQ (c.begin()->first, 0);
              EXPECT_EQ (c.rbegin()->first, ParameterSet::maxRunLength - 1);
          } },
        { "huge arrays of nothing", base (manyNulls, R"(, "meter": )" + manyNulls + R"(, "tempo": )" + manyNulls),
          1, [] (const Project& p)
          {
              EXPECT_EQ (p.getNumTracks(), 1024);  // the rest is not read
              // Each track that is read is numbered by its place.
              EXPECT_EQ (p.getTrack (1023)->displayOrder, 1023);
              // Every tempo element is null, so only the default marker is left.
              EXPECT_EQ (p.getNumTempoMarkers(), 1);
          } },
        { "display orders at the int limits", base (R"([{"notes": [null], "displayOrder": 2147483647}, {"notes": [null]}, {"notes": [null], "displayOrder": -2147483648}])"),
          1, [] (const Project& p)
          {
              ASSERT_EQ (p.getNumTracks(), 3);
              // Display orders are ranked and renumbered 0 to 2. The track holding the lowest
              // value, the third, gets 0.
              EXPECT_EQ (p.getTrack (2)->displayOrder, 0);
          } },
        { "legacy, repaired", R"({"version": 1, "meter": [{"measure": 0, "beatPerMeasure": -3}], "tempo": [{"position": 0, "beatPerMinute": 0}], "notes": [{"onset": 0, "duration": 1, "pitch": 60, "comment": "c", "wSylNucleus": 0.5}], "parameters": {"interval": 0, "pitchDelta": [{"t": 0, "v": "nan"}, {"t": 2, "v": 5}, {"t": 3}]}, "mixer": {"gainVocalMasterDecibel": 4.0, "gainVocalDecibel": -6.0, "vocalMuted": true}})",
          1, [&] (const Project& p)
          {
              // Legacy version 1: the bad meter and tempo give the defaults, the top-level notes
              // make one track, comments and wSylNucleus are not read, and interval 0 falls back
              // to the default.
              EXPECT_EQ (p.getTimeSignatures(), juce::Array<TimeSignature> ({ TimeSignature (0, 4, 4) }));
              EXPECT_EQ (p.getTempoMarkers(), juce::Array<TempoMarker> ({ TempoMarker (0, 120.0) }));
              ASSERT_EQ (p.getNumTracks(), 1);
              EXPECT_EQ (track0 (p).notes[0]->comment, "");
              EXPECT_TRUE (isUnset (track0 (p).notes[0]->properties.wSylNucleus));
              EXPECT_EQ (track0 (p).parameters.getInterval(), defaultParameterInterval);
              // The NaN point is dropped, the point at 2 opens a run of 5, and the point at 3
              // without a "v" ends it.
              EXPECT_EQ (track0 (p).parameters.getCurve (pitchDelta), (ParameterSet::Curve { { 2, 5.0f } }));
              // The legacy mixer takes gainVocalDecibel and vocalMuted; the 4.0 given as
              // gainVocalMasterDecibel is not used.
              EXPECT_EQ (p.mixer, (ProjectMixer { 0.0, -6.0, false, true }));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Project p;
        // Marks the project so that a refused load can be seen to leave it as it was.
        p.getTrack (0)->name = "Before";
        p.filePath = "/before.l7p";
        // Every case starts from a new project, with "la" as the default lyric.
        const int result = p.loadFromString (c.text, "la");
        ASSERT_EQ (result, c.result);

        if (result != 1)
        {
            // Refused: the open project is untouched.
            ASSERT_EQ (p.getNumTracks(), 1);
            EXPECT_EQ (p.getTrack (0)->name, "Before");
            EXPECT_EQ (p.filePath, "/before.l7p");
        }
        else if (c.check)
        {
            c.check (p);
        }
    }
}

TEST (ProjectFile, RunsShareOneBound)
{
    // Each run keeps its first sample; the rest of every run draws on one
    // budget, which the reader gives to all curves of a file.
    const auto list = juce::JSON::parse ("[0, 1.0, 100, 0]");
    // Reads indices 0 to 99. The first sample is free and the other 99 are charged, leaving 150 -
    // 99 = 51.
    juce::int64 budget = 150;
    EXPECT_EQ (ParameterSet::curveFromVar (list, 7, &budget).size(), 100u);
    EXPECT_EQ (budget, 51);
    // The legacy reader draws on the same budget: one free sample plus 51 charged gives 52 and
    // leaves 0.
    EXPECT_EQ (ParameterSet::legacyCurveFromVar (juce::JSON::parse (R"([{"t": 0, "v": 1}, {"t": 100, "v": 0}])"), &budget).size(), 52u);
    EXPECT_EQ (budget, 0);
    // With nothing left in the budget, only the free first sample of the run is kept.
    EXPECT_EQ (ParameterSet::curveFromVar (list, 7, &budget).size(), 1u);

    // A run from the lowest index: counted in 64 bits.
    budget = 5;
    // One free sample plus the five of the budget gives six, starting at the lowest int.
    const auto low = ParameterSet::curveFromVar (juce::JSON::parse ("[-2147483648, 2.0, 2147483647, 0]"), 7, &budget);
    ASSERT_EQ (low.size(), 6u);
    EXPECT_EQ (low.begin()->first, std::numeric_limits<int>::min());
}

TEST (ProjectFile, ManyNotesOutOfOrderLoadSorted)
{
    // Written backwards: the reader sorts before adding, keeping the file
    // order of equal notes.
    juce::MemoryOutputStream notes;
    // i runs from 3999 down to 0. i / 2 makes each pair share an onset, and within each pair the
    // odd i is written first.
    for (int i = 4000; --i >= 0;)
        notes << R"({"onset": )" << (juce::int64) (i / 2) * 100 << R"(, "duration": 100, "pitch": 60, "lyric": "n)" << i << "\"}, ";

    Project p;
    // The final null after the notes is skipped, so exactly 4000 notes load.
    ASSERT_EQ (p.loadFromString (R"({"version": 7, "meter": [], "tempo": [], "tracks": [{"notes": [)" + notes.toString() + "null]}]}", "la"), 1);
    const Track& t = *p.getTrack (0);
    ASSERT_EQ (t.notes.size(), 4000);

    // Checks every even position. For example, onset 0 holds n1 at position 0 and n0 at position
    // 1.
    for (int i = 0; i < 4000; i += 2)
    {
        EXPECT_EQ (t.notes[i]->onset, (juce::int64) (i / 2) * 100);
        EXPECT_EQ (t.notes[i]->lyric, "n" + juce::String (i + 1));  // the earlier element of the file first
    }
}

//==============================================================================
// A failed save leaves the old file as it was and reports failure.
TEST (ProjectFile, FailedSaveKeepsTheOldFile)
{
    const auto dir = tempFolder ("failsave");
    const auto target = dir.getChildFile ("song.l7p");
    // The old content that each failed save must leave in place.
    ASSERT_TRUE (target.replaceWithText ("old content"));

    auto expectUntouched = [&]
    {
        EXPECT_EQ (target.loadFileAsString(), "old content");
        // One entry when hidden files are ignored, and one when they are counted. A hidden
        // temporary file left by the save would make the second count 2.
        EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
        EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "a temporary file was left";
    };

    // 2000 notes, far more text than the 4096-byte size limit used below.
    Project big;
    for (int i = 0; i < 2000; ++i)
        big.getTrack (0)->addNote (makeNote (i * Q, Q, 60, "la"));

    // Marked read-only.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0444), 0);
    // A read-only target must make the save fail, even though the folder itself is writable.
    EXPECT_FALSE (big.saveToFile (target));
    expectUntouched();
    // Restored so that the later cases start from a writable target.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0644), 0);

    // A target that is a folder.
    const auto folder = dir.getChildFile ("folder.l7p");
    ASSERT_TRUE (folder.createDirectory());
    // Saving onto a folder fails and leaves the folder in place.
    EXPECT_FALSE (big.saveToFile (folder));
    EXPECT_TRUE (folder.isDirectory());
    folder.deleteRecursively();
    // A default juce::File has no path, so there is nothing to save to.
    EXPECT_FALSE (big.saveToFile (juce::File()));

    // A disk that fills up during the write: the file size limit makes
    // writes beyond 4 KB fail as a full disk would.
    {
        struct rlimit old {};
        ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &old), 0);
        // Ignoring SIGXFSZ makes a write past the limit return an error instead of ending the
        // process.
        auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered, so it can be raised back afterwards.
        small.rlim_cur = 4096;
        // A medium project fits the write buffer, so only the final flush
        // meets the full disk.
        Project medium;
        for (int i = 0; i < 100; ++i)
            medium.getTrack (0)->addNote (makeNote (i * Q, Q, 60, "la"));
        // The bounds place the medium project past the size limit but under 32768 characters.
        ASSERT_GT (medium.toJSONString().length(), 4096);
        ASSERT_LT (medium.toJSONString().length(), 32768);

        // The limit covers only the two saves.
        ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &small), 0);
        const bool savedBig = big.saveToFile (target);
        const bool savedMedium = medium.saveToFile (target);
        ::setrlimit (RLIMIT_FSIZE, &old);
        std::signal (SIGXFSZ, oldHandler);
        EXPECT_FALSE (savedBig);
        EXPECT_FALSE (savedMedium);
        expectUntouched();
    }

    // A read-only folder. An administrator may write anywhere, so as root
    // the save runs in a child process that gives up its rights.
    {
        // With the folder read-only, nothing new can be created in it by a process that lacks root
        // rights.
        ASSERT_EQ (::chmod (dir.getFullPathName().toRawUTF8(), 0555), 0);
        const pid_t pid = ::fork();
        ASSERT_GE (pid, 0);

        if (pid == 0)
        {
            // Only when running as root, switch to a non-root user id, exiting with 2 if that
            // fails. _exit leaves the child without running the test framework's exit handlers,
            // and it reports 1 if the save claimed success and 0 if it failed.
            if (::geteuid() == 0 && ::setuid (65534) != 0)
                ::_exit (2);

            ::_exit (big.saveToFile (target) ? 1 : 0);
        }

        // The mode is set back before the checks, so a failed assertion still leaves the folder
        // deletable.
        int status = 0;
        ::waitpid (pid, &status, 0);
        ::chmod (dir.getFullPathName().toRawUTF8(), 0755);
        ASSERT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), 0) << "1: the save claimed success; 2: could not drop rights";
        expectUntouched();
    }

    // And a save that can succeed replaces the content whole.
    EXPECT_TRUE (big.saveToFile (target));
    // The whole new text replaces the old content.
    EXPECT_EQ (target.loadFileAsString(), big.toJSONString());
    dir.deleteRecursively();
}

TEST (ProjectFile, WriteToAFullStreamFails)
{
    // A stream that takes a fixed number of bytes and refuses the rest.
    struct LimitedStream : juce::MemoryOutputStream
    {
        // Byte count beyond which write refuses.
        size_t limit;
        explicit LimitedStream (size_t l) : limit (l) {}

        bool write (const void* data, size_t n) override
        {
            // Refuses any write that would pass the limit, storing none of its bytes.
            if (getDataSize() + n > limit)
                return false;

            return juce::MemoryOutputStream::write (data, n);
        }
    };

    Project p;
    buildRich (p);
    const auto full = p.toJSONString();

    // No room, room for a little, and one byte short. Each must report failure, so the writer
    // checks every write, the last one included.
    for (size_t limit : { (size_t) 0, (size_t) 10, (size_t) full.length() - 1 })
    {
        LimitedStream s (limit);
        EXPECT_FALSE (p.writeToStream (s)) << limit;
    }

    // Exactly the length of the text is enough, and the stream then holds that text. The text is
    // ASCII, so its length in characters equals its length in bytes.
    LimitedStream enough ((size_t) full.length());
    EXPECT_TRUE (p.writeToStream (enough));
    EXPECT_EQ (enough.toString(), full);
}

//==============================================================================
// The streaming writer against the framework's var tree and JSON writer,
// which wrote every file so far: the same bytes for every fixture (as loaded)
// and for the rich project, and the same text for any double.
TEST (ProjectFile, StreamingWriterMatchesTheTreeWriter)
{
    // Text from the framework's writer on the project's var tree, written on one line.
    auto treeText = [] (const Project& p)
    {
        juce::MemoryOutputStream out;
        juce::JSON::writeToStream (out, p.toVar(), true, 3);
        return out.toString();
    };

    for (int v = 0; v <= 9; ++v)
    {
        const juce::String name = "v" + juce::String (v) + ".l7p";
        Project p;
        ASSERT_EQ (p.loadFromFile (fixture (name.toRawUTF8()), "la"), 1) << name;
        // Each fixture as loaded must give the same text from both writers.
        EXPECT_EQ (p.toJSONString(), treeText (p)) << name;
    }

    Project rich;
    buildRich (rich);
    EXPECT_EQ (rich.toJSONString(), treeText (rich));

    // Doubles: chosen edges of the format's ranges, then random bit patterns
    // and random float values widened.
    std::vector<double> values = { 0.0, -0.0, 1.0, -2.0, 0.5, 1e6, 999999.9999999, 1e-5, 1.00001e-5, 9.99999e-6, 123456.789,
                                   0.1, 0.07f, 0.15f, 1.0 / 3.0, 2147483647.0, 2147483648.5, -1e300, 5e-324, 1.7976931348623157e308,
                                   0.30000000000000004, 99999.99999999999, 0.09999999999999999 };
    juce::Random random (1234);

    for (int i = 0; i < 20000; ++i)
    {
        // Random 64-bit patterns reinterpreted as doubles. Infinities and NaNs are skipped, since
        // the writer never writes them.
        juce::int64 bits = random.nextInt64();
        double d;
        std::memcpy (&d, &bits, sizeof (d));

        if (std::isfinite (d))
            values.push_back (d);

        // A random value in [-0.5, 0.5) scaled by 10^-7 to 10^6, rounded to float and widened to
        // double.
        values.push_back ((double) (float) ((random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt (14) - 7)));
    }

    for (double d : values)
    {
        char text[64];
        // formatDouble fills the buffer and returns the length of its text, which is compared with
        // the framework's form of the same value.
        const int n = JsonTextWriter::formatDouble (d, text);
        EXPECT_EQ (juce::String (text, (size_t) n), juce::JSON::toString (juce::var (d))) << d;
    }
}

// A file of many megabytes (read with the heap grown in large steps) loads
// back to the same content and saves to the same bytes.
TEST (ProjectFile, LargeFileRoundTrip)
{
    Project p;
    // Removes the default track so the file holds only the four built here.
    p.removeTrack (0);
    const juce::int64 eighth = Q / 2;
    // Q / 2 divided by 5512500 gives 64 parameter samples per eighth note.
    const int samplesPerNote = (int) (eighth / defaultParameterInterval);

    for (int k = 0; k < 4; ++k)
    {
        auto* t = new Track();
        t->name = "Track " + juce::String (k);

        for (int i = 0; i < 3000; ++i)
        {
            // Pitches cycle through 24 steps from 48, shifted per track; every third lyric is
            // "la".
            t->addNote (makeNote (i * eighth, eighth, 48 + (i * 7 + k) % 24, i % 3 == 0 ? "la" : "li"));
            // The first sample index of this note, so the curves of successive notes follow each
            // other without overlap.
            const int s0 = i * samplesPerNote;
            std::vector<std::pair<int, float>> bend, level, vibrato;

            for (int s = 0; s < samplesPerNote; ++s)
            {
                // A pitch bend on the first 16 samples, a constant level per note over all 64, and
                // a vibrato envelope rising from 0 over the second half.
                if (s < 16)
                    bend.emplace_back (s0 + s, 100.0f * std::sin (0.2f * (float) s + (float) i));

                level.emplace_back (s0 + s, (float) (i % 5) * 0.1f + 0.05f);

                if (s >= samplesPerNote / 2)
                    vibrato.emplace_back (s0 + s, (float) (s - samplesPerNote / 2) / 32.0f);
            }

            t->setParameterPoints (pitchDelta, std::move (bend));
            t->setParameterPoints (loudness, std::move (level));
            t->setParameterPoints (vibratoEnv, std::move (vibrato));
        }

        p.addTrack (t);
    }

    const auto dir = tempFolder ("large");
    const auto first = dir.getChildFile ("a.l7p");
    const auto second = dir.getChildFile ("b.l7p");
    ASSERT_TRUE (p.saveToFile (first));
    // Over 10 MiB, so the read crosses many buffers.
    ASSERT_GT (first.getSize(), 10 << 20);

    Project q;
    ASSERT_EQ (q.loadFromFile (first, "la"), Project::loadOk);
    ASSERT_EQ (q.getNumTracks(), 4);

    for (int k = 0; k < 4; ++k)
    {
        ASSERT_EQ (q.getTrack (k)->notes.size(), 3000);
        // The curves are compared whole, sample by sample.
        EXPECT_EQ (q.getTrack (k)->parameters, p.getTrack (k)->parameters);
    }

    ASSERT_TRUE (q.saveToFile (second));
    // The files are equal byte for byte, so the large read loses nothing that the writer puts out.
    EXPECT_TRUE (first.hasIdenticalContentTo (second));
    dir.deleteRecursively();
}

// Numbers are read to the double nearest to their text, whichever way the
// reader takes: the writer's own forms of random doubles and floats, and
// texts at the edges of the quick ways (53 bits of digits, 19 digits in all,
// 22 digits of fraction, exponents).
TEST (ProjectFile, NumbersReadToTheNearestDouble)
{
    // Fixed texts at the edges: 2^53 and one above it, 19-digit integers, long fractions, tiny and
    // huge exponents, the smallest subnormal and the largest double.
    std::vector<std::string> texts = {
        "0.0", "-0.0", "1.5", "-2.25", "0.1", "0.07000000029802322", "99.95735931396484", "14.11200046539307",
        "9007199254740992.0", "9007199254740993.0", "0.9007199254740993", "-0.9007199254740993", "900719925474099.3",
        "0.1234567890123456789", "1234567890123456789.5", "123456789012345678.9", "0.0000000000000000001",
        "0.00000000000000000000001", "1.00000000000000000000001", "1e22", "1.5e-7", "2.5E+3", "7", "-42",
        "123456789012345678", "1234567890123456789", "4.9406564584124654e-324", "1.7976931348623157e308",
    };
    juce::Random random (4321);

    for (int i = 0; i < 3000; ++i)
    {
        juce::int64 bits = random.nextInt64();
        double d;
        std::memcpy (&d, &bits, sizeof (d));
        const double widened = (double) (float) ((random.nextDouble() - 0.5) * std::pow (10.0, random.nextInt (14) - 7));

        // Three values per round: a random bit pattern, a widened float and a decimal with three
        // places. Each is added in the writer's form and in the %.17g form.
        for (double v : { d, widened, (double) random.nextInt (1000000) / 1000.0 })
        {
            if (! std::isfinite (v))
                continue;

            char text[64];
            texts.emplace_back (text, (size_t) JsonTextWriter::formatDouble (v, text));
            std::snprintf (text, sizeof (text), "%.17g", v);
            texts.emplace_back (text);
        }
    }

    // Each text becomes the gain of one frame, so the reader's path for event numbers is the one
    // under test.
    std::string json = R"({"version": 7, "meter": [], "tempo": [], "tracks": [{"notes": [], "gsEvents": [{"onset": 0, "duration": 100, "frames": [)";

    // Frame index i matches text i, so each gain can be looked up by position.
    for (size_t i = 0; i < texts.size(); ++i)
        json += (i > 0 ? ", " : "") + std::string (R"({"index": )") + std::to_string (i) + R"(, "gain": )" + texts[i] + "}";

    json += "]}]}]}";

    Project p;
    ASSERT_EQ (p.loadFromString (juce::String::fromUTF8 (json.data(), (int) json.size()), "la"), Project::loadOk);
    const auto& events = p.getTrack (0)->gsEvents;
    ASSERT_EQ (events.size(), 1);
    ASSERT_EQ (events[0]->frames.size(), (int) texts.size());

    for (size_t i = 0; i < texts.size(); ++i)
    {
        // strtod's result for the same text is the reference value.
        const double expected = std::strtod (texts[i].c_str(), nullptr);
        const double read = events[0]->frames.getFrame ((int) i).gain;
        // Compared bit for bit, so -0.0 and 0.0 count as different.
        EXPECT_EQ (std::memcmp (&expected, &read, sizeof (double)), 0) << texts[i] << " read as " << read;
    }
}

// The numbers of run lists are read straight from the text while they are
// plain; what the reader does not take itself is left to the parser. Each
// case reads as the earlier reader (the framework's parser and its values)
// reads it: from a text in memory, and from files in which the case sits at
// every place around the end of the first buffer of the file.
TEST (ProjectFile, RunListNumbersReadAsTheParserReadsThem)
{
    struct Case
    {
        const char* name;
        const char* run;   // what follows "0, 0.25," in the loudness run list
        int result;
        std::vector<std::pair<int, float>> samples;   // a few samples the curve must hold (index 0 is 0.25)
    };

    // Used by the case with a null run, putting 300 spaces between values.
    const std::string spaces (300, ' ');
    // Cases with result 1 must load exactly as the framework's parser loads them; cases with
    // result 0 make the whole text unreadable.
    const Case cases[] = {
        { "plain", "3, 1.5, 5, 0]", 1, { { 2, 0.25f }, { 3, 1.5f }, { 4, 1.5f } } },
        { "minus and zeros", "1, -2.5, 2, -0, 3, 0.0, 4, -0.0, 5, 7, 6, 0]", 1, { { 1, -2.5f }, { 5, 7.0f } } },
        { "exponents", "1, 1.5e-7, 2, 2.5E+3, 3, 1e2, 4, 1E-2, 5, 1e0000000002, 6, 0]", 1,
          { { 1, 1.5e-7f }, { 2, 2500.0f }, { 3, 100.0f }, { 4, 0.01f }, { 5, 100.0f } } },
        { "long digits", "1, 0.12345678901234567890123, 2, 9007199254740993.5, 3, 1234567890123456789, 4, 0]", 1,
          { { 1, 0.12345679f }, { 2, 9007199254740993.5f } } },
        { "white space of every kind", "1 ,\t2.0\n,\r\n2 ,  3.0  ,4,0]", 1, { { 1, 2.0f }, { 2, 3.0f } } },
        { "white space longer than the look-ahead", nullptr, 1, { { 1, 2.0f } } },
        { "a trailing comma", "1, 2.0, 2, 0,]", 1, { { 1, 2.0f } } },
        { "an odd count", "1, 2.0, 2]", 1, { { 0, 0.25f } } },
        { "values of other kinds", "1, \"nan\", 2, null, 3, true, 4, 2.0, 5, 0]", 1, { { 4, 2.0f } } },
        { "an array inside", "1, [2.0], 2, 3.0, 3, 0]", 1, { { 2, 3.0f } } },
        { "beyond the double range", "1, 1e309, 2, 2.0, 3, 0]", 1, { { 2, 2.0f } } },
        { "space after a minus", "1, - 2.0, 2, 0]", 1, { { 1, -2.0f } } },
        { "leading zero", "1, 01, 2, 0]", 0, {} },
        { "point without digits", "1, 1., 2, 0]", 0, {} },
        { "point first", "1, .5, 2, 0]", 0, {} },
        { "plus sign", "1, +1, 2, 0]", 0, {} },
        { "exponent without digits", "1, 1e, 2, 0]", 0, {} },
        { "exponent sign without digits", "1, 1e+, 2, 0]", 0, {} },
        { "exponent of seven digits", "1, 1e-1000000, 2, 0]", 0, {} },
        { "integer beyond 64 bits", "1, 2.0, 123456789012345678901, 0]", 0, {} },
        { "text after a number", "1, 2.0x, 2, 0]", 0, {} },
        { "missing comma", "1, 2.0 2, 0]", 0, {} },
        { "cut off", "1, 2.0, 2", 0, {} },
    };

    const auto dir = tempFolder ("runs");
    const auto file = dir.getChildFile ("r.l7p");
    // Everything before the case: a version 7 document whose loudness run list starts with 0,
    // 0.25.
    const std::string head = R"({"version": 7, "meter": [{"measure": 0, "beatPerMeasure": 4}], "tempo": [{"position": 0, "beatPerMinute": 120}], )"
                             R"("tracks": [{"notes": [], "parameters": {"interval": 5512500, "loudness": [0, 0.25,)";
    // White space inside the run list fills the file up to near the end of
    // the first buffer of the reader (64 kB): the case then starts at 65535 -
    // 230 + pad.
    const std::string filler (65535 - 230 - head.size(), ' ');

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A null run is built from the text of 300 spaces.
        const std::string run = c.run != nullptr ? std::string (c.run) : "1," + spaces + "2.0," + spaces + "2, 0]";
        // The closing braces are added only when the run list is closed, so a cut-off case stays
        // cut off.
        const std::string tail = run + (juce::String (c.run).endsWith ("]") || c.run == nullptr ? "}}]}" : "");
        const auto text = juce::String::fromUTF8 ((head + filler + tail).c_str());

        // What the earlier reader, through the framework's parser, makes of it.
        juce::String expected;

        if (c.result == Project::loadOk)
        {
            Project reference;
            // The reference goes through the framework's parser into a var, then through
            // loadFromVar.
            ASSERT_EQ (reference.loadFromVar (juce::JSON::parse (text), "la"), Project::loadOk);
            const auto& curve = reference.getTrack (0)->parameters.getCurve (loudness);

            for (const auto& [index, value] : c.samples)
                EXPECT_EQ (curve.count (index) != 0 ? curve.at (index) : std::nanf (""), value) << index;

            expected = reference.toJSONString();
        }

        Project fromText;
        ASSERT_EQ (fromText.loadFromString (text, "la"), c.result);
        // For refused texts, empty is compared with empty.
        EXPECT_EQ (c.result == Project::loadOk ? fromText.toJSONString() : juce::String(), expected);

        // The case from 130 characters before the end of the first buffer to
        // its end: where the reader looks ahead across the end of the buffer,
        // and where the parser's steps cross it.
        for (int pad = 100; pad <= 230; ++pad)
        {
            // The pad spaces go after the head, moving the case one byte at a time across the
            // 65535-byte point.
            const auto bytes = head + std::string ((size_t) pad, ' ') + filler + tail;
            // Written with stdio so the bytes land exactly as built.
            FILE* f = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
            ASSERT_NE (f, nullptr);
            ASSERT_EQ (std::fwrite (bytes.data(), 1, bytes.size(), f), bytes.size());
            ASSERT_EQ (std::fclose (f), 0);
            Project fromFile;
            ASSERT_EQ (fromFile.loadFromFile (file, "la"), c.result) << pad;
            ASSERT_EQ (c.result == Project::loadOk ? fromFile.toJSONString() : juce::String(), expected) << pad;
        }
    }

    dir.deleteRecursively();
}

// Texts that the framework's parser took and the strict JSON parser does not
// are read as before; a file whose "version" does not come first, and one in
// UTF-16, too. Each reloads to the same save.
TEST (ProjectFile, LibertiesOfEarlierTextsAreRead)
{
    // Each case completes the lyric value of a single note.
    const juce::String head = R"({"version": 7, "meter": [], "tempo": [], "tracks": [{"notes": [{"onset": 0, "duration": 1, "pitch": 60, "lyric": )";

    struct Case
    {
        const char* name;
        juce::String text;
        juce::String lyric;
    };

    const Case cases[] = {
        { "bell escape, as the writer writes it", head + R"("a\ab"}]}]})", "a\ab" },
        { "single quotes", head + R"('it'}]}]})", "it" },
        { "single-quoted with quotes inside", head + R"('say "hi"'}]}]})", "say \"hi\"" },
        { "escapes of plain characters", head + R"("\q\'\%"}]}]})", "q'%" },
        { "raw tab and line feed", head + "\"a\tb\nc\"}]}]}", "a\tb\nc" },
        { "surrogate pair", head + R"("\ud83c\udfb5"}]}]})", juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb5")) },
        { "unpaired surrogate", head + R"("x\ud83cy"}]}]})", juce::String (juce::CharPointer_UTF8 ("x\xef\xbf\xbdy")) },
        { "space after a minus", R"({"version": 7, "meter": [], "tempo": [], "tracks": [{"notes": [{"onset": 0, "duration": 1, "pitch": 60, "tF0Offset": - 5, "lyric": "m"}]}]})", "m" },
        { "trailing commas", head + R"("t",},],},],})", "t" },
        { "version last", R"({"meter": [], "tempo": [], "tracks": [{"notes": [{"onset": 0, "duration": 1, "pitch": 60, "lyric": "v"}]}], "version": 7})", "v" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Project p;
        // Each loose text loads, with its lyric as given.
        ASSERT_EQ (p.loadFromString (c.text, "la"), 1);
        ASSERT_EQ (p.getTrack (0)->notes.size(), 1);
        EXPECT_EQ (p.getTrack (0)->notes[0]->lyric, c.lyric);

        // The saved form must reload to itself, so whatever loose form was read is written in the
        // writer's own form.
        const auto saved = p.toJSONString();
        Project q;
        ASSERT_EQ (q.loadFromString (saved, "la"), 1);
        EXPECT_EQ (q.toJSONString(), saved);
    }

    // The same bytes in UTF-16 with its mark, from a file.
    const auto dir = tempFolder ("utf16");
    const auto file = dir.getChildFile ("u.l7p");
    Project rich;
    buildRich (rich);
    const auto text = rich.toJSONString();
    juce::MemoryOutputStream utf16;
    // The bytes FF FE mark little-endian UTF-16, and writeShort writes each character low byte
    // first.
    utf16.writeByte ((char) 0xFF);
    utf16.writeByte ((char) 0xFE);

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        utf16.writeShort ((short) *p);   // the text is ASCII

    // The file holds the mark followed by two bytes per character.
    file.replaceWithData (utf16.getData(), utf16.getDataSize());
    Project back;
    ASSERT_EQ (back.loadFromFile (file, "la"), 1);
    // Loading the UTF-16 file must give the same project text as the UTF-8 original.
    EXPECT_EQ (back.toJSONString(), text);
    dir.deleteRecursively();
}

// A save removes the temporary files that killed writers left in its
// folder, whichever file they were for, and nothing else: not one that a
// writer still holds, not one in another folder, not names that only look
// alike. Those of the earlier way of saving (no lock) go once they are an
// hour old, and only those of the file saved.
TEST (ProjectFile, SaveRemovesTemporaryFilesOfKilledSaves)
{
    const auto dir = tempFolder ("stale");
    const auto target = dir.getChildFile ("song.l7p");
    const auto other = dir.getChildFile ("sub").getChildFile ("song.l7p");
    other.getParentDirectory().createDirectory();
    // Two hours back, past the one-hour age that files named the earlier way need before they are
    // removed.
    const auto hoursAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);

    struct Case
    {
        const char* name;
        bool old;       // written two hours ago
        bool removed;
    };

    // Hidden names in the new form, with exactly eight hex digits and .tmp, go whatever file they
    // name. Names in the earlier form go only for song and only when old. Other look-alikes stay.
    const Case cases[] = {
        { ".song.l7p-lirenta-1a2b3c4d.tmp", false, true },
        { ".take.mid-lirenta-00000000.tmp", false, true },      // another file's
        { ".x-lirenta-ffffffff.tmp", false, true },
        { "song.l7p-lirenta-1a2b3c4d.tmp", false, false },      // not hidden
        { ".song.l7p-lirenta-1a2b3c4.tmp", false, false },      // seven digits
        { ".song.l7p-lirenta-1a2b3c4g.tmp", false, false },     // not hexadecimal
        { ".song.l7p-lirenta-1a2b3c4d.tmp.bak", false, false },
        { ".song.l7p-lirenta-1a2b3c4d.l7p", false, false },
        { ".song_temp1a2b3c4d.l7p", true, true },                // the earlier way, old
        { ".song_temp0.l7p", false, false },                     // the earlier way, new
        { ".song_tempxyz.l7p", true, false },                    // not hexadecimal
        { ".song_temp1a2b.json", true, false },                  // another extension
        { ".songs_temp12.l7p", true, false },                    // the earlier way of another file
        { "notes.txt", true, false },
    };

    for (auto& c : cases)
    {
        const auto f = dir.getChildFile (c.name);
        ASSERT_TRUE (f.replaceWithText ("keep"));

        if (c.old)
        {
            ASSERT_TRUE (f.setLastModificationTime (hoursAgo));
        }
    }

    dir.getChildFile (".song.l7p-lirenta-99999999.tmp").createDirectory();           // a folder of that name stays
    other.getSiblingFile (".song.l7p-lirenta-1a2b3c4d.tmp").replaceWithText ("");   // in another folder

    // One that a writer holds, as a save in progress does.
    const auto held = dir.getChildFile (".held.l7p-lirenta-0badf00d.tmp");
    ASSERT_TRUE (held.replaceWithText ("being written"));
    // An exclusive flock on an open descriptor stands for a save in progress; the save must see
    // the lock and leave the file alone.
    const int heldFd = ::open (held.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (heldFd, 0);
    ASSERT_EQ (::flock (heldFd, LOCK_EX), 0);

    Project p;
    buildRich (p);
    // This save clears the temporary files in target's folder.
    ASSERT_TRUE (p.saveToFile (target));

    for (auto& c : cases)
        EXPECT_EQ (! dir.getChildFile (c.name).exists(), c.removed) << c.name;

    EXPECT_TRUE (dir.getChildFile (".song.l7p-lirenta-99999999.tmp").isDirectory());
    EXPECT_TRUE (other.getSiblingFile (".song.l7p-lirenta-1a2b3c4d.tmp").existsAsFile());
    EXPECT_EQ (held.loadFileAsString(), "being written");
    // Clearing the folder does not disturb the save itself.
    EXPECT_EQ (target.loadFileAsString(), p.toJSONString());

    // Once its writer is gone, the next save in the folder takes it.
    ::close (heldFd);
    // A save of any file in the folder removes it now that the lock is released.
    ASSERT_TRUE (p.saveToFile (dir.getChildFile ("another.l7p")));
    EXPECT_FALSE (held.exists());
    dir.deleteRecursively();
}

// The saved file keeps the permissions of the one it replaces.
TEST (ProjectFile, SaveKeepsThePermissions)
{
    const auto dir = tempFolder ("mode");
    const auto target = dir.getChildFile ("song.l7p");
    Project p;
    // The first save creates the file so that its mode can be set.
    ASSERT_TRUE (p.saveToFile (target));

    for (const mode_t mode : { (mode_t) 0640, (mode_t) 0600, (mode_t) 0664 })
    {
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), mode), 0);
        // Each save replaces the file, and the new file must carry the mode just set.
        ASSERT_TRUE (p.saveToFile (target));
        struct stat info;
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
        // Only the permission bits are compared, masked with 07777.
        EXPECT_EQ (info.st_mode & 07777, mode);
    }

    dir.deleteRecursively();
}

} // namespace ProjectFileTest_cpp
