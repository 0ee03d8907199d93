#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

/** The start-up splash: the built-in splash image, centred on the main
    display and always on top, with the current start-up step's caption
    drawn over it (right-justified on the status line, in the built-in
    Bitstream Vera Sans). Shown at once by its constructor; it deletes itself
    after deleteAfterDelay. Message thread. */
class SplashScreenWithText : public juce::SplashScreen
{
public:
    // Shows the splash with the window name "Lirenta" and the text "Loading...".
    SplashScreenWithText();
    ~SplashScreenWithText() override;

    void setText (const juce::String& newText);
    juce::String getText() const { return text; }

    void paintOverChildren (juce::Graphics& g) override;

private:
    juce::String text { "Loading..." };
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplashScreenWithText)
};
