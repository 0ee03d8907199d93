#pragma once

#include "model/FileReplacement.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

/** Offered when the user imports an MP3 file as the instrumental: MP3 files
    cannot be sought sample-exactly, so the editor converts them to WAV.
    Asks first ("Keep using MP3 format." returns an empty file), then for the
    WAV file to write (starting in the MP3's folder), converts it behind a
    progress window and returns the WAV file. When the MP3 cannot be read,
    the WAV cannot be written or the user aborts, the box says so, the file
    chosen is left as it was and the result is empty: the import then uses
    the MP3 itself. Message thread. */
juce::File askConvertMp3ToWav (const juce::File& mp3File, juce::AudioFormatManager& formatManager);

/** The conversion behind its progress window ("Convert to WAV", a progress
    bar and "Abort"). The source is read in blocks of 65,536 frames, the
    last one padded with silence, into a 16-bit WAV of the source's rate and
    channels, written through a FileReplacement, which replaces the target
    only once all of it is on the disk; on failure or Abort the temporary
    file is removed and the target stays as it was.

    The conversion runs on the window's own thread (at the low priority),
    which stops at the next block boundary when asked; it is never killed.
    Only the progress crosses to the window, which the message thread
    updates. */
class wavConvertProgressWindow : public juce::AlertWindow,
                                 private juce::Thread,
                                 private juce::Timer
{
public:
    static constexpr int blockFrames = 65536;

    enum class Outcome
    {
        converted,
        unreadableSource,   // no reader for the source
        unwritableTarget,   // the temporary file or the target could not be written
        aborted
    };

    // Opens the stream the WAV is written to, given the target; null when it
    // cannot. The default writes through a FileReplacement of the target.
    using StreamOpener = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;

    wavConvertProgressWindow (const juce::File& sourceFile, const juce::File& targetFile,
                              juce::AudioFormatManager& formatManager, StreamOpener openStream = {});
    ~wavConvertProgressWindow() override;

    /** Shows the window through ModalShow while the thread converts; the
        window closes itself with 1 when the thread is done, "Abort" closes
        it with 0. A show step that answers 1 lets the conversion run to its
        end. Then the finished file is moved into place. Once only. */
    Outcome runConversion();

    // Why the WAV could not be written (naming the file), after
    // runConversion gave unwritableTarget.
    const juce::Result& getFailure() const noexcept { return failure; }

    // Whether the conversion thread is still at work.
    bool isConverting() const { return isThreadRunning(); }
    double getProgress() const noexcept { return shownProgress; }

private:
    void run() override;
    void timerCallback() override;

    const juce::File targetFile;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::unique_ptr<FileReplacement> replacement;
    juce::Result failure = juce::Result::ok();
    std::unique_ptr<juce::AudioFormatWriter> writer;

    std::atomic<bool> completed { false };
    std::atomic<bool> writeFailed { false };
    std::atomic<double> threadProgress { 0.0 };
    double shownProgress = 0.0;                    // read by the progress bar

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (wavConvertProgressWindow)
};
