#pragma once

#include "audio/RenderToFileSettings.h"
#include "audio/SynthesizerSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** Renders one track into one file on a pool thread: the track's synthesis
    source in offline mode, scaled by the track's gain (and pan in stereo),
    written through a threaded writer on a thread of its own ("outThread").

    The source is prepared before the file is opened, so a refused prepare
    (an engine in use, a rate the engine does not take) leaves no file; a
    file that cannot be opened gives the engine back. Either marks the
    progress record failed. Asked to stop, the job resets and frees the
    engine and closes what it has written, a readable file. */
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

// A writer for the render's format, rate, channels and bit depth on a new
// file output stream (32768-byte buffer); null when either fails.
std::unique_ptr<juce::AudioFormatWriter> createRenderWriter (const juce::File& file,
                                                             const RenderToFileSettings& settings);
