#pragma once

#include "panels/CoordinatorBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>
#include <vector>

class Project;
class ExpressionBuffer;

// A point of a pitch stroke: ticks and pitch in semitones (in the list given
// to the listener, the deviation in cents).
struct StrokePoint
{
    juce::int64 ticks = 0;
    float pitch = 0.0f;

    bool operator< (const StrokePoint& o) const noexcept { return ticks < o.ticks; }
};

// A transparent layer over the note area on which the user draws the pitch
// of the current track freehand. At release the stroke becomes deviations in
// cents from the track's pitch without deviation and goes to the listener
// (the parameter panel), which writes it as one undoable edit. A stroke with
// another button than the left one erases the deviation under its span.
// Message thread only; the expression frames are read without waiting.
class PitchCanvas : public juce::Component,
                    public CoordinatorBase
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void pitchCurveDrawn (std::vector<StrokePoint>) {}
    };

    explicit PitchCanvas (Coordinator* c);

    void setListener (Listener* l) noexcept { listener = l; }
    void setProject (Project* p) noexcept { project = p; }
    void setExpressionBuffer (ExpressionBuffer* b) noexcept { expressionBuffer = b; }

    // The stroke so far, in tick order.
    std::vector<StrokePoint> getPoints() const { return { points.begin(), points.end() }; }
    bool isEraseStroke() const noexcept { return eraseStroke; }

    // The point under a mouse position, and the position of a point.
    StrokePoint pointAt (juce::Point<float> position) const noexcept;
    juce::Point<float> positionOf (StrokePoint p) const noexcept;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    Listener* listener = nullptr;
    Project* project = nullptr;
    ExpressionBuffer* expressionBuffer = nullptr;
    std::set<StrokePoint> points;
    StrokePoint lastPoint;
    bool eraseStroke = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchCanvas)
};
