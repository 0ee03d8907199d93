#pragma once

// Shared pieces of the plug-in link tests: the Python peer that plays the
// plug-in, a listener that records what reaches it, and a device callback
// that writes known ramps.

#include "audio/PluginAudioDevice.h"
#include "audio/PluginInterface.h"
#include "support/peerprocess.h"
#include "support/waituntil.h"

#include <gtest/gtest.h>
#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>
#include "support/testpaths.h"

/** The plug-in's end, played by tests/editor/audio/plugin_peer.py. */
class PluginPeer
{
public:
    PluginPeer()
        : process ({ "/usr/bin/python3", std::string (LIRENTA_SOURCE_DIR) + "/tests/editor/audio/plugin_peer.py" })
    {
        std::string line;
        if (process.readLine (line, 20000))
            port = (int) juce::JSON::parse (juce::String (line)).getProperty ("port", -1);
        if (port <= 0)
            ADD_FAILURE() << "the plug-in peer did not start";
    }

    /** One command (a JSON object) and its answer. */
    juce::var call (const juce::String& json, int timeoutMs = 30000)
    {
        post (json);
        return answer (timeoutMs);
    }

    /** A command whose answer is read later, with answer(). */
    void post (const juce::String& json)
    {
        if (! process.writeLine (json.toStdString()))
            ADD_FAILURE() << "the plug-in peer did not take " << json;
    }

    juce::var answer (int timeoutMs = 30000)
    {
        std::string line;
        if (! process.readLine (line, timeoutMs))
        {
            ADD_FAILURE() << "the plug-in peer gave no answer";
            return {};
        }
        return juce::JSON::parse (juce::String (line));
    }

    juce::var send (const juce::String& fields)   { return call ("{\"cmd\":\"send\"," + fields + "}"); }
    juce::var raw (const juce::String& hex)       { return call ("{\"cmd\":\"raw\",\"hex\":\"" + hex + "\"}"); }
    juce::var recv (double seconds = 10.0)        { return call ("{\"cmd\":\"recv\",\"timeout\":" + juce::String (seconds) + "}"); }

    int port = -1;

private:
    PeerProcess process;
};

/** Everything that reaches a listener, safe to read from the test thread. */
struct RecordingListener : public PluginInterface::Listener
{
    void seekRequested (double s) override           { const std::lock_guard<std::mutex> l (m); seeks.push_back (s); }
    void reservedValueReceived (double v) override   { const std::lock_guard<std::mutex> l (m); reserved.push_back (v); }
    void playbackStartRequested() override           { ++starts; }
    void playbackStopRequested() override            { ++stops; }
    void connectionMade() override                   { ++made; }
    void connectionLost() override                   { ++lost; }
    void interfaceDeleted (PluginInterface*) override { ++deleted; }

    std::vector<double> getSeeks()     { const std::lock_guard<std::mutex> l (m); return seeks; }
    std::vector<double> getReserved()  { const std::lock_guard<std::mutex> l (m); return reserved; }

    std::atomic<int> starts { 0 }, stops { 0 }, made { 0 }, lost { 0 }, deleted { 0 };

private:
    std::mutex m;
    std::vector<double> seeks, reserved;
};

/** Writes channel c of the block as (c + 1) + (position mod 65536) / 65536
    on a few channels (the mix and the stems of tracks 0 and 3), one single
    non-zero sample on channel 20, and the status marker while vocal. */
struct RampCallback : public juce::AudioIODeviceCallback
{
    static constexpr int rampChannels[] = { 0, 1, 2, 3, 8, 9 };
    static constexpr int singleSampleChannel = 20;

    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        ++blocks;
        lastNumOutputs = numOutputs;
        if (! vocal)
            return;   // an under-run: the block stays silent, no marker

        for (int c : rampChannels)
            for (int i = 0; i < numSamples; ++i)
                outputs[c][i] = (float) (c + 1) + (float) ((position + i) % 65536) / 65536.0f;
        if (numSamples > 5)
            outputs[singleSampleChannel][5] = 0.25f;
        outputs[numOutputs - 1][0] = 1.0f;
        position += numSamples;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        startedRate = device->getCurrentSampleRate();
        position = 0;
        ++starts;
    }

    void audioDeviceStopped() override { ++stops; }

    std::atomic<bool> vocal { true };
    std::atomic<int> blocks { 0 }, starts { 0 }, stops { 0 }, lastNumOutputs { 0 };
    std::atomic<double> startedRate { 0.0 };
    int64_t position = 0;
};

inline juce::String requestAudio (int n, int sync)
{
    return "\"msg\":\"RequestAudio\",\"n\":" + juce::String (n) + ",\"sync\":" + juce::String (sync);
}
