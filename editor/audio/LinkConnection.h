#pragma once

#include "audio/LinkFrameReader.h"
#include "audio/PluginLinkProtocol.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>

/** One framed connection of the plug-in link over a juce::StreamingSocket,
    with the bytes of JUCE's inter-process connection (magic, little-endian
    length, payload). A reader thread named "JUCE IPC" receives the frames and
    calls messageReceived on that thread; writes from any thread are
    serialised, one whole frame at a time.

    Unlike JUCE's connection, the reader refuses a length above its cap before
    allocating, and a wrong magic, an oversized or a truncated frame closes
    the socket and reports connectionLost; a write never raises SIGPIPE and
    gives up after sendTimeoutMs, closing the link.

    Derived classes must call disconnect() in their destructor, so that no
    callback reaches a half-destroyed object. Never delete or disconnect a
    connection from inside its own callbacks. */
class LinkConnection
{
public:
    explicit LinkConnection (uint32_t maxIncomingPayload);
    virtual ~LinkConnection();

    /** Connects to host:port, waiting at most timeoutMs; on success calls
        connectionMade on this thread, then starts the reader. */
    bool connectToSocket (const juce::String& hostName, int port, int timeoutMs);

    /** Takes over a socket a listener has accepted (the server end), then as
        connectToSocket. */
    bool takeSocket (std::unique_ptr<juce::StreamingSocket> connectedSocket);

    /** Closes the socket and waits for the reader to stop. With notifyLost,
        a connection that was up reports connectionLost (once). */
    void disconnect (bool notifyLost = true);

    bool isConnected() const noexcept     { return connected.load(); }

    /** Sends one frame; false when the link is down or the write failed. */
    bool sendMessage (const void* payload, size_t numBytes);

    bool sendMessage (const PluginLink::FixedMessage& m)  { return sendMessage (m.data(), m.size); }

    /** Sends one frame of numBytes whose payload writePayload (uint8_t*)
        writes in place, with no copy. */
    template <typename WritePayload>
    bool sendMessage (size_t numBytes, WritePayload&& writePayload)
    {
        const std::lock_guard<std::mutex> lock (writeLock);
        auto* payload = beginFrame (numBytes);
        if (payload == nullptr)
            return false;
        writePayload (payload);
        return endFrame (numBytes);
    }

    static constexpr int sendTimeoutMs = 5000;

protected:
    virtual void connectionMade() {}
    virtual void connectionLost() {}

    /** Called on the reader thread for every frame with a payload; false is a
        protocol error and closes the link. */
    virtual bool messageReceived (const void* payload, size_t numBytes) = 0;

private:
    class ReaderThread;
    friend class ReaderThread;

    void runReader (juce::Thread&);
    uint8_t* beginFrame (size_t payloadBytes);
    bool endFrame (size_t payloadBytes);
    void shutdownSocket() noexcept;

    const uint32_t maxIncomingPayload;
    std::mutex lifecycleLock;               // connect, take and disconnect
    std::unique_ptr<juce::StreamingSocket> socket;
    std::unique_ptr<ReaderThread> reader;
    std::atomic<juce::Thread*> readerThread { nullptr };   // who may not wait for itself
    std::atomic<bool> connected { false };

    std::mutex writeLock;                   // the socket's writes and sendBuffer
    juce::HeapBlock<uint8_t> sendBuffer;
    size_t sendCapacity = 0;

    JUCE_DECLARE_NON_COPYABLE (LinkConnection)
};
