/*
 * Draws one glottal event as a bar whose two end strips resize it and whose middle moves it, and
 * passes presses and drags on to the listener. resized sets the handle width that paint, mouseMove
 * and mouseDown all test against. mouseDown fixes which part was grabbed, and mouseDrag reports a
 * tick offset from the press. mouseUp reports the end with the same mode and then clears the
 * flags.
 */
#include "tracks/GlottalEventBar.h"

#include "panels/Coordinator.h"
#include "panels/PianoRollLook.h"

GlottalEventBar::GlottalEventBar (GSEvent* e, Coordinator* c, Listener* l)
    : listener (l), event (e), coordinator (c)
{
}

void GlottalEventBar::resized()
{
    // Handles take 30% of the width, capped at 10 pixels, and anything under 4 becomes 3: a
    // 20-pixel bar gets 6, a 50-pixel bar 10 and a 10-pixel bar 3.
    edgeWidth = juce::jmin (10, (int) (0.3 * getWidth()));

    if (edgeWidth < 4)
        edgeWidth = 3;
}

void GlottalEventBar::paint (juce::Graphics& g)
{
    PianoRollLook look (*this);
    g.setColour (look.colour (valid ? ExtendedColourScheme::parameterPanelActiveCurve
                                    : ExtendedColourScheme::parameterPanelDisplayCurve).withAlpha ((juce::uint8) 127));
    g.fillAll();

    auto handleColour = [] (bool hovered)
    {
        return juce::Colours::black.withAlpha ((juce::uint8) (int) ((hovered ? 0.4 : 0.2) * 255.996));
    };
    g.setColour (handleColour (hoverLeft));
    g.fillRect (0, 0, edgeWidth, getHeight());
    g.setColour (handleColour (hoverRight));
    g.fillRect (getWidth() - edgeWidth, 0, edgeWidth, getHeight());
}

void GlottalEventBar::mouseMove (const juce::MouseEvent& e)
{
    if (getWidth() <= 4)
        return;

    const bool left = e.x <= edgeWidth;
    const bool right = e.x >= getWidth() - edgeWidth;

    if (left != hoverLeft || right != hoverRight)
    {
        hoverLeft = left;
        hoverRight = right;
        repaint();
    }
}

void GlottalEventBar::mouseExit (const juce::MouseEvent&)
{
    if (hoverLeft || hoverRight)
    {
        hoverLeft = hoverRight = false;
        repaint();
    }
}

void GlottalEventBar::mouseDown (const juce::MouseEvent& e)
{
    event->commitPendingCopy();
    mouseDownX = e.x;
    mouseDownY = e.y;
    // Raises the bar above its sibling bars without taking keyboard focus.
    toFront (false);

    if (getWidth() > 4)
    {
        dragLeft = e.x <= edgeWidth;
        dragRight = e.x >= getWidth() - edgeWidth;
    }

    if (listener != nullptr)
        listener->barMouseDown (this, e);
}

void GlottalEventBar::mouseDrag (const juce::MouseEvent& e)
{
    dragged = true;
    // Right wins over left where the strips overlap: on a 5-pixel bar both strips are 3 wide, so a
    // press at x = 2 or 3 resizes the right edge.
    const int mode = dragRight ? rightEdgeMode : (dragLeft ? leftEdgeMode : moveMode);
    const int pixels = juce::roundToInt (e.position.x - (float) mouseDownX);
    // The delta counts from the press, not from the last drag event, and is truncated toward zero
    // in ticks.
    const auto delta = (juce::int64) ((double) pixels / coordinator->pixelsPerQuarter * (double) ticksPerQuarterNote);

    if (listener != nullptr)
        listener->barDragged (this, delta, mode);
}

void GlottalEventBar::mouseUp (const juce::MouseEvent&)
{
    const int mode = dragRight ? rightEdgeMode : (dragLeft ? leftEdgeMode : moveMode);

    if (listener != nullptr)
        listener->barDragEnded (this, mode);

    dragged = dragLeft = dragRight = false;
}

void GlottalEventBar::mouseDoubleClick (const juce::MouseEvent&)
{
    if (auto* services = ApplicationServices::getInstance())
        services->getCommandManager().invokeDirectly (editGlottalEventCommand, false);
}
