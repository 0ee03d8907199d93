#pragma once

// Temporary folders of the test programs. Made atomically (test programs run
// side by side, and a name that is merely unused when looked at may be taken,
// and later deleted, by another program before it is created) and removed on
// every way out: by the owner when it goes (a normal end, a failed check, an
// exception), and by a handler when SIGTERM, SIGINT, SIGHUP or SIGABRT ends
// the program first (a test runner that gives up on it, a watchdog, a failed
// assertion).

#include <juce_core/juce_core.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lirenta::test
{
namespace temporaryfolders
{
    // The folders that exist now, as fixed buffers: the signal handler may
    // read them at any moment, and may not allocate.
    constexpr int maxFolders = 64;
    constexpr size_t maxPath = 512;

    struct Slot
    {
        std::atomic<bool> claimed { false };   // taken by a thread writing its path
        std::atomic<bool> used { false };      // the path is complete
        char path[maxPath] {};
    };

    inline Slot slots[maxFolders];

    // Only async-signal-safe calls: each folder is removed by "rm -rf" in a
    // child process, then the signal does what it would have done.
    inline void removeAllOnSignal (int number)
    {
        for (auto& slot : slots)
        {
            if (! slot.used.load())
                continue;

            const pid_t child = fork();

            if (child == 0)
            {
                execl ("/bin/rm", "rm", "-rf", "--", slot.path, (char*) nullptr);
                _exit (127);
            }

            if (child > 0)
            {
                int status = 0;
                while (waitpid (child, &status, 0) < 0 && errno == EINTR) {}
            }
        }

        std::signal (number, SIG_DFL);
        raise (number);
    }

    // The handler goes only where the program left the default: a program
    // with a handler of its own keeps it.
    inline void installHandlers()
    {
        static const bool installed = []
        {
            for (int number : { SIGTERM, SIGINT, SIGHUP, SIGABRT })
            {
                struct sigaction current {};

                if (sigaction (number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
                {
                    struct sigaction action {};
                    action.sa_handler = removeAllOnSignal;
                    sigemptyset (&action.sa_mask);
                    sigaction (number, &action, nullptr);
                }
            }

            return true;
        }();

        (void) installed;
    }

    inline void add (const char* path)
    {
        if (std::strlen (path) >= maxPath)
            return;

        for (auto& slot : slots)
        {
            bool free = false;

            // Claimed first and marked used last, so the handler never reads
            // a half-written path.
            if (slot.claimed.compare_exchange_strong (free, true))
            {
                std::strcpy (slot.path, path);
                slot.used.store (true);
                return;
            }
        }
    }

    inline void remove (const juce::File& folder)
    {
        const auto path = folder.getFullPathName().toStdString();

        for (auto& slot : slots)
        {
            if (slot.used.load() && path == slot.path)
            {
                slot.used.store (false);
                slot.claimed.store (false);
                return;
            }
        }
    }
}

// A new empty folder in the temporary folder, named from the prefix; throws
// when none can be made. Pair it with removeTemporaryFolder, or hold it in a
// TemporaryFolder.
inline juce::File createTemporaryFolder (const juce::String& prefix)
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile (prefix + "XXXXXX").getFullPathName().toStdString();

    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary folder " + pattern + ": " + std::strerror (errno));

    temporaryfolders::installHandlers();
    temporaryfolders::add (pattern.c_str());
    return juce::File (pattern);
}

// Deletes a folder made by createTemporaryFolder with everything in it.
inline void removeTemporaryFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return;

    folder.deleteRecursively();
    temporaryfolders::remove (folder);
}

// A temporary folder for as long as this lives.
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const juce::String& prefix) : folder (createTemporaryFolder (prefix)) {}
    ~TemporaryFolder() { removeTemporaryFolder (folder); }

    juce::File getChildFile (const juce::String& path) const { return folder.getChildFile (path); }
    operator const juce::File&() const noexcept { return folder; }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};
}
