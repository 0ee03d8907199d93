#pragma once

#include "model/GSEvent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Coordinator;

// The command that edits the glottal event under the mouse ("Edit..." of the
// glottal effects), invoked by the bar and offered by the panel's menu.
constexpr int editGlottalEventCommand = 70;

// One glottal-source event drawn as a bar of the glottal effects panel. The
// bar shows the event's pending copy while a gesture edits it; its ends are
// handles that resize the event, the middle moves it.
class GlottalEventBar : public juce::Component
{
public:
    class Listener
    {
    public:
        // The bar was pressed (selection, context menu).
        virtual void barMouseDown (GlottalEventBar*, const juce::MouseEvent&) = 0;
        // delta: ticks from the press; mode 0 move, 1 left edge, 2 right edge.
        virtual void barDragged (GlottalEventBar*, juce::int64 delta, int mode) = 0;
        virtual void barDragEnded (GlottalEventBar*, int mode) = 0;
        // The bar's event changed (the bar itself never calls this).
        virtual void eventBarChanged (GlottalEventBar*) = 0;

    protected:
        ~Listener() = default;
    };

    enum Mode { moveMode = 0, leftEdgeMode = 1, rightEdgeMode = 2 };

    GlottalEventBar (GSEvent* event, Coordinator* coordinator, Listener* listener);

    GSEvent* getEvent() const noexcept { return event; }
    bool isValid() const noexcept { return valid; }
    void setValid (bool v) noexcept { valid = v; }
    int getEdgeWidth() const noexcept { return edgeWidth; }
    bool isDragged() const noexcept { return dragged; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    Listener* listener;
    bool hoverLeft = false, hoverRight = false;
    bool dragged = false;
    bool dragLeft = false, dragRight = false;
    GSEvent* event;
    Coordinator* coordinator;
    int mouseDownX = 0, mouseDownY = 0;
    bool valid = true;
    int edgeWidth = 10;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlottalEventBar)
};
