#pragma once

#include "XmlScoreDocument.h"

// VSQX scores (XML), both the "vsq3" generation with long element names and
// the later one with short names. The options come from
// chooser.showVsqxImportOptions() once the document has been parsed.
// importSucceeded, importFailed (not well-formed XML, or a file that holds a
// value a score cannot: reason, when given, receives why) or importCancelled.
int importVsqxFile (Project& project, const juce::File& file, ScoreImportChooser& chooser,
                    juce::String* reason = nullptr);
int importVsqxData (Project& project, const void* data, size_t size, ScoreImportChooser& chooser,
                    juce::String* reason = nullptr);
// The same, refusing by ScoreRefusal.
int readVsqxData (Project& project, const void* data, size_t size, ScoreImportChooser& chooser);

// Steps of the reader; each returns 1 and refuses (ScoreRefusal) a value
// that is not a number where one should be, a note, tempo, meter, pan or
// control a score cannot hold, a resolution of 0 or below or finer than a
// model tick, and a number of pre-measures beyond maxVsqxPreMeasures; where
// names the track or part for the user, and doc, when given, places each
// refusal at the line and column of the element it stands in.
//
// A master track may open the score with pre-measures ("preMeasure"): every
// position of the file counts from their start, and the score (bar 1 in the
// format's own editor) starts where they end. The readers place everything
// from there: measures less the pre-measures, positions less their length
// in ticks (preMeasureTicks; readVsqxMasterTrack hands it out); tempos and
// meters within the pre-measures move to the start.
int readVsqxMasterTrack (Project& project, const juce::XmlElement& masterTrack, juce::int64& tickFactor,
                         juce::int64* preMeasureTicks = nullptr, const XmlScoreDocument* doc = nullptr);
int readVsqxTrack (Track& track, Project& project, const juce::XmlElement& vsTrack, juce::int64 tickFactor,
                   const VsqxImportOptions& options, juce::int64 preMeasureTicks = 0,
                   const juce::String& where = "Track 1", const XmlScoreDocument* doc = nullptr);
int readVsqxPart (Track& track, Project& project, const juce::XmlElement& part, juce::int64 tickFactor,
                  const VsqxImportOptions& options, juce::int64 preMeasureTicks = 0,
                  const juce::String& where = "Part 1", const XmlScoreDocument* doc = nullptr);

// The number of pre-measures of a master track (0 to maxVsqxPreMeasures) and
// their length in ticks, by the meters the master track gives them.
int vsqxPreMeasures (const juce::XmlElement& masterTrack);
juce::int64 vsqxPreMeasureTicks (const juce::XmlElement& masterTrack);
constexpr int maxVsqxPreMeasures = 1000;
int readVsqxNoteStyle (Note& note, Project& project, const juce::XmlElement& style,
                       const juce::String& where = "The note", const XmlScoreDocument* doc = nullptr);
int readVsqxMixer (Project& project, const juce::XmlElement& mixer, bool generation4,
                   const XmlScoreDocument* doc = nullptr);
