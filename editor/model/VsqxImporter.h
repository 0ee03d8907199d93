#pragma once

#include "ScoreImport.h"

// VSQX scores (XML), both the "vsq3" generation with long element names and
// the later one with short names. The options come from
// chooser.showVsqxImportOptions() once the document has been parsed.
// importSucceeded, importFailed (not well-formed XML, or a "resolution" of 0
// or below) or importCancelled.
int importVsqxFile (Project& project, const juce::File& file, ScoreImportChooser& chooser);
int importVsqxData (Project& project, const void* data, size_t size, ScoreImportChooser& chooser);

// Steps of the reader; each returns 1 (0 from readVsqxMasterTrack refuses the file).
int readVsqxMasterTrack (Project& project, const juce::XmlElement& masterTrack, juce::int64& tickFactor);
int readVsqxTrack (Track& track, Project& project, const juce::XmlElement& vsTrack, juce::int64 tickFactor,
                   const VsqxImportOptions& options);
int readVsqxPart (Track& track, Project& project, const juce::XmlElement& part, juce::int64 tickFactor,
                  const VsqxImportOptions& options);
int readVsqxNoteStyle (Note& note, Project& project, const juce::XmlElement& style);
int readVsqxMixer (Project& project, const juce::XmlElement& mixer, bool generation4);
