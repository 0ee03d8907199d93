// The parameter panel's strokes, turned into curve samples and one record
// each, and their undo and redo through the editing agent, on a real track
// and edit history.

#include "editor/panels/PanelTestSupport.h"

#include "model/EditHistory.h"
#include "panels/DetachablePanelComponent.h"
#include "pianoroll/ParameterPanel.h"
#include "ui/ExtendedColourScheme.h"
#include "ui/ModalShow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace ParameterPanelTest_cpp
{

namespace
{
using Samples = std::map<int, float>;

// Collects every range and track index the editing agent reports, so a test can check which
// notifications an undo produced.
struct RangeRecorder : public ParameterEditingAgent::Listener
{
    void parameterRangeChanged (TimeRange r) override { ranges.push_back (r); }
    void parameterTrackSelected (int index) override { selected.push_back (index); }

    std::vector<TimeRange> ranges;
    std::vector<int> selected;
};

// 128 pixels per quarter: one pixel is one sample of the default interval.
// 400 by 200 pixels: pitch deviation is 300 - 3 y cents.
struct PanelFixture
{
    // Wires the panel to the agent, and the agent to this project and recorder, then shows track
    // 0, so strokes on the panel write into track 0 and are recorded in the history.
    PanelFixture()
    {
        coordinator.pixelsPerQuarter = 128.0;
        agent.project = &project;
        agent.listener = &recorder;
        panel.setEditingAgent (&agent);
        panel.setSize (400, 200);
        panel.setTrack (project.getTrack (0));
    }

    Track& track() { return *project.getTrack (0); }

    // The curve: a missing sample counts as 0, so stored zeros are left out.
    Samples samples (int kind)
    {
        // The curve is read under the track's parameter read lock.
        const juce::ScopedReadLock lock (track().getParameterLock());
        Samples s;

        for (const auto& [index, value] : track().getParameterCurve (kind))
            if (value != 0.0f)
                s[index] = value;

        return s;
    }

    // Counts only the history's ParameterEditingRecord entries; records of any other kind are
    // skipped by the dynamic_cast.
    int countParameterRecords() const
    {
        int n = 0;

        for (int i = 0; i < history.size(); ++i)
            n += dynamic_cast<const ParameterEditingRecord*> (history.getRecord (i)) != nullptr ? 1 : 0;

        return n;
    }

    Project project;
    EditHistory history;
    Coordinator coordinator;
    ParameterEditingAgent agent;
    RangeRecorder recorder;
    ParameterPanel panel { &coordinator, &history };
};

juce::Point<float> at (float x, float y) { return { x, y }; }

// The same samples with values within 1e-4 (line values are float
// arithmetic).
::testing::AssertionResult sameSamples (const Samples& actual, const Samples& expected)
{
    // With equal sizes, finding every expected index in actual proves that both maps have the same
    // keys.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " samples, expected " << expected.size();

    for (const auto& [index, value] : expected)
    {
        auto it = actual.find (index);

        if (it == actual.end())
            return ::testing::AssertionFailure() << "sample " << index << " missing";

        if (std::abs (it->second - value) > 1.0e-4f)
            return ::testing::AssertionFailure() << "sample " << index << ": " << it->second << ", expected " << value;
    }

    return ::testing::AssertionSuccess();
}

// Both ends are inclusive: constantRun (0, 20, 100) gives 21 samples.
Samples constantRun (int from, int to, float value)
{
    Samples s;

    for (int i = from; i <= to; ++i)
        s[i] = value;

    return s;
}
}

//==============================================================================
TEST (ParameterPanel, StrokesBecomeSamplesAndOneRecordThatUndoesExactly)
{
    struct Case
    {
        const char* name;
        int mode;
        int parameter;
        double pixelsPerQuarter;
        double leftQuarter;
        Samples initial;
        std::vector<juce::Point<float>> points;
        bool rightButton;
        Samples expected;
    };

    // x 10 is sample 40 at 0 cents (y 100), and x 20 is sample 80 at 300 cents (y 0), so each
    // sample adds 300 / 40 = 7.5; sample 40 is 0 and therefore absent.
    Samples lineLow;   // 32 px per quarter: a pixel is four samples

    for (int s = 41; s <= 80; ++s)
        lineLow[s] = 7.5f * (float) (s - 40);

    // Sample 128 is x 0; x -10 (sample 118) is -150 cents and x 10 (sample 138) is 150, so the
    // slope is 15 per sample, and sample 128 is 0 and absent.
    Samples lineOutside;   // left quarter 1: x -10 is sample 118

    for (int s = 118; s <= 138; ++s)
        if (s != 128)
            lineOutside[s] = 15.0f * (float) (s - 128);

    // Erasing from x 5 to x 8 removes samples 5 through 8 from the run of 100s.
    Samples erased = constantRun (0, 20, 100.0f);

    for (int s = 5; s <= 8; ++s)
        erased.erase (s);

    // Freehand worked example: the press at (10, 50) writes 150, the drag to (14, 150) draws a
    // line to -150 (11: 75, 12: 0, 13: -75), and the drag back to (12, 0) draws from 14 to 300,
    // replacing 13 with 75 and 12 with 300. In the clamp case y -40 would be 420 and y 260 would
    // be -480; they become 300 and -300, and sample 4 ends at 0, so it is left out. In line mode
    // only the last drag point counts: the line from 10 to 30 is replaced by the one from 10 to
    // 20.
    const Case cases[] = {
        // Freehand: the press sets its sample, each drag step a line; going
        // back over samples replaces them.
        { "freehand forth and back", ParameterPanel::freehand, pitchDelta, 128.0, 0.0, {},
          { at (10, 50), at (14, 150), at (12, 0) }, false,
          { { 10, 150.0f }, { 11, 75.0f }, { 12, 300.0f }, { 13, 75.0f }, { 14, -150.0f } } },
        { "freehand clamps to the range", ParameterPanel::freehand, pitchDelta, 128.0, 0.0, {},
          { at (3, -40), at (5, 260) }, false,
          { { 3, 300.0f }, { 5, -300.0f } } },
        { "overlay mode draws alike", ParameterPanel::freehandOverlay, tension, 128.0, 0.0, {},
          { at (0, 0), at (2, 200) }, false,
          { { 0, 1.0f }, { 2, -1.0f } } },
        { "eraser", ParameterPanel::eraser, pitchDelta, 128.0, 0.0, constantRun (0, 20, 100.0f),
          { at (5, 30), at (8, 170) }, false, erased },
        { "right drag erases in line mode", ParameterPanel::line, pitchDelta, 128.0, 0.0, constantRun (0, 20, 100.0f),
          { at (5, 30), at (7, 0), at (8, 170) }, true, erased },
        { "line", ParameterPanel::line, pitchDelta, 128.0, 0.0, {},
          { at (10, 100), at (30, 50), at (20, 0) }, false,
          [] { Samples s; for (int i = 11; i <= 20; ++i) s[i] = 30.0f * (float) (i - 10); return s; }() },
        { "line below 35 px per quarter", ParameterPanel::line, pitchDelta, 32.0, 0.0, {},
          { at (10, 100), at (20, 0) }, false, lineLow },
        { "line reaching out of view", ParameterPanel::line, pitchDelta, 128.0, 1.0, {},
          { at (-10, 150), at (10, 50) }, false, lineOutside },
    };

    // Each case gets a fresh fixture, so the history holds only that case's stroke.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PanelFixture f;
        f.coordinator.pixelsPerQuarter = c.pixelsPerQuarter;
        f.coordinator.leftQuarter = c.leftQuarter;
        f.panel.setEditParameter (c.parameter);
        f.panel.setEditMode (c.mode);

        // Initial points go straight into the track, not through the panel, so they leave no
        // record.
        if (! c.initial.empty())
        {
            std::vector<std::pair<int, float>> points (c.initial.begin(), c.initial.end());
            f.track().setParameterPoints (c.parameter, points);
        }

        stroke (f.panel, c.points, c.rightButton ? rightButton() : leftButton());

        const Samples after = f.samples (c.parameter);
        EXPECT_TRUE (sameSamples (after, c.expected));
        EXPECT_FALSE (f.panel.hasPendingEdit());
        EXPECT_EQ (f.panel.getEditMode(), c.mode);
        // However many drag steps it has, a stroke becomes one record.
        ASSERT_EQ (f.history.size(), 1);
        auto* record = dynamic_cast<const ParameterEditingRecord*> (f.history.getRecord (0));
        ASSERT_NE (record, nullptr);
        EXPECT_EQ (record->kind, c.parameter);
        EXPECT_EQ (record->trackIndex, 0);
        EXPECT_EQ (record->listener, &f.agent);

        // Every recorded sample goes from its value before the stroke to its value after.
        for (const auto& [index, values] : record->changes)
        {
            // A sample missing before or after the stroke counts as 0, matching samples(), which
            // leaves zeros out.
            EXPECT_EQ (values.first, c.initial.count (index) ? c.initial.at (index) : 0.0f) << index;
            EXPECT_EQ (values.second, after.count (index) ? after.at (index) : 0.0f) << index;
        }

        // Cleared so that only the undo's notifications are checked.
        f.recorder.selected.clear();
        f.recorder.ranges.clear();
        f.history.undo();
        EXPECT_EQ (f.samples (c.parameter), c.initial);
        EXPECT_EQ (f.recorder.selected, std::vector<int> { 0 });
        ASSERT_EQ (f.recorder.ranges.size(), 1u);
        // The undo reports one range, from the first to the last changed sample index, each
        // multiplied by defaultParameterInterval to give ticks.
        EXPECT_EQ (f.recorder.ranges[0].begin, (juce::int64) record->changes.begin()->first * defaultParameterInterval);
        EXPECT_EQ (f.recorder.ranges[0].end, (juce::int64) record->changes.rbegin()->first * defaultParameterInterval);

        f.history.redo();
        EXPECT_EQ (f.samples (c.parameter), after);
    }
}

TEST (ParameterPanel, LineBelowThirtyFivePixelsWritesNothingUntilRelease)
{
    PanelFixture f;
    // 34.9 pixels per quarter lies just below the 35 at which a line is drawn during the drag.
    f.coordinator.pixelsPerQuarter = 34.9;
    f.panel.setEditMode (ParameterPanel::line);

    const auto down = at (10, 100);
    f.panel.mouseDown (mouseAt (f.panel, down, down));
    f.panel.mouseDrag (mouseAt (f.panel, at (30, 0), down));
    EXPECT_TRUE (f.panel.isLineStrokeActive());
    EXPECT_TRUE (f.samples (pitchDelta).empty());   // the press wrote 0: nothing

    // Only the release writes the line and adds its single record.
    f.panel.mouseUp (mouseAt (f.panel, at (30, 0), down));
    EXPECT_FALSE (f.panel.isLineStrokeActive());
    EXPECT_FALSE (f.samples (pitchDelta).empty());
    EXPECT_EQ (f.countParameterRecords(), 1);
}

TEST (ParameterPanel, AxisLabelClicksCycleRangesAndSwitchLinearLoudness)
{
    PanelFixture f;
    const auto leftTop = at (5, 10), rightBottom = at (390, 185);

    std::vector<juce::String> tops;

    // Each click on the left axis label advances the pitch range: 300, 600, 1200, then back to
    // 300. It draws nothing and records nothing.
    for (int i = 0; i < 4; ++i)
    {
        tops.push_back (ParameterPanel::getAxisTexts (pitchDelta, f.panel.getEditRange())[0]);
        stroke (f.panel, { leftTop });
    }

    EXPECT_EQ (tops, (std::vector<juce::String> { "300 cents", "600 cents", "1200 cents", "300 cents" }));
    EXPECT_EQ (f.history.size(), 0);
    EXPECT_TRUE (f.samples (pitchDelta).empty());

    // Loudness shown linear: the top stores 20 log10 2, the bottom -60 dB.
    f.panel.setEditParameter (loudness);
    // The click on the label switches loudness to a linear display.
    stroke (f.panel, { leftTop });
    EXPECT_TRUE (f.panel.isEditLoudnessLinear());
    EXPECT_EQ (ParameterPanel::getAxisTexts (loudness, f.panel.getEditRange()), (juce::StringArray { "2 x", "0 x", "", "" }));

    // The top of the panel (y 0) stores 20 log10 2, about 6.0206 dB, and the bottom (y 200) stores
    // -60 dB; each click is its own record.
    stroke (f.panel, { at (200, 0) });
    stroke (f.panel, { at (210, 200) });
    EXPECT_NEAR (f.panel.getSampleValue (200, false), 6.0206, 1.0e-4);
    EXPECT_NEAR (f.panel.getSampleValue (210, false), -60.0, 1.0e-4);
    EXPECT_EQ (f.countParameterRecords(), 2);

    // The right axis cycles the display range only when it shows pitch deviation.
    f.panel.setDisplayParameter (pitchDelta);
    // The right label cycles the display range, since the display parameter is now pitch
    // deviation.
    stroke (f.panel, { rightBottom });
    EXPECT_EQ (f.panel.getDisplayRange(), juce::Range<float> (-600.0f, 600.0f));

    // Below 100 pixels the label places are stroke places.
    f.panel.setEditParameter (pitchDelta);
    // At 99 pixels there are no labels, so the click at leftTop draws, adding the third record.
    f.panel.setSize (400, 99);
    stroke (f.panel, { leftTop, at (6, 10) });
    EXPECT_EQ (f.countParameterRecords(), 3);
    EXPECT_NE (f.panel.getSampleValue (5, false), 0.0f);
}

TEST (ParameterPanel, ChangingModeOrParameterMidStrokeCommitsIt)
{
    PanelFixture f;
    // At y 50 the value is 150 cents; the drag leaves an edit pending until something commits it.
    const auto down = at (10, 50);
    f.panel.mouseDown (mouseAt (f.panel, down, down));
    f.panel.mouseDrag (mouseAt (f.panel, at (12, 50), down));
    EXPECT_TRUE (f.panel.hasPendingEdit());

    f.panel.setEditParameter (tension);   // the record keeps pitch deviation
    EXPECT_FALSE (f.panel.hasPendingEdit());
    ASSERT_EQ (f.history.size(), 1);
    EXPECT_EQ (dynamic_cast<const ParameterEditingRecord*> (f.history.getRecord (0))->kind, (int) pitchDelta);
}

TEST (ParameterPanel, WithoutAgentOrTrackNothingIsRecorded)
{
    PanelFixture f;
    f.panel.setEditingAgent (nullptr);
    // With no agent the stroke still draws 150 cents (300 - 3 × 50) into the track, but adds no
    // record and leaves nothing pending.
    stroke (f.panel, { at (10, 50), at (20, 50) });
    EXPECT_EQ (f.history.size(), 0);
    EXPECT_FALSE (f.panel.hasPendingEdit());
    EXPECT_EQ (f.panel.getSampleValue (15, false), 150.0f);   // drawn, not recorded

    // With no track nothing is drawn, so sample 35 stays 0 even with an agent.
    f.panel.setTrack (nullptr);
    f.panel.setEditingAgent (&f.agent);
    stroke (f.panel, { at (30, 50), at (40, 50) });
    EXPECT_EQ (f.history.size(), 0);
    EXPECT_EQ (f.panel.getSampleValue (35, false), 0.0f);
}

TEST (ParameterPanel, UndoOfARecordWhoseTrackIsGoneIsSkipped)
{
    PanelFixture f;
    // The stroke is recorded against track 1, which is then removed; its undo then sends no
    // notifications and leaves track 0 untouched.
    f.project.addTrack (new Track());
    f.panel.setTrack (f.project.getTrack (1));
    stroke (f.panel, { at (10, 50), at (20, 50) });
    ASSERT_EQ (f.history.size(), 1);

    f.panel.setTrack (f.project.getTrack (0));
    f.project.removeTrack (1);
    f.recorder.selected.clear();
    f.recorder.ranges.clear();

    f.history.undo();
    EXPECT_TRUE (f.recorder.selected.empty());
    EXPECT_TRUE (f.recorder.ranges.empty());
    EXPECT_TRUE (f.samples (pitchDelta).empty());
}

TEST (ParameterPanel, TitleOfTheFrameAndTheOptionMenus)
{
    PanelFixture f;
    DetachablePanelComponent frame;
    auto* panel = new ParameterPanel (&f.coordinator, &f.history);
    frame.setOwnedContent (panel);
    // A frame holding a parameter panel takes its default height of 175.
    EXPECT_EQ (frame.getHeight(), 175);

    panel->setEditMode (ParameterPanel::freehand);
    const juce::StringArray segments { "Parameters  -  ", " (", ") Mode: ", "" };
    const juce::StringArray labels { "Pitch Deviation", "Vibrato Envelope", "Freehand" };
    EXPECT_EQ (frame.getTitleSegments(), segments);
    EXPECT_EQ (frame.getOptionLabels(), labels);

    // Segment by segment: the title and the labels alternate, each label
    // starting where the segment before it ends.
    const juce::Font font (14.0f);
    // Each width is rounded up to whole pixels, and positions add these rounded widths one after
    // another.
    auto width = [&font] (const juce::String& s) { return (int) std::ceil (font.getStringWidthFloat (s)); };
    int x = 0;

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (frame.getSegmentX()[i], x);
        EXPECT_EQ (frame.getSegmentWidths()[i], width (segments[i]));
        x += width (segments[i]);
        EXPECT_EQ (frame.getLabelX()[i], x);
        EXPECT_EQ (frame.getLabelWidths()[i], width (labels[i]));
        x += width (labels[i]);
    }

    EXPECT_EQ (frame.getSegmentX()[3], x);
    // The title area is the sum of all segment and label widths plus 24.
    EXPECT_EQ (frame.getTitleArea().getWidth(), x + 24);

    panel->setEditParameter (loudness);
    panel->setEditMode (ParameterPanel::line);
    EXPECT_EQ (frame.getOptionLabels(), (juce::StringArray { "Loudness", "Vibrato Envelope", "Line" }));

    // Label 3 has no menu; the others show one through the show step.
    int shown = 0;
    // Each request is answered with 0, and only menu requests are counted; labels 0 and 2 show a
    // menu.
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r) { shown += r.kind == ModalShow::Kind::menu ? 1 : 0; return 0; });
    panel->showOptionMenu (0, 0, 0);
    panel->showOptionMenu (2, 0, 0);
    panel->showOptionMenu (3, 0, 0);
    EXPECT_EQ (shown, 2);
}

TEST (ParameterPanel, BarsFromFiveHundredTwelvePixelsPerQuarterAndFadingLabels)
{
    PanelFixture f;
    f.track().setParameterPoints (pitchDelta, { { 10, 150.0f } });
    const auto active = ExtendedColourScheme::getDefault().getUIColour (ExtendedColourScheme::parameterPanelActiveCurve);

    // At 512 pixels per quarter a sample is 4 pixels: the bar of sample 10
    // spans x 38..42 and grows from the middle line (y 100) up to y 50.
    f.coordinator.pixelsPerQuarter = 512.0;
    // Pixel (39, 90) lies inside the bar, so it has the active curve colour at about half alpha.
    auto image = paintToImage (f.panel);
    const auto inBar = image.getPixelAt (39, 90);
    EXPECT_NEAR (inBar.getAlpha(), 127, 3);
    EXPECT_NEAR (inBar.getRed(), active.getRed(), 3);
    EXPECT_NEAR (inBar.getGreen(), active.getGreen(), 3);
    EXPECT_NEAR (inBar.getBlue(), active.getBlue(), 3);
    // x 36 and x 43 lie on either side of the bar, and y 45 lies above its top at y 50, so all
    // three stay transparent.
    EXPECT_EQ (image.getPixelAt (36, 75).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (43, 75).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (40, 45).getAlpha(), 0);

    // Below it the curve is a line through the samples, no bar.
    f.coordinator.pixelsPerQuarter = 511.0;
    // At 511 pixels per quarter the bar's pixel is empty, and (40, 51), next to the value's
    // height, lies on the line.
    image = paintToImage (f.panel);
    EXPECT_EQ (image.getPixelAt (39, 90).getAlpha(), 0);
    EXPECT_GT (image.getPixelAt (40, 51).getAlpha(), 200);

    // The axis labels: none below 100 pixels, faded in up to 110.
    auto brightestLabelPixel = [&f] (int height)
    {
        // Resizes the panel and returns the highest alpha in the box where the top-left label is
        // drawn.
        f.panel.setSize (400, height);
        const auto img = paintToImage (f.panel);
        int most = 0;

        for (int y = 8; y < 24; ++y)
            for (int x = 16; x < 90; ++x)
                most = std::max (most, (int) img.getPixelAt (x, y).getAlpha());

        return most;
    };

    f.coordinator.pixelsPerQuarter = 128.0;
    // Setting the sample to 0 puts the curve on the middle line, below the scanned box, so only
    // label pixels are measured.
    f.track().setParameterPoints (pitchDelta, { { 10, 0.0f } });
    EXPECT_EQ (brightestLabelPixel (99), 0);
    // At 105 pixels the label is halfway through its fade from 100 to 110, so its alpha lies
    // between the empty and the full cases.
    const int faded = brightestLabelPixel (105);
    EXPECT_GT (faded, 60);
    EXPECT_LT (faded, 160);
    EXPECT_GT (brightestLabelPixel (200), 200);
}

} // namespace ParameterPanelTest_cpp
