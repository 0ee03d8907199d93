/*
 * Runs a render in two stages that fill one RenderResult. First, renderTracks queues one
 * RenderToFileJob per target into a thread pool. It polls their RenderJobProgress records until
 * the pool is empty or the caller aborts, then sorts each target into written, incomplete or
 * failed. Second, mixdown reads the written track files back and sums them into the settings'
 * output file. Both stages report through the Progress callbacks. The mixdown is tried only when
 * renderTracks was not aborted and no track failed or was left incomplete.
 */
#include "audio/RenderToFileTask.h"

#include "audio/RenderToFileJob.h"

#include <thread>

RenderToFileTask::RenderToFileTask (const Project& p, juce::Array<SynthesizerSource*> s,
                                    const RenderToFileSettings& st, juce::Array<RenderTarget> t)
    : project (p), sources (std::move (s)), settings (st), targets (std::move (t))
{
}

RenderResult RenderToFileTask::run (const Progress& progress)
{
    RenderResult result;
    progress.setStatus (TRANS ("Preparing for synthesis..."));

    // A false return means Abort was pressed while tracks rendered, so no mixdown is tried; the
    // result keeps only the failures noted before the jobs were queued.
    if (! renderTracks (progress, result))
    {
        result.aborted = true;
        return result;
    }

    if (settings.exportMixdown)
    {
        // One failed or incomplete track is enough to skip the mixdown; the track files that were
        // written stay listed in trackFiles.
        if (! result.failedTracks.isEmpty() || ! result.incomplete.isEmpty())
            result.mixdownError = TRANS ("Not every track was rendered.");
        else
            mixdown (progress, result);
    }

    return result;
}

bool RenderToFileTask::renderTracks (const Progress& progress, RenderResult& result)
{
    // records and started grow together, one entry per queued job, so index i of one matches index
    // i of the other in the loop after the pool.
    juce::OwnedArray<RenderJobProgress> records;
    juce::Array<const RenderTarget*> started;

    {
        // The pool is scoped to this block, so it is gone before the records are read below; jmax
        // keeps one thread when the setting is zero or negative.
        juce::ThreadPool pool (juce::jmax (1, settings.numThreads));

        for (const auto& target : targets)
        {
            auto* track = project.getTrack (target.trackIndex);
            // sources is indexed by project track, so one trackIndex picks both the track and its
            // source; an index outside the array gives nullptr.
            auto* source = sources[target.trackIndex];

            if (track == nullptr || source == nullptr)
            {
                result.failedTracks.add (target.trackName);
                continue;
            }

            auto* record = records.add (new RenderJobProgress());
            started.add (&target);
            // true hands the job to the pool, which deletes it once it has finished.
            pool.addJob (new RenderToFileJob (*record, *source, *track, project, settings, target.file), true);
        }

        bool aborted = false;

        // Polls every 50 ms while the pool still counts jobs, queued or running.
        while (pool.getNumJobs() > 0)
        {
            // On abort, removeAllJobs with true interrupts the running jobs; it returns false when
            // they have not stopped within 500 ms, so it is retried until every job is gone.
            if (progress.shouldAbort())
            {
                // Interrupted jobs close their files; each is waited for.
                while (! pool.removeAllJobs (true, 500))
                {
                }

                aborted = true;
                break;
            }

            progress.setStatus (TRANS ("Synthesizing") + " (" + juce::String (pool.getNumJobs()) + " "
                                + TRANS ("tracks left") + ")...");
            double sum = 0.0;

            for (auto* r : records)
                sum += r->progress.load();

            // Overall progress is the mean of the per-job fractions: three jobs at 1.0, 0.5 and
            // 0.0 show 0.5. With no jobs the bar shows full.
            progress.setProgress (records.isEmpty() ? 1.0 : sum / records.size());
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        if (aborted)
            return false;
    }

    // Order matters here: a job that left a partial file counts as incomplete even if it also
    // flagged failure, and only a job that is done without failure counts as written.
    for (int i = 0; i < records.size(); ++i)
    {
        const auto& target = *started[i];
        const auto& record = *records[i];

        // A default File means the job left no partial file.
        if (record.incompleteFile != juce::File())
        {
            result.incomplete.add ({ target.trackName, record.incompleteFile });
            continue;
        }

        if (record.failed.load() || ! record.done.load())
        {
            result.failedTracks.add (target.trackName);

            // A failed job without an error text is listed in failedTracks only.
            if (record.failure.isNotEmpty())
                result.writeFailures.add (record.failure);

            continue;
        }

        result.trackFiles.add (target.file);

        // A peak above 1.0 is recorded with the file; the samples themselves are left as they are.
        if (record.peak.load() > 1.0f)
            result.clipped.add ({ target.file, record.peak.load() });
    }

    return true;
}

void RenderToFileTask::mixdown (const Progress& progress, RenderResult& result)
{
    progress.setStatus (TRANS ("Mixing..."));
    progress.setProgress (0.0);

    const auto& output = settings.outputFile;
    // Every exit below either abandons or commits this replacement, and an open writer is reset
    // first so its stream is closed before either.
    FileReplacement replacement (output);
    auto writer = createRenderWriter (replacement, settings);

    if (writer == nullptr)
    {
        result.mixdownError = replacement.abandon (TRANS ("the audio format refused the settings")).getErrorMessage();
        return;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    juce::OwnedArray<juce::AudioFormatReader> readers;
    juce::int64 length = 0;

    for (const auto& file : result.trackFiles)
    {
        // All readers are opened before mixing starts, so an unreadable file stops the mixdown
        // before any sample is written; length ends up as the longest file's sample count.
        auto* reader = formats.createReaderFor (file);

        if (reader == nullptr)
        {
            writer.reset();
            replacement.abandon ({});
            result.mixdownError = TRANS ("A track file cannot be read back:") + " " + file.getFileName();
            return;
        }

        readers.add (reader);
        length = juce::jmax (length, reader->lengthInSamples);
    }

    const int channels = settings.numChannels;
    // part takes one reader's chunk, and mix accumulates the sum of all of them.
    juce::AudioBuffer<float> mix (channels, mixChunk), part (channels, mixChunk);
    float peak = 0.0f;

    // The output is mixed 65536 samples at a time; a longest track of 100000 samples takes two
    // chunks, and the second writes 100000 - 65536 = 34464 samples.
    for (juce::int64 at = 0; at < length; at += mixChunk)
    {
        if (progress.shouldAbort())
        {
            // The file is closed where it stands.
            result.aborted = true;
            break;
        }

        mix.clear();

        for (auto* reader : readers)
        {
            // part is cleared before each read so that any samples the reader does not supply stay
            // zero rather than holding the previous reader's data.
            part.clear();
            reader->read (&part, 0, mixChunk, at, true, true);

            for (int c = 0; c < channels; ++c)
                mix.addFrom (c, 0, part, c, 0, mixChunk);
        }

        // The peak is taken over the whole chunk, including any zero tail past length, which
        // cannot raise it.
        for (int c = 0; c < channels; ++c)
            peak = juce::jmax (peak, mix.getMagnitude (c, 0, mixChunk));

        // The mixdown ends where the longest track ends. A failed write (a
        // full disk) ends it there.
        if (! writer->writeFromAudioSampleBuffer (mix, 0, (int) juce::jmin ((juce::int64) mixChunk, length - at))
            || replacement.hasFailed())
        {
            writer.reset();
            result.mixdownError = replacement.abandon (TRANS ("the audio format could not write it")).getErrorMessage();
            return;
        }

        // The progress value is the start of the chunk just written over the total length.
        progress.setProgress ((double) at / (double) length);
    }

    // Aborted, the file keeps what was mixed so far.
    writer.reset();

    // commit also runs after an abort, so the partial mixdown becomes the output; mixdownWritten
    // stays false in that case.
    if (const auto written = replacement.commit(); written.failed())
    {
        result.mixdownError = written.getErrorMessage();
        return;
    }

    result.mixdownWritten = ! result.aborted;

    if (peak > 1.0f)
        result.clipped.add ({ output, peak });
}
