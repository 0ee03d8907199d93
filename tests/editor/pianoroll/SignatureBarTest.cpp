// The signature bar's gestures on a real project and edit history: adding,
// editing and deleting time signatures and tempo markers, their undo and
// redo, and the skipped records whose marker or signature is gone.

#include "editor/panels/PanelTestSupport.h"

#include "model/EditHistory.h"
#include "pianoroll/PianoRollSignatureBar.h"
#include "ui/ModalShow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace SignatureBarTest_cpp
{

namespace
{
constexpr juce::int64 Q = ticksPerQuarterNote;

struct BarRecorder : public PianoRollSignatureBar::Listener
{
    // Each override appends to its own vector, so a test can compare the exact order and count of
    // calls of one kind; calls of different kinds are kept apart.
    void signatureBarClicked (double q, bool held) override { clicks.push_back ({ q, held }); }
    void markersRepaintRequested (int measure) override { repaints.push_back (measure); }
    void tempoChanged (juce::int64 position) override { tempos.push_back (position); }

    std::vector<std::pair<double, bool>> clicks;
    std::vector<int> repaints;
    std::vector<juce::int64> tempos;
};

// 100 pixels per quarter, 1000 by 40 pixels: the upper half is y < 20.
struct BarFixture
{
    // Wires the recorder and history into the bar and replaces both dialogs with lambdas, so a
    // gesture never opens a window. Each lambda records what the bar offered, with its isNew flag,
    // before writing the answer. An answer of zero or less cancels and leaves the marker or
    // signature as offered.
    BarFixture()
    {
        bar.setListener (&recorder);
        bar.setEditHistory (&history);
        bar.setSize (1000, 40);
        bar.tempoMarkerDialog = [this] (TempoMarker& m, bool isNew)
        {
            // Pushed before the tempo is overwritten, so tests see the tempo the bar proposed
            // (e.g. 120 in force at quarter 3.7), not the answer.
            tempoAsked.push_back ({ m, isNew });

            if (tempoAnswer <= 0.0)
                return false;

            m.beatPerMinute = tempoAnswer;
            return true;
        };
        bar.timeSignatureDialog = [this] (TimeSignature& s, bool isNew)
        {
            meterAsked.push_back ({ s, isNew });

            if (meterAnswer.first <= 0)
                return false;

            s.beatPerMeasure = meterAnswer.first;
            s.beatGranularity = meterAnswer.second;
            return true;
        };
    }

    void doubleClick (int x, int y)
    {
        const juce::Point<float> p ((float) x, (float) y);
        // Left button with a click count of 2, as a double click arrives.
        bar.mouseDoubleClick (mouseAt (bar, p, p, leftButton(), 2));
    }

    // A right press answered with the menu's "Delete" when it is enabled
    // and choose is set; returns whether the item was enabled (-1: no menu).
    int rightPress (int x, int y, bool choose)
    {
        // Stays -1 when the handler never runs, i.e. the bar showed no menu at all.
        int enabled = -1;
        ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
        {
            auto* item = ModalShow::findMenuItem (*r.menu, "Delete");
            enabled = item != nullptr && item->isEnabled ? 1 : 0;
            // Answers 1 only when Delete exists, is enabled and choose is set; any other case
            // answers 0 and nothing is deleted.
            return enabled == 1 && choose ? 1 : 0;
        });

        const juce::Point<float> p ((float) x, (float) y);
        bar.mouseDown (mouseAt (bar, p, p, rightButton()));
        return enabled;
    }

    juce::String tempoMap() const
    {
        juce::StringArray s;

        // Positions are divided by Q in integer division, so only whole quarters print exactly. A
        // whole tempo prints without decimals: 140.0 gives "140", 75.5 gives "75.5".
        for (const auto& m : project.getTempoMarkers())
            s.add (juce::String (m.position / Q) + ":" + (m.beatPerMinute == std::floor (m.beatPerMinute)
                                                              ? juce::String ((int) m.beatPerMinute)
                                                              : juce::String (m.beatPerMinute)));

        return s.joinIntoString (" ");
    }

    // Measures are zero based, as the project stores them: the default signature prints as
    // "0:4/4".
    juce::String meterMap() const
    {
        juce::StringArray s;

        for (const auto& t : project.getTimeSignatures())
            s.add (juce::String (t.measure) + ":" + juce::String (t.beatPerMeasure) + "/" + juce::String (t.beatGranularity));

        return s.joinIntoString (" ");
    }

    Project project;
    EditHistory history;
    Coordinator coordinator;
    BarRecorder recorder;
    // Declared after the project, history, coordinator and recorder, so the bar is built from
    // members that already exist and is destroyed before them.
    PianoRollSignatureBar bar { coordinator, &project };

    // Both answers start at zero, so dialogs cancel unless a test sets an answer.
    double tempoAnswer = 0.0;
    std::pair<int, int> meterAnswer { 0, 0 };
    std::vector<std::pair<TempoMarker, bool>> tempoAsked;
    std::vector<std::pair<TimeSignature, bool>> meterAsked;
};
}

TEST (SignatureBar, ANewMarkerOnAnExistingOneIsAChangeThatUndoesToItsTempo)
{
    BarFixture f;
    f.project.addTempoMarker (new TempoMarker (4 * Q, 90.0));

    f.tempoAnswer = 140.0;
    // Lower half (y 30 >= 20) picks tempo markers; 370 px at 100 px per quarter is quarter 3.7,
    // rounded to 4 where a marker already stands.
    f.doubleClick (370, 30);   // quarter 3.7: snaps to quarter 4

    ASSERT_EQ (f.tempoAsked.size(), 1u);
    EXPECT_TRUE (f.tempoAsked[0].second);
    EXPECT_EQ (f.tempoAsked[0].first.position, 4 * Q);
    EXPECT_EQ (f.tempoAsked[0].first.beatPerMinute, 120.0);   // the tempo in force at 3.7
    EXPECT_EQ (f.tempoMap(), "0:120 4:140");
    EXPECT_EQ (f.recorder.tempos, std::vector<juce::int64> { 4 * Q });

    ASSERT_EQ (f.history.size(), 1);
    auto* r = dynamic_cast<const TempoMarkerEditingRecord*> (f.history.getRecord (0));
    ASSERT_NE (r, nullptr);
    // Because a marker already stood at quarter 4, the record is a change from 90 to 140, not an
    // addition, even though the dialog was told isNew.
    EXPECT_EQ (r->kind, (int) TempoMarkerEditingRecord::changed);
    EXPECT_EQ (r->before, TempoMarker (4 * Q, 90.0));
    EXPECT_EQ (r->after, TempoMarker (4 * Q, 140.0));

    // Undo, redo, undo again checks that the record can be replayed in both directions more than
    // once.
    f.history.undo();
    EXPECT_EQ (f.tempoMap(), "0:120 4:90");
    f.history.redo();
    EXPECT_EQ (f.tempoMap(), "0:120 4:140");
    f.history.undo();
    EXPECT_EQ (f.tempoMap(), "0:120 4:90");
}

TEST (SignatureBar, GesturesOnTheProject)
{
    // Each step runs on the project the steps before it left; after each the
    // maps, the records added and the listener calls are checked, then undo
    // and redo of that step's record.
    struct Step
    {
        const char* name;
        std::function<void (BarFixture&)> gesture;
        const char* tempoMap;
        const char* meterMap;
        // In the table below, 1 goes with edits, 2 with new markers or signatures and 3 with
        // deletions.
        int recordKind;          // 0: no record
        const char* calls;       // "t<quarter>" tempoChanged, "m<measure>" markersRepaintRequested
        const char* undoneTempoMap;
        const char* undoneMeterMap;
    };

    // Traced at 100 px per quarter: x 250 is quarter 2.5, rounded up to 3. A tempo label spans one
    // quarter from its marker, so x 390 and x 310 hit the label of the marker at 3. Upper half (y
    // 5): x 950 is quarter 9.5, the second beat of measure 2 (which starts at quarter 8), so
    // nothing happens. x 810 and 820 lie in that measure's first beat. x 650 in the lower half
    // hits no label, so no menu appears.
    const Step steps[] = {
        { "new marker: halves round up", [] (BarFixture& f) { f.tempoAnswer = 100.0; f.doubleClick (250, 30); },
          "0:120 3:100", "0:4/4", 2, "t3", "0:120", "0:4/4" },
        { "cancelled marker", [] (BarFixture& f) { f.tempoAnswer = 0.0; f.doubleClick (520, 30); },
          "0:120 3:100", "0:4/4", 0, "", nullptr, nullptr },
        { "edit the marker's tempo on its label", [] (BarFixture& f) { f.tempoAnswer = 75.5; f.doubleClick (390, 30); },
          "0:120 3:75.5", "0:4/4", 1, "t3", "0:120 3:100", "0:4/4" },
        { "the first marker cannot be deleted", [] (BarFixture& f) { EXPECT_EQ (f.rightPress (20, 30, true), 0); },
          "0:120 3:75.5", "0:4/4", 0, "", nullptr, nullptr },
        { "delete a marker", [] (BarFixture& f) { EXPECT_EQ (f.rightPress (310, 30, true), 1); },
          "0:120", "0:4/4", 3, "t3", "0:120 3:75.5", "0:4/4" },
        { "a signature in the second beat of a measure: nothing", [] (BarFixture& f) { f.meterAnswer = { 3, 4 }; f.doubleClick (950, 5); },
          "0:120", "0:4/4", 0, "", nullptr, nullptr },
        { "new signature in the first beat of measure 3", [] (BarFixture& f) { f.meterAnswer = { 3, 4 }; f.doubleClick (810, 5); },
          "0:120", "0:4/4 2:3/4", 2, "m2", "0:120", "0:4/4" },
        { "edit it on its label", [] (BarFixture& f) { f.meterAnswer = { 6, 8 }; f.doubleClick (820, 5); },
          "0:120", "0:4/4 2:6/8", 1, "m2", "0:120", "0:4/4 2:3/4" },
        { "cancelled signature dialog", [] (BarFixture& f) { f.meterAnswer = { 0, 0 }; f.doubleClick (820, 5); },
          "0:120", "0:4/4 2:6/8", 0, "", nullptr, nullptr },
        { "the first signature cannot be deleted", [] (BarFixture& f) { EXPECT_EQ (f.rightPress (10, 5, true), 0); },
          "0:120", "0:4/4 2:6/8", 0, "", nullptr, nullptr },
        { "delete a signature: no listener call", [] (BarFixture& f) { EXPECT_EQ (f.rightPress (810, 5, true), 1); },
          "0:120", "0:4/4", 3, "", "0:120", "0:4/4 2:6/8" },
        { "a right press away from any label: no menu", [] (BarFixture& f) { EXPECT_EQ (f.rightPress (650, 30, true), -1); },
          "0:120", "0:4/4", 0, "", nullptr, nullptr },
    };

    // One fixture for all steps: each step starts from the maps the step before it left, after its
    // own undo and redo.
    BarFixture f;

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.name);
        const int before = f.history.size();
        // Only tempo and repaint calls are cleared; playhead clicks are never produced by these
        // gestures.
        f.recorder.tempos.clear();
        f.recorder.repaints.clear();
        s.gesture (f);

        EXPECT_EQ (f.tempoMap(), s.tempoMap);
        EXPECT_EQ (f.meterMap(), s.meterMap);

        juce::String calls;

        // Tempo calls are listed before repaint calls, so the order between the two kinds is not
        // checked.
        for (auto t : f.recorder.tempos)
            calls << "t" << (int) (t / Q);

        for (auto m : f.recorder.repaints)
            calls << "m" << m;

        EXPECT_EQ (calls, juce::String (s.calls));

        if (s.recordKind == 0)
        {
            // Steps without a record never reach undo, so their undone maps stay null.
            EXPECT_EQ (f.history.size(), before);
            continue;
        }

        ASSERT_EQ (f.history.size(), before + 1);
        const auto* r = f.history.getRecord (before);
        // The kind is read from whichever of the two record types the gesture added.
        const int kind = dynamic_cast<const TempoMarkerEditingRecord*> (r) != nullptr
                             ? dynamic_cast<const TempoMarkerEditingRecord*> (r)->kind
                             : dynamic_cast<const TimeSignatureEditingRecord*> (r)->kind;
        EXPECT_EQ (kind, s.recordKind);
        // The record must point back at the bar, which is the listener the history notifies on
        // undo and redo.
        EXPECT_EQ (r->listener, &f.bar);

        f.history.undo();
        EXPECT_EQ (f.tempoMap(), s.undoneTempoMap);
        EXPECT_EQ (f.meterMap(), s.undoneMeterMap);
        // Redo restores the step's result, which the next step relies on.
        f.history.redo();
        EXPECT_EQ (f.tempoMap(), s.tempoMap);
        EXPECT_EQ (f.meterMap(), s.meterMap);
    }
}

TEST (SignatureBar, RecordsWhoseMarkerOrSignatureIsGoneAreSkipped)
{
    BarFixture f;
    f.meterAnswer = { 3, 4 };
    // Upper half at quarter 8.1 adds 3/4 at measure 2; the next click, in the lower half at
    // quarter 4.0, adds a 90 bpm marker there.
    f.doubleClick (810, 5);
    f.tempoAnswer = 90.0;
    f.doubleClick (400, 30);
    ASSERT_EQ (f.history.size(), 2);

    // Removed behind the history's back: undoing the additions finds nothing.
    f.project.removeTempoMarker (f.project.getTempoMarkerAt (4 * Q));
    f.project.removeTimeSignature (f.project.findTimeSignatureAtMeasure (2));
    f.recorder.tempos.clear();
    f.recorder.repaints.clear();

    // Both records find their marker or signature missing: the maps stay as they are and no
    // listener call is made.
    f.history.undo();
    f.history.undo();
    EXPECT_TRUE (f.recorder.tempos.empty());
    EXPECT_TRUE (f.recorder.repaints.empty());
    EXPECT_EQ (f.tempoMap(), "0:120");
    EXPECT_EQ (f.meterMap(), "0:4/4");
}

TEST (SignatureBar, LeftButtonMovesThePlayhead)
{
    BarFixture f;
    // With the view starting at quarter 2, x 150 is quarter 3.5, x 250 is 4.5 and x 300 is 5.0.
    f.coordinator.leftQuarter = 2.0;
    const juce::Point<float> down (150.0f, 10.0f);
    f.bar.mouseDown (mouseAt (f.bar, down, down));
    f.bar.mouseDrag (mouseAt (f.bar, { 250.0f, 10.0f }, down));
    f.bar.mouseUp (mouseAt (f.bar, { 300.0f, 10.0f }, down));

    // Press and drag report held as true, the release reports false; a playhead move adds no
    // history record.
    const std::vector<std::pair<double, bool>> expected { { 3.5, true }, { 4.5, true }, { 5.0, false } };
    EXPECT_EQ (f.recorder.clicks, expected);
    EXPECT_EQ (f.history.size(), 0);
}

TEST (SignatureBar, LabelsAndHitTests)
{
    BarFixture f;
    f.project.addTimeSignature (new TimeSignature (2, 3, 4));
    f.project.addTempoMarker (new TempoMarker (5 * Q, 90.0));

    // Measure 2 (shown as 3) starts at quarter 8 and has its own label over
    // its first beat; measure 3 starts at quarter 11.
    int measure = -1;
    // x 850 is quarter 8.5, inside the first beat of measure 2, where its label sits; x 910
    // (quarter 9.1) is past it.
    EXPECT_NE (f.bar.findTimeSignatureAt (850, true, &measure), nullptr);
    EXPECT_EQ (measure, 2);
    EXPECT_EQ (f.bar.findTimeSignatureAt (910, true), nullptr);
    EXPECT_EQ (f.bar.findTimeSignatureAt (1150, true), nullptr);         // measure 3 has no label
    // With false, the lookup finds the signature in force at measure 3 even though no label stands
    // there.
    EXPECT_NE (f.bar.findTimeSignatureAt (1150, false, &measure), nullptr);
    EXPECT_EQ (measure, 3);
    // The marker at quarter 5 owns pixels 500 to 599: one quarter wide, its end excluded.
    EXPECT_EQ (f.bar.findTempoMarkerAt (499), nullptr);
    EXPECT_NE (f.bar.findTempoMarkerAt (500), nullptr);
    EXPECT_NE (f.bar.findTempoMarkerAt (599), nullptr);
    EXPECT_EQ (f.bar.findTempoMarkerAt (600), nullptr);

    // Bar lines over the full height at measures 2 (x 800) and 3 (x 1100
    // is beyond the bar), none between; a view at the end of time paints.
    auto image = paintToImage (f.bar);
    // Bar lines are white at measure starts: 800 is quarter 8 (measure 2) and 400 is quarter 4
    // (measure 1).
    EXPECT_EQ (image.getPixelAt (800, 35), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (400, 35), juce::Colours::white);
    EXPECT_NE (image.getPixelAt (850, 35), juce::Colours::white);
    // A view this far right must still give a valid image.
    f.coordinator.leftQuarter = 1.3e10;
    image = paintToImage (f.bar);
    EXPECT_TRUE (image.isValid());

    // Exactly half a quarter rounds up and one tick less rounds down.
    EXPECT_EQ (PianoRollSignatureBar::roundTicksToQuarter (Q / 2 - 1), 0);
    EXPECT_EQ (PianoRollSignatureBar::roundTicksToQuarter (Q / 2), Q);
}

// The bar lines painted for a view: one at every measure start in view that
// lies on the grid of sixteenths of a quarter (measures of 1/128 notes start
// between), across changes of meter.
TEST (SignatureBar, BarLinesOfAView)
{
    struct Case
    {
        const char* name;
        double leftQuarter;
        std::vector<TimeSignature> signatures;   // besides 4/4 at measure 0
        std::vector<int> lines;                  // x of the bar lines
    };

    // Worked lines: starting at quarter 1.3, measures at 4 and 8 give x 270 and 670. 3/4 from
    // quarter 8, seen from quarter 6, gives 200, 500 and 800. 7/8 measures are 3.5 quarters long.
    // For 33/128, a measure is 16.5 sixteenths long, so only every other start (quarter 4, 6.0625,
    // …) is on the grid. These are 206.25 px apart.
    const std::vector<Case> cases {
        { "4/4 from the start", 0.0, {}, { 0, 400, 800 } },
        { "view from inside a measure", 1.3, {}, { 270, 670 } },
        { "3/4 from measure 2", 6.0, { TimeSignature (2, 3, 4) }, { 200, 500, 800 } },
        { "7/8", 0.0, { TimeSignature (0, 7, 8) }, { 0, 350, 700 } },
        // 33/128 from quarter 4: measures of 1.03125 quarters, every other
        // one starting between two sixteenths of a quarter.
        { "33/128 from measure 1", 3.0, { TimeSignature (1, 33, 128) }, { 100, 306, 512, 718, 925 } },
    };

    for (const auto& c : cases)
    {
        BarFixture f;

        for (const auto& s : c.signatures)
        {
            // Measure 0 already holds 4/4, so a case for it changes that signature's meter rather
            // than adding a second one.
            if (s.measure == 0)
                f.project.setMeter (f.project.getTimeSignature (0), s.beatPerMeasure, s.beatGranularity);
            else
                f.project.addTimeSignature (new TimeSignature (s));
        }

        f.coordinator.pixelsPerQuarter = 100.0;
        f.coordinator.leftQuarter = c.leftQuarter;
        const auto image = paintToImage (f.bar);
        std::vector<int> lines;

        // Lines are found by scanning the bottom row for white pixels.
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, image.getHeight() - 1) == juce::Colours::white)
                lines.push_back (x);

        EXPECT_EQ (lines, c.lines) << c.name;
    }
}

TEST (SignatureBarThreads, TempoEditsWhileAnotherThreadConverts)
{
    // Tempo and meter change only through the project's time-map
    // operations: a reader converting positions meanwhile sees whole maps.
    BarFixture f;
    std::atomic<bool> stop { false };
    std::atomic<int> conversions { 0 };

    std::thread reader ([&]
    {
        while (! stop)
        {
            const double s = f.project.ticksToSeconds (16 * Q);
            EXPECT_TRUE (std::isfinite (s) && s > 0.0);
            f.project.measureToTicks (5);
            ++conversions;
        }
    });

    // Waits until the reader has converted once, so the edits below overlap its reads.
    while (conversions.load() == 0)
        std::this_thread::yield();

    for (int i = 0; i < 40; ++i)
    {
        // Per pass: the click at quarter 4 adds or changes the marker there and the click at 410
        // hits its label; the signature at measure 2 is then added or edited, and the last record
        // is undone and redone.
        f.tempoAnswer = 60.0 + i;
        f.doubleClick (400, 30);
        f.doubleClick (410, 30);
        f.meterAnswer = { 2 + i % 5, 4 };
        f.doubleClick (810, 5);
        f.history.undo();
        f.history.redo();
    }

    // Undoing every record must bring back the default maps.
    while (f.history.getCursor() > 0)
        f.history.undo();

    stop = true;
    reader.join();
    EXPECT_GT (conversions.load(), 0);
    EXPECT_EQ (f.tempoMap(), "0:120");
    EXPECT_EQ (f.meterMap(), "0:4/4");
}

TEST (SignatureBar, TheEditorsDialogsAnsweredThroughTheShowStep)
{
    Project project;
    EditHistory history;
    Coordinator coordinator;
    // No dialog lambdas are set here, so the bar's own alert windows go through ModalShow and the
    // handler fills them in.
    PianoRollSignatureBar bar (coordinator, &project);
    bar.setEditHistory (&history);
    bar.setSize (1000, 40);

    juce::StringArray titles;
    juce::String beats = "140", granularity = "8";
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        if (r.kind != ModalShow::Kind::alert)
            return 0;

        titles.add (r.alert->getName());

        // Checked first because only the signature dialog has "beatGR"; the tempo dialog has just
        // "beatPM".
        if (auto* e = r.alert->getTextEditor ("beatGR"))
        {
            r.alert->getTextEditor ("beatPM")->setText (beats);
            e->setText (granularity);
        }
        else if (auto* t = r.alert->getTextEditor ("beatPM"))
        {
            t->setText (beats);
        }

        return 1;
    });

    const juce::Point<float> lower (370.0f, 30.0f), upper (410.0f, 5.0f);
    bar.mouseDoubleClick (mouseAt (bar, lower, lower, leftButton(), 2));
    beats = "6";
    // Upper half at quarter 4.1 is the first beat of measure 1, so the signature lands there as
    // 6/8.
    bar.mouseDoubleClick (mouseAt (bar, upper, upper, leftButton(), 2));

    EXPECT_EQ (titles, (juce::StringArray { "Edit Tempo Marker", "Edit Time Signature" }));
    EXPECT_EQ (project.getTempoAt (4 * Q).beatPerMinute, 140.0);
    ASSERT_NE (project.findTimeSignatureAtMeasure (1), nullptr);
    EXPECT_EQ (project.findTimeSignatureAtMeasure (1)->beatPerMeasure, 6);
    EXPECT_EQ (project.findTimeSignatureAtMeasure (1)->beatGranularity, 8);
    EXPECT_EQ (history.size(), 2);
}

} // namespace SignatureBarTest_cpp
