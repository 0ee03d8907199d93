// Fuzz target: the editor's end of the plug-in link, from the bytes on the
// socket to the listeners and the audio device. The input is what a plug-in
// might send (its first byte says after how many frames the device
// attaches). Nothing may crash, read outside a frame, allocate beyond the
// frame cap, keep more than the pending cap or hand the device an impossible
// request or rate.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/LinkFrameReader.h"
#include "audio/PluginAudioDevice.h"
#include "audio/PluginInterface.h"

namespace
{
struct FuzzedInterface : public PluginInterface
{
    using PluginInterface::messageReceived;
};

struct Bytes : public LinkFrameReader::Source
{
    Bytes (const uint8_t* d, size_t n) : data (d), size (n) {}

    int read (void* dest, int numBytes) override
    {
        const size_t n = std::min ((size_t) numBytes, size - pos);
        if (n > 0)
            std::memcpy (dest, data + pos, n);
        pos += n;
        return (int) n;
    }

    const uint8_t* data;
    size_t size, pos = 0;
};

/** Like the main component: seeks and transport, no audio. */
struct Transport : public PluginInterface::Listener
{
    void seekRequested (double s) override
    {
        if (! std::isfinite (s))
            fail ("a non-finite seek reached a listener");
    }

    static void fail (const char* what)
    {
        std::fprintf (stderr, "%s\n", what);
        std::abort();
    }
};

struct Sink : public juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* out, int numOut, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        if (numOut != PluginAudioDevice::numOutputChannels + 1 || numSamples <= 0 || numSamples > PluginLink::maxRequestSamples)
            Transport::fail ("the device ran an impossible block");
        out[0][numSamples - 1] = 0.5f;
        out[numOut - 1][0] = (numSamples & 1) ? 1.0f : 0.0f;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* d) override
    {
        const double rate = d->getCurrentSampleRate();
        if (! std::isfinite (rate) || rate <= 0.0)
            Transport::fail ("the device took an impossible rate");
    }

    void audioDeviceStopped() override {}
};
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int attachAfter = data[0] % 8;

    FuzzedInterface link;
    Transport transport;
    link.addListener (&transport);
    Sink sink;
    std::unique_ptr<PluginAudioDevice> device;

    Bytes source (data + 1, size - 1);
    LinkFrameReader frames (PluginLink::maxPayloadToEditor);

    for (int n = 0; n < 4096; ++n)
    {
        if (n == attachAfter)
        {
            device = std::make_unique<PluginAudioDevice> ("link", "link", &link);
            device->open ({}, {}, 44100.0, 64);
            device->start (&sink);
        }

        if (frames.readFrame (source) != LinkFrameReader::Result::message)
            break;
        if (frames.payloadSize() > 0 && ! link.messageReceived (frames.payload(), frames.payloadSize()))
            break;
        if (link.getNumPendingMessages() > PluginInterface::maxPendingMessages)
            Transport::fail ("more messages kept than the cap");
    }

    device.reset();
    link.removeListener (&transport);
    return 0;
}
