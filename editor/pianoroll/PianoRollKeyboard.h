#pragma once

#include "ui/TextLayoutCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Coordinator;

// The piano keyboard left of the note area: octave outlines, a "C<n>" label
// on every C and the name of the row under the pointer, whether the pointer
// is over the keyboard itself or the piano roll reports it over the notes.
// Opaque: it fills its bounds.
class PianoRollKeyboard : public juce::Component
{
public:
    explicit PianoRollKeyboard (Coordinator* c) : coordinator (c) { setOpaque (true); }

    // The piano roll's report: the pointer is (on) over the note area at y
    // (the note area's coordinates), or has left it.
    void setHover (bool on, int y);

    int getHoverPitch() const noexcept { return hoverPitch; }
    bool isHighlighted() const noexcept { return mouseHover || externalHover; }
    bool isExternalHover() const noexcept { return externalHover; }
    void clearExternalHover();

    // The row's name shown under the pointer: "C#4" for 61; empty above 127.
    static juce::String getPitchName (int pitch);
    // The pitch whose row holds y.
    int pitchAtY (int y) const noexcept;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void repaintRow (int pitch);

    Coordinator* coordinator;
    bool mouseHover = false;
    bool externalHover = false;
    int hoverPitch = 0;
    TextLayoutCache labels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollKeyboard)
};
