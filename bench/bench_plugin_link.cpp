// The plug-in link's round trip over the loopback: the plug-in asks for a
// block of 512 samples, the editor's link device runs its audio callback
// (32 link channels and the status channel; the mix and two stems carry
// sound) and answers with AudioData, which the plug-in decodes. Both ends are
// the real ones: the plug-in's connection and server, the editor's
// PluginInterface and PluginAudioDevice. Wall time is the latency a host
// waits for while blocking; the CPU time is the whole process's (both ends'
// threads) per round trip.

#include "EditorConnection.h"
#include "LinkServer.h"
#include "audio/PluginAudioDevice.h"
#include "audio/PluginInterface.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
/** The editor's audio: a mix and two stems, and the status marker. */
struct Mixer : public juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* out, int numOut, int n,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c : { 0, 1, 2, 3, 8, 9 })
            for (int i = 0; i < n; ++i)
                out[c][i] = 0.25f * std::sin (0.01f * (float) (phase + i) * (float) (c + 1));
        out[numOut - 1][0] = 1.0f;
        phase += n;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
    int64_t phase = 0;
};

/** The plug-in's end: counts the samples that arrive. */
struct PluginEnd : public EditorConnection::Listener
{
    void audioDataReceived (const PluginLink::AudioDataView& data) override
    {
        received += (int64_t) data.getNumSamples();
        arrived.signal();
    }
    std::atomic<int64_t> received { 0 };
    juce::WaitableEvent arrived;
};

void BM_PluginLinkRoundTrip512 (benchmark::State& state)
{
    constexpr int blockSize = 512;
    PluginEnd pluginEnd;
    std::shared_ptr<EditorConnection> toEditor;
    LinkServer server ([&] (std::unique_ptr<juce::StreamingSocket> s)
    {
        auto c = std::make_shared<EditorConnection> (pluginEnd);
        c->takeSocket (std::move (s));
        std::atomic_store (&toEditor, c);
    });
    if (! server.start ("127.0.0.1"))
    {
        state.SkipWithError ("cannot listen");
        return;
    }

    PluginInterface editorEnd ("127.0.0.1", server.getPort());
    PluginAudioDevice device ("Plugin Audio Link", "Plugin Audio Link", &editorEnd);
    Mixer mixer;
    device.open ({}, {}, 44100.0, blockSize);
    device.start (&mixer);

    std::shared_ptr<EditorConnection> link;
    for (int i = 0; i < 500 && (link = std::atomic_load (&toEditor)) == nullptr; ++i)
        juce::Thread::sleep (2);
    if (link == nullptr)
    {
        state.SkipWithError ("the editor end did not connect");
        return;
    }

    const auto request = PluginLink::encodeRequestAudio (blockSize, true);
    for (auto _ : state)
    {
        const auto before = pluginEnd.received.load();
        link->sendMessage (request);
        while (pluginEnd.received.load() < before + blockSize)
            pluginEnd.arrived.wait (1000);
    }
    state.SetItemsProcessed (state.iterations());

    device.stop();
    device.close();
    link->disconnect (false);
    server.stop();
}
}

BENCHMARK (BM_PluginLinkRoundTrip512)->UseRealTime()->MeasureProcessCPUTime()->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
