// A small plug-in host for the end-to-end test: it loads the built VST3
// (through JUCE's hosting) or VST 2 library (through the tests' own VST 2
// host, tests/plugin/vst2host), shows the plug-in's window in a window of its own (titled
// "Lirenta Test Host"), prints the port the plug-in listens on, and on
// commands read from its standard input plays its transport from the start,
// writing all 32 outputs of the plug-in to a WAV file (32-bit float). It
// plays in real time, or with --offline renders as an offline bounce does:
// it tells the plug-in so (the framework's non-real-time state) and runs its
// blocks as fast as the plug-in returns them.
//
// With --reaper (VST 2 only) it also hands REAPER's transport functions to
// the plug-in (the plug-in binds them only in an executable whose name
// contains "reaper"), and "calls" lists the ones the plug-in called.
//
//   lirenta-recording-host [--offline] [--reaper] <plug-in .so or bundle> <out.wav>
//   stdin: "play" starts the transport at 0, "until S" waits until it has
//          played S seconds, "stop" stops it and writes the file, "quit"
//          ends the program, "calls" lists REAPER's functions the plug-in
//          called. stdout: "port N", "playing", "at <samples>",
//          "written <frames>", "calls [name[(seconds)]]...".

#include "plugin/BlockTransport.h"
#include "plugin/ListeningSockets.h"
#include "plugin/vst2host/Vst2Host.h"
#include "ui/DisplaySetup.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <iostream>
#include <string>
#include <thread>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int numChannels = 32;

/** The transport the host plays, as the plug-in sees it in a block. */
struct HostPlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (transport.blockPosition);
        info.setTimeInSeconds ((double) transport.blockPosition / sampleRate);
        info.setIsPlaying (transport.blockPlaying);
        info.setBpm (120.0);
        return info;
    }

    BlockTransport transport;
};

/** Runs the plug-in block by block at the pace of the clock, as a sound
    card would, and keeps what it outputs while the transport plays. render
    fills a block, moves the transport on and says whether the block played. */
class AudioRunner : public juce::Thread
{
public:
    using Render = std::function<bool (juce::AudioBuffer<float>&)>;

    AudioRunner (Render r, std::atomic<bool>& p, bool offlineToUse)
        : juce::Thread ("host audio"), render (std::move (r)), playing (p), offline (offlineToUse) {}
    ~AudioRunner() override { stopThread (5000); }

    void run() override
    {
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        auto next = std::chrono::steady_clock::now();
        const auto period = std::chrono::microseconds ((int64_t) (1.0e6 * blockSize / sampleRate));

        while (! threadShouldExit())
        {
            buffer.clear();

            if (render (buffer))
                keep (buffer);

            ++finishedBlocks;

            // Paced like a sound card: a late block is not made up for by a
            // burst of blocks (a burst would look like offline rendering).
            // An offline render plays as fast as it can.
            next = std::max (next + period, std::chrono::steady_clock::now() - period);
            if (! (offline && playing.load()))
                std::this_thread::sleep_until (next);
            else
                next = std::chrono::steady_clock::now();
        }
    }

    /** Blocks rendered (and kept, if they played) so far. */
    int64_t blocksFinished() const noexcept { return finishedBlocks.load(); }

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
    Render render;
    std::atomic<bool>& playing;
    const bool offline;
    std::atomic<int64_t> finishedBlocks { 0 };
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
    bool offline = false, reaper = false;
    for (int i = 1; i < argc - 2; ++i)
    {
        offline = offline || std::string (argv[i]) == "--offline";
        reaper = reaper || std::string (argv[i]) == "--reaper";
    }
    if (argc < 3 || argc - 3 != (offline ? 1 : 0) + (reaper ? 1 : 0))
    {
        std::cerr << "usage: lirenta-recording-host [--offline] [--reaper] <plug-in> <out.wav>\n";
        return 2;
    }
    const char* pluginPath = argv[argc - 2];
    const char* outputPath = argv[argc - 1];

    juce::ScopedJuceInitialiser_GUI runtime;
    lirenta::prepareDisplayForWindows();

    const juce::File output (juce::File::getCurrentWorkingDirectory().getChildFile (outputPath));
    const bool isVst3 = juce::File (pluginPath).getFullPathName().contains (".vst3");

    // The plug-in with its window open (it listens from then on), and how
    // the runner renders a block and moves the transport.
    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<HostWindow> window;
    std::unique_ptr<Vst2Host> vst2;
    HostPlayHead head;
    juce::MidiBuffer midi;
    std::unique_ptr<AudioRunner> runner;
    const auto before = listeningSocketsOfThisProcess();

    if (isVst3)
    {
        juce::AudioPluginFormatManager formats;
        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> found;
        formats.getFormat (0)->findAllTypesForFile (found, pluginPath);

        if (found.isEmpty())
        {
            std::cerr << "no plug-in in " << pluginPath << "\n";
            return 1;
        }

        juce::String error;
        plugin = formats.createPluginInstance (*found[0], sampleRate, blockSize, error);

        if (plugin == nullptr)
        {
            std::cerr << "the plug-in did not load: " << error << "\n";
            return 1;
        }

        // Every output bus on, so that the main pair and the sixteen stems
        // reach the host's 32 channels.
        auto layout = plugin->getBusesLayout();
        for (auto& bus : layout.outputBuses)
            bus = juce::AudioChannelSet::stereo();
        plugin->setBusesLayout (layout);

        plugin->setPlayHead (&head);
        plugin->setNonRealtime (offline);
        plugin->prepareToPlay (sampleRate, blockSize);
        window = std::make_unique<HostWindow> (plugin->createEditorIfNeeded());
        runner = std::make_unique<AudioRunner> ([&] (juce::AudioBuffer<float>& b)
                                                {
                                                    head.transport.beginBlock();
                                                    plugin->processBlock (b, midi);
                                                    return head.transport.endBlock (blockSize);
                                                },
                                                head.transport.playing, offline);
    }
    else
    {
        Vst2Host::Options options;
        options.offerReaperFunctions = reaper;
        options.sampleRate = sampleRate;
        options.blockSize = blockSize;
        options.windowTitle = "Lirenta Test Host";
        vst2 = std::make_unique<Vst2Host> (pluginPath, options);

        if (vst2->effect() == nullptr)
        {
            std::cerr << "the plug-in did not load: " << vst2->error() << "\n";
            return 1;
        }

        vst2->renderingOffline = offline;
        vst2->resume();
        vst2->openEditor();
        runner = std::make_unique<AudioRunner> ([&] (juce::AudioBuffer<float>& b)
                                                {
                                                    const bool played = vst2->processBlock();
                                                    const auto block = vst2->lastBlock();
                                                    for (int c = 0; c < numChannels; ++c)
                                                        b.copyFrom (c, 0, block[(size_t) c].data(), blockSize);
                                                    return played;
                                                },
                                                vst2->transport.playing, offline);
    }

    const auto added = newListeningSockets (before);
    const int port = added.empty() ? -1 : added.back().port;
    std::cout << "port " << port << std::endl;
    runner->startThread (juce::Thread::Priority::high);
    auto& transport = vst2 != nullptr ? vst2->transport : head.transport;
    auto& samples = transport.position;
    auto& playing = transport.playing;

    std::atomic<bool> done { false };

    std::thread commands ([&] {
        std::string line;
        while (! done && std::getline (std::cin, line))
        {
            if (line == "play")
            {
                runner->takeRecording();
                samples = 0;
                playing = true;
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
                while (samples.load() < target && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                std::cout << "at " << samples.load() << std::endl;
            }
            else if (line == "stop")
            {
                playing = false;
                // The block under way may still have played: the recording
                // is whole once a block begun after the stop has finished.
                const auto after = runner->blocksFinished() + 2;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
                while (runner->blocksFinished() < after && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                const auto audio = runner->takeRecording();
                const bool ok = writeWav (output, audio);
                std::cout << (ok ? "written " : "failed ") << audio.getNumSamples() << std::endl;
            }
            else if (line == "calls")
            {
                std::string text;
                if (vst2 != nullptr)
                    for (auto& c : vst2->calls())
                        if (c.name != "Audio_IsRunning")
                            text += " " + c.name + (c.name == "SetEditCurPos" ? "(" + std::to_string (c.seconds) + ")" : "");
                std::cout << "calls" << text << std::endl;
            }
            else if (line == "quit")
            {
                break;
            }
        }
        done = true;
    });

    // The GUI thread: JUCE's message loop for a VST3's window, the editor's
    // idle calls for a VST 2 (as hosts make them).
    while (! done)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (vst2 != nullptr ? 10 : 50);
        if (vst2 != nullptr)
            vst2->idle();
    }

    commands.join();
    runner->stopThread (5000);
    window.reset();
    if (plugin != nullptr)
        plugin->releaseResources();
    vst2.reset();
    return 0;
}
