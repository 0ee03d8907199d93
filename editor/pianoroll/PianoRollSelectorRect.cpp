/*
 * Paints the rubber band as a rounded outline, then fills the same bounds with the scheme's
 * selection fill on top of it.
 */
#include "pianoroll/PianoRollSelectorRect.h"

#include "panels/PianoRollLook.h"

void PianoRollSelectorRect::paint (juce::Graphics& g)
{
    const PianoRollLook look (*this);
    const auto area = getLocalBounds().toFloat();

    g.setColour (look.colour (ExtendedColourScheme::pianoRollSelectionOutline));
    g.drawRoundedRectangle (area, 5.0f, 2.0f);
    g.setColour (look.colour (ExtendedColourScheme::pianoRollSelectionFill));
    g.fillRoundedRectangle (area, 5.0f);
}
