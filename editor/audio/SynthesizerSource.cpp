/*
 * Feeds one track's notes and expression to an EngineInstance and hands on its audio, live through
 * a background thread or offline block by block. Live: requestStart claims the engine and requests
 * a reset, prepareToPlay configures it and starts the thread, and run does one resetPass, then
 * repeated prerenderPass calls that feed a look-ahead window and step the renderer.
 * getNextAudioBlock reads the samples through smoothed gains. Offline: prepareForRender runs a
 * full resetPass, then renderBlock reads fixed blocks. The paths share the claimed, finished,
 * failed and resetRequested flags; stop, releaseResources and the destructor stop the thread and
 * release the engine.
 */
#include "SynthesizerSource.h"

#include "ui/ModalShow.h"

#include <cmath>
#include <cstring>

namespace
{
    // The look-ahead window: at least this many lyric notes, or this many
    // seconds, beyond the playback position.
    constexpr int windowLyricNotes = 15;
    constexpr double windowSeconds = 15.0;

    bool isContinuation (const Note& n) { return n.lyric == "-"; }
    bool isWordContinuation (const Note& n) { return n.lyric == "-" || n.lyric == "+"; }

    // Both gains travel in one 64-bit value, left in the high 32 bits and right in the low, so the
    // audio thread gets a matching pair from one atomic load of gainTargets.
    juce::uint64 packGains (float left, float right) noexcept
    {
        juce::uint32 l, r;
        std::memcpy (&l, &left, sizeof (l));
        std::memcpy (&r, &right, sizeof (r));
        return ((juce::uint64) l << 32) | r;
    }

    void unpackGains (juce::uint64 packed, float& left, float& right) noexcept
    {
        const auto l = (juce::uint32) (packed >> 32), r = (juce::uint32) packed;
        std::memcpy (&left, &l, sizeof (left));
        std::memcpy (&right, &r, sizeof (right));
    }
}

SynthesizerSource::SynthesizerSource()
    : juce::Thread ("Synthesis Thread")
{
}

SynthesizerSource::~SynthesizerSource()
{
    stopSynthesisThread();

    // exchange(false) makes the reset and release happen once, whichever of stop, releaseResources
    // or the destructor runs first.
    if (claimed.exchange (false) && engine != nullptr)
    {
        engine->reset();
        engine->release();
    }
}

//==============================================================================
void SynthesizerSource::setTrack (Track* newTrack, ExpressionBuffer* newBuffer)
{
    track = newTrack;
    expressionBuffer = newBuffer;
    // Gains are recomputed at once from the new track's mixer; a null track gives silence.
    updateMixer();
}

void SynthesizerSource::setEngineInstance (EngineInstance* newEngine) { engine = newEngine; }
void SynthesizerSource::setListener (Listener* newListener)           { listener = newListener; }

void SynthesizerSource::setPitchRange (int low, int high)
{
    pitchRangeLow = low;
    pitchRangeHigh = high;
}

void SynthesizerSource::setPrerenderedBlocks (int blocks)        { prerenderedBlocks = blocks; }
void SynthesizerSource::setRealtimeNoteBuffer (int notes)        { realtimeNoteBuffer = notes; }
void SynthesizerSource::setFrameBufferSeconds (double seconds)   { frameBufferSeconds = seconds; }
void SynthesizerSource::setSilencePadding (double seconds)       { silencePadding = seconds; }
void SynthesizerSource::setPosition (double seconds)             { position = seconds; }

double SynthesizerSource::getEndSeconds() const
{
    const Project* project = track != nullptr ? track->getProject() : nullptr;
    return project != nullptr ? project->ticksToSeconds (project->getEndTicks()) : 0.0;
}

void SynthesizerSource::updateMixer()
{
    if (track == nullptr)
    {
        gainTargets = packGains (0.0f, 0.0f);
        return;
    }

    const TrackMixer mixer = track->getMixer();
    // A soloed track anywhere in the project silences every track that is not soloed, this one
    // included.
    bool anySolo = mixer.solo;

    if (const Project* project = track->getProject())
        for (int i = 0; i < project->getNumTracks(); ++i)
            if (const Track* t = project->getTrack (i))
                anySolo = anySolo || t->getMixer().solo;

    const double dB = std::isfinite (mixer.gainDecibel) ? mixer.gainDecibel : 0.0;
    // -6 dB gives 10^(-0.3), about 0.501; -100 dB or less is silence, and a non-finite value
    // counts as 0 dB.
    float g = dB <= -100.0 ? 0.0f : (float) std::pow (10.0, 0.05 * dB);

    if (mixer.muted || (anySolo && ! mixer.solo))
        g = 0.0f;

    const float pan = std::isfinite (mixer.pan) ? juce::jlimit (-1.0f, 1.0f, (float) mixer.pan) : 0.0f;
    // Pan lowers only the opposite side: pan 0.5 gives left 0.5 times g and right g (jmin caps 1.5
    // at 1), and pan 0 leaves both at g.
    gainTargets = packGains (juce::jmin (1.0f, 1.0f - pan) * g, juce::jmin (1.0f, 1.0f + pan) * g);
}

bool SynthesizerSource::requestStart()
{
    if (track == nullptr || expressionBuffer == nullptr)
        return false;

    // Without a loaded engine the warning is queued to the message thread and the start is
    // refused.
    if (engine == nullptr || ! engine->isLoaded())
    {
        juce::MessageManager::callAsync ([]
        {
            ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("Playback Error"),
                                    TRANS ("No voice database has been loaded."));
        });
        return false;
    }

    // A failed tryAcquire refuses the start without changing any flag.
    if (! engine->tryAcquire())
        return false;

    updateMixer();
    claimed = true;
    // resetRequested makes the thread begin with a resetPass and keeps getNextAudioBlock silent
    // until the pass has finished.
    resetRequested = true;
    finished = false;
    failed = false;
    return true;
}

//==============================================================================
void SynthesizerSource::prepareToPlay (int samplesPerBlockExpected, double newSampleRate)
{
    // The engine is reconfigured only by the driver that holds it, and only
    // while its thread is not feeding it.
    const bool restart = isThreadRunning();

    if (restart)
        stopSynthesisThread();

    sampleRate = newSampleRate;
    blockSize = samplesPerBlockExpected;

    if (claimed.load() && engine != nullptr)
    {
        engine->setSampleRate (newSampleRate);
        engine->setBatchNotes (realtimeNoteBuffer.load());
        engine->setBufferSeconds ((float) (2.0 * frameBufferSeconds.load()));
        engine->setUseLock (true);
    }

    // Gain changes ramp over 20 ms, 960 steps at 48000 Hz; both gains start at 0, so output fades
    // in from silence.
    const int steps = (int) std::floor (0.02 * newSampleRate);

    for (auto* gain : { &leftGain, &rightGain })
    {
        gain->reset (steps);
        gain->setCurrentAndTargetValue (0.0f);
    }

    // The thread starts only for a claimed engine whose start is not already finished.
    if (claimed.load() && engine != nullptr && ! finished.load())
    {
        // A stopped thread's work restarts from the position.
        if (restart)
            resetRequested = true;

        startThread (juce::Thread::Priority::low);
    }
}

void SynthesizerSource::releaseResources()
{
    stopSynthesisThread();

    if (claimed.exchange (false) && engine != nullptr)
    {
        engine->reset();
        engine->release();
    }

    snapshot.reset();
}

void SynthesizerSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // The region is cleared first, so every early return and every short read leaves silence.
    info.clearActiveBufferRegion();

    // While a reset is pending nothing is read from the engine.
    if (resetRequested.load() || engine == nullptr || info.buffer == nullptr)
        return;

    const int n = info.numSamples;
    const double rate = sampleRate.load();
    // Read before the samples: once finished, nothing more is rendered, so
    // what is available now is the whole rest of the track.
    const bool done = finished.load();
    const int available = engine->samplesAvailable();
    int delivered = 0;

    // While rendering goes on, samples are read only a whole block at a time. With 300 samples
    // ready for a 512-sample block, nothing is read until finished, and then the 300 are read,
    // padded with silence.
    if (available >= n)
        delivered = engine->readSamples (*info.buffer, info.startSample, n);
    else if (done && available > 0)
        delivered = engine->readSamples (*info.buffer, info.startSample, available);

    if (delivered > 0)
    {
        float left, right;
        unpackGains (gainTargets.load(), left, right);
        leftGain.setTargetValue (left);
        rightGain.setTargetValue (right);

        auto& buffer = *info.buffer;
        auto* l = buffer.getWritePointer (0, info.startSample);

        // Every sample advances the smoothed gain, so a mixer change ramps over 20 ms instead of
        // stepping.
        for (int i = 0; i < delivered; ++i)
            l[i] *= leftGain.getNextValue();

        if (buffer.getNumChannels() > 1)
        {
            auto* r = buffer.getWritePointer (1, info.startSample);

            for (int i = 0; i < delivered; ++i)
                r[i] *= rightGain.getNextValue();
        }
        else
        {
            // skip keeps the right ramp in step with the left on a mono buffer.
            rightGain.skip (delivered);
        }

        // A finished track's last partial block is delivered padded with
        // the silence the block was cleared to.
        position = position.load() + (done ? n : delivered) / rate;
    }
    else if (done)
    {
        // Once finished and drained, position still advances by whole blocks, so playback time
        // keeps moving past the track's end.
        position = position.load() + n / rate;
    }
}

//==============================================================================
void SynthesizerSource::stopSynthesisThread()
{
    // notify wakes the thread from its wait in run, so the exit is seen without waiting for the
    // timeout.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void SynthesizerSource::run()
{
    while (! threadShouldExit())
    {
        // A reset comes before any rendering; the flag is cleared only after resetPass, so the
        // reader stays silent throughout it.
        if (resetRequested.load())
        {
            resetPass (false);

            // An exit during the reset leaves resetRequested set, so a restarted thread resets
            // again.
            if (threadShouldExit())
                return;

            resetRequested = false;

            if (listener != nullptr)
                listener->prerenderFinished();

            continue;
        }

        // true means the renderer made a step; false means finished, drained or failed.
        const bool progressed = prerenderPass (true);
        reportRefusedLyrics();

        if (! progressed)
        {
            // A finished start ends the thread; getNextAudioBlock keeps draining what is left.
            if (finished.load())
                return;

            // The session has everything queued rendered, or waits for the
            // reader to make room in its output: give the reader about half
            // a block's time instead of asking again at once.
            const double blockMs = 1000.0 * blockSize.load() / sampleRate.load();
            // A block of 512 samples at 48000 Hz lasts about 10.7 ms, so the wait is 5 ms, and the
            // limits keep it within 1 to 20 ms.
            wait (juce::jlimit (1, 20, (int) (0.5 * blockMs)));
        }
    }
}

void SynthesizerSource::reportRefusedLyrics()
{
    // This runs on the synthesis thread; the text is copied into the lambda that shows it on the
    // message thread.
    const auto refused = engine->takeRefusedLyrics();

    if (refused.isEmpty())
        return;

    const auto message = TRANS ("These lyrics cannot be sung; their notes are sung as rests:") + "\n" + refused.joinIntoString ("\n");

    juce::MessageManager::callAsync ([message]
    {
        ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("Playback Warning"), message);
    });
}

Track* SynthesizerSource::workingTrack() const noexcept
{
    return snapshot != nullptr ? snapshot->getTrack (0) : nullptr;
}

int SynthesizerSource::noteCount() const noexcept
{
    const Track* t = workingTrack();
    return t != nullptr ? t->notes.size() : 0;
}

const Note& SynthesizerSource::noteAt (int index) const noexcept
{
    return *workingTrack()->notes[index];
}

double SynthesizerSource::secondsOf (const Note& note) const
{
    // Both ends go through the tempo map, so a note across a tempo change gets its real length.
    return snapshot->ticksToSeconds (note.onset + note.duration) - snapshot->ticksToSeconds (note.onset);
}

double SynthesizerSource::closingRestSeconds() const
{
    // A finished source leaves up to one block unread (offline: 1024 samples).
    const double rate = sampleRate.load();
    const double block = juce::jmax (blockSize.load(), (double) EngineInstance::blockSamples);
    // Offline at 44100 Hz the 1024-sample block adds 0.0232 s, giving synthesiserDelaySeconds +
    // 0.0232 + 0.01; a longer silencePadding wins.
    return juce::jmax (silencePadding.load(), synthesiserDelaySeconds + (rate > 0.0 ? block / rate : 0.0) + 0.01);
}

int SynthesizerSource::prerenderTarget() const
{
    const double wanted = prerenderedBlocks.load() * blockSize.load();
    // The session's output ring cannot hold more than its size: wait for
    // three quarters of it at most, or a start would never be ready.
    const double capacity = engine != nullptr ? 0.75 * engine->getOutputCapacity() : wanted;
    // Eight blocks of 512 want 4096 samples; a 4000-sample output ring caps the target at 3000.
    return (int) juce::jmin (wanted, capacity);
}

//==============================================================================
void SynthesizerSource::resetPass (bool feedAll)
{
    // Anything an earlier driver left in the session goes first.
    engine->reset();
    // -1 lets the first frame at time 0 pass the t <= lastControlTime test in feedControlPoints.
    lastControlTime = -1.0;

    // Every step below reads the snapshot, not track.
    snapshot = track->createSingleTrackProject();
    Track* work = workingTrack();

    if (work == nullptr)
    {
        finished = true;
        return;
    }

    work->removeConflictingNotes();

    // The pitch filter applies only to a non-empty range, so low 0 and high 0 keep every note.
    if (pitchRangeHigh.load() > pitchRangeLow.load())
        work->removeNotesOutsidePitchRange (pitchRangeLow.load(), pitchRangeHigh.load());

    work->fillGapsWithRests();

    const double start = position.load();
    const juce::int64 tick = snapshot->secondsToTicks (start);
    // cursor is the note under the start position; the checks below handle a position past the
    // score.
    cursor = work->findNoteIndexAt (tick);

    // Past the last note there is nothing to sing (the index search gives
    // the last note for any tick after it).
    if (cursor >= noteCount() || tick > noteAt (noteCount() - 1).getEnd())
    {
        finished = true;
        return;
    }

    // Synthesis starts at the beginning of the word under the position.
    while (cursor > 0 && isWordContinuation (noteAt (cursor)))
        --cursor;

    // renderStart is the session's time 0; setScoreTime gets the word's onset relative to it,
    // which is negative when the word began before the position.
    renderStart = start;
    engine->setScoreTime (snapshot->ticksToSeconds (noteAt (cursor).onset) - start);

    // Left context: the two notes before (a "-" note does not count), and a
    // lead-in silence for each one missing.
    int counted = 0, first = cursor;

    // Walks back until two notes other than "-" are counted: with a, -, b before the cursor, first
    // lands on a and a, -, b are all fed.
    for (int i = cursor - 1; i >= 0 && counted < 2; --i)
    {
        first = i;

        if (! isContinuation (noteAt (i)))
            ++counted;
    }

    // With getLookbackNotes() of 2 and the cursor on the first note, counted is 0 and two lead-ins
    // are queued.
    for (int k = engine->getLookbackNotes() - counted; k > 0; --k)
        engine->enqueueLeadIn();

    for (int i = first; i < cursor; ++i)
        engine->feedNote (secondsOf (noteAt (i)), noteAt (i));

    // feedAll, used offline, queues the rest of the score and closes it at once; live playback
    // leaves feeding to prerenderPass.
    if (feedAll)
    {
        feedNotes (cursor, noteCount(), true);
        cursor = noteCount();
    }

    // Offline, blockSize is 0, so the target is 0 and pre-rendering stops at the first samples.
    const int target = prerenderTarget();

    // Renders until the output holds more than the target, a pass makes no progress, or the thread
    // must exit.
    while (! juce::Thread::currentThreadShouldExit())
        if (! prerenderPass (true) || engine->samplesAvailable() > target)
            break;
}

bool SynthesizerSource::prerenderPass (bool feed)
{
    if (finished.load())
        return false;

    if (feed)
    {
        const int count = noteCount();
        const double at = position.load();
        const Track* work = workingTrack();
        // The window reaches from the note at the position to at least 15 lyric notes ahead, and
        // at least to the note 15 seconds ahead, whichever goes further.
        const int i0 = work->findNoteIndexAt (snapshot->secondsToTicks (at));
        const int iEnd = work->findNoteIndexAt (snapshot->secondsToTicks (at + windowSeconds));

        int scanned = 0, lyricNotes = 0;

        for (int i = i0; i < count; ++i)
        {
            ++scanned;

            if (! isContinuation (noteAt (i)) && ++lyricNotes == windowLyricNotes)
                break;
        }

        const int reach = juce::jmax (i0 + scanned, juce::jmin (count, iEnd + 1));
        // Reaching the last note or the one before it takes end to the whole score and closes it:
        // count 40 with reach 39 gives end 40, while reach 38 gives end 38 and no close.
        const int end = reach < count - 1 ? reach : count;

        // Notes are fed once: cursor only moves forward, and a window that does not pass it feeds
        // nothing.
        if (end > cursor)
        {
            feedNotes (cursor, end, reach >= count - 1);
            cursor = end;
        }
    }

    if (juce::Thread::currentThreadShouldExit())
        return false;

    // Without a session this start ends as failed.
    if (engine->getSession() == nullptr)
    {
        failed = true;
        finished = true;
        return false;
    }

    switch (engine->renderStep())
    {
        // renderStep gives 0 for a rendered step and 2 once everything queued is rendered; any
        // other value ends the start as failed.
        case 0:
            return true;

        case 2:
            // Everything queued is rendered: finished once no more than a
            // block waits to be read (a fuller ring still holds final frames).
            if (blockSize.load() >= engine->samplesAvailable())
                finished = true;

            return false;

        default:
            // The engine failed: nothing more of this start will be sung.
            failed = true;
            finished = true;
            return false;
    }
}

void SynthesizerSource::feedNotes (int first, int end, bool closesScore)
{
    for (int i = first; i < end; ++i)
    {
        if (juce::Thread::currentThreadShouldExit())
            return;

        engine->feedNote (secondsOf (noteAt (i)), noteAt (i));
    }

    // Control points span from the onset of the first fed note to the end of the last.
    if (end > first)
        feedControlPoints (noteAt (first).onset, noteAt (end - 1).getEnd());

    if (closesScore)
    {
        engine->feedRest (closingRestSeconds());
        engine->finishScore();
    }
}

void SynthesizerSource::feedControlPoints (juce::int64 a, juce::int64 b)
{
    const double s0 = snapshot->ticksToSeconds (a), s1 = snapshot->ticksToSeconds (b);
    expressionBuffer->requestFrames (nullptr, s0, s1);
    // Frames for the span are requested, then waited for, before any point is sent.
    const auto frames = expressionBuffer->waitForFrames (s0, s1);

    // Every event overlapping the span, the one at its end tick included.
    juce::OwnedArray<GSEvent> events;
    const Track* work = workingTrack();

    {
        const juce::ScopedReadLock r (work->getEventsLock());

        // b + 1 takes in events starting at the end tick; the events are copied so the read lock
        // is held only for the search.
        for (int i : work->gsEvents.findIndicesOverlapping (a, b + 1))
            events.add (new GSEvent (*work->gsEvents[i]));
    }

    for (const auto& f : frames)
    {
        // The session takes points from time 0 on, in time order; frames
        // shared by two spans are sent once.
        const double t = f.time - renderStart;

        // Frames before the render start, or not after the last point sent, are dropped: two spans
        // meeting at 3.0 s send the frame at 3.0 s once.
        if (t < 0.0 || t <= lastControlTime)
            continue;

        std::unique_ptr<GSEvent> event;
        const juce::int64 x = snapshot->secondsToTicks (f.time);

        for (const auto* e : events)
        {
            // The first event covering the frame's tick is copied and faded for this point; with
            // none, the point carries no event.
            if (e->onset <= x && x < e->onset + e->duration)
            {
                event = std::make_unique<GSEvent> (*e);
                fadeEvent (*event, x);
                break;
            }
        }

        engine->addControlPoint (t, computeControlValues (f.frame), std::move (event));
        lastControlTime = t;
    }
}

//==============================================================================
ControlValues SynthesizerSource::computeControlValues (const ExpressionFrame& f)
{
    // Each parameter is limited to ±1.2 before the mapping.
    const float T = juce::jlimit (-1.2f, 1.2f, f.tension);
    const float B = juce::jlimit (-1.2f, 1.2f, f.breathiness);
    const float G = juce::jlimit (-1.2f, 1.2f, f.gender);

    ControlValues v;
    v.f0 = f.basePitch * f.pitchDeviation * std::exp (f.vibrato * f.vibratoEnvelope);
    // Positive tension weighs 0.5 and negative 0.8: tension 1 at loudness 0 gives 0.5.
    v.tension = juce::jlimit (-1.0f, 1.0f, f.loudness / 12.0f * 0.1f + T * (T > 0.0f ? 0.5f : 0.8f));
    // Tension and positive breathiness lower the harmonic level in dB; loudness, tension,
    // breathiness and voicing all at 0 give a gain of 1, and breathiness raises the noise by 7.5
    // dB per unit.
    v.harmonicGain = std::pow (10.0f, (f.loudness - 6.0f * T - 5.5f * juce::jmax (B, 0.0f)) / 20.0f) * (f.voicing + 1.0f);
    v.noiseGain = std::pow (10.0f, (f.loudness + 7.5f * B) / 20.0f);
    // Gender 1 gives exp(-0.5), about 0.607, and gender -1 about 1.649.
    v.formantScale = std::exp (-0.5f * G);
    return v;
}

void SynthesizerSource::fadeEvent (GSEvent& event, juce::int64 x)
{
    auto apply = [&event] (double k)
    {
        event.filterSlope *= k;
        event.lowFreqAttenuation *= k;

        GSEventFrameArray faded;

        for (auto f : event.frames)
        {
            f.shapeReturn *= k;
            f.shapeOpen *= k;
            f.shapeSkewness *= k;
            f.shapeRandomness *= k;
            f.gainRandomness *= k;
            f.offset *= k;
            f.offsetRandomness *= k;
            f.gain += (1.0 - f.gain) * (1.0 - k);
            faded.add (f);
        }

        event.frames = faded;
    };

    // 30 ticks into a 120-tick fade-in gives k = 0.25, and frame gains move towards 1 as k falls;
    // inside both fades the two factors multiply.
    if (x - event.onset < event.fadeIn)
        apply ((double) (x - event.onset) / (double) event.fadeIn);

    if (event.onset + event.duration - x < event.fadeOut)
        apply ((double) (event.onset + event.duration - x) / (double) event.fadeOut);
}

//==============================================================================
bool SynthesizerSource::prepareForRender (int rate)
{
    if (track == nullptr || expressionBuffer == nullptr || engine == nullptr || ! engine->tryAcquire())
        return false;

    claimed = true;
    finished = false;
    failed = false;
    // blockSize 0 makes the reset's pre-render target 0, and renderBlock later sets it to the
    // engine's block.
    blockSize = 0.0;
    sampleRate = rate;

    // The engine must accept the exact rate; any other returned rate refuses the render.
    if (engine->getSession() == nullptr || engine->setSampleRate (rate) != rate)
    {
        // Refused: the engine is free again for the next driver.
        claimed = false;
        engine->release();
        return false;
    }

    engine->setBatchNotes (24);
    engine->setBufferSeconds ((float) (2.0 * frameBufferSeconds.load()));
    // Live playback turns the engine lock on; this offline path turns it off.
    engine->setUseLock (false);
    resetPass (true);
    return true;
}

int SynthesizerSource::renderBlock (float* out)
{
    blockSize = (double) EngineInstance::blockSamples;
    // No feeding here: resetPass(true) has already queued the whole score.
    prerenderPass (false);
    const int delivered = engine->readBlock (out);
    // position advances only by what was delivered, so a short last block moves it less.
    position = position.load() + delivered / sampleRate.load();
    return delivered;
}

void SynthesizerSource::feedNote (const Note& note)
{
    // Without a snapshot or an engine the note is ignored.
    if (snapshot != nullptr && engine != nullptr)
        engine->feedNote (secondsOf (note), note);
}

void SynthesizerSource::stop()
{
    stopSynthesisThread();
    // A reset still pending when the thread stops is dropped.
    resetRequested = false;

    if (claimed.exchange (false) && engine != nullptr)
    {
        engine->reset();
        engine->release();
    }

    snapshot.reset();
}
