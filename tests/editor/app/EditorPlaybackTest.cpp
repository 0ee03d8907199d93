// The editor plays the demo project through a real audio device: a JACK
// server on its dummy backend, opened through the framework's JACK device
// type. jack_capture records the editor's output ports and sox reads the
// recording back.
#include "RunningEditor.h"

#include "support/dummyjack.h"

#include "voicedb/EngineInstance.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdio>
#include <thread>

using namespace lirenta::test;

namespace
{
// Whether this build runs under AddressSanitizer or ThreadSanitizer
// (unoptimised, several times slower).
constexpr bool sanitized()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#else
    return false;
#endif
}

std::string run (const std::string& command)
{
    std::string out;

    if (auto* pipe = popen ((command + " 2>&1").c_str(), "r"))
    {
        char buffer[4096];

        while (auto n = fread (buffer, 1, sizeof (buffer), pipe))
            out.append (buffer, n);

        pclose (pipe);
    }

    return out;
}

std::string quoted (const juce::File& f) { return "'" + f.getFullPathName().toStdString() + "'"; }

// One figure of sox's stat over [start, start + length) seconds of a channel
// (1-based) of the file.
double soxStat (const juce::File& wav, int channel, double start, double length, const char* figure)
{
    const auto out = run ("sox " + quoted (wav) + " -n remix " + std::to_string (channel) + " trim "
                          + std::to_string (start) + " " + std::to_string (length) + " stat");
    const auto text = juce::String (out).fromFirstOccurrenceOf (juce::String (figure) + ":", false, false);
    EXPECT_TRUE (text.isNotEmpty()) << out;
    return text.trim().getDoubleValue();
}

// jack_capture recording the given ports into a file until stopped (SIGINT,
// so that it completes the file).
class Capture
{
public:
    Capture (const juce::File& file, const juce::StringArray& ports)
    {
        std::vector<std::string> args { "jack_capture", "--daemon" };

        for (auto& port : ports)
        {
            args.push_back ("-p");
            args.push_back (port.toStdString());
        }

        args.push_back (file.getFullPathName().toStdString());
        std::vector<char*> argv;

        for (auto& a : args)
            argv.push_back (a.data());

        argv.push_back (nullptr);

        if (posix_spawn (&pid, "/usr/bin/jack_capture", nullptr, nullptr, argv.data(), environ) != 0)
            pid = -1;
    }

    ~Capture() { stop(); }

    void stop()
    {
        if (pid <= 0)
            return;

        kill (pid, SIGINT);
        int status = 0;
        waitpid (pid, &status, 0);
        pid = -1;
    }

    bool started() const noexcept { return pid > 0; }

private:
    pid_t pid = -1;
};

// The JACK ports of a client whose names contain part.
juce::StringArray jackPorts (const juce::String& part)
{
    juce::StringArray ports;

    for (auto& line : juce::StringArray::fromLines (run ("jack_lsp")))
        if (line.contains (part))
            ports.add (line.trim());

    return ports;
}
}

// The demo (three half-second notes "la" from 0 s, at 120 bpm) opened from
// the command line and started with startPlayback: the recording holds sound
// for the notes, the last note whole, silence before and after, and no
// clipping; playback ends by itself.
TEST (EditorPlayback, TheDemoPlaysThroughAJackServer)
{
#ifndef LIRENTA_HAS_DEMO_VOICES
    GTEST_SKIP() << "this build has no demo voices";
#else
    if (! juce::File ("/usr/bin/jack_capture").existsAsFile())
        GTEST_SKIP() << "no jack_capture installed";

    DummyJackServer server (44100, 512);

    if (! server.started())
        GTEST_SKIP() << "no JACK server (jackd) installed";

    RunningEditor editor;
    ASSERT_TRUE (juce::File (LIRENTA_DATABASE_DIR).createSymbolicLink (editor.folder.getChildFile ("database"), false));
    ASSERT_TRUE (juce::File (LIRENTA_LANG_DATA_DIR).createSymbolicLink (editor.folder.getChildFile ("lang-data"), false));

    const auto demo = demoProject();
    ASSERT_TRUE (editor.start ({ demo.getFullPathName() }));
    auto& main = editor.main();
    ASSERT_EQ (main.getNumTrackPlayers(), 1);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return main.getEngine (0)->isLoaded(); }, 60000))
        << "the demo voice was not loaded";

    // The JACK device, once the server is up.
    auto& devices = editor.app->getDeviceManager();
    devices.setCurrentAudioDeviceType ("JACK", true);
    auto* type = devices.getCurrentDeviceTypeObject();
    ASSERT_NE (type, nullptr);
    ASSERT_EQ (type->getTypeName(), "JACK");
    const auto outputs = waitForJackOutputs (*type);
    ASSERT_FALSE (outputs.isEmpty()) << "the JACK server did not start";
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = outputs[0];
    setup.inputDeviceName = {};
    setup.sampleRate = 44100.0;
    setup.bufferSize = 512;
    setup.useDefaultOutputChannels = true;
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    ASSERT_EQ (devices.getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);

    // The editor's own output ports (not the server's).
    juce::StringArray ports;

    for (auto& port : jackPorts (":out"))
        if (! port.startsWith ("system:"))
            ports.add (port);

    ASSERT_EQ (ports.size(), 2) << ports.joinIntoString (", ");

    const auto folder = juce::File (LIRENTA_DATABASE_DIR).getParentDirectory().getChildFile ("tests/playback-output");
    folder.createDirectory();
    const auto wav = folder.getChildFile ("demo-jack.wav");
    wav.deleteFile();

    {
        Capture capture (wav, ports);
        ASSERT_TRUE (capture.started());
        // jack_capture connects its ports, then records from there on.
        runMessageLoop (1000);

        main.startPlayback (false);
        ASSERT_TRUE (main.isPlaying());
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! main.isPlaying(); }, 60000))
            << "playback did not end by itself";
        runMessageLoop (500);
        capture.stop();
    }

    devices.closeAudioDevice();
    ASSERT_TRUE (wav.existsAsFile());
    EXPECT_GT (main.getPlaybackPosition(), 1.5);

    // Where the voice begins: the first 10 ms window above -40 dB.
    const double total = soxStat (wav, 1, 0.0, 3600.0, "Length (seconds)");
    ASSERT_GT (total, 2.5);
    double onset = -1.0;

    for (double t = 0.0; t + 0.01 <= total && onset < 0.0; t += 0.01)
        if (soxStat (wav, 1, t, 0.01, "RMS     amplitude") > 0.01)
            onset = t;

    ASSERT_GE (onset, 0.5) << "sound before playback was started";

    // Silence before the start.
    EXPECT_LT (soxStat (wav, 1, 0.0, onset - 0.05, "Maximum amplitude"), 0.001);

    // Each note sounding at its time (the first one's consonant is allowed
    // its lead-in); the end of the last note whole; silence after the end
    // (the padding and a little more). The sanitizers' build may synthesise
    // slower than real time: the mix then waits with silence, as it should,
    // and the notes come later, so there the times are not checked.
    if (! sanitized())
    {
        for (double middle : { 0.3, 0.75, 1.25 })
            for (int channel : { 1, 2 })
                EXPECT_GT (soxStat (wav, channel, onset + middle - 0.1, 0.2, "RMS     amplitude"), 0.02)
                    << "note at " << middle << " s, channel " << channel;

        EXPECT_GT (soxStat (wav, 1, onset + 1.3, 0.12, "RMS     amplitude"), 0.01) << "the last note is cut";
        EXPECT_LT (soxStat (wav, 1, onset + 1.85, total - onset - 1.85, "Maximum amplitude"), 0.001);
    }

    for (int channel : { 1, 2 })
        EXPECT_LT (soxStat (wav, channel, 0.0, total, "Maximum amplitude"), 0.999) << "clipping";
#endif
}
