/*
 * Implements the processor core. Each host block first settles whether the host renders offline,
 * then turns the host transport into session playback commands, and finally has the session fill
 * the buffer, waiting for it only when offline. The session is created by openSession, owned by a
 * unique_ptr and published through an atomic pointer that getSession reads. Transport requests
 * from the session arrive as controller calls, are posted as messages and are carried out on the
 * message thread through the bound host functions.
 */
#include "ProcessorCore.h"

namespace
{
// Carries a play or stop request from setPlaying to handleMessage on the message thread.
struct SetHostPlayStopMessage : public juce::Message
{
    explicit SetHostPlayStopMessage (bool p) : play (p) {}
    const bool play;
};

// Carries a seek target in seconds from setPosition to handleMessage.
struct SetHostPositionMessage : public juce::Message
{
    explicit SetHostPositionMessage (double s) : seconds (s) {}
    const double seconds;
};
}

// An empty tick source falls back to JUCE's high-resolution ticks; ticksPerSecond must match
// whichever source is used, or every interval comes out scaled.
ProcessorCore::ProcessorCore (TickSource tickSource, int64_t tps)
    : ticks (tickSource ? std::move (tickSource) : TickSource ([] { return juce::Time::getHighResolutionTicks(); })),
      ticksPerSecond (tps)
{
}

ProcessorCore::~ProcessorCore()
{
    // The published pointer is cleared before the owner is reset, so getSession returns null
    // before the session is destroyed.
    session = nullptr;
    ownedSession.reset();   // closes the link before anything else goes
}

bool ProcessorCore::hostIsReaper()
{
    // /proc/self/exe resolves to the running executable's path on Linux; HostTransportFunctions
    // judges the host by it.
    const auto exe = juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName();
    return HostTransportFunctions::isReaperExecutable (exe.toRawUTF8());
}

void ProcessorCore::hostCallbackAvailable (const HostTransportFunctions::HostCallback& callback, bool hostIsReaperToUse)
{
    // Only a REAPER host's callback is bound; for any other host it is dropped.
    if (hostIsReaperToUse)
        hostFunctions.bind (callback);
}

EditorSession& ProcessorCore::openSession (double currentSampleRate, int currentBlockSize)
{
    // Only the first call creates the session. It is prepared, given this core as controller and
    // told the offline state before the atomic pointer publishes it.
    if (ownedSession == nullptr)
    {
        auto fresh = std::make_unique<EditorSession>();
        fresh->prepare (currentSampleRate, currentBlockSize);
        fresh->setHostController (this);
        fresh->setRenderingOffline (isRenderingOffline());
        ownedSession = std::move (fresh);
        session = ownedSession.get();
    }
    return *ownedSession;
}

//==============================================================================
void ProcessorCore::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // A new prepare clears the detected offline state; the declared one is set again by the next
    // block.
    renderingOffline = false;
    if (auto* s = getSession())
        s->prepare (sampleRate, maximumBlockSize);
    // Block duration in seconds, e.g. 512 samples at 48000 Hz gives about 0.0107 s; a zero sample
    // rate gives 0 instead of dividing by zero.
    blockDuration = sampleRate > 0.0 ? maximumBlockSize / sampleRate : 0.0;
    offline.prepare (blockDuration);
    clock.prepare (sampleRate, maximumBlockSize);
}

void ProcessorCore::releaseResources()
{
    renderingOffline = false;
    if (auto* s = getSession())
    {
        clock.forgetPlaying();
        s->stopPlayback();
        s->setRenderingOffline (false);
        if (s->isPlaying())
            s->primeFifo();   // there was no editor to stop
    }
}

void ProcessorCore::setOffline (bool detected, bool declared)
{
    // The combined state is compared before and after, so the session hears only of real changes,
    // not of each block's repeated value.
    const bool before = isRenderingOffline();
    renderingOffline = detected;
    hostDeclaredOffline = declared;
    const bool now = isRenderingOffline();

    if (auto* s = getSession(); s != nullptr && now != before)
    {
        s->setRenderingOffline (now);
        if (s->isPlaying())
            s->primeFifo();
    }
}

std::optional<HostClock::Block> ProcessorCore::followTransport (juce::AudioPlayHead* playHead, int numSamples, int64_t now)
{
    std::optional<HostClock::Report> report;
    // A report is made only when the host gives both a position and a time in seconds; otherwise
    // the clock gets none and goes on by itself.
    if (const auto position = playHead->getPosition(); position.hasValue())
        if (const auto seconds = position->getTimeInSeconds(); seconds.hasValue())
            report = HostClock::Report { *seconds, position->getIsPlaying() };

    // Now in seconds from ticks, e.g. 3,000,000 ticks at 1,000,000 per second is 3.0 s.
    return clock.next (report, numSamples, (double) now / (double) ticksPerSecond, isRenderingOffline());
}

void ProcessorCore::processBlock (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead, bool hostRendersOffline)
{
    auto* s = getSession();
    const int64_t now = ticks();

    // 1. Is the host rendering faster than real time? It may say so; else
    // REAPER's Audio_IsRunning or the timing of its calls tells.
    bool detected = renderingOffline;
    // REAPER's answer wins when definite: 0 means offline, 1 real time, any other value keeps the
    // previous detection; without it, the timing rule can only switch offline on.
    if (hostFunctions.canTellRunning())
    {
        const int running = hostFunctions.isAudioRunning();
        if (running == 0)
            detected = true;
        else if (running == 1)
            detected = false;
    }
    else if (offline.blockStarted (now, ticksPerSecond, detected))
    {
        detected = true;
    }
    setOffline (detected, hostRendersOffline);

    // 2. The host transport, block by block, when the host tells the time
    // (the clock goes on between its reports).
    if (playHead != nullptr)
    {
        if (const auto b = followTransport (playHead, buffer.getNumSamples(), now))
        {
            if (s != nullptr)
            {
                s->setHostPlayHead (playHead);
                // A seek is asked for on a jump, or on a changed position while the session is not
                // playing.
                const bool seek = b->jumped || (! s->isPlaying() && b->changed);

                // On a start the time is stored and playback begins only when connected; otherwise
                // the session just follows the host time.
                if (b->started)
                {
                    s->storeHostTime (b->seconds);
                    if (s->isConnected())
                        s->startPlayback();
                }
                else
                {
                    s->setHostTime (b->seconds, seek);
                }

                if (b->stopped)
                {
                    s->stopPlayback();
                    s->setRenderingOffline (false);
                    if (s->isPlaying())
                        s->primeFifo();
                    // A stop ends detected offline rendering; the session is then told the
                    // combined state, which stays offline if the host still declares it.
                    renderingOffline = false;
                    s->setRenderingOffline (isRenderingOffline());
                }
            }
        }
    }

    // 3. The block from the editor's audio: waiting for it only offline.
    if (s == nullptr)
    {
        buffer.clear();   // nothing to play before the link exists
        return;
    }
    // Either the core's or the session's own offline flag makes the render wait for the editor's
    // audio; otherwise it renders without waiting.
    if (isRenderingOffline() || s->isRenderingOffline())
        s->renderBlocking (buffer);
    else
        s->renderRealtime (buffer);
}

//==============================================================================
bool ProcessorCore::canControlPlayStop()    { return hostFunctions.canControlPlayStop(); }
bool ProcessorCore::canSetPosition()        { return hostFunctions.canSetPosition(); }

// These calls arrive on the link's thread, so they only post a message; handleMessage later calls
// the host functions on the message thread.
void ProcessorCore::setPlaying (bool play)          { postMessage (new SetHostPlayStopMessage (play)); }
void ProcessorCore::setPosition (double seconds)    { postMessage (new SetHostPositionMessage (seconds)); }

void ProcessorCore::handleMessage (const juce::Message& m)
{
    if (auto* playStop = dynamic_cast<const SetHostPlayStopMessage*> (&m))
    {
        // Capabilities are checked again on delivery; a request the host cannot carry out is
        // dropped silently.
        if (hostFunctions.canControlPlayStop())
            playStop->play ? hostFunctions.pressPlay() : hostFunctions.pressStop();
    }
    else if (auto* position = dynamic_cast<const SetHostPositionMessage*> (&m))
    {
        if (hostFunctions.canSetPosition())
            hostFunctions.setPosition (position->seconds);
    }
}
