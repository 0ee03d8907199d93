/*
 * Tests the score import layer one piece at a time. The pieces are the filling of parameter curves
 * from step points, the emptying of a project and its minimal content, and the colours imported
 * tracks take. They also cover the lenient number parsers and the checked readings that refuse a
 * file with a reason, the nesting guards run before JSON and XML parsing, and the MIDI chooser
 * rows. The last test checks how a reader is chosen by file extension. The file-based test copies
 * fixtures into a temporary directory under new names, so the extension, not the contents, picks
 * the reader.
 */
#include "ScoreTestSupport.h"

#include <functional>

namespace ScoreImportTest_cpp
{

using namespace scoretest;

TEST (ScoreImport, FillCurveFromPointsWritesStepsUpToTheNextPoint)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        CurvePoints points;
        std::vector<std::pair<int, float>> expected;
    };

    // Each point starts a step that holds its value up to, but not including, the next point's
    // index. The last point, a zero value, a non-finite value and a step back to an earlier index
    // write nothing. E.g. in the first case 5 fills 10..19, the zero at 20 writes nothing and the
    // point at 30 is last.
    const std::vector<Case> cases = {
        { "zero step writes nothing", { { 10, 5.0f }, { 20, 0.0f }, { 30, 7.0f } },
          { { 10, 5 }, { 11, 5 }, { 12, 5 }, { 13, 5 }, { 14, 5 }, { 15, 5 }, { 16, 5 }, { 17, 5 }, { 18, 5 }, { 19, 5 } } },
        { "a single point only starts a step", { { 3, 1.0f } }, {} },
        { "backwards point writes nothing before it", { { 10, 3.0f }, { 5, 4.0f }, { 8, 0.0f } },
          { { 5, 4 }, { 6, 4 }, { 7, 4 } } },
        { "values that are not finite write nothing", { { 0, nan }, { 2, 1.0f }, { 3, inf }, { 5, 2.0f }, { 6, 0.0f } },
          { { 2, 1 }, { 5, 2 } } },
        { "negative indices", { { -2, 1.5f }, { 0, 0.0f } }, { { -2, 1.5f }, { -1, 1.5f } } },
    };

    for (const auto& c : cases)
    {
        const auto curve = buildCurveFromPoints (c.points);
        EXPECT_EQ (samples (curve), c.expected) << c.name;
    }
}

TEST (ScoreImport, FillCurveFromPointsOverwritesOnlyItsSteps)
{
    ParameterSet::Curve curve { { 0, 9.0f }, { 5, 9.0f }, { 12, 9.0f } };
    // Only indices 4 and 5 (the step from 4 to 6) are written. The zero step from 6 to 11 writes
    // nothing, so samples 0 and 12 keep their 9, and only the existing sample at 5 is overwritten.
    fillCurveFromPoints (curve, { { 4, 1.0f }, { 6, 0.0f }, { 11, 0.0f } });
    EXPECT_EQ (samples (curve), (std::vector<std::pair<int, float>> { { 0, 9 }, { 4, 1 }, { 5, 1 }, { 12, 9 } }));
}

TEST (ScoreImport, AStepFromAnUnboundedPointIsCut)
{
    // One point at the far end of the index range must not write two
    // billion samples.
    const auto curve = buildCurveFromPoints ({ { 0, 1.0f }, { std::numeric_limits<int>::max(), 0.0f } });
    // The step from 0 is cut to maxCurveRunSamples samples, indices 0 through maxCurveRunSamples -
    // 1.
    EXPECT_EQ ((int) curve.size(), maxCurveRunSamples);
    EXPECT_EQ (curve.rbegin()->first, maxCurveRunSamples - 1);
}

TEST (ScoreImport, EmptyProjectCompletedWithMinimalContent)
{
    Project p;
    // A non-default master gain shows that emptying resets the mixer too, not only the lists.
    p.mixer.gainVocalMasterDecibel = 3.0;
    emptyProjectForImport (p);
    EXPECT_EQ (p.getNumTempoMarkers(), 0);
    EXPECT_EQ (p.getNumTimeSignatures(), 0);
    EXPECT_EQ (p.getNumTracks(), 0);
    EXPECT_EQ (p.mixer.gainVocalMasterDecibel, 0.0);

    // Fills only what is empty: one tempo of 120 at 0, one 4/4 meter at 0 and one track in the
    // default colour.
    ensureMinimalContent (p);
    ASSERT_EQ (p.getNumTempoMarkers(), 1);
    EXPECT_EQ (*p.getTempoMarker (0), TempoMarker (0, 120.0));
    ASSERT_EQ (p.getNumTimeSignatures(), 1);
    EXPECT_EQ (*p.getTimeSignature (0), TimeSignature (0, 4, 4));
    ASSERT_EQ (p.getNumTracks(), 1);
    EXPECT_EQ (p.getTrack (0)->getColour(), Track::defaultColour);

    // Only emptiness is tested: a lone marker after 0 gets no marker at 0.
    emptyProjectForImport (p);
    p.addTempoMarker (new TempoMarker (Q, 90.0));
    ensureMinimalContent (p);
    ASSERT_EQ (p.getNumTempoMarkers(), 1);
    EXPECT_EQ (p.getTempoMarker (0)->position, Q);
}

TEST (ScoreImport, ImportedTracksTakeColoursOfTheirTurn)
{
    Project p;
    emptyProjectForImport (p);
    std::vector<juce::uint32> expected;

    for (int i = 0; i < 3; ++i)
    {
        // The expected colour is taken before each insert. The first track gets the default
        // colour, and each later one gets whatever pickNewTrackColour gives for the project as it
        // stands then, which createImportTrack must match.
        expected.push_back (p.getNumTracks() == 0 ? Track::defaultColour : p.pickNewTrackColour());
        p.insertTrack (createImportTrack (p), -1);
    }

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (p.getTrack (i)->getColour(), expected[(size_t) i]);
        // With -1 as the insert position, the tracks end up in insertion order, with display
        // orders 0, 1, 2.
        EXPECT_EQ (p.getTrack (i)->getDisplayOrder(), i);
    }
}

TEST (ScoreImport, ReaderNumberHelpers)
{
    // parseDecimalInt skips leading spaces, takes a sign and digits, and stops at the first other
    // character ("1.9" gives 1). Text with no digits gives 0, and out-of-range text is held at the
    // int limits.
    const std::vector<std::pair<const char*, int>> ints = {
        { "42", 42 }, { "  -17x", -17 }, { "+8", 8 }, { "", 0 }, { "abc", 0 }, { "1.9", 1 },
        { "99999999999999999999", std::numeric_limits<int>::max() },
        { "-2147483648", std::numeric_limits<int>::min() }, { "-99999999999", std::numeric_limits<int>::min() },
    };

    for (const auto& [text, value] : ints)
        EXPECT_EQ (parseDecimalInt (text), value) << text;

    // parseDecimalDouble reads a decimal with an optional fraction and exponent. "nan", "inf" and
    // a bare exponent give 0, an incomplete exponent is dropped ("1e" gives 1), and overflow is
    // held at plus or minus the largest double.
    const std::vector<std::pair<const char*, double>> doubles = {
        { "120.00", 120.0 }, { " -1.5e2x", -150.0 }, { "7.", 7.0 }, { ".5", 0.5 }, { "1e", 1.0 }, { "", 0.0 },
        { "nan", 0.0 }, { "inf", 0.0 }, { "e5", 0.0 }, { "2e3000000000", std::numeric_limits<double>::max() },
        { "-2e3000000000", -std::numeric_limits<double>::max() },
    };

    for (const auto& [text, value] : doubles)
        EXPECT_EQ (parseDecimalDouble (text), value) << text;

    EXPECT_EQ (utf8OrBytes ("a\xe3\x81\x82", 4), juce::String (juce::CharPointer_UTF8 ("a\xe3\x81\x82")));
    EXPECT_EQ (utf8OrBytes ("br\xe3\x81", 4).length(), 4);   // a cut sequence: one character per byte

    // 1e300 * 1e300 overflows to infinity, which comes back as NaN; a finite value beyond the
    // float range is held at the float maximum instead.
    EXPECT_TRUE (std::isnan (toFloatHeld (1e300 * 1e300)));
    EXPECT_EQ (toFloatHeld (1e300), std::numeric_limits<float>::max());
}

// The checked readings take a value whole or refuse the file, saying what
// the value was; nothing is held at a limit.
TEST (ScoreImport, CheckedReadingsRefuseInsteadOfHolding)
{
    // Unlike the parse helpers, these accept surrounding spaces and a sign, but refuse any other
    // character, a fraction or an overflow.
    EXPECT_EQ (requireInt (" -17 ", "x"), -17);
    EXPECT_EQ (requireInt ("+8", "x"), 8);
    EXPECT_EQ (requireInt ("-2147483648", "x"), std::numeric_limits<int>::min());
    EXPECT_EQ (requireNumber (" 1.5e2 ", "x"), 150.0);
    EXPECT_EQ (requireNumber ("7.", "x"), 7.0);
    // 1920 * 1470000 is accepted and returned as the exact 64-bit product.
    EXPECT_EQ (requireTicks (1920, 1470000, "x"), 1920LL * 1470000);
    // A sum may reach maxImportTicks exactly; one more (maxImportTicks + 1, below) is refused.
    EXPECT_EQ (requireTickSum (maxImportTicks - 1, 1, "x"), maxImportTicks);
    // The fraction is cut toward zero, so -5512499.9 gives -5512499, not -5512500.
    EXPECT_EQ (requireTicksFromDouble (-5512499.9, "x"), -5512499);
    EXPECT_EQ (requireSampleIndex (-5512499, 5512500, "x"), 0);   // truncated toward zero

    // Each entry pairs a check that must refuse with a piece of the message it must give. Note
    // that 2147483648 appears unquoted in its message, while the 23-digit text appears in quotes.
    const std::vector<std::pair<std::function<void()>, const char*>> refused = {
        { [] { requireInt ("", "The Length"); }, "The Length is \"\", not a whole number." },
        { [] { requireInt ("1.9", "The Length"); }, "The Length is \"1.9\", not a whole number." },
        { [] { requireInt ("4x0", "The Length"); }, "The Length is \"4x0\", not a whole number." },
        { [] { requireInt ("2147483648", "The key"); }, "The key is 2147483648, beyond what it can hold." },
        { [] { requireInt ("99999999999999999999999", "The key"); }, "The key is \"99999999999999999999999\", beyond what it can hold." },
        { [] { requireNumber ("nan", "The tempo"); }, "The tempo is \"nan\", not a number." },
        { [] { requireNumber ("1e", "The tempo"); }, "The tempo is \"1e\", not a number." },
        { [] { requireNumber ("2e3000000000", "The tempo"); }, "The tempo is \"2e3000000000\", beyond what it can hold." },
        { [] { requireTicks (std::numeric_limits<juce::int64>::max(), 1470000, "The start"); }, "The start (9223372036854775807) lies beyond any score." },
        { [] { requireTicks (maxImportTicks / 2 + 1, 2, "The start"); }, "lies beyond any score" },
        { [] { requireTickSum (maxImportTicks, 1, "The end"); }, "The end lies beyond any score." },
        { [] { requireTicksFromDouble (std::nan (""), "The end"); }, "The end lies beyond any score." },
        { [] { requireFloat (1e300, "The bend"); }, "The bend is 1e+300, beyond what it can hold." },
        { [] { requireSampleIndex ((juce::int64) 1 << 60, 1, "A control"); }, "A control: the position is" },
        // Keys: the rows the piano roll shows, as a project file may hold them.
        { [] { Note n; n.pitch = 113; n.duration = 1; requireNote (n, "Note 3"); }, "Note 3 has the key 113; keys run from 12 to 112." },
        { [] { Note n; n.pitch = 11; n.duration = 1; requireNote (n, "Note 3"); }, "Note 3 has the key 11; keys run from 12 to 112." },
        { [] { Note n; n.onset = -1; n.duration = 1; requireNote (n, "Note 3"); }, "Note 3 starts before the start of the score." },
        { [] { Note n; n.duration = 0; requireNote (n, "Note 3"); }, "Note 3 has no length." },
        { [] { Note n; n.onset = maxImportTicks; n.duration = 1; requireNote (n, "Note 3"); }, "Note 3 ends beyond any score." },
        { [] { requireTempo (0, 9.99, "Tempo change 2"); }, "Tempo change 2 has the tempo 9.99; tempos run from 10 to 1000 beats per minute." },
        { [] { requireTempo (0, std::nan (""), "Tempo change 2"); }, "has the tempo" },
        { [] { requireTempo (-1, 120.0, "Tempo change 2"); }, "Tempo change 2 lies before the start of the score." },
        { [] { requireMeter (TimeSignature (0, 3, 0), "Meter change 1"); }, "Meter change 1 has the meter 3/0." },
        { [] { requirePan (-1.01, "Track 1"); }, "Track 1 has a pan beyond the far left or right." },
    };

    for (const auto& [check, reason] : refused)
    {
        juce::String why;
        // readOrRefuse runs the reading; a refusal inside it cuts the reading short, so the result
        // is importFailed rather than the lambda's importSucceeded, and the reason lands in why.
        EXPECT_EQ (readOrRefuse (&why, [&] { check(); return importSucceeded; }), importFailed) << reason;
        EXPECT_TRUE (why.contains (reason)) << reason << ": " << why;
    }

    // The edges themselves are taken.
    Note edge;
    edge.pitch = 112;
    // An onset of maxImportTicks - 1 with a duration of 1 ends exactly at maxImportTicks, which is
    // accepted, while an onset of maxImportTicks was refused above.
    edge.onset = maxImportTicks - 1;
    edge.duration = 1;
    requireNote (edge, "edge");
    edge.pitch = 12;
    requireNote (edge, "edge");
    // The editor's own tempo bounds are accepted exactly as they stand.
    requireTempo (0, TempoMarker::minEditorTempo, "edge");
    requireTempo (0, TempoMarker::maxEditorTempo, "edge");
    EXPECT_EQ (requirePan (1.0, "edge"), 1.0);
}

TEST (ScoreImport, NestingLimits)
{
    // Brackets inside strings do not count: the depth here is 3 ({, [, [), and the "[[[[" text is
    // ignored.
    EXPECT_TRUE (jsonNestingWithin ("{\"a\": [[1], {\"b\": \"[[[[\"}]}", 3));
    EXPECT_FALSE (jsonNestingWithin ("[[[[1]]]]", 3));
    // An escaped quote does not end the string, so the brackets after it stay text and the depth
    // stays within 1.
    EXPECT_TRUE (jsonNestingWithin ("\"\\\"[[[[[\"", 1));
    // Self-closing and empty elements stay at depth 2, the elements inside the comment are
    // ignored, and the leading XML declaration is allowed.
    EXPECT_TRUE (xmlSafeForParser ("<?xml version=\"1.0\"?><a><b/><b></b><!-- <c><c><c> --></a>", 2));
    EXPECT_FALSE (xmlSafeForParser ("<a><b><c><d/></c></b></a>", 3));
    // A DOCTYPE, here one whose entity expands into itself, is refused even with a depth limit of
    // 10.
    EXPECT_FALSE (xmlSafeForParser ("<!DOCTYPE a [<!ENTITY e \"<a>&e;</a>\">]><a>&e;</a>", 10));
    // A processing instruction other than the leading declaration is refused, whether it sits in
    // the body, after the declaration, or among broken markup.
    EXPECT_FALSE (xmlSafeForParser ("<a><?pi?>text</a>", 10));
    EXPECT_FALSE (xmlSafeForParser ("<a <!x<?pi?>text</a>", 10));
    EXPECT_FALSE (xmlSafeForParser ("<?xml version=\"1.0\"?><?pi?><a/>", 10));
    // Whitespace before the declaration still leaves it counted as leading.
    EXPECT_TRUE (xmlSafeForParser ("\n <?xml version=\"1.0\"?>\n<a>x</a>", 10));
}

//==============================================================================
TEST (MidiImportRowLabels, FamiliesAndNoteNames)
{
    MidiImportTrackInfo row;
    // Programs fall into families of eight (0 and 7 are Piano, 8 is Chromatic Percussion, 127 is
    // Sound Effects); 128 and -1 lie outside 0..127 and get an empty name.
    row.programs = { 0, 7, 8, 127, 128, -1 };
    EXPECT_EQ (row.getInstrumentFamilyNames(),
               juce::StringArray ({ "Piano", "Piano", "Chromatic Percussion", "Sound Effects", "", "" }));

    // With no note numbers, both names are those of note 0, C-1. This naming puts 60 at C4, so 48
    // is C3 and 72 is C5.
    EXPECT_EQ (row.getLowestNoteName(), "C-1");
    EXPECT_EQ (row.getHighestNoteName(), "C-1");

    row.noteNumbers = { 48, 61, 72 };
    EXPECT_EQ (row.getLowestNoteName(), "C3");
    EXPECT_EQ (row.getHighestNoteName(), "C5");

    // Each end is named on its own: 61 is C#4, while 200 lies outside the MIDI range and gives an
    // empty name.
    row.noteNumbers = { 61, 200 };
    EXPECT_EQ (row.getLowestNoteName(), "C#4");
    EXPECT_EQ (row.getHighestNoteName(), "");
}

TEST (MidiImportRowLabels, ChooserRowTextAndInitialTicks)
{
    MidiImportTrackInfo row;
    row.noteCount = 12;
    row.noteNumbers = { 48, 55, 67 };
    // The label counts tracks from 1 and lists the note count and the lowest to highest note;
    // family names follow once programs are set (40 is Strings).
    EXPECT_EQ (midiImportRowLabel (row, 0), "Track 1 (12 notes, C3 - G4)");

    row.programs = { 0, 40 };
    EXPECT_EQ (midiImportRowLabel (row, 4), "Track 5 (12 notes, C3 - G4, Piano, Strings)");

    MidiImportTrackInfo empty;
    ScoreImportChooser chooser;
    // The default answer ticks the row with notes and leaves the empty row unticked.
    EXPECT_EQ (chooser.showMidiImportTrackChooser ({ row, empty }), juce::Array<bool> ({ true, false }));
}

TEST (MidiImportRowLabels, ExportChooserRowsFollowDisplayOrder)
{
    Project p;
    emptyProjectForImport (p);

    // Tracks are added with display orders 5, 1, 0, so track 0 shows last and track 2 first.
    for (int order : { 5, 1, 0 })
    {
        auto* t = new Track();
        t->displayOrder = order;
        p.addTrack (t);
    }

    // Track 1 (order 1) is muted and track 0 (order 5) has its engine off, so both are expected to
    // start unticked among rows ordered 2, 1, 0.
    auto m = p.getTrack (1)->getMixer();
    m.muted = true;
    p.getTrack (1)->setMixer (m);
    m = p.getTrack (0)->getMixer();
    m.engineOn = false;
    p.getTrack (0)->setMixer (m);

    // Rows: the tracks of orders 0, 1 and 5, each once: the gap in the
    // orders does not bring the first track back in place of the last.
    EXPECT_EQ (midiExportInitialTicks (p), juce::Array<bool> ({ true, false, false }));
    m.engineOn = true;
    p.getTrack (0)->setMixer (m);
    // With its engine back on, track 0, the last row, is ticked.
    EXPECT_EQ (midiExportInitialTicks (p), juce::Array<bool> ({ true, false, true }));
}

TEST (ScoreImport, ReaderByExtensionInAnyCase)
{
    struct Case
    {
        const char* fixtureName;
        const char* copyName;
        int result;
        const char* message;
    };

    const std::vector<Case> cases = {
        { "score.ccs", "A.CCS", importSucceeded, "" },
        { "v5.sk", "b.Sk", importSucceeded, "" },
        { "simple.ust", "c.UST", importSucceeded, "" },
        { "slash.vpr", "d.VPR", importSucceeded, "" },
        { "gen4.vsqx", "e.VsQx", importSucceeded, "" },
        // The format's failure message, then why and where.
        { "gen4.vsqx", "f.ccs", importFailed, "Failed to parse the CCS file.\n\nLine 2, column 1: the document has no Sequence." },
        { "score.ccs", "g.sk", importFailed, "Failed to parse the SK file.\n\nByte 0: the file does not begin with \"SHARPKEY\": it is no SK file." },
        { "score.ccs", "h.vpr", importFailed, "Failed to parse the VPR file.\n\nThe file is not a zip archive, or one without members." },
        { "v5.sk", "i.vsqx", importFailed, "Failed to parse the VSQX file.\n\nLine 1, column 9: the XML is broken (not well-formed (invalid token))." },
        { "badsetting.ust", "j.ust", importFailed, "Failed to parse the UST file.\n\nLine 1: section [#SETTING] has no Tempo." },
        { "v5.sk", "k.MIDI", importFailed, "" },   // the MIDI reader reports its own
        { "score.ccs", "l.txt", importCancelled, "" },
    };

    // The temporary file's path is used as a directory, which is deleted recursively at the end.
    juce::TemporaryFile dir;
    ASSERT_TRUE (dir.getFile().createDirectory());

    for (const auto& c : cases)
    {
        const auto target = dir.getFile().getChildFile (c.copyName);
        // Copying under another name lets the extension, matched in any case, choose the reader
        // whatever the contents.
        ASSERT_TRUE (fixture (c.fixtureName).copyFileTo (target));
        Project p;
        ScriptedChooser chooser;
        juce::String message;
        // When contents and extension disagree, the import fails with the format's message
        // followed by the reason and its place. An unknown extension such as .txt cancels with no
        // message.
        EXPECT_EQ (importScoreFile (p, target, chooser, message), c.result) << c.copyName;
        EXPECT_EQ (message, c.message) << c.copyName;
    }

    // .json and .l7p in any case go to the project file reader, and .mid goes to the MIDI reader.
    EXPECT_EQ (scoreReaderFor (juce::File ("/x/a.Json")), ScoreReader::projectFile);
    EXPECT_EQ (scoreReaderFor (juce::File ("/x/a.L7P")), ScoreReader::projectFile);
    EXPECT_EQ (scoreReaderFor (juce::File ("/x/a.mid")), ScoreReader::midi);
    dir.getFile().deleteRecursively();
}

} // namespace ScoreImportTest_cpp
