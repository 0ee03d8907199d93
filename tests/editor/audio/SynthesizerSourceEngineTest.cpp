// A track sings through the synthesis source with the real engine and the
// demo voice "Lirenta Demo English": "la la la" on C4 D4 E4, a rest, then
// "hello" over a "+" note, driven as the mixer drives it (512-sample blocks
// at 44.1 kHz from a stand-in audio thread) and offline. The WAV files are
// measured with Praat (pitch, voicing, the pitch steps) and sox (channel
// levels). One run goes through a JACK server on its dummy backend, so the
// source is pulled by a real audio device's thread.
#include "editor/audio/AudioMeasure.h"
#include "editor/voicedb/VoiceDbTestSupport.h"

#include "audio/SynthesizerSource.h"
#include "voicedb/EngineInstance.h"

#include "support/dummyjack.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "support/testpaths.h"

namespace SynthesizerSourceEngineTest_cpp
{

extern char** environ;

using namespace voicedbtest;
using namespace audiomeasure;

namespace
{
    constexpr double rate = 44100.0;

    struct ScoreNote
    {
        const char* lyric;
        int pitch;        // -1: a gap
        double start, length;
    };

    // The song, in project seconds (120 beats per minute).
    const ScoreNote song[] = {
        { "la", 60, 0.5, 0.5 },
        { "la", 62, 1.0, 0.5 },
        { "la", 64, 1.5, 0.5 },
        { nullptr, -1, 2.0, 0.5 },
        { "hello", 67, 2.5, 0.5 },
        { "+", 64, 3.0, 0.5 },
    };

    juce::int64 ticksAt (double seconds) { return (juce::int64) std::llround (seconds * 2.0 * ticksPerQuarterNote); }
    double keyHz (int key) { return 440.0 * std::pow (2.0, (key - 69) / 12.0); }
    double cents (double f, double ref) { return 1200.0 * std::log2 (f / ref); }

    juce::File outputFolder()
    {
        auto folder = juce::File (LIRENTA_DATABASE_DIR).getSiblingFile ("tests").getChildFile ("synthesis-output");
        folder.createDirectory();
        return folder;
    }

    bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, int channels)
    {
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());

        if (stream == nullptr)
            return false;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned) channels, 24, {}, 0));

        if (writer == nullptr)
            return false;

        stream.release();
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // The device callback of the test: the framework's source player (as the
    // mixer will use it) pulls the source, and every block that moved the
    // playback position is copied into room reserved beforehand (nothing is
    // allocated or locked on the audio thread).
    class RecordingCallback : public juce::AudioIODeviceCallback
    {
    public:
        RecordingCallback (SynthesizerSource& s, int capacity)
            : source (s), left ((size_t) capacity), right ((size_t) capacity)
        {
            player.setSource (&source);
        }

        ~RecordingCallback() override { player.setSource (nullptr); }

        void audioDeviceAboutToStart (juce::AudioIODevice* device) override
        {
            blockSize = device->getCurrentBufferSizeSamples();
            player.audioDeviceAboutToStart (device);
        }

        void audioDeviceStopped() override { player.audioDeviceStopped(); }

        void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut,
                                               int n, const juce::AudioIODeviceCallbackContext& context) override
        {
            const double before = source.getPosition();
            player.audioDeviceIOCallbackWithContext (in, numIn, out, numOut, n, context);
            ++blocks;

            if (source.getPosition() == before || numOut < 2)
                return;

            const int at = recorded.load();

            if (at + n > (int) left.size())
                return;

            std::copy (out[0], out[0] + n, left.begin() + at);
            std::copy (out[1], out[1] + n, right.begin() + at);
            recorded = at + n;
        }

        juce::AudioBuffer<float> take() const
        {
            const int n = recorded.load();
            juce::AudioBuffer<float> audio (2, n);
            audio.copyFrom (0, 0, left.data(), n);
            audio.copyFrom (1, 0, right.data(), n);
            return audio;
        }

        std::atomic<int> blocks { 0 }, recorded { 0 }, blockSize { 0 };

    private:
        SynthesizerSource& source;
        juce::AudioSourcePlayer player;
        std::vector<float> left, right;
    };

    class SingingTrackTest : public AppFolderTest
    {
    protected:
        void SetUp() override
        {
            AppFolderTest::SetUp();

            if (! linkBuildFolders())
                GTEST_SKIP() << "the build made no demo voices";

            for (const auto& n : song)
            {
                if (n.lyric == nullptr)
                    continue;

                auto* note = new Note();
                note->onset = ticksAt (n.start);
                note->duration = ticksAt (n.start + n.length) - note->onset;
                note->pitch = n.pitch;
                note->lyric = n.lyric;
                track.addNote (note);
            }

            expression.setPitchRange (23, 97);
            expression.start();

            engine.setVoiceDatabase (VoiceDatabaseInfo (appFolder.getChildFile ("database/Lirenta Demo English/settings.xml")));
            ASSERT_TRUE (engine.loadStep (0));
            ASSERT_TRUE (engine.loadStep (1));
            ASSERT_TRUE (engine.isLoaded());

            source.setTrack (&track, &expression);
            source.setEngineInstance (&engine);
            source.setPitchRange (23, 97);
        }

        void TearDown() override
        {
            source.releaseResources();
            expression.stop();
            AppFolderTest::TearDown();
        }

        // Plays from the position to the end as the mixer does: blocks of 512
        // samples pulled on another thread; a block that is an under-run is
        // not part of the timeline. Returns the stereo output.
        juce::AudioBuffer<float> play (double from)
        {
            source.setPosition (from);
            EXPECT_TRUE (source.requestStart());
            juce::AudioBuffer<float> out (2, 0);

            std::thread audio ([&]
            {
                source.prepareToPlay (512, rate);
                juce::AudioBuffer<float> block (2, 512);
                std::vector<float> left, right;
                const auto deadline = juce::Time::getMillisecondCounter() + 120000;

                while (! (source.isFinished() && engine.samplesAvailable() < 512)
                       && juce::Time::getMillisecondCounter() < deadline)
                {
                    const double before = source.getPosition();
                    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));

                    if (source.getPosition() == before)
                    {
                        std::this_thread::sleep_for (std::chrono::milliseconds (1));
                        continue;
                    }

                    left.insert (left.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
                    right.insert (right.end(), block.getReadPointer (1), block.getReadPointer (1) + 512);
                }

                out.setSize (2, (int) left.size());
                out.copyFrom (0, 0, left.data(), (int) left.size());
                out.copyFrom (1, 0, right.data(), (int) right.size());
                source.releaseResources();
            });

            audio.join();
            EXPECT_TRUE (source.isFinished());
            return out;
        }

        // The whole track offline, in 1024-sample blocks, as mono.
        juce::AudioBuffer<float> render()
        {
            source.setPosition (0.0);
            EXPECT_TRUE (source.prepareForRender ((int) rate));
            std::vector<float> samples;
            float block[EngineInstance::blockSamples];

            while (! source.isFinished())
            {
                const int n = source.renderBlock (block);
                samples.insert (samples.end(), block, block + n);
            }

            source.stop();
            juce::AudioBuffer<float> out (1, (int) samples.size());
            out.copyFrom (0, 0, samples.data(), (int) samples.size());
            return out;
        }

        juce::File writeMono (const juce::AudioBuffer<float>& audio, const char* name)
        {
            juce::AudioBuffer<float> mono (1, audio.getNumSamples());
            mono.copyFrom (0, 0, audio, 0, 0, audio.getNumSamples());
            const auto file = outputFolder().getChildFile (name);
            EXPECT_TRUE (writeWav (file, mono, 1));
            return file;
        }

        // The median F0 over the middle half of each sung note (times shifted
        // by offset seconds), checked against its key within 25 cents.
        std::vector<double> checkPitches (const juce::File& wav, double offset, size_t firstNote = 0)
        {
            std::vector<std::pair<double, double>> queries;
            std::vector<const ScoreNote*> sung;

            for (size_t i = firstNote; i < std::size (song); ++i)
            {
                const auto& n = song[i];

                if (n.lyric != nullptr)
                {
                    queries.push_back ({ n.start + 0.25 * n.length - offset, n.start + 0.75 * n.length - offset });
                    sung.push_back (&n);
                }
            }

            const auto m = measure (wav, queries);
            std::vector<double> f0;

            for (size_t i = 0; i < sung.size() && i < m.intervals.size(); ++i)
            {
                const auto& iv = m.intervals[i];
                EXPECT_LT (std::abs (cents (iv.f0, keyHz (sung[i]->pitch))), 25.0)
                    << sung[i]->lyric << " at " << sung[i]->start << " s: " << iv.f0 << " Hz";
                EXPECT_GE (iv.voiced, iv.total * 9 / 10) << sung[i]->lyric << " at " << sung[i]->start << " s";
                f0.push_back (iv.f0);
            }

            return f0;
        }

        Project project;
        Track& track = *project.getTrack (0);
        ExpressionBuffer expression { &track, 0.005 };
        EngineInstance engine;
        SynthesizerSource source;
    };
}

// Played as the mixer plays it, panned hard left: each note in tune where
// the score puts it, silence in the rest, nothing on the right channel.
TEST_F (SingingTrackTest, PlaysTheTrackInTuneAndOnTime)
{
    TrackMixer mixer;
    mixer.pan = -1.0;
    track.setMixer (mixer);

    const auto out = play (0.0);
    ASSERT_GT (out.getNumSamples(), (int) (3.5 * rate));

    const auto stereo = outputFolder().getChildFile ("track-panned-left.wav");
    ASSERT_TRUE (writeWav (stereo, out, 2));
    EXPECT_GT (rmsOfChannel (stereo, 1), 0.01);
    EXPECT_EQ (rmsOfChannel (stereo, 2), 0.0);

    const auto wav = writeMono (out, "track.wav");
    checkPitches (wav, 0.0);

    // Silence before the first consonant, in the rest and after the end.
    const auto m = measure (wav, { { 0.05, 0.3 }, { 2.06, 2.3 }, { 3.58, 3.62 } });
    ASSERT_EQ (m.intervals.size(), 3u);

    for (const auto& iv : m.intervals)
        EXPECT_EQ (iv.voiced, 0);

    // Where the voice goes on through a change of note, the pitch crosses the
    // middle of the step within 20 ms of the boundary.
    struct Step { double at; int from, to; };
    const Step steps[] = { { 1.0, 60, 62 }, { 1.5, 62, 64 }, { 3.0, 67, 64 } };

    for (const auto& s : steps)
    {
        const double mid = std::sqrt (keyHz (s.from) * keyHz (s.to));
        double cross = -1.0;

        for (size_t k = 1; k < m.track.size(); ++k)
        {
            const auto& a = m.track[k - 1];
            const auto& b = m.track[k];

            if (a.first < s.at - 0.1 || b.first > s.at + 0.1 || a.second <= 0 || b.second <= 0)
                continue;

            if ((a.second - mid) * (b.second - mid) <= 0 && a.second != b.second)
            {
                cross = a.first + (mid - a.second) / (b.second - a.second) * (b.first - a.first);
                break;
            }
        }

        EXPECT_NEAR (cross, s.at, 0.020) << "the step at " << s.at << " s";
    }

    // The first note: its consonant may lead in, its voice starts on time.
    double onset = -1.0;

    for (const auto& p : m.track)
        if (p.second > 0.0)
        {
            onset = p.first;
            break;
        }

    EXPECT_GT (onset, 0.5 - 0.2);
    EXPECT_LT (onset, 0.5 + 0.02);
}

// Without padding after the last note, the last note is still sung whole.
TEST_F (SingingTrackTest, LastNoteIsWholeWithoutPadding)
{
    source.setSilencePadding (0.0);
    const auto out = play (0.0);
    ASSERT_GE (out.getNumSamples(), (int) (3.5 * rate));

    const auto wav = writeMono (out, "track-no-padding.wav");
    const auto m = measure (wav, { { 3.25, 3.47 } });
    ASSERT_EQ (m.intervals.size(), 1u);
    EXPECT_LT (std::abs (cents (m.intervals[0].f0, keyHz (64))), 25.0) << m.intervals[0].f0;
    EXPECT_GE (m.intervals[0].voiced, m.intervals[0].total * 9 / 10);
}

// A start inside the two-syllable word, and the offline rendering of the
// whole track, sing the same pitches.
TEST_F (SingingTrackTest, StartInsideTheWordAndOfflineSingTheSamePitches)
{
    const auto inside = writeMono (play (3.2), "track-from-3.2s.wav");
    const auto tail = measure (inside, { { 0.05, 0.25 } });
    ASSERT_EQ (tail.intervals.size(), 1u);
    EXPECT_LT (std::abs (cents (tail.intervals[0].f0, keyHz (64))), 25.0) << tail.intervals[0].f0;
    EXPECT_GE (tail.intervals[0].voiced, tail.intervals[0].total * 9 / 10);

    const auto offline = writeMono (render(), "track-offline.wav");
    checkPitches (offline, 0.0);
}

// Played through a JACK server's dummy backend at 44.1 kHz in blocks of 512,
// panned half right: the device's thread pulls the source through the
// framework's source player; the notes are in tune, and the left channel is
// half the right.
TEST_F (SingingTrackTest, PlaysThroughAJackServer)
{
    lirenta::test::DummyJackServer server ((int) rate, 512);

    if (! server.started())
        GTEST_SKIP() << "no JACK server (jackd) installed";

    std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    ASSERT_NE (type, nullptr);
    const auto outputs = lirenta::test::waitForJackOutputs (*type);
    ASSERT_FALSE (outputs.isEmpty()) << "the JACK server did not start";
    std::unique_ptr<juce::AudioIODevice> device (type->createDevice (outputs[0], {}));
    ASSERT_NE (device, nullptr);

    juce::BigInteger outputChannels;
    outputChannels.setRange (0, 2, true);
    ASSERT_EQ (device->open ({}, outputChannels, rate, 512), juce::String());
    ASSERT_TRUE (lirenta::test::waitForActiveOutputs (*device, 2)) << device->getActiveOutputChannels().toString (2);
    ASSERT_EQ (device->getCurrentSampleRate(), rate);

    TrackMixer mixer;
    mixer.pan = 0.5;
    track.setMixer (mixer);
    source.setPosition (0.0);
    ASSERT_TRUE (source.requestStart());

    RecordingCallback callback (source, (int) (10.0 * rate));
    device->start (&callback);
    EXPECT_EQ (callback.blockSize.load(), 512);

    // Until the source is finished and its position has passed the end.
    const auto deadline = juce::Time::getMillisecondCounter() + 120000;

    while (! (source.isFinished() && source.getPosition() > 3.6) && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    device->stop();
    device->close();
    EXPECT_TRUE (source.isFinished());
    EXPECT_FALSE (engine.isInUse());
    EXPECT_GT (callback.blocks.load(), 0);

    const auto out = callback.take();
    ASSERT_GT (out.getNumSamples(), (int) (3.5 * rate));
    const auto stereo = outputFolder().getChildFile ("track-jack-pan-0.5.wav");
    ASSERT_TRUE (writeWav (stereo, out, 2));
    const double l = rmsOfChannel (stereo, 1), r = rmsOfChannel (stereo, 2);
    EXPECT_GT (r, 0.01);
    EXPECT_NEAR (l / r, 0.5, 0.01);

    juce::AudioBuffer<float> right (1, out.getNumSamples());
    right.copyFrom (0, 0, out, 1, 0, out.getNumSamples());
    checkPitches (writeMono (right, "track-jack.wav"), 0.0);
}

} // namespace SynthesizerSourceEngineTest_cpp
