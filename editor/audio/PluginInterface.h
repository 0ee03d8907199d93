#pragma once

#include "audio/LinkConnection.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <memory>
#include <mutex>

/** The editor's end of the plug-in link: a connection to a running plug-in
    that decodes the plug-in's messages and hands them to its listeners on the
    link's thread, keeps the audio requests and sample rates that no listener
    took yet (at most maxPendingMessages) and answers them once a listener
    does, and sends the editor's messages.

    Threads: listeners are called on the link's thread, or on the thread that
    adds a listener (the kept messages are replayed there). Calls to listeners
    are serialised, and removeListener waits for a call in flight on another
    thread, so a removed listener is never called again. A listener must not
    wait for the thread that adds or removes listeners. */
class PluginInterface : public LinkConnection
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** RequestAudio; true when taken (answered). */
        virtual bool audioRequested (int /*numSamples*/, bool /*synchronous*/) { return false; }
        /** SetSampleRate; true when taken. */
        virtual bool sampleRateChanged (double /*sampleRate*/)               { return false; }
        virtual void seekRequested (double /*seconds*/)                      {}
        virtual void reservedValueReceived (double /*value*/)                {}
        virtual void playbackStartRequested()                                {}
        virtual void playbackStopRequested()                                 {}
        virtual void connectionMade()                                        {}
        virtual void connectionLost()                                        {}
        /** The interface is being destroyed; its link has already stopped. */
        virtual void interfaceDeleted (PluginInterface*)                     {}
    };

    /** An interface that is not connected. */
    PluginInterface();

    /** Connects to a plug-in at host:port, waiting at most connectTimeoutMs;
        isConnected() tells whether it came up. Once up, it sends
        AllowHostPlaybackBlocking with the current flag (0). */
    PluginInterface (const juce::String& hostName, int port);

    /** Stops the link first, then tells every listener interfaceDeleted. */
    ~PluginInterface() override;

    /** Appends a listener (no duplicate check) and replays the kept messages. */
    void addListener (Listener*);
    /** Removes the first occurrence, if any; waits for a call in flight. */
    void removeListener (Listener*);

    /** Hands one payload to the listeners; false for a RequestAudio or
        SetSampleRate that no listener took. */
    bool dispatchMessage (const void* payload, size_t numBytes);

    /** Dispatches the kept messages oldest first, stopping at the first that
        is still not taken. */
    void replayQueuedMessages();

    int getNumPendingMessages() const;

    /** AudioData of numChannels channels of numSamples floats, stored channel
        after channel numSamples apart; a channel is sent when any sample is
        not exactly 0. */
    void sendAudioData (const float* samples, int numSamples, int numChannels);
    /** AudioData with every flag 0, zero-padded as if every channel were there. */
    void sendSilence (int numSamples, int numChannels);
    void sendCancelSamples (int numSamples);
    void sendEditorTime (double seconds);
    void sendEndOfStream();
    void sendHostSeek (double seconds);
    /** HostPlay when play, else HostStop. */
    void sendHostPlayState (bool play);
    /** Sends AllowHostPlaybackBlocking, then keeps the flag. */
    void setAllowHostPlaybackBlocking (bool allow);
    bool getAllowHostPlaybackBlocking() const noexcept { return allowHostPlaybackBlocking.load(); }

    static constexpr int connectTimeoutMs = 1000;
    static constexpr int maxPendingMessages = 256;

protected:
    void connectionMade() override;
    void connectionLost() override;
    bool messageReceived (const void* payload, size_t numBytes) override;

private:
    template <typename Call> void callEveryListener (Call&&);
    Listener* listenerAt (int index) const;
    void keep (const void* payload, size_t numBytes);

    mutable std::mutex listLock;            // listeners and pendingMessages
    juce::Array<Listener*> listeners;
    std::deque<juce::MemoryBlock> pendingMessages;

    juce::CriticalSection dispatchLock;     // one caller of listeners at a time
    std::atomic<bool> allowHostPlaybackBlocking { false };

    JUCE_DECLARE_NON_COPYABLE (PluginInterface)
};

/** The one link of the running editor (null when not linked). */
PluginInterface* getPluginInterface() noexcept;

/** Makes newInterface the global link and then deletes the previous one
    (nothing happens when it already is the global link). The first call
    arranges for the link still set at exit to be deleted then. */
void setPluginInterface (std::unique_ptr<PluginInterface> newInterface);

/** Clears the global link, then deletes it. */
void deletePluginInterface();
