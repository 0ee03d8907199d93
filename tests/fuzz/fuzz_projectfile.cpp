// Fuzz target: project files (.l7p).
// Any text must load as a project or be refused without touching memory
// outside it, leaking or running without bound; a project that loads must
// save, load again and save to the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "model/Project.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // As the file reader takes a file: bytes to text, byte-order marks and
    // UTF-16 recognised.
    const auto text = juce::String::createStringFromData (data, (int) size);

    Project p;

    if (p.loadFromString (text, "la") != Project::loadOk)
        return 0;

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

    return 0;
}
