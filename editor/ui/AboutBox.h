#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The editor's build number, shown in the about box and compared by the
// update check (as the integer 18).
constexpr const char* editorBuildNumber = "018";

// The about box ("Lirenta (Build 018)"): what the program is and who makes
// it, with an "OK" button. Message thread only.
void showAboutBox();
std::unique_ptr<juce::AlertWindow> createAboutBox();
