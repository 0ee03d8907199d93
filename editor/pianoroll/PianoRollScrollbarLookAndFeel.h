#pragma once

#include "ui/ExtendedLookAndFeel.h"

// The look of the piano roll's two scroll bars: the editor's look-and-feel
// with a flat track and a rounded thumb in the scheme's colours.
class PianoRollScrollbarLookAndFeel : public juce::ExtendedLookAndFeel
{
public:
    PianoRollScrollbarLookAndFeel() = default;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override { return 16; }
};
