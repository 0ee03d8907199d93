#pragma once

#include "ScoreImport.h"

// VPR scores: a zip archive whose member "Project\sequence.json" (or
// "Project/sequence.json") holds the sequence as JSON. VPR ticks are 1/480
// quarter note. The options come from chooser.showVprImportOptions() once
// the member has been found. importSucceeded, importFailed or importCancelled.
int importVprFile (Project& project, const juce::File& file, ScoreImportChooser& chooser);
int importVprData (Project& project, const void* data, size_t size, ScoreImportChooser& chooser);

// Steps of the reader.
bool readVprMasterTrack (Project& project, juce::int64 ticksPerVprTick, const juce::var& masterTrack);
int readVprTrack (Track& track, Project& project, const juce::var& value, juce::int64 ticksPerVprTick,
                  const VprImportOptions& options);
int readVprNote (Note& note, const juce::var& value, juce::int64 ticksPerVprTick, const VprImportOptions& options);

// The largest sequence member read (the JSON of a long score is a few megabytes).
constexpr int maxVprSequenceBytes = 64 * 1024 * 1024;
