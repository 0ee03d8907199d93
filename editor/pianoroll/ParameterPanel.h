#pragma once

#include "panels/TrackPanelComponent.h"
#include "pianoroll/ParameterEditingAgent.h"
#include "pianoroll/PitchCanvas.h"
#include "pixels/SoftwareFills.h"
#include "ui/TextLayoutCache.h"

#include <vector>

class EditHistory;

// The piano roll's editor of the current track's parameter curves: the edit
// parameter (left axis) is drawn with the mouse, the display parameter (right
// axis) is shown for reference. A stroke from press to release becomes one
// ParameterEditingRecord. Modes: 0 Freehand, 1 Freehand (Overlay: the pitch
// canvas sends its strokes here), 2 Line, 3 Eraser; a stroke with another
// button than the left one erases. Message thread only.
class ParameterPanel : public TrackPanelComponent,
                       public PitchCanvas::Listener
{
public:
    enum EditMode { freehand = 0, freehandOverlay = 1, line = 2, eraser = 3 };

    // Axis strips: label width, margins, and the height below which the axes
    // have no labels.
    static constexpr int labelWidth = 74;
    static constexpr int margin = 8;
    static constexpr int topMargin = 8;
    static constexpr int minimumLabelHeight = 100;
    static constexpr int axisStripWidth = 3 * margin + labelWidth;

    // Commands of the option menus.
    enum CommandIDs
    {
        firstEditParameterCommand = 51,      // 51 to 57
        exchangeViewsCommand = 58,
        firstDisplayParameterCommand = 59,   // 59 to 65
        firstEditModeCommand = 66            // 66 to 69
    };

    ParameterPanel (Coordinator* c, EditHistory* history);
    ~ParameterPanel() override;

    void setEditingAgent (ParameterEditingAgent* a) noexcept { agent = a; }

    int getEditMode() const noexcept { return editMode; }
    void setEditMode (int mode);
    int getEditParameter() const noexcept { return editParameter; }
    void setEditParameter (int kind);
    int getDisplayParameter() const noexcept { return displayParameter; }
    void setDisplayParameter (int kind);

    bool hasPendingEdit() const noexcept { return ! strokeChanges.empty(); }
    float getSampleValue (int sampleIndex, bool display) const;
    void commitEdit();

    // The axis range (bottom, top) shown for a kind.
    juce::Range<float> getEditRange() const noexcept { return rangeOf (editParameter, editRangeIndex, editLoudnessLinear); }
    juce::Range<float> getDisplayRange() const noexcept { return rangeOf (displayParameter, displayRangeIndex, displayLoudnessLinear); }
    static juce::Range<float> rangeOf (int kind, int rangeIndex, bool loudnessLinear) noexcept;
    bool isEditLoudnessLinear() const noexcept { return editLoudnessLinear; }
    bool isLineStrokeActive() const noexcept { return lineStrokeActive; }

    // The stored point (ticks, value) under a mouse position.
    std::pair<juce::int64, float> pointToSample (float x, float y) const noexcept;

    static juce::String getParameterName (int kind);
    static juce::String getEditModeName (int mode);
    // The axis texts of a kind shown over a range: top, bottom, top sign,
    // bottom sign.
    static juce::StringArray getAxisTexts (int kind, juce::Range<float> range);

    // The option menu of a title label (0 edit parameter, 1 display
    // parameter, 2 edit mode); empty for other labels.
    static juce::PopupMenu createOptionMenu (int labelIndex);

    //==============================================================================
    juce::String getTitle() override { return TRANS ("Parameters"); }
    juce::String getTitleTemplate() override { return "_  -  _ (_) " + TRANS ("Mode") + ": _"; }
    juce::StringArray getOptionLabels() override;
    void showOptionMenu (int labelIndex, int screenX, int screenY) override;
    int getDefaultHeight() override { return 175; }
    void refreshPanel() override { repaint(); }
    void setTrack (Track* t) override;

    void pitchCurveDrawn (std::vector<StrokePoint> points) override;

    void paint (juce::Graphics&) override;
    void resized() override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    struct Point
    {
        juce::int64 ticks = 0;
        float value = 0.0f;
    };

    // The value at t on the line through a and b (different ticks).
    static float lineValueAt (Point a, Point b, juce::int64 t) noexcept;

    // Merges a change list into the stroke; false when it is empty, else
    // first and last receive its smallest and largest index.
    bool record (const std::vector<ParameterChange>& changes, int& first, int& last);
    bool revertStroke (int& first, int& last);
    // Reverts the stroke and draws the line in its place, reporting the
    // samples of both.
    void replaceStrokeByLine (juce::int64 start, float startValue, juce::int64 end, float endValue);
    void reportRange (juce::int64 begin, juce::int64 end);
    juce::int64 getInterval() const;
    void refreshTitle();
    int getLabelHeight() const;
    bool inLeftBox (int x, int y) const;
    bool inRightBox (int x, int y) const;
    bool inBoxRows (int y) const;
    float toShown (float stored, bool display) const noexcept;

    ParameterEditingAgent* agent = nullptr;
    EditHistory* editHistory;
    int editMode = freehand, chosenEditMode = freehand;
    int editParameter = pitchDelta, displayParameter = vibratoEnv;
    Point anchor, current;
    ParameterEditingRecord::Changes strokeChanges;
    int hoverX = 0, hoverY = 0;
    bool hoverLeft = false, hoverRight = false;
    int editRangeIndex = 0, displayRangeIndex = 0;
    bool editLoudnessLinear = false, displayLoudnessLinear = false;
    bool lineStrokeActive = false;
    bool pressOnLabels = false;
    TextLayoutCache axisLabels;

    // A curve's outline as a 2-pixel stroke, made again only when the
    // curve's heights (one per pixel column) or the pixel scale change, and
    // filled as Graphics::strokePath fills it.
    struct CurveStroke
    {
        void fill (juce::Graphics&, std::vector<float>&& heights);

        std::vector<float> heights;
        float scale = 0.0f;
        juce::Path outline;
        KeptPathFill filler;
    };

    CurveStroke editStroke, displayStroke;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterPanel)
};
