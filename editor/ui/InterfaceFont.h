#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plain interface font (14 pixels times the interface font scale) of the
// application's look-and-feel; without application services, that of the
// component's look-and-feel when it is the editor's, else 14 pixels.
juce::Font getInterfaceFontFor (juce::Component& component);
