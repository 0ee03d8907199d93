#pragma once

// Screen grabs of real windows on the X server, for the editor's window
// tests. Kept apart from the tests' own files: X11's headers define names
// (KeyPress, None, Bool) that clash with JUCE's.

#include <juce_gui_basics/juce_gui_basics.h>

namespace lirenta::test
{
// What the X server shows in the component's screen area, as the user sees
// it (overlapping windows included); an invalid image without a display.
juce::Image grabScreen (const juce::Component& component);

// Saves a screen grab of the component as name.png in the folder named by
// LIRENTA_SCREENSHOT_DIR, for a person to look at; nothing without it.
void saveScreenshot (const juce::Component& component, const juce::String& name);
}
