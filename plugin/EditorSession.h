#pragma once

#include "AudioFifoBuffer.h"
#include "EditorConnection.h"
#include "LinkSender.h"
#include "LinkServer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <mutex>

/** The plug-in's end of the link to the editor: it listens for one editor at
    a time, keeps a 32-channel FIFO of about 0.1 s that the editor fills in
    answer to the plug-in's requests, forwards the host's transport to the
    editor and the editor's transport requests to the host.

    Threads: the host's audio thread renders and forwards the transport (it
    only queues messages: a sender thread writes them); the host's prepare
    thread prepares; "JUCE IPC server" accepts; the connection's "JUCE IPC"
    thread receives. `lock` guards the FIFO, the clocks and the request count
    and is never held across a send or a sleep; the flags are atomics. */
class EditorSession : private EditorConnection::Listener
{
public:
    /** How the session moves the host's transport (the processor's REAPER
        functions where the host has them). */
    class HostPlaybackController
    {
    public:
        virtual ~HostPlaybackController() = default;
        virtual bool canControlPlayStop()       { return false; }
        virtual bool canSetPosition()           { return false; }
        virtual void setPlaying (bool /*play*/) {}
        virtual void setPosition (double /*seconds*/) {}
    };

    /** Starts listening on bindAddress (127.0.0.1 unless the user's settings
        open others) at a port the system picks. */
    explicit EditorSession (const juce::String& bindAddress = defaultBindAddress());
    ~EditorSession() override;

    /** The address from the plug-in's settings ("listenAddress" in
        ~/.config/Lirenta/Lirenta Plugin.settings) when it is an IPv4
        address, else 127.0.0.1. */
    static juce::String defaultBindAddress();

    /** Waits (at most 1 s) until the editor owes no samples, tells it the
        rate and rebuilds the FIFO for the block size. */
    void prepare (double sampleRate, int blockSize);

    /** The host position of the current block; with seek, the editor is sent
        there. */
    void setHostTime (double seconds, bool seek);
    void startPlayback();
    void stopPlayback();
    void primeFifo();

    /** Requests audio and fills the host buffer from the FIFO; true when the
        block was left silent. Never waits. */
    bool renderRealtime (juce::AudioBuffer<float>& buffer);

    /** renderRealtime until it gets audio, the editor reports the end, the
        transport or the link stops, at most 100 passes with 10 ms sleeps.
        Returns the number of passes. Only for a host that renders offline:
        a real-time host must never wait. */
    int renderBlocking (juce::AudioBuffer<float>& buffer);

    /** The listening port, −1 when not listening. */
    int getListeningPort() const noexcept       { return server.getPort(); }
    bool isListening() const noexcept           { return listening.load(); }
    bool isConnected() const noexcept           { return connected.load(); }
    bool isPlaying() const noexcept             { return playing.load(); }
    /** What the editor last sent with AllowHostPlaybackBlocking. The
        plug-in waits for the editor only while the host renders offline,
        and then whatever this says; a real-time host never waits. */
    bool isBlockingAllowed() const noexcept     { return blockingAllowed.load(); }
    bool hasEndOfStream() const noexcept        { return endOfStream.load(); }

    void setRenderingOffline (bool offline) noexcept        { renderingOffline = offline; }
    bool isRenderingOffline() const noexcept                { return renderingOffline.load(); }
    void setHostPlayHead (juce::AudioPlayHead* p) noexcept  { hostPlayHead = p; }
    void setHostController (HostPlaybackController* c) noexcept { hostController = c; }

    /** The host time under the lock (the processor sets it on a start). */
    void storeHostTime (double seconds);

    // For tests and the window.
    int getOutstandingSamples() const;
    int getFifoCapacity() const;
    int getNumReady() const;
    int getBlockSize() const;

    static constexpr int numChannels = PluginLink::numLinkChannels;
    static constexpr double fifoSeconds = 0.1;
    static constexpr int maxBlockingPasses = 100;

private:
    // EditorConnection::Listener, on the server thread (connected) or the
    // connection's thread (everything else).
    void editorConnected() override;
    void editorDisconnected() override;
    void audioDataReceived (const PluginLink::AudioDataView&) override;
    void samplesCancelled (int64_t numSamples) override;
    void editorTimeReceived (double seconds) override;
    void endOfStreamReceived() override;
    void hostSeekRequested (double seconds) override;
    void hostPlayRequested() override;
    void hostStopRequested() override;
    void hostPlaybackBlockingChanged (bool allowed) override;

    void accept (std::unique_ptr<juce::StreamingSocket>);
    void seekEditorLocked (double seconds);
    bool renderPass (juce::AudioBuffer<float>& buffer);

    mutable std::mutex lock;
    std::unique_ptr<AudioFifoBuffer> fifo;
    double sampleRate = 44100.0;
    int blockSize = 256;
    double hostTime = 0.0;
    double editorTime = 0.0;          // first sample of the newest block in the FIFO
    int lastBlockSamples = 0;         // samples of that block that were written
    double nextEditorTime = 0.0;      // the EditorTime waiting for its AudioData
    bool hasNextEditorTime = false;
    int64_t outstandingSamples = 0;
    int64_t staleSamples = 0;         // still owed for requests made before the last seek

    std::atomic<bool> listening { false }, connected { false }, playing { false },
                      endOfStream { false }, blockingAllowed { false }, renderingOffline { false };
    std::atomic<juce::AudioPlayHead*> hostPlayHead { nullptr };
    std::atomic<HostPlaybackController*> hostController { nullptr };

    std::mutex connectionLock;        // accepting against destruction
    std::shared_ptr<EditorConnection> connection;
    LinkSender sender;
    LinkServer server;

    JUCE_DECLARE_NON_COPYABLE (EditorSession)
};
