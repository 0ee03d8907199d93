#pragma once

#include <juce_core/juce_core.h>

// Whether JUCE's property-file reader may be given the file: its binary form
// ("PROP" or "CPRP"), UTF-16 text, or valid UTF-8 text. JUCE's XML reader
// parses the raw bytes of a file and reads past their end when the last UTF-8
// sequence is cut off, so anything else must not reach it.
bool isSafePropertyFile (const juce::File& file);

// Moves a file that cannot be read out of the way so that a new one can take
// its place without losing it: to name + ".unreadable", or, when that exists,
// ".unreadable-2", "-3", ... The file it now is, or an empty File when it
// could not be moved.
juce::File keepUnreadableFile (const juce::File& file);
