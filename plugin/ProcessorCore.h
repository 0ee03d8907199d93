#pragma once

#include "EditorSession.h"
#include "HostClock.h"
#include "HostTransportFunctions.h"
#include "OfflineDetector.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

/** What the plug-in's processor does with the host and the editor link, on
    JUCE's core modules alone (the processor class only forwards to it): it
    owns the EditorSession from the first window on, decides on every block
    whether the host renders offline, turns the host transport's starts,
    stops and jumps into link commands and lets the session fill the block.
    It is also the session's HostPlaybackController, through the REAPER
    functions when a host hands them over.

    The plug-in waits for the editor's audio only while the host renders
    offline: when the host says so (the framework's non-real-time state), or
    when REAPER's Audio_IsRunning or the timing of the host's calls shows it.
    In real time it never waits, whatever the editor allows. */
class ProcessorCore : public EditorSession::HostPlaybackController,
                      private juce::MessageListener
{
public:
    /** High-resolution ticks; tests pass a clock of their own. */
    using TickSource = std::function<int64_t()>;

    explicit ProcessorCore (TickSource ticks = {}, int64_t ticksPerSecond = juce::Time::getHighResolutionTicksPerSecond());
    ~ProcessorCore() override;

    /** The VST 2 host callback (only VST 2 wrappers hand one over): binds the
        REAPER functions when the host is REAPER. */
    void hostCallbackAvailable (const HostTransportFunctions::HostCallback&, bool hostIsReaper);

    void prepareToPlay (double sampleRate, int maximumBlockSize);
    void releaseResources();
    /** One host block. hostRendersOffline is the framework's non-real-time
        state (the host declared an offline render). */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead,
                       bool hostRendersOffline = false);

    /** The first window starts the link: the session is created (it starts
        listening) and prepared with the values the host last set. Later
        calls return the same session. */
    EditorSession& openSession (double currentSampleRate, int currentBlockSize);

    /** Null until the first window; read from any thread. */
    EditorSession* getSession() const noexcept { return session.load(); }

    /** Whether the host is taken to render offline (declared or detected). */
    bool isRenderingOffline() const noexcept { return renderingOffline.load() || hostDeclaredOffline.load(); }

    // EditorSession::HostPlaybackController, called on the link's thread:
    // the REAPER calls are posted to the message thread.
    bool canControlPlayStop() override;
    bool canSetPosition() override;
    void setPlaying (bool play) override;
    void setPosition (double seconds) override;

    /** Whether this process's executable is REAPER (its file name). */
    static bool hostIsReaper();

private:
    void handleMessage (const juce::Message&) override;
    /** Sets the detected and the declared offline state; when the two
        together change, the session learns it and primes its FIFO while
        playing. */
    void setOffline (bool detected, bool declared);
    /** The host position for this block, as the clock follows it. */
    std::optional<HostClock::Block> followTransport (juce::AudioPlayHead*, int numSamples, int64_t now);

    TickSource ticks;
    const int64_t ticksPerSecond;
    HostTransportFunctions hostFunctions;
    OfflineDetector offline;
    HostClock clock;

    std::unique_ptr<EditorSession> ownedSession;
    std::atomic<EditorSession*> session { nullptr };

    double blockDuration = 0.0;
    std::atomic<bool> renderingOffline { false };      // the timing rule's or REAPER's
    std::atomic<bool> hostDeclaredOffline { false };   // the framework's non-real-time state

    JUCE_DECLARE_NON_COPYABLE (ProcessorCore)
};
