#include "audio/RenderToFileJob.h"

#include <cmath>
#include <thread>

std::unique_ptr<juce::AudioFormatWriter> createRenderWriter (FileReplacement& replacement,
                                                             const RenderToFileSettings& settings)
{
    auto stream = replacement.createForwardingStream();

    if (stream == nullptr)
        return {};

    std::unique_ptr<juce::AudioFormat> format;

    if (settings.writesWav())
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::FlacAudioFormat>();

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), (double) settings.sampleRate, (unsigned int) settings.numChannels, settings.bitDepth, {}, 0));

    if (writer != nullptr)
        stream.release();   // the writer owns it now

    return writer;
}

juce::File incompleteRenderFile (const juce::File& file)
{
    return file.getSiblingFile (file.getFileNameWithoutExtension() + " (" + TRANS ("incomplete") + ")"
                                + file.getFileExtension());
}

RenderToFileJob::RenderToFileJob (RenderJobProgress& p, SynthesizerSource& s, Track& t, const Project& pr,
                                  const RenderToFileSettings& st, const juce::File& f)
    : ThreadPoolJob ("renderToFileJob"), progress (p), source (s), track (t), project (pr), settings (st), file (f)
{
}

RenderToFileJob::~RenderToFileJob() = default;

RenderToFileJob::Gains RenderToFileJob::gainsOf (const TrackMixer& mixer)
{
    const float g = mixer.gainDecibel <= -100.0 ? 0.0f : (float) std::pow (10.0, 0.05 * mixer.gainDecibel);
    const float pan = (float) mixer.pan;
    return { g, juce::jmin (1.0f, 1.0f - pan) * g, juce::jmin (1.0f, 1.0f + pan) * g };
}

void RenderToFileJob::finish (bool failed)
{
    progress.failed = failed;

    if (! failed)
        progress.progress = 1.0;

    progress.done = true;
}

juce::ThreadPoolJob::JobStatus RenderToFileJob::runJob()
{
    progress.progress = 0.0;
    progress.done = false;

    if (! source.prepareForRender (settings.sampleRate))
    {
        finish (true);
        return jobHasFinished;
    }

    FileReplacement replacement (file);
    auto writer = createRenderWriter (replacement, settings);

    if (writer == nullptr)
    {
        source.stop();
        progress.failure = replacement.abandon (TRANS ("the audio format refused the settings")).getErrorMessage();
        finish (true);
        return jobHasFinished;
    }

    juce::TimeSliceThread outThread ("outThread");
    outThread.startThread();
    auto threaded = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer.release(), outThread,
                                                                              fifoSamples);

    const double start = source.getPosition();
    const double end = project.ticksToSeconds (project.getEndTicks());
    const auto gains = gainsOf (track.getMixer());
    const bool stereo = settings.numChannels == 2;

    float block[EngineInstance::blockSamples];
    float left[EngineInstance::blockSamples], right[EngineInstance::blockSamples];
    const float* channels[] = { left, right };
    float peak = 0.0f;
    bool stopped = false, writeFailed = false;

    for (;;)
    {
        if (shouldExit())
        {
            stopped = true;
            break;
        }

        const int n = source.renderBlock (block);

        if (n == 0)
        {
            if (source.isFinished())
                break;

            continue;
        }

        const float gl = stereo ? gains.left : gains.mono;
        const float gr = gains.right;

        for (int i = 0; i < n; ++i)
        {
            left[i] = block[i] * gl;
            right[i] = block[i] * gr;
            peak = juce::jmax (peak, std::abs (left[i]), stereo ? std::abs (right[i]) : 0.0f);
        }

        progress.peak = peak;

        // Handed over whole, once the FIFO has room for all of it. A write
        // to the disk that failed (a full disk) ends the synthesis there:
        // nothing more of the track could be kept.
        while (! threaded->write (channels, n))
        {
            if (shouldExit())
            {
                stopped = true;
                break;
            }

            if (replacement.hasFailed())
                break;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        if (stopped)
            break;

        if (replacement.hasFailed())
        {
            writeFailed = true;
            break;
        }

        if (end > start)
            progress.progress = juce::jlimit (0.0, 1.0, (source.getPosition() - start) / (end - start));
    }

    // An engine that failed part-way has sung only the start of the track.
    const bool engineFailed = ! stopped && ! writeFailed && source.hasFailed();

    // Resets the engine, frees it and drops the source's copy of the track.
    source.stop();

    // Writes what the FIFO holds and completes the file's header; then the
    // writing thread ends (it only waits between writes).
    threaded.reset();
    outThread.stopThread (-1);

    // Interrupted, the file keeps what was written so far. A failed engine's
    // part is kept only under the name that says it is incomplete; the file
    // of the track's own name stays as it was. A part that the disk did not
    // take whole is kept nowhere, and the failure names the track's file.
    const auto destination = engineFailed && ! replacement.hasFailed() ? incompleteRenderFile (file) : file;
    const auto written = replacement.commitAs (destination);

    if (written.failed())
    {
        progress.failure = written.getErrorMessage();
        finish (true);
        return jobHasFinished;
    }

    if (stopped)
    {
        progress.done = true;
        return jobHasFinished;
    }

    if (engineFailed)
    {
        progress.incompleteFile = destination;
        finish (true);
        return jobHasFinished;
    }

    finish (false);
    return jobHasFinished;
}
