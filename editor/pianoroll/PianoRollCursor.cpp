/*
 * Fills the playhead's whole bounds with the scheme's cursor colour.
 */
#include "pianoroll/PianoRollCursor.h"

#include "panels/PianoRollLook.h"

void PianoRollCursor::paint (juce::Graphics& g)
{
    g.fillAll (PianoRollLook (*this).colour (ExtendedColourScheme::pianoRollCursor));
}
