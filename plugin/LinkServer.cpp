#include "LinkServer.h"

#include <sys/socket.h>

LinkServer::LinkServer (AcceptCallback callback)
    : juce::Thread ("JUCE IPC server"), onAccept (std::move (callback))
{
}

LinkServer::~LinkServer()
{
    stop();
}

bool LinkServer::start (const juce::String& bindAddress)
{
    stop();
    if (! listener.createListener (0, bindAddress))
        return false;

    port = listener.getBoundPort();
    startThread();
    return true;
}

void LinkServer::stop()
{
    if (isThreadRunning())
    {
        signalThreadShouldExit();
        // Wakes the blocked accept; the socket itself is closed only once the
        // thread has stopped using it.
        ::shutdown (listener.getRawSocketHandle(), SHUT_RDWR);
        waitForThreadToExit (-1);
    }
    listener.close();
    port = -1;
}

void LinkServer::run()
{
    while (! threadShouldExit())
    {
        std::unique_ptr<juce::StreamingSocket> accepted (listener.waitForNextConnection());
        if (threadShouldExit())
            break;
        if (accepted != nullptr)
            onAccept (std::move (accepted));
        else
            juce::Thread::sleep (10);   // a failed accept (out of descriptors, say)
    }
}
