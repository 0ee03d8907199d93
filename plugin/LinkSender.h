#pragma once

#include "audio/LinkConnection.h"
#include "audio/PluginLinkProtocol.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <vector>

/** Writes the plug-in's messages to the editor from a thread of its own, so
    that the host's audio thread never touches the socket: post() copies a
    message into a preallocated ring (a full ring is a failed send) and wakes
    the sender. Messages posted for one connection are never sent on the
    next one. */
class LinkSender : private juce::Thread
{
public:
    explicit LinkSender (int capacity = 64);
    ~LinkSender() override;

    /** Queues a message for the current connection; false when there is no
        connection or the ring is full. No allocation, no socket write. */
    bool post (const PluginLink::FixedMessage&);

    /** Makes c the connection to write to (null: none) and drops whatever
        was queued for the previous one. */
    void setConnection (std::shared_ptr<LinkConnection> c);
    std::shared_ptr<LinkConnection> getConnection() const;

    int getNumQueued() const;

    /** Stops the thread (before the connections go). */
    void stop();

private:
    void run() override;

    struct Entry
    {
        PluginLink::FixedMessage message;
        uint64_t generation = 0;
    };

    mutable std::mutex lock;                 // the ring and the connection
    std::vector<Entry> ring;
    size_t head = 0, count = 0;
    uint64_t generation = 0;                 // of the current connection
    std::shared_ptr<LinkConnection> connection;

    juce::WaitableEvent wake;

    JUCE_DECLARE_NON_COPYABLE (LinkSender)
};
