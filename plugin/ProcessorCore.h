#pragma once

#include "EditorSession.h"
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
    functions when a host hands them over. */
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
    void processBlock (juce::AudioBuffer<float>& buffer, juce::AudioPlayHead* playHead);

    /** The first window starts the link: the session is created (it starts
        listening) and prepared with the values the host last set. Later
        calls return the same session. */
    EditorSession& openSession (double currentSampleRate, int currentBlockSize);

    /** Null until the first window; read from any thread. */
    EditorSession* getSession() const noexcept { return session.load(); }

    bool isRenderingOffline() const noexcept { return renderingOffline.load(); }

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
    /** Switches offline rendering; the session primes its FIFO while playing. */
    void setOffline (bool on);

    TickSource ticks;
    const int64_t ticksPerSecond;
    HostTransportFunctions hostFunctions;
    OfflineDetector offline;

    std::unique_ptr<EditorSession> ownedSession;
    std::atomic<EditorSession*> session { nullptr };

    bool wasPlaying = false;
    double lastHostTime = 0.0;
    double blockDuration = 0.0;
    double hostSampleRate = 0.0;
    std::atomic<bool> renderingOffline { false };

    JUCE_DECLARE_NON_COPYABLE (ProcessorCore)
};
