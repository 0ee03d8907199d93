/*
 * Checks the VPR importer by building projects from fixture archives, or from sequence JSON
 * wrapped in a freshly built zip, and comparing tempo, meters, tracks, mixer settings, notes,
 * comments and pitch-delta curves with fixed values. Each import gets a fresh Project and
 * ScriptedChooser: the chooser's options switch parts of the import off or cancel it, and its
 * question count shows whether the options were asked before a refusal. Refusals are checked for
 * importFailed and, when a reason string is passed, for a fragment of the message. The last test
 * cuts and flips the bytes of a fixture, and only failure or success may come back.
 */
#include "ScoreTestSupport.h"

#include "model/VprImporter.h"

namespace VprImporterTest_cpp
{

using namespace scoretest;

namespace
{
    // A zip holding one member with the given text.
    juce::MemoryBlock zipWith (const juce::String& member, const juce::String& text)
    {
        juce::ZipFile::Builder builder;
        // The stream keeps its own copy of the text bytes (the final true) and the builder takes
        // ownership of it, so nothing dangles once text goes out of scope; 9 is the highest
        // compression level, and a fixed time keeps the archive bytes the same on every run.
        builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 9, member,
                          juce::Time (2024, 0, 1, 0, 0));
        juce::MemoryOutputStream out;
        // No progress value is wanted, hence nullptr; the returned block is the whole archive,
        // ready to hand to importVprData.
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }

    // Stores the JSON as the member Project/sequence.json, the member the importer reads the
    // sequence from, so a test can feed sequence text without a fixture; reason, when given,
    // receives the refusal message.
    int importSequence (Project& p, const juce::String& json, ScoreImportChooser& chooser, juce::String* reason = nullptr)
    {
        const auto zip = zipWith ("Project/sequence.json", json);
        return importVprData (p, zip.getData(), zip.getSize(), chooser, reason);
    }
}

TEST (VprImport, ArchiveWithBothMemberNames)
{
    // Each of the two fixtures must give exactly the project checked below.
    for (const char* name : { "backslash.vpr", "slash.vpr" })
    {
        Project p;
        ScriptedChooser chooser;
        ASSERT_EQ (importVprFile (p, fixture (name), chooser), importSucceeded) << name;
        // The options are asked exactly once per import.
        EXPECT_EQ (chooser.questions, 1);

        // The enabled global tempo is replaced by the event at 0.
        EXPECT_EQ (p.getTempoMarkers(), juce::Array<TempoMarker> (TempoMarker (0, 120.0), TempoMarker (4 * Q, 150.0)));
        // The meter changes to 3/4 at bar index 4.
        EXPECT_EQ (p.getTimeSignatures(), juce::Array<TimeSignature> (TimeSignature (0, 4, 4), TimeSignature (4, 3, 4)));

        ASSERT_EQ (p.getNumTracks(), 2);
        const auto& lead = *p.getTrack (0);
        EXPECT_EQ (lead.getName(), "Lead");
        EXPECT_EQ (lead.getMixer(), (TrackMixer { -6.0, 0.32, true, false, true, true }));
        const auto notes = notesOf (lead);
        ASSERT_EQ (notes.size(), 1u);
        // Q is one quarter, so this note starts five quarters in and lasts an eighth.
        EXPECT_EQ (notes[0]->onset, 5 * Q);
        EXPECT_EQ (notes[0]->duration, Q / 2);
        EXPECT_EQ (notes[0]->pitch, 64);
        EXPECT_EQ (notes[0]->lyric, "a");
        EXPECT_EQ (notes[0]->comment, "a");
        // Without sensitivity events a half bend is 2 semitones x 100 x 0.5.
        EXPECT_EQ (runsOf (lead.getParameterCurve (ParameterKind::pitchDelta)), (std::vector<CurveRun> { { 512, 639, 100.0f } }));

        const auto& bend = *p.getTrack (1);
        EXPECT_TRUE (bend.getMixer().solo);
        // The two tracks get different colours.
        EXPECT_NE (bend.getColour(), lead.getColour());
        EXPECT_EQ (notesOf (bend).size(), 2u);
        EXPECT_EQ (notesOf (bend)[1]->onset, Q / 2);
        // Phonemes go into the comment separated by spaces.
        EXPECT_EQ (notesOf (bend)[1]->comment, "l i");
        // Sensitivity 12 from sample 50 applies to the bend after 50, not at it.
        EXPECT_EQ (runsOf (bend.getParameterCurve (ParameterKind::pitchDelta)),
                   (std::vector<CurveRun> { { 50, 59, 100.0f }, { 60, 79, 1200.0f } }));
    }
}

TEST (VprImport, OptionsOff)
{
    Project p;
    ScriptedChooser chooser;
    // With both options off, every track must end with no pitch-delta curve and every note with an
    // empty comment.
    chooser.vpr.importPitchBend = false;
    chooser.vpr.showPhonemesInComments = false;
    ASSERT_EQ (importVprFile (p, fixture ("slash.vpr"), chooser), importSucceeded);

    for (int i = 0; i < p.getNumTracks(); ++i)
    {
        EXPECT_TRUE (p.getTrack (i)->getParameterCurve (ParameterKind::pitchDelta).empty());

        for (const auto* n : notesOf (*p.getTrack (i)))
            EXPECT_TRUE (n->comment.isEmpty());
    }
}

TEST (VprImport, RefusedArchivesAndDocuments)
{
    // One refused file: the result expected and how many times the options were asked before it.
    struct Case
    {
        const char* name;
        int result;
        int questions;
    };

    // wrongcase.vpr and a VSQX file fail before any question, while notracks.vpr is asked once and
    // then refused, so the sequence itself is judged only after the options.
    for (const auto& c : { Case { "wrongcase.vpr", importFailed, 0 }, Case { "notracks.vpr", importFailed, 1 },
                           Case { "gen3.vsqx", importFailed, 0 } })
    {
        Project p;
        ScriptedChooser chooser;
        EXPECT_EQ (importVprFile (p, fixture (c.name), chooser), c.result) << c.name;
        EXPECT_EQ (chooser.questions, c.questions) << c.name;
    }

    // Text that is not JSON, a top-level array, no masterTrack, a master track without timeSig,
    // and tracks given as an object all fail.
    for (const char* json : { "not json", "[1, 2]", "{\"tracks\": []}", "{\"masterTrack\": {\"tempo\": {}}, \"tracks\": []}",
                              "{\"masterTrack\": {\"tempo\": {}, \"timeSig\": {}}, \"tracks\": {}}" })
    {
        Project p;
        ScriptedChooser chooser;
        EXPECT_EQ (importSequence (p, json, chooser), importFailed) << json;
    }

    // Nesting beyond any score is read without recursion and refused.
    {
        Project p;
        ScriptedChooser chooser;
        EXPECT_EQ (importSequence (p, juce::String::repeatedString ("[", 100000), chooser), importFailed);
    }

    // Cancelling leaves the project as it was: the track renamed beforehand keeps its name.
    Project p;
    p.getTrack (0)->setName ("mine");
    ScriptedChooser cancel;
    cancel.vpr.cancelled = true;
    EXPECT_EQ (importVprFile (p, fixture ("slash.vpr"), cancel), importCancelled);
    EXPECT_EQ (p.getTrack (0)->getName(), "mine");
}

TEST (VprImport, EmptyTracksAndOddValues)
{
    Project p;
    ScriptedChooser chooser;
    // A file whose tracks are empty still gives one track, tempo 120 and 4/4.
    ASSERT_EQ (importVprFile (p, fixture ("emptytracks.vpr"), chooser), importSucceeded);
    ASSERT_EQ (p.getNumTracks(), 1);
    EXPECT_EQ (p.getTempoMarkers(), juce::Array<TempoMarker> (TempoMarker (0, 120.0)));
    EXPECT_EQ (p.getTimeSignatures(), juce::Array<TimeSignature> (TimeSignature (0, 4, 4)));

    // Missing members of a track or part read as 0, false or an empty text;
    // a track without parts keeps its curve empty.
    ASSERT_EQ (importSequence (p, "{\"masterTrack\": {\"tempo\": {}, \"timeSig\": {}},"
                                  " \"tracks\": [{\"name\": 5, \"parts\": [{\"notes\": [{\"pos\": 0, \"duration\": 480,"
                                  " \"number\": 60, \"lyric\": \"\"}]}]}]}", chooser),
               importSucceeded);
    const auto& t = *p.getTrack (0);
    // The name 5 is a number, not a text, so the name reads as empty.
    EXPECT_EQ (t.getName(), "");
    ASSERT_EQ (notesOf (t).size(), 1u);
    EXPECT_EQ (notesOf (t)[0]->onset, 0);
    EXPECT_EQ (notesOf (t)[0]->lyric, "");

    // Huge numbers, wrong types, values that are not finite and values a
    // score cannot hold refuse the file, with the reason.
    const auto sequence = [] (const std::string& master, const std::string& track)
    {
        // Builds a minimal sequence: master goes inside the tempo object and track inside the
        // single track object.
        return "{\"masterTrack\": {\"tempo\": {" + master + "}, \"timeSig\": {}}, \"tracks\": [{" + track + "}]}";
    };
    const auto note = [&sequence] (const std::string& members)
    {
        // A lyric is always given, so each case varies only the members passed.
        return sequence ("", "\"parts\": [{\"notes\": [{\"lyric\": \"a\", " + members + "}]}]");
    };
    const auto bareNote = [&sequence] (const std::string& members)
    {
        return sequence ("", "\"parts\": [{\"notes\": [\n{" + members + "}]}]");
    };

    // Each text is paired with a fragment its message must contain. Tempo values are hundredths of
    // a BPM, so 200000 reads as 2000 and is refused. Places point at the opening brace of the
    // offending object, such as column 54 for the meter event, or at the token where reading
    // stopped: column 29 is the second "pos", and column 11 is where the comma was missing.
    const std::vector<std::pair<std::string, const char*>> refused = {
        { sequence ("\"events\": [{\"pos\": 1e300, \"value\": 12000}]", ""), "beyond what it can hold" },
        { sequence ("\"events\": [{\"pos\": 0, \"value\": 1e400}]", ""), "the JSON is broken (Number too big" },
        { sequence ("\"events\": [{\"pos\": 0, \"value\": 0}]", ""), "has the tempo 0" },
        { sequence ("\"events\": [{\"pos\": 0, \"value\": \"12000\"}]", ""), "is not a number" },
        { sequence ("\"global\": {\"isEnabled\": true, \"value\": 200000}", ""), "has the tempo 2000" },
        { sequence ("", "\"panpot\": {\"events\": [{\"value\": 1e9}]}"), "pan beyond the far left or right" },
        { note ("\"pos\": 99999999999999999999999, \"duration\": 480, \"number\": 60"), "beyond what it can hold" },
        { note ("\"pos\": 9223372036854775807, \"duration\": 480, \"number\": 60"), "lies beyond any score" },
        { note ("\"pos\": 0, \"duration\": -9223372036854775807, \"number\": 60"), "lies beyond any score" },
        { note ("\"pos\": 0, \"duration\": 0, \"number\": 60"), "has no length" },
        { note ("\"pos\": -480, \"duration\": 480, \"number\": 60"), "starts before the start" },
        { note ("\"pos\": 0, \"duration\": 480, \"number\": 1e12"), "beyond what it can hold" },
        { note ("\"pos\": 0, \"duration\": 480, \"number\": 128"), "has the key 128" },
        { sequence ("", "\"parts\": [{\"controllers\": [{\"name\": \"pitchBend\", \"events\": [{\"pos\": 1, \"value\": \"x\"}]}]}]"),
          "is not a number" },
        { sequence ("", "\"parts\": [{\"controllers\": [{\"name\": \"pitchBend\", \"events\": [{\"pos\": 0, \"value\": 1e200}]}]}]"),
          "beyond what it can hold" },
        { "{\"masterTrack\": {\"tempo\": {}, \"timeSig\": {\"events\": [{\"bar\": -3, \"numer\": 4, \"denom\": 4}]}}, \"tracks\": []}",
          "Line 1, column 54: Meter change 1 lies before the start" },
        // A note without a value it needs, named with its place.
        { bareNote ("\"duration\": 480, \"number\": 60, \"lyric\": \"a\""), "Line 2, column 1: Note 1 of track 1 has no \"pos\"." },
        { bareNote ("\"pos\": 0, \"number\": 60, \"lyric\": \"a\""), "Line 2, column 1: Note 1 of track 1 has no \"duration\"." },
        { bareNote ("\"pos\": 0, \"duration\": 480, \"number\": null, \"lyric\": \"a\""), "Line 2, column 1: Note 1 of track 1 has no \"number\"." },
        { bareNote ("\"pos\": 0, \"duration\": 480, \"number\": 60"), "Line 2, column 1: Note 1 of track 1 has no \"lyric\"." },
        { bareNote ("\"pos\": 0, \"duration\": 480, \"number\": 60, \"lyric\": [1]"), "Note 1 of track 1 has a \"lyric\" that is no text." },
        // A key given twice, and JSON that is broken, named with the line and column.
        { bareNote ("\"pos\": 0, \"duration\": 480, \"pos\": 480, \"number\": 60, \"lyric\": \"a\""),
          "Line 2, column 29: the key \"pos\" is given twice in one object." },
        { bareNote ("\"pos\": 0 \"duration\": 480"), "Line 2, column 11: the JSON is broken (Missing a comma or '}' after an object member.)" },
        { "{\"tracks\": []}", "Line 1, column 1: the sequence has no \"masterTrack\"." },
        { "{\"masterTrack\": {\"tempo\": {}}, \"tracks\": []}", "Line 1, column 17: the master track has no \"tempo\" or no \"timeSig\"." },
    };

    // A fresh project and chooser for each case, so no refusal depends on the one before.
    for (const auto& [json, reason] : refused)
    {
        Project q;
        ScriptedChooser c;
        juce::String why;
        EXPECT_EQ (importSequence (q, json, c, &why), importFailed) << json;
        EXPECT_TRUE (why.contains (reason)) << json << ": " << why;
    }
}

TEST (VprImport, TruncatedAtEveryOffset)
{
    const auto bytes = fixtureBytes ("backslash.vpr");

    // Every prefix length, from empty up to one byte short of the whole file.
    for (size_t n = 0; n < bytes.getSize(); ++n)
    {
        Project p;
        ScriptedChooser chooser;
        // A copy of exactly n bytes, so that the sanitizer sees every read past it.
        const std::vector<char> cut ((const char*) bytes.getData(), (const char*) bytes.getData() + n);
        const int r = importVprData (p, cut.data(), cut.size(), chooser);

        // Only the end record's last bytes can go without losing the member.
        if (r == importSucceeded)
            EXPECT_EQ (p.getNumTracks(), 2) << n;
        else
            EXPECT_EQ (r, importFailed) << n;
    }

    // And every byte flipped in turn.
    for (size_t i = 0; i < bytes.getSize(); ++i)
    {
        juce::MemoryBlock copy (bytes);
        // All eight bits of one byte are flipped at a time; any result other than failure or
        // success, such as cancellation, fails the check.
        static_cast<juce::uint8*> (copy.getData())[i] ^= 0xFF;
        Project p;
        ScriptedChooser chooser;
        const int r = importVprData (p, copy.getData(), copy.getSize(), chooser);
        EXPECT_TRUE (r == importFailed || r == importSucceeded) << i;
    }
}

} // namespace VprImporterTest_cpp
