/*
 * waituntil.h: waiting in a test for something another thread or process
 * does, without a fixed sleep.
 */
#ifndef LIRENTA_TESTS_WAITUNTIL_H
#define LIRENTA_TESTS_WAITUNTIL_H

#include <chrono>
#include <functional>
#include <thread>

/* Polls pred every 2 ms until it holds (true) or timeoutMs pass (false):
   a generous limit by default, since a busy machine is slow. */
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 60000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

#endif
