#pragma once

#include "model/Project.h"

#include <juce_core/juce_core.h>

#include <atomic>

// What the render dialog asks; an empty outputFile means cancelled.
struct RenderToFileSettings
{
    juce::File outputFile;
    int sampleRate = 44100;    // 44100, 48000 or 96000
    int bitDepth = 16;         // 16 or 24
    int numChannels = 1;       // 1 mono, 2 stereo
    int numThreads = 1;
    juce::Array<bool> tracks;  // one flag per row: row p is the p-th track in display order
    bool exportMixdown = true;

    // "wav" (any case) writes WAV, everything else FLAC.
    bool writesWav() const { return outputFile.hasFileExtension ("wav"); }
};

// One track's file of a render, worked out on the message thread.
struct RenderTarget
{
    int trackIndex = -1;       // in the project's track array
    juce::String trackName;
    juce::File file;
};

// The progress record of one track's job: written by the job, read by the
// window's thread (the texts and files only once the job has ended).
struct RenderJobProgress
{
    std::atomic<double> progress { 0.0 };
    std::atomic<bool> done { false };
    std::atomic<bool> failed { false };
    std::atomic<float> peak { 0.0f };   // the largest sample magnitude written
    juce::String failure;               // why the file could not be written
    juce::File incompleteFile;          // what a failed engine sang, kept apart
};

// What a render did, for the warnings after it.
struct RenderResult
{
    struct Peak
    {
        juce::File file;
        float peak = 0.0f;
    };

    struct Incomplete
    {
        juce::String trackName;
        juce::File file;
    };

    bool aborted = false;
    juce::StringArray failedTracks;      // names of tracks that wrote no file
    juce::StringArray writeFailures;     // why files could not be written, naming them
    juce::Array<Incomplete> incomplete;  // tracks whose engine failed part-way
    juce::Array<juce::File> trackFiles;  // the files written, in creation order
    bool mixdownWritten = false;
    juce::String mixdownError;           // why a requested mixdown is missing
    juce::Array<Peak> clipped;           // files with samples beyond full scale
};

// The per-track files of a render, one per ticked row in row order: row p
// renders the p-th track in display order (ties in project order). A
// track's name with "/" and "\" made "_" (and " 2", " 3"... when an earlier
// file of the render used it) follows the output's base name and " - ".
juce::Array<RenderTarget> planRenderTargets (const Project& project, const RenderToFileSettings& settings);
