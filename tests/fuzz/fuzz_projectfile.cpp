// Fuzz target: project files (.l7p).
// Any text must load as a project or be refused without touching memory
// outside it, leaking or running without bound; a project that loads must
// save, load again and save to the same text. The bytes are read both as
// text and as a file (the file reader has its own buffered stream), and as a
// file again after white space that makes the reader cross the end of its
// first buffer inside the bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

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

    // Loads the bytes as a file, after leading white space when given, and
    // returns the result and the saved text of what loaded.
    std::pair<int, juce::String> loadAsFile (const uint8_t* data, size_t size, size_t leadingSpaces = 0)
    {
        // One file per process, removed when the fuzzer exits.
        struct ScratchFile
        {
            juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("fuzz_projectfile_" + juce::String (::getpid()) + ".l7p");
            ~ScratchFile() { file.deleteFile(); }
        };
        static const ScratchFile scratch;
        const juce::File& file = scratch.file;
        FILE* f = std::fopen (file.getFullPathName().toRawUTF8(), "wb");

        if (f == nullptr)
            return { -100, {} };

        const std::vector<char> spaces (leadingSpaces, ' ');
        const bool written = std::fwrite (spaces.data(), 1, spaces.size(), f) == spaces.size()
                          && std::fwrite (data, 1, size, f) == size;

        if (std::fclose (f) != 0 || ! written)
            return { -100, {} };

        Project p;
        const int result = p.loadFromFile (file, "la");

        if (result != Project::loadOk)
            return { result, {} };

        checkSaveLoadSave (p);
        return { result, p.toJSONString() };
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto plain = loadAsFile (data, size);

    // The file reader reads large files in parts and looks ahead across their
    // ends: the same bytes after white space that puts the end of its first
    // part in their middle read the same. (Not for bytes that start with a
    // byte-order mark, which only counts at the start.)
    if (plain.first != -100 && ! (size > 0 && (data[0] == 0xEF || data[0] == 0xFE || data[0] == 0xFF)))
    {
        const auto padded = loadAsFile (data, size, 65535 - std::min (size, (size_t) 65535) / 2);

        if (padded.first != -100 && padded != plain)
        {
            std::fprintf (stderr, "after leading white space: %d, not %d\n%s\n%s\n", padded.first, plain.first,
                          padded.second.toRawUTF8(), plain.second.toRawUTF8());
            std::abort();
        }
    }

    // As the file reader takes a file: bytes to text, byte-order marks and
    // UTF-16 recognised.
    const auto text = juce::String::createStringFromData (data, (int) size);

    Project p;

    if (p.loadFromString (text, "la") == Project::loadOk)
        checkSaveLoadSave (p);

    return 0;
}
