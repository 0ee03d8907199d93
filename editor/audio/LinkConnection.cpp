#include "audio/LinkConnection.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

class LinkConnection::ReaderThread : public juce::Thread
{
public:
    explicit ReaderThread (LinkConnection& c) : juce::Thread ("JUCE IPC"), owner (c) {}
    void run() override { owner.runReader (*this); }

private:
    LinkConnection& owner;
};

namespace
{
/** Reads the socket's descriptor directly: a signal that interrupts a read
    is not the end of the stream. */
struct SocketSource : LinkFrameReader::Source
{
    explicit SocketSource (int fd) : handle (fd) {}

    int read (void* dest, int numBytes) override
    {
        int got = 0;
        while (got < numBytes)
        {
            const auto n = ::recv (handle, static_cast<char*> (dest) + got, (size_t) (numBytes - got), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += (int) n;
        }
        return got;
    }

    /** 1 when there is something to read (or the stream ended), 0 after
        timeoutMs, −1 on an error. */
    int waitUntilReadable (int timeoutMs) const
    {
        pollfd p { handle, POLLIN, 0 };
        const int r = ::poll (&p, 1, timeoutMs);
        if (r < 0)
            return errno == EINTR ? 0 : -1;
        return r > 0 ? 1 : 0;
    }

    const int handle;
};
}

LinkConnection::LinkConnection (uint32_t maxIncoming)
    : maxIncomingPayload (maxIncoming)
{
    jassert (maxIncoming <= (uint32_t) std::numeric_limits<int>::max());
}

LinkConnection::~LinkConnection()
{
    // A derived class must have disconnected in its own destructor.
    jassert (reader == nullptr);
    disconnect (false);
}

bool LinkConnection::connectToSocket (const juce::String& hostName, int port, int timeoutMs)
{
    disconnect();
    if (port <= 0 || port > 65535)
        return false;

    auto s = std::make_unique<juce::StreamingSocket>();
    if (! s->connect (hostName, port, timeoutMs))
        return false;

    return takeSocket (std::move (s));
}

bool LinkConnection::takeSocket (std::unique_ptr<juce::StreamingSocket> newSocket)
{
    disconnect();
    if (newSocket == nullptr || ! newSocket->isConnected())
        return false;

    const std::lock_guard<std::mutex> lifecycle (lifecycleLock);

    // A peer that stops reading must not stall our writers for ever.
    timeval timeout { sendTimeoutMs / 1000, (sendTimeoutMs % 1000) * 1000 };
    setsockopt (newSocket->getRawSocketHandle(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));

    {
        const std::lock_guard<std::mutex> lock (writeLock);
        socket = std::move (newSocket);
    }

    reader = std::make_unique<ReaderThread> (*this);
    readerThread = reader.get();
    connected = true;
    connectionMade();
    reader->startThread();
    return true;
}

void LinkConnection::disconnect (bool notifyLost)
{
    if (juce::Thread::getCurrentThread() == readerThread.load() && readerThread.load() != nullptr)
    {
        // From the reader's own callbacks: it cannot wait for itself. Closing
        // the socket ends it after the current message.
        shutdownSocket();
        return;
    }

    const std::lock_guard<std::mutex> lifecycle (lifecycleLock);
    if (reader == nullptr)
        return;

    reader->signalThreadShouldExit();
    const bool wasConnected = connected.exchange (false);
    shutdownSocket();
    reader->waitForThreadToExit (-1);
    readerThread = nullptr;
    reader.reset();

    {
        const std::lock_guard<std::mutex> lock (writeLock);
        socket.reset();
    }

    if (wasConnected && notifyLost)
        connectionLost();
}

void LinkConnection::shutdownSocket() noexcept
{
    // The descriptor stays open (and cannot be reused by another file) until
    // disconnect has stopped the reader; shutting it down wakes a blocked
    // read or write at once.
    if (socket != nullptr)
        ::shutdown (socket->getRawSocketHandle(), SHUT_RDWR);
}

void LinkConnection::runReader (juce::Thread& thread)
{
    LinkFrameReader frames (maxIncomingPayload);
    SocketSource source (socket->getRawSocketHandle());

    while (! thread.threadShouldExit())
    {
        const int ready = source.waitUntilReadable (100);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;

        if (frames.readFrame (source) != LinkFrameReader::Result::message)
            break;

        // A frame without payload carries no code: nothing to deliver.
        if (frames.payloadSize() > 0 && ! messageReceived (frames.payload(), frames.payloadSize()))
            break;
    }

    shutdownSocket();
    if (connected.exchange (false))
        connectionLost();
}

bool LinkConnection::sendMessage (const void* payload, size_t numBytes)
{
    return sendMessage (numBytes, [&] (uint8_t* dest) { std::memcpy (dest, payload, numBytes); });
}

uint8_t* LinkConnection::beginFrame (size_t payloadBytes)
{
    if (socket == nullptr || ! connected || payloadBytes > std::numeric_limits<uint32_t>::max() - PluginLink::frameHeaderSize)
        return nullptr;

    const size_t frameBytes = PluginLink::frameHeaderSize + payloadBytes;
    if (frameBytes > sendCapacity)
    {
        sendBuffer.realloc (frameBytes);
        sendCapacity = frameBytes;
    }

    PluginLink::storeU32 (sendBuffer.get(), PluginLink::frameMagic);
    PluginLink::storeU32 (sendBuffer.get() + 4, (uint32_t) payloadBytes);
    return sendBuffer.get() + PluginLink::frameHeaderSize;
}

bool LinkConnection::endFrame (size_t payloadBytes)
{
    const int fd = socket->getRawSocketHandle();
    const uint8_t* data = sendBuffer.get();
    size_t remaining = PluginLink::frameHeaderSize + payloadBytes;

    while (remaining > 0)
    {
        const auto sent = ::send (fd, data, remaining, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
        {
            // A dead or stalled peer (the timeout): half a frame may be out,
            // so the stream is lost for good.
            shutdownSocket();
            return false;
        }
        data += sent;
        remaining -= (size_t) sent;
    }
    return true;
}
