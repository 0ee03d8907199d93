#pragma once

#include "ScoreImport.h"

#include <rapidjson/fwd.h>

// VPR scores: a zip archive whose member "Project\sequence.json" (or
// "Project/sequence.json") holds the sequence as JSON. VPR ticks are 1/480
// quarter note. The options come from chooser.showVprImportOptions() once
// the member has been found. importSucceeded, importFailed or
// importCancelled. A sequence that is not valid JSON, or that holds a value
// a score cannot (a number where none should be, an integer beyond what its
// field holds, a note, tempo, meter or pan out of range), is refused whole;
// reason, when given, receives why.
int importVprFile (Project& project, const juce::File& file, ScoreImportChooser& chooser,
                   juce::String* reason = nullptr);
int importVprData (Project& project, const void* data, size_t size, ScoreImportChooser& chooser,
                   juce::String* reason = nullptr);
// The same, refusing by ScoreRefusal.
int readVprData (Project& project, const void* data, size_t size, ScoreImportChooser& chooser);

class JsonScoreDocument;

// Steps of the reader, on values of the JSON library; they refuse by
// ScoreRefusal. where names the track or note for the user, and doc, when
// given, places each refusal at the line and column of the object it
// stands in. A note without its "pos", "duration", "number" or "lyric" is
// refused: no default stands in for them.
bool readVprMasterTrack (Project& project, juce::int64 ticksPerVprTick, const rapidjson::Value& masterTrack,
                         const JsonScoreDocument* doc = nullptr);
int readVprTrack (Track& track, Project& project, const rapidjson::Value& value, juce::int64 ticksPerVprTick,
                  const VprImportOptions& options, const juce::String& where = "Track 1",
                  const JsonScoreDocument* doc = nullptr);
int readVprNote (Note& note, const rapidjson::Value& value, juce::int64 ticksPerVprTick,
                 const VprImportOptions& options, const juce::String& where = "The note");

// The largest sequence member read (the JSON of a long score is a few megabytes).
constexpr int maxVprSequenceBytes = 64 * 1024 * 1024;
