#pragma once

#include "ScoreImport.h"

// The reader of a file picked by its extension, compared without regard to
// case, as the open-and-import command does it: "json" and "l7p" project
// files, "ccs", "mid"/"midi", "sk", "ust", "vpr", "vsqx".
enum class ScoreReader { none, projectFile, ccs, midi, sk, ust, vpr, vsqx };

ScoreReader scoreReaderFor (const juce::File& file);

// Runs the reader of the file on the private project (MIDI and project files
// with the default lyric "la"). Returns the reader's result; failureMessage
// receives the text the caller shows under "Invalid Input" when there is one
// (the MIDI reader and the project-file reader report their own): the
// format's failure message, followed by why the reader refused the file
// when it said so.
int importScoreFile (Project& project, const juce::File& file, ScoreImportChooser& chooser,
                     juce::String& failureMessage);
