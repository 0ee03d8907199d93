// The pitch canvas on real expression frames: strokes along the pitch
// without deviation, strokes that turn back, vertical drags, erasing, and
// frames that are not ready; and a canvas stroke written by the parameter
// panel as one undoable edit.

#include "PianoRollTestSupport.h"
#include "editor/panels/PanelTestSupport.h"

#include "pianoroll/ParameterPanel.h"
#include "pianoroll/PitchCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

namespace PitchCanvasTest_cpp
{

namespace
{
// Q is one quarter note in ticks. The fixture's notes are each two quarters long, so together they
// span 0 to 6 * Q.
constexpr juce::int64 Q = ticksPerQuarterNote;

// Keeps every curve the canvas reports, in the order they arrive. The tests count strokes by the
// size of this list and read the points each stroke sent.
struct StrokeRecorder : public PitchCanvas::Listener
{
    void pitchCurveDrawn (std::vector<StrokePoint> p) override { strokes.push_back (std::move (p)); }
    std::vector<std::vector<StrokePoint>> strokes;
};

// Three notes with vibrato on the first track, their frames computed.
struct CanvasFixture
{
    // Three notes at 0, 2Q and 4Q, each 2Q long, at pitches 60, 64 and 62. The frames are
    // requested and waited for before the canvas gets the buffer, so the canvas sees finished
    // frames from its first stroke on.
    CanvasFixture()
    {
        const int pitches[] = { 60, 64, 62 };

        for (int i = 0; i < 3; ++i)
        {
            Note* n = makeNote (i * 2 * Q, 2 * Q, pitches[i], "la");
            n->properties.dF0Vbr = 0.03f;
            project.getTrack (0)->addNote (n);
        }

        harness->setSize (1000, 600);
        harness->setCurrentTrack (0);
        harness->requestAllFrames();
        harness->waitForAllFrames();

        canvas.setBounds (0, 0, 1000, 600);
        canvas.setProject (&project);
        canvas.setExpressionBuffer (harness->getBuffer (0));
        canvas.setListener (&recorder);
    }

    // The canvas was built with this same coordinator, so yOf and the canvas's pointAt agree on
    // pixel geometry.
    Coordinator& coordinator() { return harness->area.getCoordinator(); }

    // The pitch without deviation at the ticks under x, from the frames;
    // with final, the pitch with it.
    double baselineAt (float x, bool final = false)
    {
        // Only x matters here: pointAt gives the ticks under it, and y is set to 0.
        const auto p = canvas.pointAt ({ x, 0.0f });
        const double t = project.ticksToSeconds (p.ticks);
        const auto frames = harness->getBuffer (0)->tryGetFrames ({ t, t + 0.001 });

        // A window 1 ms wide must hold exactly two frames. Anything else, such as no frames while
        // they are not ready, gives 0.0.
        if (frames.size() != 2)
            return 0.0;

        const auto& f = frames[0].frame;
        // Base frequency times the vibrato factor exp(vibrato * envelope), times the deviation
        // only when final is set. It is converted to a key number: 440 Hz gives 69 and 880 Hz
        // gives 81. A frequency of zero or below gives 0.0.
        const double hz = f.basePitch * std::exp ((double) f.vibrato * f.vibratoEnvelope) * (final ? f.pitchDeviation : 1.0f);
        return hz > 0.0 ? 69.0 + 12.0 * std::log2 (hz / 440.0) : 0.0;
    }

    float yOf (double pitch)
    {
        const auto& c = coordinator();
        // The centre of the key row for pitch, with fractions interpolated linearly. For example,
        // topPitch 72, keyHeight 10 and pitch 60 give 120 + 5 = 125. The zero-cent test relies on
        // the canvas reading y the same way.
        return (float) ((c.topPitch - pitch) * c.keyHeight + (int) (c.keyHeight * 0.5));
    }

    Project project;
    EditHistory history;
    // Members are built in declaration order, so project and history exist before the harness, and
    // the harness before the canvas that takes its coordinator.
    std::unique_ptr<NoteAreaHarness> harness = std::make_unique<NoteAreaHarness> (project, history, true);
    PitchCanvas canvas { &harness->area.getCoordinator() };
    StrokeRecorder recorder;
};
}

TEST (PitchCanvas, AStrokeAlongThePitchWithoutDeviationGivesZeroCents)
{
    CanvasFixture f;
    std::vector<juce::Point<float>> points;

    // One point per pixel from 20 to 580, each on the row of the pitch without deviation under it.
    for (int x = 20; x <= 580; ++x)
        points.push_back ({ (float) x, f.yOf (f.baselineAt ((float) x)) });

    stroke (f.canvas, points);

    ASSERT_EQ (f.recorder.strokes.size(), 1u);
    const auto& sent = f.recorder.strokes[0];
    EXPECT_EQ (sent.size(), points.size());   // every point lies over a note

    double worst = 0.0;

    // A sent point's pitch is a deviation in cents from the pitch without deviation. A stroke
    // drawn exactly on that pitch should stay under a hundredth of a cent.
    for (const auto& p : sent)
        worst = std::max (worst, (double) std::abs (p.pitch));

    EXPECT_LT (worst, 0.01);
    // Once the stroke has been sent, the canvas keeps no points of its own.
    EXPECT_TRUE (f.canvas.getPoints().empty());

    // A stroke a semitone above it is 100 cents everywhere.
    points.clear();

    for (int x = 20; x <= 580; x += 7)
        points.push_back ({ (float) x, f.yOf (f.baselineAt ((float) x) + 1.0) });

    stroke (f.canvas, points);
    ASSERT_EQ (f.recorder.strokes.size(), 2u);

    for (const auto& p : f.recorder.strokes[1])
        EXPECT_NEAR (p.pitch, 100.0f, 0.01f);
}

TEST (PitchCanvas, AStrokeAlongTheFinalPitchGivesTheDeviationThere)
{
    CanvasFixture f;
    // A constant 50-cent pitchDelta line over all three notes, 0 to 6Q. The buffer is invalidated
    // and recomputed so that the frames carry this deviation before the stroke is traced along the
    // final pitch.
    f.project.getTrack (0)->drawParameterLine (pitchDelta, 0, 50.0f, 6 * Q, 50.0f);
    f.harness->getBuffer (0)->invalidate (0.0, 10.0);
    f.harness->requestAllFrames();
    f.harness->waitForAllFrames();

    std::vector<juce::Point<float>> points;

    for (int x = 20; x <= 580; x += 3)
        points.push_back ({ (float) x, f.yOf (f.baselineAt ((float) x, true)) });

    stroke (f.canvas, points);
    ASSERT_EQ (f.recorder.strokes.size(), 1u);
    EXPECT_EQ (f.recorder.strokes[0].size(), points.size());

    // A stroke drawn along the final pitch reports the deviation already there, 50 cents, so what
    // is sent is measured from the pitch without deviation.
    for (const auto& p : f.recorder.strokes[0])
        EXPECT_NEAR (p.pitch, 50.0f, 0.01f);
}

TEST (PitchCanvas, StrokesTurningBackAndVerticalDrags)
{
    CanvasFixture f;
    // Row A is pitch 62 and row B is pitch 60. The press is on row A at x = 100.
    const float yA = f.yOf (62.0), yB = f.yOf (60.0);
    const juce::Point<float> down (100.0f, yA);
    f.canvas.mouseDown (mouseAt (f.canvas, down, down));

    // Ten drags from 110 to 200 plus the press make eleven points.
    for (int x = 110; x <= 200; x += 10)
        f.canvas.mouseDrag (mouseAt (f.canvas, { (float) x, yA }, down));

    EXPECT_EQ (f.canvas.getPoints().size(), 11u);

    // Back to 150 at another pitch: the points from 150 up to (not
    // including) 200 lie on the line between the two mouse positions.
    f.canvas.mouseDrag (mouseAt (f.canvas, { 150.0f, yB }, down));
    auto points = f.canvas.getPoints();
    // Dragging back over ticks that are already stroked replaces points rather than adding them,
    // so the count stays at eleven.
    ASSERT_EQ (points.size(), 11u);

    const auto a = f.canvas.pointAt ({ 200.0f, yA }), b = f.canvas.pointAt ({ 150.0f, yB });

    for (const auto& p : points)
    {
        // Points before b and at or after a keep a's pitch, 62. Between b and a the pitch runs
        // linearly from b.pitch at b.ticks to a.pitch at a.ticks. For example, at the tick halfway
        // between x 150 and x 200 the expected pitch is 61.
        const float expected = p.ticks < b.ticks ? a.pitch
                             : p.ticks >= a.ticks ? a.pitch
                             : (float) (p.ticks - a.ticks) / (float) (b.ticks - a.ticks) * (b.pitch - a.pitch) + a.pitch;
        // On failure the position is printed in quarters.
        EXPECT_NEAR (p.pitch, expected, 1.0e-4f) << p.ticks / (double) Q;
    }

    // The same ticks again: only that point's pitch changes.
    f.canvas.mouseDrag (mouseAt (f.canvas, { 150.0f, f.yOf (58.0) }, down));
    points = f.canvas.getPoints();
    EXPECT_EQ (points.size(), 11u);
    // Only the point at exactly these ticks should move to 58; the other ten keep the values they
    // had after the turn back.
    const auto at150 = f.canvas.pointAt ({ 150.0f, 0.0f }).ticks;

    for (const auto& p : points)
        if (p.ticks == at150)
            EXPECT_NEAR (p.pitch, 58.0f, 1.0e-4f);

    // The stroke is sent only on release, as a single curve.
    f.canvas.mouseUp (mouseAt (f.canvas, { 150.0f, f.yOf (58.0) }, down));
    ASSERT_EQ (f.recorder.strokes.size(), 1u);
    EXPECT_EQ (f.recorder.strokes[0].size(), 11u);   // one curve over the stroke's span

    // Whatever order the mouse took, the sent points are strictly ascending in ticks.
    for (size_t i = 1; i < f.recorder.strokes[0].size(); ++i)
        EXPECT_LT (f.recorder.strokes[0][i - 1].ticks, f.recorder.strokes[0][i].ticks);
}

TEST (PitchCanvas, ARightButtonStrokeSendsTwoZeroPoints)
{
    CanvasFixture f;
    // The right button drags right to left with changing y. Only the horizontal span counts: it is
    // sent as two zero-cent points at its ends, in ascending ticks. With this coordinator's scale,
    // x 200 and x 300 fall on 2Q and 3Q.
    stroke (f.canvas, { { 300.0f, 100.0f }, { 250.0f, 300.0f }, { 200.0f, 50.0f } }, rightButton());

    ASSERT_EQ (f.recorder.strokes.size(), 1u);
    const auto& sent = f.recorder.strokes[0];
    ASSERT_EQ (sent.size(), 2u);
    EXPECT_EQ (sent[0].ticks, 2 * Q);
    EXPECT_EQ (sent[1].ticks, 3 * Q);
    EXPECT_EQ (sent[0].pitch, 0.0f);
    EXPECT_EQ (sent[1].pitch, 0.0f);

    // While it lasts the canvas shows a grey band between press and pointer.
    const juce::Point<float> down (300.0f, 100.0f);
    f.canvas.mouseDown (mouseAt (f.canvas, down, down, rightButton()));
    f.canvas.mouseDrag (mouseAt (f.canvas, { 200.0f, 50.0f }, down, rightButton()));
    // Column 250 lies inside the band between the press at 300 and the pointer at 200. Columns 150
    // and 350 lie outside it and must look alike.
    const auto image = paintToImage (f.canvas);
    EXPECT_NE (image.getPixelAt (250, 400), image.getPixelAt (150, 400));
    EXPECT_EQ (image.getPixelAt (150, 400), image.getPixelAt (350, 400));
    f.canvas.mouseUp (mouseAt (f.canvas, { 200.0f, 50.0f }, down, rightButton()));
}

TEST (PitchCanvas, NothingWhenFramesAreNotReadyOrSomethingIsMissing)
{
    CanvasFixture f;
    const std::vector<juce::Point<float>> points { { 100.0f, 200.0f }, { 150.0f, 210.0f } };

    // Frames out of date (the notes changed, not recomputed yet).
    ExpressionBuffer idle (f.project.getTrack (0), 0.005);
    // A freshly built buffer for the same track has computed no frames, so the stroke yields no
    // curve and leaves no points behind.
    f.canvas.setExpressionBuffer (&idle);
    stroke (f.canvas, points);
    EXPECT_TRUE (f.recorder.strokes.empty());
    EXPECT_TRUE (f.canvas.getPoints().empty());

    f.canvas.setExpressionBuffer (f.harness->getBuffer (0));
    // Without a project the canvas sends nothing either.
    f.canvas.setProject (nullptr);
    stroke (f.canvas, points);
    EXPECT_TRUE (f.recorder.strokes.empty());

    // Over a rest (after the last note) no point is sent at all.
    f.canvas.setProject (&f.project);
    // x 650 to 750 lies past 6Q at this scale, where no note is under the stroke.
    stroke (f.canvas, { { 650.0f, 200.0f }, { 750.0f, 200.0f } });
    EXPECT_TRUE (f.recorder.strokes.empty());
}

TEST (PitchCanvas, TheParameterPanelWritesAStrokeAsOneEdit)
{
    CanvasFixture f;
    // With the panel as the canvas's listener and in freehandOverlay mode, a stroke is written
    // into the track's parameters through the agent and recorded in the fixture's history.
    ParameterPanel panel (&f.coordinator(), &f.history);
    ParameterEditingAgent agent (&f.project);
    panel.setEditingAgent (&agent);
    panel.setTrack (f.project.getTrack (0));
    panel.setEditMode (ParameterPanel::freehandOverlay);
    f.canvas.setListener (&panel);

    std::vector<juce::Point<float>> points;

    // Half a semitone above the pitch without deviation, which is 50 cents.
    for (int x = 50; x <= 150; x += 10)
        points.push_back ({ (float) x, f.yOf (f.baselineAt ((float) x) + 0.5) });

    stroke (f.canvas, points);

    // The whole stroke is a single parameter record, so a single undo removes all of it.
    ASSERT_EQ (f.history.size(), 1);
    EXPECT_NE (dynamic_cast<const ParameterEditingRecord*> (f.history.getRecord (0)), nullptr);
    // The parameter sample under x = 100 is its ticks divided by defaultParameterInterval. Undo
    // must bring it back to exactly 0 and redo back to about 50.
    const int sample = (int) (f.canvas.pointAt ({ 100.0f, 0.0f }).ticks / defaultParameterInterval);
    EXPECT_NEAR (panel.getSampleValue (sample, false), 50.0f, 0.5f);

    f.history.undo();
    EXPECT_EQ (panel.getSampleValue (sample, false), 0.0f);
    f.history.redo();
    EXPECT_NEAR (panel.getSampleValue (sample, false), 50.0f, 0.5f);
}

} // namespace PitchCanvasTest_cpp
