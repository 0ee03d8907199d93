#pragma once

// Ends the test program with a message when a scope is not left within its
// time: a hang or deadlock would otherwise block the suite for ever (or
// until the test runner's own limit).

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace lirenta::test
{
class Watchdog
{
public:
    Watchdog (const char* what, int seconds)
        : thread ([this, what, seconds]
          {
              std::unique_lock<std::mutex> l (mutex);

              if (! cv.wait_for (l, std::chrono::seconds (seconds), [this] { return done; }))
              {
                  std::fprintf (stderr, "hang: %s did not finish within %d s\n", what, seconds);
                  std::abort();
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> l (mutex);
            done = true;
        }

        cv.notify_all();
        thread.join();
    }

    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::thread thread;
};
}
