// The editor plays the demo project through a real audio device: a JACK
// server on its dummy backend, opened through the framework's JACK device
// type. jack_capture records the editor's output ports and sox reads the
// recording back.
//
// The recording is read in the song's own time, however long the machine
// takes: the device has a third output, which the mix makes its status
// channel (the first sample of every block that it mixed is 1.0). A block
// without it is one where the voices were not ready and the mix waited with
// silence (a slow or busy machine), or one outside playback; the mixed
// blocks one after another are the song from where playback started.
#include "RunningEditor.h"

#include "support/dummyjack.h"

#include "audio/SynthesizerSource.h"
#include "voicedb/EngineInstance.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <thread>
#include "support/testpaths.h"

namespace EditorPlaybackTest_cpp
{

using namespace lirenta::test;

namespace
{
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
        std::vector<std::string> args { "jack_capture", "--daemon", "-c", std::to_string (ports.size()) };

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

// Whether every port has a connection to jack_capture.
bool connectedToCapture (const juce::StringArray& ports)
{
    // jack_lsp -c: a port's name, then its connections indented below it.
    const auto lines = juce::StringArray::fromLines (run ("jack_lsp -c"));

    for (auto& port : ports)
    {
        bool connected = false;
        const int at = lines.indexOf (port);

        for (int i = at + 1; at >= 0 && i < lines.size() && lines[i].startsWithChar (' '); ++i)
            connected = connected || lines[i].contains ("jack_capture");

        if (! connected)
            return false;
    }

    return true;
}

// What the recording holds in the song's time.
struct SongRecording
{
    juce::AudioBuffer<float> song;   // main pair, the mixed blocks one after another
    int blocks = 0;                  // mixed blocks
    int firstBlockAt = -1;           // where the first one lies in the recording
    bool aligned = true;             // every mixed block a whole number of blocks after the first
    float peakBeforeStart = 0.0f;    // loudest sample of the recording before the first one
    float peakAfterEnd = 0.0f;       // loudest sample after the last one
};

// Reads a recording of the three outputs (main pair, status channel) made
// with blocks of blockSize samples.
SongRecording readSong (const juce::File& wav, int blockSize)
{
    SongRecording r;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));

    if (reader == nullptr || reader->numChannels != 3)
    {
        ADD_FAILURE() << "the recording is not a file of three channels";
        return r;
    }

    const int length = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> all (3, length);
    reader->read (&all, 0, length, 0, true, true);
    r.song.setSize (2, length);
    const float* status = all.getReadPointer (2);

    for (int i = 0; i + blockSize <= length; ++i)
    {
        if (status[i] < 0.5f)
            continue;

        if (r.firstBlockAt < 0)
        {
            r.firstBlockAt = i;
            r.peakBeforeStart = juce::jmax (all.getMagnitude (0, 0, i), all.getMagnitude (1, 0, i));
        }

        r.aligned = r.aligned && (i - r.firstBlockAt) % blockSize == 0;

        for (int ch = 0; ch < 2; ++ch)
            r.song.copyFrom (ch, r.blocks * blockSize, all, ch, i, blockSize);

        ++r.blocks;
        i += blockSize - 1;
    }

    r.song.setSize (2, r.blocks * blockSize, true);

    if (r.blocks > 0)
    {
        int end = length;

        while (end > r.firstBlockAt && status[end - 1] < 0.5f)
            --end;

        end = juce::jmin (length, end + blockSize - 1);
        r.peakAfterEnd = juce::jmax (all.getMagnitude (0, end, length - end), all.getMagnitude (1, end, length - end));
    }

    return r;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}
}

// The demo (three half-second notes "la" from 0 s, at 120 bpm) opened from
// the command line and started with startPlayback: in the song's time the
// recording holds each note at its time, the last note whole, silence after
// it (the padding) and no clipping; nothing sounds before the start or
// after the end; playback ends by itself, and every block that the mix
// played reached the recording.
TEST (EditorPlayback, TheDemoPlaysThroughAJackServer)
{
#ifndef LIRENTA_HAS_DEMO_VOICES
    GTEST_SKIP() << "this build has no demo voices";
#else
    if (! juce::File ("/usr/bin/jack_capture").existsAsFile())
        GTEST_SKIP() << "no jack_capture installed";

    constexpr int blockSize = 512;
    constexpr double rate = 44100.0;
    DummyJackServer server ((int) rate, blockSize, 3);

    if (! server.started())
        GTEST_SKIP() << "no JACK server (jackd) installed";

    RunningEditor editor;
    ASSERT_TRUE (juce::File (LIRENTA_DATABASE_DIR).createSymbolicLink (editor.folder.getChildFile ("database"), false));
    ASSERT_TRUE (juce::File (LIRENTA_LANG_DATA_DIR).createSymbolicLink (editor.folder.getChildFile ("lang-data"), false));

    const auto demo = demoProject();
    ASSERT_TRUE (editor.start ({ demo.getFullPathName() }));
    auto& main = editor.main();
    ASSERT_EQ (main.getNumTrackPlayers(), 1);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return main.getEngine (0)->isLoaded(); }, 120000))
        << "the demo voice was not loaded";

    // The JACK device, once the server is up with its three outputs (they
    // come one after another), opened anew with three outputs.
    ASSERT_TRUE (runMessageLoopUntil ([] { return jackPorts ("system:playback_").size() == 3; }, 60000))
        << "the JACK server did not start";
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
    setup.sampleRate = rate;
    setup.bufferSize = blockSize;
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    setup.outputChannels.setRange (0, 3, true);
    devices.closeAudioDevice();
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());
    auto* device = devices.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->getCurrentSampleRate(), rate);
    ASSERT_EQ (device->getCurrentBufferSizeSamples(), blockSize);
    ASSERT_TRUE (waitForActiveOutputs (*device, 3)) << device->getActiveOutputChannels().toString (2);

    // The editor's own output ports (not the server's).
    juce::StringArray ports;

    for (auto& port : jackPorts (":out"))
        if (! port.startsWith ("system:"))
            ports.add (port);

    ASSERT_EQ (ports.size(), 3) << ports.joinIntoString (", ");

    const auto folder = juce::File (LIRENTA_DATABASE_DIR).getParentDirectory().getChildFile ("tests/playback-output");
    folder.createDirectory();
    const auto wav = folder.getChildFile ("demo-jack.wav");
    wav.deleteFile();
    // Some recording on the disk: a second of blocks of three float channels.
    const auto recorded = [&] { return wav.getSize(); };
    const juce::int64 second = (juce::int64) rate * 3 * 4;

    double from = 0.0;

    {
        Capture capture (wav, ports);
        ASSERT_TRUE (capture.started());
        // jack_capture connects its ports, then records from there on: the
        // start waits for its connections and for some recording before it.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return connectedToCapture (ports) && recorded() > second / 4; }, 120000))
            << "jack_capture did not start recording";

        from = main.getPlaybackPosition();
        main.startPlayback (false);
        ASSERT_TRUE (main.isPlaying());
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! main.isPlaying(); }, 600000))
            << "playback did not end by itself";
        // The blocks after the end reach the disk too.
        const auto atEnd = recorded();
        EXPECT_TRUE (runMessageLoopUntil ([&] { return recorded() > atEnd + second / 2; }, 120000));
        capture.stop();
    }

    const double played = main.getPlaybackPosition();
    devices.closeAudioDevice();
    ASSERT_TRUE (wav.existsAsFile());
    EXPECT_GT (played, 1.5);

    const auto r = readSong (wav, blockSize);
    ASSERT_GT (r.blocks, 0) << "no block of the mix was recorded";
    EXPECT_TRUE (r.aligned) << "the mixed blocks are not whole blocks apart";
    // Every block the mix played is in the recording, and nothing else: the
    // sources' clock counts the samples they delivered, which are the
    // blocks less the synthesiser's delay that the session drops at the
    // start (the blocks are padded with silence there).
    EXPECT_NEAR (r.blocks * blockSize / rate, played - from + SynthesizerSource::synthesiserDelaySeconds,
                 0.5 * blockSize / rate);
    EXPECT_LT (r.peakBeforeStart, 0.001f) << "sound before playback was started";
    EXPECT_LT (r.peakAfterEnd, 0.001f) << "sound after playback ended";

    const auto song = folder.getChildFile ("demo-jack-song.wav");
    writeWav (song, r.song, rate);
    const double total = r.song.getNumSamples() / rate;
    ASSERT_GT (total, 1.65);

    // Where the voice begins: the first 10 ms window above -40 dB, at the
    // first note (its consonant may lead a little into it, the synthesis
    // stream's latency delay it a little).
    double onset = -1.0;

    for (double t = 0.0; t + 0.01 <= 0.5 && onset < 0.0; t += 0.01)
        if (soxStat (song, 1, t, 0.01, "RMS     amplitude") > 0.01)
            onset = t;

    EXPECT_GE (onset, 0.0) << "no sound in the first note";
    EXPECT_LT (onset, 0.15) << "the first note sounds late";

    // Each note sounding at its time; the end of the last note whole;
    // silence after it (the padding).
    for (double middle : { 0.25, 0.75, 1.25 })
        for (int channel : { 1, 2 })
            EXPECT_GT (soxStat (song, channel, middle - 0.1, 0.2, "RMS     amplitude"), 0.02)
                << "note at " << middle << " s, channel " << channel;

    EXPECT_GT (soxStat (song, 1, 1.34, 0.12, "RMS     amplitude"), 0.01) << "the last note is cut";
    EXPECT_LT (soxStat (song, 1, 1.62, total - 1.62, "Maximum amplitude"), 0.001);

    for (int channel : { 1, 2 })
        EXPECT_LT (soxStat (song, channel, 0.0, total, "Maximum amplitude"), 0.999) << "clipping";
#endif
}

} // namespace EditorPlaybackTest_cpp
