/*
 * Converts an MP3 to a 16-bit WAV behind a modal progress window. askConvertMp3ToWav asks the
 * user, picks a target and builds the window. The constructor opens the reader, a FileReplacement
 * and the writer, and records any failure; runConversion either turns that failure into an Outcome
 * or runs the thread. The thread writes blocks and publishes progress through atomics, and a 100
 * ms timer copies it to the bar and closes the window when the thread ends. Only then is the
 * writer flushed and the replacement committed or abandoned.
 */
#include "ui/WavConversion.h"

#include "ui/ModalShow.h"

namespace
{
// More channels than an instrumental ever has: a file that claims them is
// not taken for audio (the conversion buffer holds a block per channel).
constexpr unsigned int maxChannels = 64;

void sayMp3IsKept (const juce::String& reason, const juce::String& detail = {})
{
    // The reason is translated on its own, followed by the fixed sentence; a detail, such as the
    // FileReplacement's error, follows after a blank line untranslated.
    ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("Convert to WAV"),
                            TRANS (reason) + " " + TRANS ("The MP3 file is used as it is.")
                                + (detail.isEmpty() ? juce::String() : "\n\n" + detail));
}
}

//==============================================================================
wavConvertProgressWindow::wavConvertProgressWindow (const juce::File& sourceFile, const juce::File& target,
                                                    juce::AudioFormatManager& formatManager, StreamOpener openStream)
    : AlertWindow (TRANS ("Convert to WAV"), {}, juce::MessageBoxIconType::NoIcon),
      Thread ("Convert to WAV"),
      targetFile (target)
{
    addProgressBarComponent (shownProgress);
    addButton (TRANS ("Abort"), 0);
    setEscapeKeyCancels (false);

    reader.reset (formatManager.createReaderFor (sourceFile));

    // A reader is dropped when it has no channels, more than maxChannels, or a rate that is not
    // positive; the negated comparison also rejects a NaN rate.
    if (reader != nullptr
        && (reader->numChannels < 1 || reader->numChannels > maxChannels || ! (reader->sampleRate > 0.0)))
        reader.reset();

    if (reader == nullptr)
        return;

    replacement = std::make_unique<FileReplacement> (targetFile);
    // A given opener replaces the default stream, but the replacement is still made, and is
    // committed or abandoned as usual.
    auto stream = openStream != nullptr ? openStream (targetFile) : replacement->createForwardingStream();

    if (stream == nullptr)
    {
        failure = replacement->abandon (TRANS ("the WAV file could not be opened"));
        return;
    }

    juce::WavAudioFormat wav;
    // The writer is given the raw pointer; ownership passes to it only once it exists, as the next
    // step shows.
    writer.reset (wav.createWriterFor (stream.get(), reader->sampleRate, reader->numChannels, 16, {}, 0));

    // The writer owns the stream once it exists.
    if (writer != nullptr)
        stream.release();
    else
        failure = replacement->abandon (TRANS ("a WAV file cannot hold this audio"));
}

wavConvertProgressWindow::~wavConvertProgressWindow()
{
    // The timer stops first so that its callback cannot end a modal state while the thread is
    // being stopped; the thread then ends at its next block.
    stopTimer();
    signalThreadShouldExit();
    waitForThreadToExit (-1);

    // The writer is done with the stream before the replacement goes (and
    // with it an unfinished temporary file).
    writer.reset();
    replacement.reset();
}

wavConvertProgressWindow::Outcome wavConvertProgressWindow::runConversion()
{
    // Failures in the constructor become outcomes before any window is shown; for a writer
    // failure, failure already holds the reason.
    if (reader == nullptr)
        return Outcome::unreadableSource;

    if (writer == nullptr)
        return Outcome::unwritableTarget;

    setMessage (TRANS ("Converting..."));
    startThread (juce::Thread::Priority::low);
    startTimer (100);

    // Gives 1 when the timer saw the thread end, and 0 for Abort.
    const int result = ModalShow::showAlert (*this);
    stopTimer();

    // Abort: the thread stops at its next block.
    if (result != 1)
        signalThreadShouldExit();

    waitForThreadToExit (-1);
    // The bar is given the thread's final value only after the thread has stopped.
    shownProgress = threadProgress.load();

    if (result != 1)
        return Outcome::aborted;

    // Completes the header; the file replaces the target only when all of
    // it is on the disk.
    writer.reset();

    // A write refused part-way leaves completed false, so the temporary file is dropped even
    // though the window closed with 1.
    if (writeFailed.load() || ! completed.load())
        failure = replacement->abandon (TRANS ("the WAV writer refused the audio"));
    else
        failure = replacement->commit();

    return failure.wasOk() ? Outcome::converted : Outcome::unwritableTarget;
}

void wavConvertProgressWindow::timerCallback()
{
    shownProgress = threadProgress.load();

    if (! isThreadRunning())
    {
        stopTimer();
        // 1 tells runConversion that the thread ended on its own; a thread ended by a write
        // failure also closes the window this way, and runConversion then checks writeFailed.
        exitModalState (1);
    }
}

void wavConvertProgressWindow::run()
{
    const int channels = (int) reader->numChannels;
    const juce::int64 length = reader->lengthInSamples;

    // An empty source completes at once, and the WAV holds only its header.
    if (length <= 0)
    {
        completed = true;
        return;
    }

    juce::AudioBuffer<float> buffer (channels, blockFrames);
    juce::int64 position = 0;

    while (! threadShouldExit())
    {
        // The reader fills what lies past the source's end with silence.
        buffer.clear();
        // Whole blocks are always written: a 100,000-frame source becomes two blocks, 131,072
        // frames in all, of which the last 31,072 are silent.
        reader->read (buffer.getArrayOfWritePointers(), channels, position, blockFrames);

        if (! writer->writeFromAudioSampleBuffer (buffer, 0, blockFrames))
        {
            writeFailed = true;
            return;
        }

        // Progress is set before advancing, so it marks the start of the block just written; 1.0
        // is set only on completion.
        threadProgress = (double) position / (double) length;
        position += blockFrames;

        if (position >= length)
        {
            threadProgress = 1.0;
            completed = true;
            return;
        }
    }
}

//==============================================================================
juce::File askConvertMp3ToWav (const juce::File& mp3File, juce::AudioFormatManager& formatManager)
{
    auto question = ModalShow::createAlert (juce::MessageBoxIconType::QuestionIcon, TRANS ("Import Instrumental"),
                                            TRANS ("MP3 files do not support sample-exact seeking. Convert to WAV format?"),
                                            { { TRANS ("Yes"), 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                              { TRANS ("Keep using MP3 format."), 0,
                                                juce::KeyPress (juce::KeyPress::escapeKey) } });

    if (ModalShow::showAlert (*question) != 1)
        return {};

    const ModalShow::FileChoice chooser { TRANS ("Convert to WAV"), mp3File.getParentDirectory(), "*.wav" };
    const auto chosen = ModalShow::showFileChooser (chooser, juce::FileBrowserComponent::saveMode
                                                                 | juce::FileBrowserComponent::canSelectFiles
                                                                 | juce::FileBrowserComponent::warnAboutOverwriting);

    if (chosen.isEmpty())
        return {};

    const auto target = chosen.getFirst();

    // Writing over the MP3 would lose the source if anything went wrong.
    if (target == mp3File)
    {
        sayMp3IsKept ("The WAV file cannot take the place of the MP3 file itself.");
        return {};
    }

    // The window lives on this stack until the switch returns; its destructor joins the thread and
    // drops any unfinished temporary file.
    wavConvertProgressWindow window (mp3File, target, formatManager);

    switch (window.runConversion())
    {
        case wavConvertProgressWindow::Outcome::converted:
            return target;
        case wavConvertProgressWindow::Outcome::unreadableSource:
            sayMp3IsKept ("The MP3 file could not be read.");
            break;
        case wavConvertProgressWindow::Outcome::unwritableTarget:
            // Only this case passes the failure's message, which names the file.
            sayMp3IsKept ("The WAV file could not be written.", window.getFailure().getErrorMessage());
            break;
        case wavConvertProgressWindow::Outcome::aborted:
            sayMp3IsKept ("The conversion was aborted.");
            break;
    }

    return {};
}
