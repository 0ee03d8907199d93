#include "ProcessorCore.h"

#include <cmath>

namespace
{
struct SetHostPlayStopMessage : public juce::Message
{
    explicit SetHostPlayStopMessage (bool p) : play (p) {}
    const bool play;
};

struct SetHostPositionMessage : public juce::Message
{
    explicit SetHostPositionMessage (double s) : seconds (s) {}
    const double seconds;
};
}

ProcessorCore::ProcessorCore (TickSource tickSource, int64_t tps)
    : ticks (tickSource ? std::move (tickSource) : TickSource ([] { return juce::Time::getHighResolutionTicks(); })),
      ticksPerSecond (tps)
{
}

ProcessorCore::~ProcessorCore()
{
    session = nullptr;
    ownedSession.reset();   // closes the link before anything else goes
}

bool ProcessorCore::hostIsReaper()
{
    const auto exe = juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName();
    return HostTransportFunctions::isReaperExecutable (exe.toRawUTF8());
}

void ProcessorCore::hostCallbackAvailable (const HostTransportFunctions::HostCallback& callback, bool hostIsReaperToUse)
{
    if (hostIsReaperToUse)
        hostFunctions.bind (callback);
}

EditorSession& ProcessorCore::openSession (double currentSampleRate, int currentBlockSize)
{
    if (ownedSession == nullptr)
    {
        auto fresh = std::make_unique<EditorSession>();
        fresh->prepare (currentSampleRate, currentBlockSize);
        fresh->setHostController (this);
        ownedSession = std::move (fresh);
        session = ownedSession.get();
    }
    return *ownedSession;
}

//==============================================================================
void ProcessorCore::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    renderingOffline = false;
    if (auto* s = getSession())
        s->prepare (sampleRate, maximumBlockSize);
    hostSampleRate = sampleRate;
    blockDuration = sampleRate > 0.0 ? maximumBlockSize / sampleRate : 0.0;
    offline.prepare (blockDuration);
}

void ProcessorCore::releaseResources()
{
    renderingOffline = false;
    if (auto* s = getSession())
    {
        wasPlaying = false;
        s->stopPlayback();
        s->setRenderingOffline (false);
        if (s->isPlaying())
            s->primeFifo();   // there was no editor to stop
    }
}

void ProcessorCore::setOffline (bool on)
{
    renderingOffline = on;
    if (auto* s = getSession())
    {
        s->setRenderingOffline (on);
        if (s->isPlaying())
            s->primeFifo();
    }
}

void ProcessorCore::processBlock (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead)
{
    auto* s = getSession();

    // 1. Is the host rendering faster than real time?
    if (hostFunctions.canTellRunning())
    {
        const int running = hostFunctions.isAudioRunning();
        if (running == 0 && ! renderingOffline)
            setOffline (true);
        else if (running == 1 && renderingOffline)
            setOffline (false);
    }
    else if (offline.blockStarted (ticks(), ticksPerSecond, renderingOffline))
    {
        setOffline (true);
    }

    // 2. The host transport, block by block, when the host tells the time.
    if (playHead != nullptr)
    {
        const auto position = playHead->getPosition();
        const auto seconds = position.hasValue() ? position->getTimeInSeconds() : juce::Optional<double>();
        if (seconds.hasValue())
        {
            const double t = *seconds;
            const bool isPlaying = position->getIsPlaying();
            const bool changed = ! (t == lastHostTime);
            const bool started = isPlaying && ! wasPlaying;
            const bool stopped = wasPlaying && ! isPlaying;
            wasPlaying = isPlaying;

            if (s != nullptr)
            {
                s->setHostPlayHead (playHead);
                // A jump of up to two blocks is the host's own progress (with
                // half a sample of slack for the arithmetic of its clock).
                const double slack = hostSampleRate > 0.0 ? 0.5 / hostSampleRate : 0.0;
                const bool seek = std::abs (t - lastHostTime) > 2.0 * blockDuration + slack
                                  || (! s->isPlaying() && changed);

                if (started)
                {
                    s->storeHostTime (t);
                    if (s->isConnected())
                        s->startPlayback();
                }
                else
                {
                    s->setHostTime (t, seek);
                }

                if (stopped)
                {
                    s->stopPlayback();
                    s->setRenderingOffline (false);
                    if (s->isPlaying())
                        s->primeFifo();
                    renderingOffline = false;
                }
            }
            lastHostTime = t;
        }
    }

    // 3. The block from the editor's audio.
    if (s == nullptr)
    {
        buffer.clear();   // nothing to play before the link exists
        return;
    }
    if (renderingOffline || s->isRenderingOffline() || s->isBlockingAllowed())
        s->renderBlocking (buffer);
    else
        s->renderRealtime (buffer);
}

//==============================================================================
bool ProcessorCore::canControlPlayStop()    { return hostFunctions.canControlPlayStop(); }
bool ProcessorCore::canSetPosition()        { return hostFunctions.canSetPosition(); }

void ProcessorCore::setPlaying (bool play)          { postMessage (new SetHostPlayStopMessage (play)); }
void ProcessorCore::setPosition (double seconds)    { postMessage (new SetHostPositionMessage (seconds)); }

void ProcessorCore::handleMessage (const juce::Message& m)
{
    if (auto* playStop = dynamic_cast<const SetHostPlayStopMessage*> (&m))
    {
        if (hostFunctions.canControlPlayStop())
            playStop->play ? hostFunctions.pressPlay() : hostFunctions.pressStop();
    }
    else if (auto* position = dynamic_cast<const SetHostPositionMessage*> (&m))
    {
        if (hostFunctions.canSetPosition())
            hostFunctions.setPosition (position->seconds);
    }
}
