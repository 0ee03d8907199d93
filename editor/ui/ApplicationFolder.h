#pragma once

#include <juce_core/juce_core.h>

// The folder that holds the running executable: the base of "settings.xml",
// "color-schemes", "translations", "database", "presets", "lang-data" and
// the external font. Any thread.
juce::File getApplicationFolder();

// Test seam: while set, getApplicationFolder returns this folder instead of
// the executable's, so that tests never read or write files beside a real
// executable. An empty File restores the executable's folder.
void setApplicationFolder (const juce::File& folder);

// The named child of a folder when it lies inside that folder; an empty File
// when the name climbs out of it ("../x", an absolute path). For names taken
// from the settings that pick a file in a data folder.
juce::File getChildInside (const juce::File& folder, const juce::String& name);
