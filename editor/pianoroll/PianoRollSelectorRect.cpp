#include "pianoroll/PianoRollSelectorRect.h"

#include "pianoroll/PianoRollLook.h"

void PianoRollSelectorRect::paint (juce::Graphics& g)
{
    const PianoRollColours colours;
    const auto area = getLocalBounds().toFloat();

    g.setColour (colours.get (PianoRollColours::pianoRollSelectionOutline));
    g.drawRoundedRectangle (area, 5.0f, 2.0f);
    g.setColour (colours.get (PianoRollColours::pianoRollSelectionFill));
    g.fillRoundedRectangle (area, 5.0f);
}
