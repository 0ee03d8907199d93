#pragma once

#include "audio/RenderToFileSettings.h"
#include "audio/SynthesizerSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

/** The body of a render, run on the progress window's thread: one job per
    target in a pool of the settings' number of threads, then the mixdown.

    Every job is waited for, however long it takes to stop; "Abort" (the
    caller's shouldAbort) interrupts the jobs and keeps the files written so
    far, readable. The mixdown is the plain sum of the track files (samples
    beyond full scale are reported, not limited), as long as the longest
    one; it is written only when every track file was written whole. Every
    file goes through a FileReplacement: one that cannot be written whole
    leaves the earlier file of its name as it was. */
class RenderToFileTask
{
public:
    // sources: one per project track, in project order (not owned).
    RenderToFileTask (const Project& project, juce::Array<SynthesizerSource*> sources,
                      const RenderToFileSettings& settings, juce::Array<RenderTarget> targets);

    // How the task reports to its window.
    struct Progress
    {
        std::function<bool()> shouldAbort;
        std::function<void (const juce::String&)> setStatus;
        std::function<void (double)> setProgress;
    };

    RenderResult run (const Progress& progress);

    static constexpr int mixChunk = 65536;

private:
    // False when aborted.
    bool renderTracks (const Progress& progress, RenderResult& result);
    void mixdown (const Progress& progress, RenderResult& result);

    const Project& project;
    const juce::Array<SynthesizerSource*> sources;
    const RenderToFileSettings settings;
    const juce::Array<RenderTarget> targets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderToFileTask)
};
