#include "ui/BrowserLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace
{
// How often a running launcher is looked at: the editor learns of a failure
// within this, and an idle launcher does not look at all.
constexpr int lookIntervalMs = 50;

// Starts the program found on PATH with the address as its only argument,
// in a session of its own, with default signal handling, standard input
// from /dev/null and no other file of the editor's open but standard output
// and error. -1 when it cannot be started.
pid_t spawnLauncher (const juce::String& program, const juce::String& address)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const juce::String programCopy (program), addressCopy (address);
    char* argv[] = { const_cast<char*> (programCopy.toRawUTF8()), const_cast<char*> (addressCopy.toRawUTF8()),
                     nullptr };
    pid_t child = -1;
    const int error = posix_spawnp (&child, argv[0], &actions, &attributes, argv, environ);

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    return error == 0 ? child : -1;
}
} // namespace

juce::StringArray BrowserLauncher::defaultLaunchers()
{
    return { "xdg-open", "x-www-browser", "firefox", "firefox-esr", "chromium", "google-chrome" };
}

BrowserLauncher::BrowserLauncher (juce::StringArray programs)
    : Thread ("Browser Launcher"), launchers (std::move (programs))
{
    startThread (juce::Thread::Priority::low);
}

BrowserLauncher::~BrowserLauncher()
{
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void BrowserLauncher::open (const juce::String& address, std::function<void()> onFailure)
{
    {
        const juce::ScopedLock sl (lock);
        launches.push_back ({ address, std::move (onFailure) });
    }

    notify();
}

bool BrowserLauncher::isBusy() const
{
    const juce::ScopedLock sl (lock);
    return ! launches.empty();
}

bool BrowserLauncher::startNext (Launch& launch) const
{
    while (launch.next < launchers.size())
    {
        const auto child = spawnLauncher (launchers[launch.next++], launch.address);

        if (child > 0)
        {
            launch.child = child;
            return true;
        }
    }

    return false;
}

bool BrowserLauncher::advance (Launch& launch) const
{
    if (launch.child > 0)
    {
        int status = 0;
        const auto reaped = waitpid (launch.child, &status, WNOHANG);

        if (reaped == 0 || (reaped < 0 && errno == EINTR))
            return false;   // still running

        launch.child = -1;

        // Only a launcher that ended by itself with a failure status passes
        // the page on: one that showed it, or that the user ended, or that
        // something else waited for, is over.
        if (reaped < 0 || ! WIFEXITED (status) || WEXITSTATUS (status) == 0)
            return true;
    }

    if (startNext (launch))
        return false;

    launch.failed = true;
    return true;
}

void BrowserLauncher::run()
{
    while (! threadShouldExit())
    {
        bool pending = false;

        {
            const juce::ScopedLock sl (lock);

            for (auto it = launches.begin(); it != launches.end();)
            {
                if (! advance (*it))
                {
                    ++it;
                    continue;
                }

                // Posted before the launch is gone: once isBusy() is false,
                // a failure is on its way.
                if (it->failed && it->onFailure != nullptr)
                    juce::MessageManager::callAsync (std::move (it->onFailure));

                it = launches.erase (it);
            }

            pending = ! launches.empty();
        }

        wait (pending ? lookIntervalMs : -1);
    }
}

//==============================================================================
namespace
{
// The program's one launcher, deleted with the framework's other shutdown
// objects.
struct SharedBrowserLauncher : BrowserLauncher, juce::DeletedAtShutdown
{
    ~SharedBrowserLauncher() override { instance = nullptr; }
    static inline SharedBrowserLauncher* instance = nullptr;
};
} // namespace

void openInBrowser (const juce::String& address, std::function<void()> onFailure)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (SharedBrowserLauncher::instance == nullptr)
        SharedBrowserLauncher::instance = new SharedBrowserLauncher();

    SharedBrowserLauncher::instance->open (address, std::move (onFailure));
}
