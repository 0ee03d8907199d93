#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The rubber band of the note area: a rounded outline with a light fill,
// kept on top of the area's other children and hidden while no band is drawn.
class PianoRollSelectorRect : public juce::Component
{
public:
    PianoRollSelectorRect() = default;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollSelectorRect)
};
