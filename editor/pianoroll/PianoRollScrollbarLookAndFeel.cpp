/*
 * Paints the piano roll's scroll bars. The whole bar is filled with the scheme's window
 * background, then the thumb is drawn as a rounded rectangle in the default fill, brightened by a
 * quarter while the mouse is over it or pressing it.
 */
#include "pianoroll/PianoRollScrollbarLookAndFeel.h"

#include "panels/PianoRollLook.h"

void PianoRollScrollbarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                                   bool vertical, int thumbStart, int thumbSize, bool over, bool down)
{
    PianoRollLook look (bar);
    g.setColour (look.colour (ExtendedColourScheme::windowBackground));
    g.fillRect (x, y, width, height);

    const auto thumb = vertical ? juce::Rectangle<int> (x, thumbStart, width, thumbSize)
                                : juce::Rectangle<int> (thumbStart, y, thumbSize, height);
    const auto colour = look.colour (ExtendedColourScheme::defaultFill);
    g.setColour (over || down ? colour.brighter (0.25f) : colour);
    // The thumb is inset 2 pixels on each side, so a strip of track always shows around it.
    g.fillRoundedRectangle (thumb.reduced (2).toFloat(), 3.0f);
}
