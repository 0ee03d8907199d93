/*
 * Checks the VSQX importer on both document generations: vsq3 with long element names such as
 * posTick, and vsq4 with short ones such as t. Documents come from fixtures or from XML strings
 * built by the helpers. Checks cover master tempo, meters and pre-measures, track mixers, notes
 * and vibrato, and how raw control values map onto parameter curves. Refusals are checked for the
 * result, for whether the options were asked, and for a message that names the line and column.
 * Cancelling leaves the project untouched. The last test cuts each fixture at every length and
 * expects success only for a whole document.
 */
#include "ScoreTestSupport.h"

#include "model/ScoreFiles.h"
#include "model/VsqxImporter.h"

namespace VsqxImporterTest_cpp
{

using namespace scoretest;

namespace
{
    int importText (Project& p, const std::string& xml, ScoreImportChooser& chooser)
    {
        // The size is passed explicitly, so the text needs no terminator and an empty string is a
        // zero-length document.
        return importVsqxData (p, xml.data(), xml.size(), chooser);
    }

    // A generation-4 document whose single part holds the given controls.
    std::string withControls (const std::string& controls, const std::string& master = "")
    {
        return "<vsq4><masterTrack>" + master + "</masterTrack><vsTrack><vsPart><t>0</t>" + controls
               + "</vsPart></vsTrack></vsq4>";
    }

    std::string cc (int t, const char* id, int v)
    {
        // One control point: tick t, the control id as the v attribute, and raw value v; cc (0,
        // "P", 4096) is a bend of 4096 at tick 0.
        return "<cc><t>" + std::to_string (t) + "</t><v id=\"" + id + "\">" + std::to_string (v) + "</v></cc>";
    }

    float sampleOr (const ParameterSet::Curve& c, int index, float absent)
    {
        const auto it = c.find (index);
        // Returns absent where the curve has no sample at index, so a missing sample can be told
        // apart from a stored 0.
        return it == c.end() ? absent : it->second;
    }
}

TEST (VsqxImport, FirstGeneration)
{
    Project p;
    ScriptedChooser chooser;
    ASSERT_EQ (importVsqxFile (p, fixture ("gen3.vsqx"), chooser), importSucceeded);
    // The options are asked exactly once.
    EXPECT_EQ (chooser.questions, 1);

    // First-generation meters: 3/4 from bar 0, then 4/4 from bar 2.
    EXPECT_EQ (p.getTimeSignatures(), juce::Array<TimeSignature> (TimeSignature (0, 3, 4), TimeSignature (2, 4, 4)));
    EXPECT_EQ (p.getTempoMarkers(), juce::Array<TempoMarker> (TempoMarker (0, 120.0), TempoMarker (4 * Q, 150.0)));
    EXPECT_DOUBLE_EQ (p.mixer.gainVocalMasterDecibel, -89.8);

    ASSERT_EQ (p.getNumTracks(), 2);
    const auto& lead = *p.getTrack (0);
    EXPECT_EQ (lead.getName(), "Lead");
    // Display order comes from the document, not from the track's index: 3 and 7 for tracks 0 and
    // 1.
    EXPECT_EQ (lead.getDisplayOrder(), 3);
    EXPECT_EQ (p.getTrack (1)->getDisplayOrder(), 7);
    EXPECT_EQ (lead.getMixer(), (TrackMixer { -6.0, -1.0, true, false, true, true }));
    EXPECT_EQ (p.getTrack (1)->getMixer(), (TrackMixer { 0.0, 1.0, false, true, true, true }));

    const auto notes = notesOf (lead);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0]->onset, 5 * Q);
    EXPECT_EQ (notes[0]->duration, Q / 2);
    EXPECT_EQ (notes[0]->pitch, 64);
    EXPECT_EQ (notes[0]->lyric, "a");
    EXPECT_EQ (notes[0]->comment, "a");
    // Half a quarter at 150 BPM is 0.2 s; the vibrato starts after half of it.
    EXPECT_FLOAT_EQ (notes[0]->properties.tF0VbrStart, 0.1f);
    // No vibrato depth is given, so the property stays unset rather than 0.
    EXPECT_TRUE (isUnset (notes[0]->properties.dF0Vbr));

    // DYN 32 then 64 from sample 512: the last point only ends the step.
    EXPECT_EQ (runsOf (lead.getParameterCurve (ParameterKind::loudness)),
               (std::vector<CurveRun> { { 512, 639, (float) (20.0 * std::log10 (0.5)) } }));
    // DYN 32 lies within the loudness range, so nothing spills into voicing.
    EXPECT_TRUE (lead.getParameterCurve (ParameterKind::voicing).empty());
    // A half bend at the default sensitivity of 2 semitones gives 100 cents.
    EXPECT_EQ (runsOf (lead.getParameterCurve (ParameterKind::pitchDelta)), (std::vector<CurveRun> { { 512, 639, 100.0f } }));

    const auto harmony = notesOf (*p.getTrack (1));
    ASSERT_EQ (harmony.size(), 2u);
    // Short names in a first-generation document.
    EXPECT_EQ (harmony[0]->duration, Q);
    EXPECT_EQ (harmony[0]->lyric, "la");
    EXPECT_EQ (harmony[0]->comment, "l a");
    // Here a depth of 0 is given and stored, unlike the unset depth above.
    EXPECT_EQ (harmony[0]->properties.dF0Vbr, 0.0f);
    EXPECT_TRUE (isUnset (harmony[0]->properties.tF0VbrStart));
    // "PosTick" is not a position: the note stays at posTick 480.
    EXPECT_EQ (harmony[1]->onset, Q);
    EXPECT_EQ (harmony[1]->pitch, 62);
}

TEST (VsqxImport, LaterGeneration)
{
    Project p;
    ScriptedChooser chooser;
    ASSERT_EQ (importVsqxFile (p, fixture ("gen4.vsqx"), chooser), importSucceeded);

    // Resolution 960: positions count 735,000 ticks.
    EXPECT_EQ (p.getTempoMarkers(), juce::Array<TempoMarker> (TempoMarker (0, 90.0), TempoMarker (Q, 120.0)));
    // One meter of 6/8 from bar 0.
    EXPECT_EQ (p.getTimeSignatures(), juce::Array<TimeSignature> (TimeSignature (0, 6, 8)));

    ASSERT_EQ (p.getNumTracks(), 1);
    const auto& t = *p.getTrack (0);
    EXPECT_EQ (t.getName(), "V4");
    // Only "m" and "s" are read in this generation.
    EXPECT_EQ (t.getMixer(), (TrackMixer { -3.0, 0.5, true, true, true, true }));

    const auto notes = notesOf (t);
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0]->onset, 2 * Q);
    EXPECT_EQ (notes[0]->duration, Q);
    EXPECT_EQ (notes[0]->comment, "k a");

    // A full negative bend at sensitivity 12 gives −1200 cents over the same samples as the gender
    // run.
    EXPECT_EQ (runsOf (t.getParameterCurve (ParameterKind::pitchDelta)), (std::vector<CurveRun> { { 256, 383, -1200.0f } }));
    EXPECT_EQ (runsOf (t.getParameterCurve (ParameterKind::gender)), (std::vector<CurveRun> { { 256, 383, -0.8f } }));
}

TEST (VsqxImport, ControlValueTable)
{
    // A sentinel that no mapping yields, marking a sample the import left out.
    const float absent = 12345.0f;

    // Control id, raw value, the curve read, and the value expected in it.
    struct Case
    {
        const char* id;
        int raw;
        ParameterKind kind;
        float expected;
    };

    // Traced values: D 32 gives 20·log10(32/64) ≈ −6.0206 dB and DYN 127 gives 20·log10(127/64) ≈
    // 5.9525 dB. For D 16 and D 0, loudness stops at −12 dB and voicing gets a value instead. G 0
    // and GEN 127 fit (raw − 64) / 80, giving −0.8 and 0.7875. P 4096 is half of 8192 at
    // sensitivity 2, which is 100 cents.
    const std::vector<Case> cases = {
        { "D", 64, ParameterKind::loudness, absent },   // 0 dB writes nothing
        { "D", 32, ParameterKind::loudness, -6.0206f }, { "D", 32, ParameterKind::voicing, absent },
        { "D", 16, ParameterKind::loudness, -12.0f },   { "D", 16, ParameterKind::voicing, -0.004732f },
        { "D", 0, ParameterKind::loudness, -12.0f },    { "D", 0, ParameterKind::voicing, -0.9996f },
        { "DYN", 127, ParameterKind::loudness, 5.9525f },
        { "G", 0, ParameterKind::gender, -0.8f },       { "GEN", 127, ParameterKind::gender, 0.7875f },
        { "R", 128, ParameterKind::tension, 0.5f },     { "BRI", 96, ParameterKind::tension, 0.25f },
        { "R", 0, ParameterKind::tension, -1.0f },      { "B", 64, ParameterKind::breathiness, 0.5f },
        { "P", 4096, ParameterKind::pitchDelta, 100.0f },
    };

    for (const auto& c : cases)
    {
        Project p;
        ScriptedChooser chooser;
        // The neutral 64 at tick 480 ends the step: the value must cover samples 0 to 127 and stop
        // at 128, so 480 ticks span 128 samples here.
        ASSERT_EQ (importText (p, withControls (cc (0, c.id, c.raw) + cc (480, c.id, 64)), chooser), importSucceeded);
        const auto& curve = p.getTrack (0)->getParameterCurve (c.kind);
        EXPECT_NEAR (sampleOr (curve, 0, absent), c.expected, 1e-4) << c.id << " " << c.raw << " kind " << (int) c.kind;
        EXPECT_NEAR (sampleOr (curve, 127, absent), c.expected, 1e-4) << c.id << " " << c.raw;
        EXPECT_EQ (sampleOr (curve, 128, absent), absent);
    }
}

TEST (VsqxImport, OptionsSwitchCurvesOff)
{
    // Each curve-driving control gets a non-neutral point at 0 and a neutral one at 480, and the
    // note has phoneme x, so every option has something to suppress.
    const auto doc = withControls (cc (0, "D", 0) + cc (0, "P", 4096) + cc (0, "B", 100) + cc (0, "G", 0) + cc (0, "R", 0)
                                   + cc (480, "D", 64) + cc (480, "P", 0) + cc (480, "B", 0) + cc (480, "G", 64)
                                   + cc (480, "R", 64) + "<note><t>0</t><dur>480</dur><n>60</n><y>a</y><p>x</p></note>");

    for (int off = 0; off < 7; ++off)
    {
        ScriptedChooser chooser;
        // off picks the one flag switched off; the expectations below follow this order.
        bool* flags[] = { &chooser.vsqx.showPhonemesInComments, &chooser.vsqx.importDyn, &chooser.vsqx.importPitAndPbs,
                          &chooser.vsqx.importBre, &chooser.vsqx.importGen, &chooser.vsqx.approximateBriUsingTension,
                          &chooser.vsqx.convertOutOfRangeDynToVoicing };
        *flags[off] = false;
        Project p;
        ASSERT_EQ (importText (p, doc, chooser), importSucceeded);
        const auto& t = *p.getTrack (0);

        EXPECT_EQ (notesOf (t)[0]->comment.isEmpty(), off == 0) << off;
        EXPECT_EQ (t.getParameterCurve (ParameterKind::loudness).empty(), off == 1) << off;
        // D 0 is below what loudness holds, so voicing comes only from converting it: voicing is
        // empty when DYN is off or when that conversion is off.
        EXPECT_EQ (t.getParameterCurve (ParameterKind::voicing).empty(), off == 1 || off == 6) << off;
        EXPECT_EQ (t.getParameterCurve (ParameterKind::pitchDelta).empty(), off == 2) << off;
        EXPECT_EQ (t.getParameterCurve (ParameterKind::breathiness).empty(), off == 3) << off;
        EXPECT_EQ (t.getParameterCurve (ParameterKind::gender).empty(), off == 4) << off;
        // The R control reaches tension only through approximateBriUsingTension.
        EXPECT_EQ (t.getParameterCurve (ParameterKind::tension).empty(), off == 5) << off;
    }
}

TEST (VsqxImport, SensitivityScalesTheBendsAfterIt)
{
    Project p;
    ScriptedChooser chooser;
    // Sensitivity 2, then 12 at the same sample as a bend: that bend is
    // still scaled by 2; the next one by 12. A negative full bend at 12.
    ASSERT_EQ (importText (p, withControls (cc (0, "S", 2) + cc (0, "P", 4096) + cc (480, "S", 12) + cc (480, "P", 4096)
                                            + cc (960, "P", -8192) + cc (1440, "P", 0)), chooser), importSucceeded);
    // The two equal bends merge into one run over samples 0 to 255; −8192 at sensitivity 12 gives
    // −1200 cents until the bend at 1440 ends it.
    EXPECT_EQ (runsOf (p.getTrack (0)->getParameterCurve (ParameterKind::pitchDelta)),
               (std::vector<CurveRun> { { 0, 255, 100.0f }, { 256, 383, -1200.0f } }));
}

TEST (VsqxImport, VibratoAndMixerDetails)
{
    Project p;
    ScriptedChooser chooser;
    // vsq3 names: bpm 12000 is 120 BPM, and vibLen 50 puts the vibrato start halfway through the
    // note.
    ASSERT_EQ (importText (p, "<vsq3><masterTrack><tempo><posTick>0</posTick><bpm>12000</bpm></tempo></masterTrack>"
                              "<vsTrack><vsTrackNo>0</vsTrackNo><musicalPart><note><posTick>0</posTick><durTick>480</durTick><noteNum>60</noteNum><lyric>a</lyric>"
                              "<noteStyle><v id=\"vibLen\">50</v></noteStyle></note></musicalPart></vsTrack>"
                              "<vsTrack><vsTrackNo>1</vsTrackNo></vsTrack>"
                              "<MIXER><vsUnit><vsTrackNo>9</vsTrackNo><pan>64</pan><vol>-15</vol></vsUnit></MIXER>"
                              "<mixer><vsUnit><vsTrackNo>1</vsTrackNo><vol>-20</vol></vsUnit></mixer></vsq3>", chooser),
               importSucceeded);

    // One quarter at 120 BPM is 0.5 s: the vibrato starts after half of it.
    EXPECT_FLOAT_EQ (notesOf (*p.getTrack (0))[0]->properties.tF0VbrStart, 0.25f);
    // Only the first mixer is read; a unit whose number matches no track sets the first track.
    EXPECT_EQ (p.getTrack (0)->getMixer().gainDecibel, -1.5);
    // vol −15 reads as −1.5 dB, so volume counts tenths of a decibel; pan 64 is the centre, 0.
    EXPECT_EQ (p.getTrack (0)->getMixer().pan, 0.0);
    // The lower-case mixer's −20 for track 1 is ignored, so that track keeps 0 dB.
    EXPECT_EQ (p.getTrack (1)->getMixer().gainDecibel, 0.0);
}

TEST (VsqxImport, RefusedAndCancelled)
{
    // The gen4 fixture as text; replaced swaps the first occurrence of from, which must be present
    // in it.
    const auto gen4 = fixtureBytes ("gen4.vsqx").toString().toStdString();
    auto replaced = [&gen4] (const std::string& from, const std::string& to)
    {
        auto doc = gen4;
        doc.replace (doc.find (from), from.size(), to);
        return doc;
    };

    // Twenty elements of three attributes, all names distinct.
    std::string manyNames = "<vsq4>";

    // 100 elements with three attributes each, 300 distinct names in all.
    for (int i = 0; i < 100; ++i)
        manyNames += "<e a" + std::to_string (3 * i) + "=\"1\" a" + std::to_string (3 * i + 1) + "=\"1\" a" + std::to_string (3 * i + 2) + "=\"1\"/>";

    std::string manyAttributes = "<vsq4><e";

    // One element carrying 100 attributes.
    for (int i = 0; i < 100; ++i)
        manyAttributes += " a" + std::to_string (i) + "=\"1\"";

    // Zero and negative resolutions, an unclosed root, empty text, non-XML, misspelt or unfinished
    // closing tags, and documents cut just inside a closing note or root tag all fail.
    for (const std::string& doc : { std::string ("<vsq4><masterTrack><resolution>0</resolution></masterTrack></vsq4>"),
                                    std::string ("<vsq4><masterTrack><resolution>-480</resolution></masterTrack></vsq4>"),
                                    std::string ("<vsq4><masterTrack>"), std::string(), std::string ("not xml"),
                                    // A closing tag misspelt, or cut inside: not well-formed.
                                    replaced ("</vsPart>", "</vsPartX>"), replaced ("</n>", "</nX"), replaced ("</y>", "</y"),
                                    gen4.substr (0, gen4.find ("</note>") + 4),
                                    gen4.substr (0, gen4.find ("</vsq4>") + 5),
                                    // More attribute names than any score holds.
                                    manyNames + "</vsq4>", manyAttributes + "/></vsq4>" })
    {
        Project p;
        ScriptedChooser chooser;
        EXPECT_EQ (importText (p, doc, chooser), importFailed) << doc;

        // A document that is no XML score is refused before the options are asked.
        if (doc.find ("<resolution>") == std::string::npos)
        {
            EXPECT_EQ (chooser.questions, 0) << doc;
        }
    }

    // The same through the open-and-import operation: the reader's message.
    {
        juce::TemporaryFile tmp (".vsqx");
        // A file with the .vsqx suffix, read through the general entry point; the message joins a
        // fixed heading with the reader's place and reason.
        tmp.getFile().replaceWithText (replaced ("</n>", "</nX"));
        Project p;
        ScriptedChooser chooser;
        juce::String message;
        EXPECT_EQ (importScoreFile (p, tmp.getFile(), chooser, message), importFailed);
        EXPECT_EQ (message, "Failed to parse the VSQX file.\n\nLine 19, column 44: the XML is broken (not well-formed (invalid token)).");
    }

    // A note without a value it needs is refused, named with its place; no
    // default stands in for it.
    for (const auto& [element, name] : std::vector<std::pair<std::string, const char*>> {
             { "<t>0</t>", "position (posTick or t)" }, { "<dur>960</dur>", "length (durTick or dur)" },
             { "<n>62</n>", "key (noteNum or n)" }, { "<y>ka</y>", "lyric (lyric or y)" } })
    {
        Project p;
        ScriptedChooser chooser;
        juce::String why;
        const std::string note = "<note><t>0</t><dur>960</dur><n>62</n><y>ka</y>";
        auto damaged = note;
        damaged.erase (damaged.find (element), element.size());
        const auto doc = replaced (note, damaged);
        EXPECT_EQ (importVsqxData (p, doc.data(), doc.size(), chooser, &why), importFailed) << element;
        EXPECT_EQ (why, juce::String ("Line 19, column 7: Note 1 of part 1 of track 1 has no ") + name + ".") << element;
    }

    // Not XML: no question is asked.
    {
        Project p;
        ScriptedChooser chooser;
        EXPECT_EQ (importText (p, "<a><b></a>", chooser), importFailed);
        EXPECT_EQ (chooser.questions, 0);
    }

    Project p;
    p.getTrack (0)->setName ("mine");
    ScriptedChooser chooser;
    chooser.vsqx.cancelled = true;
    // Cancelling at the question leaves the single track, renamed beforehand, as it was.
    EXPECT_EQ (importVsqxFile (p, fixture ("gen3.vsqx"), chooser), importCancelled);
    ASSERT_EQ (p.getNumTracks(), 1);
    EXPECT_EQ (p.getTrack (0)->getName(), "mine");

    // Values a score cannot hold refuse the file, with the reason.
    const std::vector<std::pair<std::string, const char*>> refused = {
        { replaced ("<n>62</n>", "<n>128</n>"), "has the key 128" },
        { replaced ("<n>62</n>", "<n>6x2</n>"), "is \"6x2\", not a whole number" },
        { replaced ("<dur>960</dur>", "<dur>0</dur>"), "has no length" },
        { replaced ("<dur>960</dur>", "<dur>99999999999999999999999</dur>"), "beyond what it can hold" },
        { replaced ("<v>9000</v>", "<v>0</v>"), "Tempo change 1 has the tempo 0" },
        { replaced ("<nu>6</nu>", "<nu>0</nu>"), "Meter change 1 has the meter 0/8" },
        { replaced ("<pan>96</pan>", "<pan>200</pan>"), "has a pan beyond the far left or right" },
        { replaced ("<resolution>960</resolution>", "<resolution>705600001</resolution>"), "The resolution is 705600001" },
        { replaced ("<resolution>960</resolution>", "<resolution>960</resolution><preMeasure>5000</preMeasure>"),
          "opens with 5000 pre-measures" },
    };

    for (const auto& [doc, reason] : refused)
    {
        // q, not p, because p is reused below.
        Project q;
        ScriptedChooser c;
        juce::String why;
        EXPECT_EQ (importVsqxData (q, doc.data(), doc.size(), c, &why), importFailed) << reason;
        EXPECT_TRUE (why.contains (reason)) << reason << ": " << why;
    }

    // A document element without children: the minimal project.
    ScriptedChooser ok;
    // Imported into the project the cancelled import left, an empty root still gives exactly one
    // track named Unnamed Track and one tempo marker, so the track named mine is gone.
    ASSERT_EQ (importText (p, "<vsq4/>", ok), importSucceeded);
    EXPECT_EQ (p.getNumTracks(), 1);
    EXPECT_EQ (p.getTrack (0)->getName(), "Unnamed Track");
    EXPECT_EQ (p.getNumTempoMarkers(), 1);
}

// Pre-measures open the score: positions count from their start, and the
// score (bar 1 in the format's own editor) starts where they end.
TEST (VsqxImport, PreMeasures)
{
    struct Case
    {
        // A case: its label, the document, the first note's onset, and the tempo and meter lists
        // expected.
        const char* name;
        std::string doc;
        juce::int64 firstOnset;
        juce::Array<TempoMarker> tempos;
        juce::Array<TimeSignature> meters;
    };

    // Traced: at resolution 480, four 4/4 pre-measures span 4 × 1920 = 7680 ticks. So the part at
    // 7680 puts its first note at 0, the tempo 140 set at 7680 becomes the tempo at 0, the one at
    // 9600 lands 1920 ticks = 4 Q later, and the 3/4 at measure 6 lands at bar 2. Two 3/4
    // pre-measures span 2880 ticks, so a note 480 into a part at 2880 lands at Q. Without
    // pre-measures, a part at 1920 starts at 4 Q.
    const Case cases[] = {
        { "4 pre-measures of 4/4, later generation",
          "<vsq4><masterTrack><resolution>480</resolution><preMeasure>4</preMeasure>"
          "<timeSig><m>0</m><nu>4</nu><de>4</de></timeSig><timeSig><m>6</m><nu>3</nu><de>4</de></timeSig>"
          "<tempo><t>0</t><v>12000</v></tempo><tempo><t>7680</t><v>14000</v></tempo><tempo><t>9600</t><v>9000</v></tempo></masterTrack>"
          "<vsTrack><vsPart><t>7680</t><note><t>0</t><dur>480</dur><n>60</n><y>a</y></note>"
          "<note><t>480</t><dur>480</dur><n>62</n><y>i</y></note></vsPart></vsTrack></vsq4>",
          0, { TempoMarker (0, 140.0), TempoMarker (4 * Q, 90.0) }, { TimeSignature (0, 4, 4), TimeSignature (2, 3, 4) } },
        { "2 pre-measures of 3/4, first generation",
          "<vsq3><masterTrack><preMeasure>2</preMeasure><timeSig><posMes>0</posMes><nume>3</nume><denomi>4</denomi></timeSig>"
          "<tempo><posTick>0</posTick><bpm>12000</bpm></tempo></masterTrack>"
          "<vsTrack><musicalPart><posTick>2880</posTick><note><posTick>480</posTick><durTick>480</durTick><noteNum>60</noteNum>"
          "<lyric>a</lyric></note></musicalPart></vsTrack></vsq3>",
          Q, { TempoMarker (0, 120.0) }, { TimeSignature (0, 3, 4) } },
        { "no pre-measures",
          "<vsq4><masterTrack><preMeasure>0</preMeasure></masterTrack><vsTrack><vsPart><t>1920</t>"
          "<note><t>0</t><dur>480</dur><n>60</n><y>a</y></note></vsPart></vsTrack></vsq4>",
          4 * Q, { TempoMarker (0, 120.0) }, { TimeSignature (0, 4, 4) } },
    };

    for (const auto& c : cases)
    {
        // Labels any failure with the case's name.
        SCOPED_TRACE (c.name);
        Project p;
        ScriptedChooser chooser;
        ASSERT_EQ (importText (p, c.doc, chooser), importSucceeded);
        const auto notes = notesOf (*p.getTrack (0));
        ASSERT_FALSE (notes.empty());
        EXPECT_EQ (notes[0]->onset, c.firstOnset);
        EXPECT_EQ (p.getTempoMarkers(), c.tempos);
        EXPECT_EQ (p.getTimeSignatures(), c.meters);
    }
}

TEST (VsqxImport, TruncatedAtEveryOffset)
{
    for (const char* name : { "gen3.vsqx", "gen4.vsqx" })
    {
        const auto bytes = fixtureBytes (name);

        for (size_t n = 0; n < bytes.getSize(); ++n)
        {
            Project p;
            ScriptedChooser chooser;
            // Passing n as the size lets the importer see only the first n bytes of the fixture's
            // buffer.
            const int r = importVsqxData (p, bytes.getData(), n, chooser);
            // Only a whole document is a score: a cut one never passes with
            // some of its notes lost.
            const bool whole = bytes.toString().substring (0, (int) n).trimEnd().endsWith (name[3] == '3' ? "</vsq3>" : "</vsq4>");
            // A cut counts as whole when its text, trailing whitespace ignored, ends with the
            // root's closing tag; name[3] is the generation digit in gen3 or gen4.
            EXPECT_EQ (r, whole ? importSucceeded : importFailed) << name << " cut at " << n;
            // Even a refused import leaves the project with at least one tempo marker.
            EXPECT_GE (p.getNumTempoMarkers(), 1);
        }
    }
}

} // namespace VsqxImporterTest_cpp
