#include "ScoreTestSupport.h"

#include "model/VsqxImporter.h"

using namespace scoretest;

namespace
{
    int importText (Project& p, const std::string& xml, ScoreImportChooser& chooser)
    {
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
        return "<cc><t>" + std::to_string (t) + "</t><v id=\"" + id + "\">" + std::to_string (v) + "</v></cc>";
    }

    float sampleOr (const ParameterSet::Curve& c, int index, float absent)
    {
        const auto it = c.find (index);
        return it == c.end() ? absent : it->second;
    }
}

TEST (VsqxImport, FirstGeneration)
{
    Project p;
    ScriptedChooser chooser;
    ASSERT_EQ (importVsqxFile (p, fixture ("gen3.vsqx"), chooser), importSucceeded);
    EXPECT_EQ (chooser.questions, 1);

    EXPECT_EQ (p.getTimeSignatures(), juce::Array<TimeSignature> (TimeSignature (0, 3, 4), TimeSignature (2, 4, 4)));
    // The tempo of 0 is left out.
    EXPECT_EQ (p.getTempoMarkers(), juce::Array<TempoMarker> (TempoMarker (0, 120.0), TempoMarker (4 * Q, 150.0)));
    EXPECT_DOUBLE_EQ (p.mixer.gainVocalMasterDecibel, -89.8);

    ASSERT_EQ (p.getNumTracks(), 2);
    const auto& lead = *p.getTrack (0);
    EXPECT_EQ (lead.getName(), "Lead");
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
    EXPECT_TRUE (isUnset (notes[0]->properties.dF0Vbr));

    // DYN 32 then 64 from sample 512: the last point only ends the step.
    EXPECT_EQ (runsOf (lead.getParameterCurve (ParameterKind::loudness)),
               (std::vector<CurveRun> { { 512, 639, (float) (20.0 * std::log10 (0.5)) } }));
    EXPECT_TRUE (lead.getParameterCurve (ParameterKind::voicing).empty());
    EXPECT_EQ (runsOf (lead.getParameterCurve (ParameterKind::pitchDelta)), (std::vector<CurveRun> { { 512, 639, 100.0f } }));

    const auto harmony = notesOf (*p.getTrack (1));
    ASSERT_EQ (harmony.size(), 2u);
    // Short names in a first-generation document.
    EXPECT_EQ (harmony[0]->duration, Q);
    EXPECT_EQ (harmony[0]->lyric, "la");
    EXPECT_EQ (harmony[0]->comment, "l a");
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

    EXPECT_EQ (runsOf (t.getParameterCurve (ParameterKind::pitchDelta)), (std::vector<CurveRun> { { 256, 383, -1200.0f } }));
    EXPECT_EQ (runsOf (t.getParameterCurve (ParameterKind::gender)), (std::vector<CurveRun> { { 256, 383, -0.8f } }));
}

TEST (VsqxImport, ControlValueTable)
{
    const float absent = 12345.0f;

    struct Case
    {
        const char* id;
        int raw;
        ParameterKind kind;
        float expected;
    };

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
        ASSERT_EQ (importText (p, withControls (cc (0, c.id, c.raw) + cc (480, c.id, 64)), chooser), importSucceeded);
        const auto& curve = p.getTrack (0)->getParameterCurve (c.kind);
        EXPECT_NEAR (sampleOr (curve, 0, absent), c.expected, 1e-4) << c.id << " " << c.raw << " kind " << (int) c.kind;
        EXPECT_NEAR (sampleOr (curve, 127, absent), c.expected, 1e-4) << c.id << " " << c.raw;
        EXPECT_EQ (sampleOr (curve, 128, absent), absent);
    }
}

TEST (VsqxImport, OptionsSwitchCurvesOff)
{
    const auto doc = withControls (cc (0, "D", 0) + cc (0, "P", 4096) + cc (0, "B", 100) + cc (0, "G", 0) + cc (0, "R", 0)
                                   + cc (480, "D", 64) + cc (480, "P", 0) + cc (480, "B", 0) + cc (480, "G", 64)
                                   + cc (480, "R", 64) + "<note><t>0</t><p>x</p></note>");

    for (int off = 0; off < 7; ++off)
    {
        ScriptedChooser chooser;
        bool* flags[] = { &chooser.vsqx.showPhonemesInComments, &chooser.vsqx.importDyn, &chooser.vsqx.importPitAndPbs,
                          &chooser.vsqx.importBre, &chooser.vsqx.importGen, &chooser.vsqx.approximateBriUsingTension,
                          &chooser.vsqx.convertOutOfRangeDynToVoicing };
        *flags[off] = false;
        Project p;
        ASSERT_EQ (importText (p, doc, chooser), importSucceeded);
        const auto& t = *p.getTrack (0);

        EXPECT_EQ (notesOf (t)[0]->comment.isEmpty(), off == 0) << off;
        EXPECT_EQ (t.getParameterCurve (ParameterKind::loudness).empty(), off == 1) << off;
        EXPECT_EQ (t.getParameterCurve (ParameterKind::voicing).empty(), off == 1 || off == 6) << off;
        EXPECT_EQ (t.getParameterCurve (ParameterKind::pitchDelta).empty(), off == 2) << off;
        EXPECT_EQ (t.getParameterCurve (ParameterKind::breathiness).empty(), off == 3) << off;
        EXPECT_EQ (t.getParameterCurve (ParameterKind::gender).empty(), off == 4) << off;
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
    EXPECT_EQ (runsOf (p.getTrack (0)->getParameterCurve (ParameterKind::pitchDelta)),
               (std::vector<CurveRun> { { 0, 255, 100.0f }, { 256, 383, -1200.0f } }));
}

TEST (VsqxImport, VibratoAndMixerDetails)
{
    Project p;
    ScriptedChooser chooser;
    ASSERT_EQ (importText (p, "<vsq3><masterTrack><tempo><posTick>0</posTick><bpm>12000</bpm></tempo></masterTrack>"
                              "<vsTrack><vsTrackNo>0</vsTrackNo><musicalPart><note><durTick>480</durTick>"
                              "<noteStyle><v id=\"vibLen\">50</v></noteStyle></note></musicalPart></vsTrack>"
                              "<vsTrack><vsTrackNo>1</vsTrackNo></vsTrack>"
                              "<MIXER><vsUnit><vsTrackNo>9</vsTrackNo><pan>64</pan><vol>-15</vol></vsUnit></MIXER>"
                              "<mixer><vsUnit><vsTrackNo>1</vsTrackNo><vol>-20</vol></vsUnit></mixer></vsq3>", chooser),
               importSucceeded);

    // One quarter at 120 BPM is 0.5 s: the vibrato starts after half of it.
    EXPECT_FLOAT_EQ (notesOf (*p.getTrack (0))[0]->properties.tF0VbrStart, 0.25f);
    // Only the first mixer is read; a unit whose number matches no track sets the first track.
    EXPECT_EQ (p.getTrack (0)->getMixer().gainDecibel, -1.5);
    EXPECT_EQ (p.getTrack (0)->getMixer().pan, 0.0);
    EXPECT_EQ (p.getTrack (1)->getMixer().gainDecibel, 0.0);
}

TEST (VsqxImport, RefusedAndCancelled)
{
    for (const char* doc : { "<vsq4><masterTrack><resolution>0</resolution></masterTrack></vsq4>",
                             "<vsq4><masterTrack><resolution>-480</resolution></masterTrack></vsq4>",
                             "<vsq4><masterTrack>", "", "not xml" })
    {
        Project p;
        ScriptedChooser chooser;
        EXPECT_EQ (importText (p, doc, chooser), importFailed) << doc;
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
    EXPECT_EQ (importVsqxFile (p, fixture ("gen3.vsqx"), chooser), importCancelled);
    ASSERT_EQ (p.getNumTracks(), 1);
    EXPECT_EQ (p.getTrack (0)->getName(), "mine");

    // A document element without children: the minimal project.
    ScriptedChooser ok;
    ASSERT_EQ (importText (p, "<vsq4/>", ok), importSucceeded);
    EXPECT_EQ (p.getNumTracks(), 1);
    EXPECT_EQ (p.getTrack (0)->getName(), "Unnamed Track");
    EXPECT_EQ (p.getNumTempoMarkers(), 1);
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
            const int r = importVsqxData (p, bytes.getData(), n, chooser);
            EXPECT_TRUE (r == importFailed || r == importSucceeded);
            EXPECT_GE (p.getNumTempoMarkers(), 1);
        }
    }
}
