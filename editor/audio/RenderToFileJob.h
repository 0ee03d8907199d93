#pragma once

#include "audio/RenderToFileSettings.h"
#include "audio/SynthesizerSource.h"
#include "model/FileReplacement.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** Renders one track into one file on a pool thread: the track's synthesis
    source in offline mode, scaled by the track's gain (and pan in stereo),
    written through a threaded writer on a thread of its own ("outThread").

    The file is written through a FileReplacement: a file that cannot be
    written whole (a full disk) leaves the target as it was and marks the
    progress record failed with the reason; the synthesis stops at the first
    write that fails, not at the end of the track. The source is prepared before
    the file is opened, so a refused prepare (an engine in use, a rate the
    engine does not take) leaves no file; a file that cannot be opened
    gives the engine back. An engine that fails part-way marks the record
    failed too, and what it sang is kept as incompleteRenderFile, never
    under the track file's own name. Asked to stop, the job resets and frees
    the engine and keeps what it has written, a readable file. */
class RenderToFileJob : public juce::ThreadPoolJob
{
public:
    RenderToFileJob (RenderJobProgress& progress, SynthesizerSource& source, Track& track, const Project& project,
                     const RenderToFileSettings& settings, const juce::File& file);
    ~RenderToFileJob() override;

    JobStatus runJob() override;

    // The FIFO of the threaded writer, in samples.
    static constexpr int fifoSamples = 524288;

    // The channel gains of a track's mixer: g = 10^(gain dB / 20) (0 at
    // -100 dB and below); stereo pans with min(1, 1 - pan) and min(1, 1 + pan).
    struct Gains
    {
        float mono, left, right;
    };
    static Gains gainsOf (const TrackMixer& mixer);

private:
    // A writer on the file, null when it cannot be opened.
    std::unique_ptr<juce::AudioFormatWriter> openWriter() const;
    void finish (bool failed);

    RenderJobProgress& progress;
    SynthesizerSource& source;
    Track& track;
    const Project& project;
    const RenderToFileSettings settings;
    const juce::File file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderToFileJob)
};

// A writer for the render's format, rate, channels and bit depth into the
// replacement's stream; null when either fails.
std::unique_ptr<juce::AudioFormatWriter> createRenderWriter (FileReplacement& replacement,
                                                             const RenderToFileSettings& settings);

// Where the part of a track that its engine sang before it failed is kept:
// "song - Lead.wav" becomes "song - Lead (incomplete).wav".
juce::File incompleteRenderFile (const juce::File& file);
