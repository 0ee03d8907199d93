#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The playhead: a thin line in the scheme's cursor colour; clicks pass
// through it.
class PianoRollCursor : public juce::Component
{
public:
    PianoRollCursor() = default;
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollCursor)
};
