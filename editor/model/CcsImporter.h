#pragma once

#include "ScoreImport.h"

// CCS scores (XML): singer groups become tracks, the notes of the song units
// are added to their group's track; the tempo map and meter come from the
// first song that has both. CCS clocks are 1/960 quarter note.
// A file that holds a note, tempo, meter or pan a score cannot hold, or an
// attribute that should be a number and is not, is refused whole; reason,
// when given, receives why.
int importCcsFile (Project& project, const juce::File& file, juce::String* reason = nullptr);
int importCcsData (Project& project, const void* data, size_t size, juce::String* reason = nullptr);
// The same, refusing by ScoreRefusal.
int readCcsData (Project& project, const void* data, size_t size);

constexpr juce::int64 ccsTickFactor = ticksPerQuarterNote / 960;   // 735,000
// A CCS pan runs from -100 (left) to 100 (right).
constexpr double ccsPanRange = 100.0;
