// A small plug-in host for the end-to-end test: it loads the built VST3 or
// VST 2 library, shows the plug-in's window in a window of its own (titled
// "Lirenta Test Host"), prints the port the plug-in listens on, and on
// commands read from its standard input plays its transport from the start,
// writing all 32 outputs of the plug-in to a WAV file (32-bit float). It
// plays in real time, or with --offline renders as an offline bounce does:
// it tells the plug-in so (the framework's non-real-time state) and runs its
// blocks as fast as the plug-in returns them.
//
//   lirenta-recording-host [--offline] <plug-in .so or bundle> <out.wav>
//   stdin: "play" starts the transport at 0, "until S" waits until it has
//          played S seconds, "stop" stops it and writes the file, "quit"
//          ends the program. stdout: "port N", "playing", "at <samples>",
//          "written <frames>".

#include "plugin/ListeningSockets.h"
#include "ui/DisplaySetup.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int numChannels = 32;

/** The transport the host plays: a position in samples and a playing flag,
    set by the audio thread before each block. */
struct HostPlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (samples.load());
        info.setTimeInSeconds ((double) samples.load() / sampleRate);
        info.setIsPlaying (playing.load());
        info.setBpm (120.0);
        return info;
    }

    std::atomic<int64_t> samples { 0 };
    std::atomic<bool> playing { false };
};

/** Runs the plug-in block by block at the pace of the clock, as a sound
    card would, and keeps what it outputs while the transport plays. */
class AudioRunner : public juce::Thread
{
public:
    AudioRunner (juce::AudioPluginInstance& p, HostPlayHead& h, bool offlineToUse)
        : juce::Thread ("host audio"), plugin (p), head (h), offline (offlineToUse) {}
    ~AudioRunner() override { stopThread (5000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::microseconds ((int64_t) (1.0e6 * blockSize / sampleRate));

        while (! threadShouldExit())
        {
            buffer.clear();
            plugin.processBlock (buffer, midi);

            if (head.playing.load())
            {
                keep (buffer);
                head.samples += blockSize;
            }

            // Paced like a sound card: a late block is not made up for by a
            // burst of blocks (a burst would look like offline rendering).
            // An offline render plays as fast as it can.
            next = std::max (next + period, std::chrono::steady_clock::now() - period);
            if (! (offline && head.playing.load()))
                std::this_thread::sleep_until (next);
            else
                next = std::chrono::steady_clock::now();
        }
    }

    juce::AudioBuffer<float> takeRecording()
    {
        const juce::ScopedLock sl (lock);
        juce::AudioBuffer<float> r (numChannels, recordedSamples);
        int at = 0;
        for (auto* chunk : chunks)
        {
            const int n = juce::jmin (chunkSamples, recordedSamples - at);
            if (n <= 0)
                break;
            for (int c = 0; c < numChannels; ++c)
                r.copyFrom (c, at, *chunk, c, 0, n);
            at += n;
        }
        chunks.clear();
        recordedSamples = 0;
        return r;
    }

private:
    juce::AudioPluginInstance& plugin;
    HostPlayHead& head;
    const bool offline;
    /** Appends one block. The recording grows by chunks of a second, so
        that keeping a block costs the same at any length: growing one
        buffer block by block copies all of it each time, and the host's
        clock then falls far behind the wall clock. */
    void keep (const juce::AudioBuffer<float>& block)
    {
        const juce::ScopedLock sl (lock);
        for (int done = 0; done < blockSize;)
        {
            const int inChunk = recordedSamples % chunkSamples;
            if (inChunk == 0 && recordedSamples / chunkSamples >= chunks.size())
                chunks.add (new juce::AudioBuffer<float> (numChannels, chunkSamples));
            const int n = juce::jmin (blockSize - done, chunkSamples - inChunk);
            auto* chunk = chunks[recordedSamples / chunkSamples];
            for (int c = 0; c < numChannels; ++c)
                chunk->copyFrom (c, inChunk, block, c, done, n);
            done += n;
            recordedSamples += n;
        }
    }

    static constexpr int chunkSamples = (int) sampleRate;
    juce::CriticalSection lock;
    juce::OwnedArray<juce::AudioBuffer<float>> chunks;
    int recordedSamples = 0;
};

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (out.get(), sampleRate, (unsigned int) numChannels, 32, {}, 0));

    if (writer == nullptr)
        return false;

    out.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

class HostWindow : public juce::DocumentWindow
{
public:
    explicit HostWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("Lirenta Test Host", juce::Colours::darkgrey, 0)
    {
        setUsingNativeTitleBar (true);
        setContentOwned (editor, true);
        setTopLeftPosition (60, 60);
        setVisible (true);
    }
};
} // namespace

int main (int argc, char** argv)
{
    const bool offline = argc == 4 && std::string (argv[1]) == "--offline";
    if (argc != 3 && ! offline)
    {
        std::cerr << "usage: lirenta-recording-host [--offline] <plug-in> <out.wav>\n";
        return 2;
    }
    const char* pluginPath = argv[argc - 2];
    const char* outputPath = argv[argc - 1];

    juce::ScopedJuceInitialiser_GUI runtime;
    lirenta::prepareDisplayForWindows();

    // A VST3 bundle or a VST 2 library, whichever format reads it.
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VST3PluginFormat());
    formats.addFormat (new juce::VSTPluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* format : formats.getFormats())
        if (found.isEmpty())
            format->findAllTypesForFile (found, pluginPath);

    if (found.isEmpty())
    {
        std::cerr << "no plug-in in " << pluginPath << "\n";
        return 1;
    }

    juce::String error;
    auto plugin = formats.createPluginInstance (*found[0], sampleRate, blockSize, error);

    if (plugin == nullptr)
    {
        std::cerr << "the plug-in did not load: " << error << "\n";
        return 1;
    }

    // Every output bus on, so that the main pair and the sixteen stems reach
    // the host's 32 channels.
    auto layout = plugin->getBusesLayout();
    for (auto& bus : layout.outputBuses)
        bus = juce::AudioChannelSet::stereo();
    plugin->setBusesLayout (layout);

    HostPlayHead head;
    plugin->setPlayHead (&head);
    plugin->setNonRealtime (offline);
    plugin->prepareToPlay (sampleRate, blockSize);

    const auto before = listeningSocketsOfThisProcess();
    auto window = std::make_unique<HostWindow> (plugin->createEditorIfNeeded());
    const auto added = newListeningSockets (before);
    const int port = added.empty() ? -1 : added.back().port;
    std::cout << "port " << port << std::endl;

    AudioRunner runner (*plugin, head, offline);
    runner.startThread (juce::Thread::Priority::high);

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (outputPath));
    std::atomic<bool> done { false };

    std::thread commands ([&] {
        std::string line;
        while (! done && std::getline (std::cin, line))
        {
            if (line == "play")
            {
                runner.takeRecording();
                head.samples = 0;
                head.playing = true;
                std::cout << "playing" << std::endl;
            }
            else if (line.rfind ("until ", 0) == 0)
            {
                // Waits (at most ten times as long in wall-clock time) until
                // the transport has played that many seconds.
                const double seconds = std::atof (line.c_str() + 6);
                const auto target = (int64_t) (seconds * sampleRate);
                const auto deadline = std::chrono::steady_clock::now()
                                      + std::chrono::milliseconds ((int64_t) (10000.0 * seconds) + 1000);
                while (head.samples.load() < target && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                std::cout << "at " << head.samples.load() << std::endl;
            }
            else if (line == "stop")
            {
                head.playing = false;
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
                const auto audio = runner.takeRecording();
                const bool ok = writeWav (output, audio);
                std::cout << (ok ? "written " : "failed ") << audio.getNumSamples() << std::endl;
            }
            else if (line == "quit")
            {
                break;
            }
        }
        done = true;
    });

    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    commands.join();
    runner.stopThread (5000);
    window.reset();
    plugin->releaseResources();
    return 0;
}
