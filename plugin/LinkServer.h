#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

/** Listens for editors on a TCP port the system picks and hands each
    accepted socket to a callback on its own thread ("JUCE IPC server"). */
class LinkServer : private juce::Thread
{
public:
    using AcceptCallback = std::function<void (std::unique_ptr<juce::StreamingSocket>)>;

    explicit LinkServer (AcceptCallback onAccept);
    ~LinkServer() override;

    /** Binds to bindAddress (an IPv4 address; empty: every interface) on a
        port the system picks, and starts accepting. */
    bool start (const juce::String& bindAddress);

    /** Stops accepting and closes the listening socket. */
    void stop();

    /** The bound port, −1 when not listening. */
    int getPort() const noexcept { return port.load(); }

private:
    void run() override;

    AcceptCallback onAccept;
    juce::StreamingSocket listener;
    std::atomic<int> port { -1 };

    JUCE_DECLARE_NON_COPYABLE (LinkServer)
};
