// Seed inputs of fuzz_plugin_link: well-formed streams of every message the
// plug-in sends, before and after the device attaches.
#include <cstdio>
#include <vector>

#include "audio/PluginLinkProtocol.h"

using namespace PluginLink;

namespace
{
// Frames a message as frameMagic and its size, 4 bytes each via storeU32, followed by its bytes; a
// 3-byte message therefore takes 11.
void append (std::vector<uint8_t>& out, const FixedMessage& m)
{
    uint8_t header[8];
    storeU32 (header, frameMagic);
    storeU32 (header + 4, (uint32_t) m.size);
    out.insert (out.end(), header, header + 8);
    out.insert (out.end(), m.bytes, m.bytes + m.size);
}

void write (const juce::File& dir, const char* name, uint8_t attachAfter, const std::vector<FixedMessage>& messages)
{
    // The stream opens with the attachAfter byte, ahead of every framed message.
    std::vector<uint8_t> bytes { attachAfter };
    for (auto& m : messages)
        append (bytes, m);
    dir.getChildFile (name).replaceWithData (bytes.data(), bytes.size());
}
}

int main (int argc, char** argv)
{
    // Arguments beyond the first are ignored.
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: seed_plugin_link <corpus folder>\n");
        return 2;
    }

    // A relative folder is resolved against the current directory.
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    dir.createDirectory();

    // The files differ in attachAfter: 0 for requests and rates, 1 for transport, and 3 for kept,
    // whose five messages repeat a sample rate and mix audio requests.
    write (dir, "requests", 0, { encodeRequestAudio (256, true), encodeRequestAudio (256, false), encodeRequestAudio (0, false) });
    write (dir, "kept", 3, { encodeRequestAudio (64, false), encodeSetSampleRate (48000.0), encodeSeekTo (1.0),
                             encodeRequestAudio (32, true), encodeSetSampleRate (48000.0) });
    write (dir, "transport", 1, { encodeSeekTo (2.5), encodeStartPlayback(), encodeReservedValue (1.0), encodeStopPlayback() });
    write (dir, "rates", 0, { encodeSetSampleRate (96000.0), encodeRequestAudio (128, true), encodeSetSampleRate (44100.0) });
    return 0;
}
