// Fuzz target: project files (.l7p).
// Any text must load as a project or be refused without touching memory
// outside it, leaking or running without bound; a project that loads must
// save, load again and save to the same text. The bytes are read both as
// text and as a file (the file reader has its own buffered stream).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "model/Project.h"

namespace
{
    // A project that loaded saves, loads again and saves to the same text.
    void checkSaveLoadSave (const Project& p)
    {
        const auto first = p.toJSONString();
        Project q;

        if (q.loadFromString (first, "la") != Project::loadOk)
        {
            std::fprintf (stderr, "a saved project was refused:\n%s\n", first.toRawUTF8());
            std::abort();
        }

        const auto second = q.toJSONString();

        if (second != first)
        {
            std::fprintf (stderr, "save -> load -> save differs:\n%s\n%s\n", first.toRawUTF8(), second.toRawUTF8());
            std::abort();
        }
    }

    void loadAsFile (const uint8_t* data, size_t size)
    {
        static const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                           .getChildFile ("fuzz_projectfile_" + juce::String (::getpid()) + ".l7p");
        FILE* f = std::fopen (file.getFullPathName().toRawUTF8(), "wb");

        if (f == nullptr)
            return;

        const bool written = std::fwrite (data, 1, size, f) == size;

        if (std::fclose (f) != 0 || ! written)
            return;

        Project p;

        if (p.loadFromFile (file, "la") == Project::loadOk)
            checkSaveLoadSave (p);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    loadAsFile (data, size);

    // As the file reader takes a file: bytes to text, byte-order marks and
    // UTF-16 recognised.
    const auto text = juce::String::createStringFromData (data, (int) size);

    Project p;

    if (p.loadFromString (text, "la") == Project::loadOk)
        checkSaveLoadSave (p);

    return 0;
}
