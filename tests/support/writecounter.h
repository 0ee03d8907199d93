#pragma once

// Watches a folder with inotify for the writers' tests: counts the times a
// file is written there, or other events of the files a test names.

#include <juce_core/juce_core.h>

#include <functional>

#include <sys/inotify.h>
#include <unistd.h>

namespace lirenta::test
{
// Counts the times a file in a folder is written (a new file renamed over
// it, as every writer of the editor writes: the writer closes it after the
// rename, which is not counted again), or, with a mask of its own, the
// other events of the files whose names it is given.
class WriteCounter
{
public:
    WriteCounter (const juce::File& folder, const juce::String& name)
        : WriteCounter (folder, [name] (const char* n) { return name == n; }, IN_MOVED_TO)
    {
    }

    WriteCounter (const juce::File& folder, std::function<bool (const char*)> names, uint32_t mask)
        : fd (inotify_init1 (IN_NONBLOCK)), counts (std::move (names))
    {
        inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), mask);
    }

    ~WriteCounter() { close (fd); }

    // Reads the events so far; returns how many it has counted in all.
    int poll()
    {
        alignas (inotify_event) char buffer[4096];

        for (;;)
        {
            auto n = read (fd, buffer, sizeof (buffer));

            if (n <= 0)
                break;

            for (char* p = buffer; p < buffer + n;)
            {
                auto* e = reinterpret_cast<inotify_event*> (p);

                if (e->len > 0 && counts (e->name))
                    ++writes;

                p += sizeof (inotify_event) + e->len;
            }
        }

        return writes;
    }

private:
    int fd;
    std::function<bool (const char*)> counts;
    int writes = 0;
};
}
