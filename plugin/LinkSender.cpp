/*
 * Queues messages in a fixed ring under a lock, from any thread, and writes them from its own
 * thread, which wakes on each post or every 100 ms. Each entry carries the generation current when
 * it was posted; setConnection bumps the generation and empties the ring.
 */
#include "LinkSender.h"

LinkSender::LinkSender (int capacity)
    : juce::Thread ("Editor link sender"), ring ((size_t) juce::jmax (1, capacity))
{
    startThread();
}

LinkSender::~LinkSender()
{
    stop();
}

void LinkSender::stop()
{
    signalThreadShouldExit();
    // Signalling after the exit flag makes the loop's wait return at once.
    wake.signal();
    waitForThreadToExit (-1);
}

bool LinkSender::post (const PluginLink::FixedMessage& m)
{
    {
        const std::lock_guard<std::mutex> sl (lock);
        if (connection == nullptr || count == ring.size())
            return false;
        // The slot count entries past head: with 64 slots, head 60 and count 6, the message lands
        // in slot 2.
        ring[(head + count) % ring.size()] = { m, generation };
        ++count;
    }
    wake.signal();
    return true;
}

void LinkSender::setConnection (std::shared_ptr<LinkConnection> c)
{
    // Declared before the guard, so the old connection is released after the lock is.
    std::shared_ptr<LinkConnection> previous;   // let go outside the lock
    const std::lock_guard<std::mutex> sl (lock);
    previous = std::move (connection);
    connection = std::move (c);
    ++generation;
    head = count = 0;
}

std::shared_ptr<LinkConnection> LinkSender::getConnection() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return connection;
}

int LinkSender::getNumQueued() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return (int) count;
}

void LinkSender::run()
{
    while (! threadShouldExit())
    {
        wake.wait (100);

        for (;;)
        {
            PluginLink::FixedMessage message;
            std::shared_ptr<LinkConnection> target;
            {
                const std::lock_guard<std::mutex> sl (lock);
                if (count == 0)
                    break;
                const auto& next = ring[head];
                // A stale entry is still popped but leaves target null, so it is skipped.
                if (next.generation == generation)
                {
                    message = next.message;
                    target = connection;
                }
                head = (head + 1) % ring.size();
                --count;
            }

            if (target != nullptr)
                target->sendMessage (message);   // no lock held while writing
        }
    }
}
