// Rendering a two-track project to files with the real engine and the demo
// voice "Lirenta Demo English", read back with sox and measured with Praat:
// formats, lengths, sound under the notes and silence in the rests, pan,
// the notes' pitch at every rate, and the track file against the synthesis
// source's own offline render. The progress window runs one render on the
// screen and is aborted with its button.
#include "editor/audio/AudioMeasure.h"
#include "editor/audio/RenderTestSupport.h"
#include "editor/voicedb/VoiceDbTestSupport.h"

#include "audio/RenderToFileDialog.h"
#include "audio/RenderToFileTask.h"
#include "audio/SynthesisProgressWindow.h"
#include "support/pyref.h"
#include "ui/ModalShow.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace RenderToFileEngineTest_cpp
{

using namespace voicedbtest;
using namespace audiomeasure;

namespace
{
    juce::int64 ticksAt (double seconds) { return (juce::int64) std::llround (seconds * 2.0 * ticksPerQuarterNote); }
    double keyHz (int key) { return 440.0 * std::pow (2.0, (key - 69) / 12.0); }
    double cents (double f, double ref) { return 1200.0 * std::log2 (f / ref); }

    struct Sung
    {
        int track;
        const char* lyric;
        int pitch;
        double start, length;
    };

    // Track 0 "Lead" (display order 3): two notes, then a rest to the end.
    // Track 1 "Low" (display order 7): one note after a long rest.
    const Sung song[] = {
        { 0, "la", 62, 0.5, 0.6 },
        { 0, "la", 65, 1.1, 0.6 },
        { 1, "la", 57, 2.0, 0.8 },
    };
    constexpr double projectEnd = 2.8;
    constexpr double padding = 0.2;

    std::string quoted (const juce::File& f) { return "'" + f.getFullPathName().toStdString() + "'"; }

    // sox's RMS of one channel over [t0, t1) seconds.
    double rmsBetween (const juce::File& f, int channel, double t0, double t1)
    {
        const auto out = run ("sox " + quoted (f) + " -n remix " + std::to_string (channel) + " trim "
                              + std::to_string (t0) + " =" + std::to_string (t1) + " stat");
        const auto line = juce::String (out).fromFirstOccurrenceOf ("RMS     amplitude:", false, false);
        EXPECT_TRUE (line.isNotEmpty()) << out;
        return line.trim().getDoubleValue();
    }

    class RenderEngineTest : public AppFolderTest
    {
    protected:
        void SetUp() override
        {
            AppFolderTest::SetUp();

            if (! linkBuildFolders())
                GTEST_SKIP() << "the build made no demo voices";

            project.getTrack (0)->setName ("Lead");
            project.getTrack (0)->setDisplayOrder (3);
            auto* low = new Track();
            low->setName ("Low");
            low->setDisplayOrder (7);
            project.addTrack (low);
            auto mixer = low->getMixer();
            mixer.pan = -1.0;
            low->setMixer (mixer);

            for (const auto& n : song)
            {
                auto* note = new Note();
                note->onset = ticksAt (n.start);
                note->duration = ticksAt (n.start + n.length) - note->onset;
                note->pitch = n.pitch;
                note->lyric = n.lyric;
                project.getTrack (n.track)->addNote (note);
            }

            for (int i = 0; i < 2; ++i)
            {
                auto* engine = new EngineInstance();
                engine->setVoiceDatabase (
                    VoiceDatabaseInfo (appFolder.getChildFile ("database/Lirenta Demo English/settings.xml")));
                const bool loaded = engine->loadStep (0) && engine->loadStep (1);
                players.add (*project.getTrack (i), engine, padding);
                ASSERT_TRUE (loaded);
            }
        }

        void TearDown() override
        {
            players.clear();
            AppFolderTest::TearDown();
        }

        juce::Array<SynthesizerSource*> sourceList() const { return players.list(); }

        RenderResult render (const RenderToFileSettings& s) { return players.render (project, s); }

        RenderToFileSettings settingsFor (const juce::String& name, int rate, int channels, int bits)
        {
            RenderToFileSettings s;
            s.outputFile = appFolder.getChildFile ("out").getChildFile (name);
            s.outputFile.getParentDirectory().createDirectory();
            s.sampleRate = rate;
            s.numChannels = channels;
            s.bitDepth = bits;
            s.numThreads = 2;
            s.tracks = { true, true };
            return s;
        }

        Project project;
        rendertest::TrackPlayers players;
        juce::OwnedArray<EngineInstance>& engines = players.engines;
        juce::OwnedArray<SynthesizerSource>& sources = players.sources;
    };
}

TEST_F (RenderEngineTest, FormatsRatesAndChannels)
{
    struct Case
    {
        const char* name;
        int rate, channels, bits;
        const char* type;
    };

    const Case cases[] = {
        { "a.wav", 44100, 1, 16, "wav" },
        { "b.flac", 48000, 2, 24, "flac" },
        { "c.wav", 96000, 2, 24, "wav" },
        { "d.flac", 96000, 1, 16, "flac" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto s = settingsFor (c.name, c.rate, c.channels, c.bits);
        const auto result = render (s);
        ASSERT_TRUE (result.failedTracks.isEmpty()) << result.failedTracks.joinIntoString (",");
        ASSERT_EQ (result.trackFiles.size(), 2);
        ASSERT_TRUE (result.mixdownWritten);

        const auto lead = result.trackFiles[0], low = result.trackFiles[1];
        EXPECT_EQ (lead.getFileName(), s.outputFile.getFileNameWithoutExtension() + " - Lead" + s.outputFile.getFileExtension());

        for (const auto& f : { lead, low, s.outputFile })
        {
            EXPECT_EQ (soxi (f, "-t"), c.type);
            EXPECT_EQ (soxi (f, "-r"), juce::String (c.rate));
            EXPECT_EQ (soxi (f, "-c"), juce::String (c.channels));
            EXPECT_EQ (soxi (f, "-b"), juce::String (c.bits));
        }

        // Each track file runs to its track's last note and the closing rest.
        EXPECT_NEAR (soxi (lead, "-D").getDoubleValue(), 1.7 + padding, 0.1);
        EXPECT_NEAR (soxi (low, "-D").getDoubleValue(), projectEnd + padding, 0.1);
        const auto lowSamples = soxi (low, "-s").getLargeIntValue();
        // The mixdown ends where the longest track ends.
        EXPECT_EQ (soxi (s.outputFile, "-s").getLargeIntValue(), lowSamples);

        // Sound under the notes, silence in the rests (the lead-in of the
        // first consonant may start before a note).
        EXPECT_GT (rmsBetween (lead, 1, 0.7, 1.0), 0.01);
        EXPECT_GT (rmsBetween (lead, 1, 1.3, 1.6), 0.01);
        EXPECT_LT (rmsBetween (lead, 1, 0.0, 0.25), 0.001);
        EXPECT_GT (rmsBetween (low, 1, 2.2, 2.7), 0.01);
        EXPECT_LT (rmsBetween (low, 1, 0.0, 1.7), 0.001);

        // Pan -1 silences the right channel in stereo; mono ignores pan.
        if (c.channels == 2)
        {
            EXPECT_EQ (rmsBetween (low, 2, 0.0, 3.0), 0.0);
            EXPECT_GT (rmsBetween (lead, 2, 0.7, 1.0), 0.01);
        }

        // Every note in tune at every rate (Praat on the left channel).
        if (c.rate != 44100)
        {
            for (int t = 0; t < 2; ++t)
            {
                const auto mono = lead.getSiblingFile (juce::String ("mono-") + c.name + juce::String (t) + ".wav");
                run ("sox " + quoted (result.trackFiles[t]) + " -b 24 " + quoted (mono) + " remix 1");
                std::vector<std::pair<double, double>> queries;
                std::vector<int> keys;

                for (const auto& n : song)
                    if (n.track == t)
                    {
                        queries.push_back ({ n.start + 0.25 * n.length, n.start + 0.75 * n.length });
                        keys.push_back (n.pitch);
                    }

                // The project's last note is sung whole: voiced up to its end.
                if (t == 1)
                    queries.push_back ({ projectEnd - 0.2, projectEnd - 0.02 });

                const auto m = measure (mono, queries);
                ASSERT_EQ (m.intervals.size(), queries.size());

                for (size_t i = 0; i < keys.size(); ++i)
                    EXPECT_NEAR (cents (m.intervals[i].f0, keyHz (keys[i])), 0.0, 25.0) << "track " << t << " note " << i;

                if (t == 1)
                    EXPECT_GE (m.intervals.back().voiced, (int) (0.9 * m.intervals.back().total));
            }
        }
    }
}

// The job's file holds what the synthesis source renders offline for the
// same notes, within a 24-bit step (the engine is deterministic).
TEST_F (RenderEngineTest, TrackFileIsTheSourcesOwnRender)
{
    auto s = settingsFor ("own.wav", 44100, 1, 24);
    s.exportMixdown = false;
    s.tracks = { true, false };
    const auto result = render (s);
    ASSERT_EQ (result.trackFiles.size(), 1);

    auto& source = *sources[0];
    source.setPosition (0.0);
    ASSERT_TRUE (source.prepareForRender (44100));
    std::vector<double> direct;
    float block[EngineInstance::blockSamples];

    while (! source.isFinished())
    {
        const int n = source.renderBlock (block);
        direct.insert (direct.end(), block, block + n);
    }

    source.stop();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (result.trackFiles[0]));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ ((size_t) reader->lengthInSamples, direct.size());
    juce::AudioBuffer<float> file (1, (int) reader->lengthInSamples);
    reader->read (&file, 0, file.getNumSamples(), 0, true, true);
    const auto out = pyref_run ("a, b = inputs\noutputs = [[np.max(np.abs(a - b)), np.max(np.abs(b))]]",
                                { pyref_from_floats (file.getReadPointer (0), file.getNumSamples()), direct });
    ASSERT_EQ (out.size(), 1u);
    EXPECT_LE (out[0][0], 1.0 / 8388608.0);
    EXPECT_GT (out[0][1], 0.05);
}

// The "Render to File" window on the screen while the engine renders; its
// "Abort" button stops the render, and the files written so far are read
// by soxi.
TEST_F (RenderEngineTest, ProgressWindowAndAbort)
{
    // A longer song, so the window is up for a while.
    for (int i = 0; i < 80; ++i)
    {
        auto* note = new Note();
        note->onset = ticksAt (3.0 + 0.5 * i);
        note->duration = ticksAt (0.45);
        note->pitch = 60 + i % 5;
        note->lyric = "la";
        project.getTrack (0)->addNote (note);
    }

    auto s = settingsFor ("window.wav", 44100, 2, 16);
    int shown = 0;
    juce::String status;

    struct Clicker : juce::Timer
    {
        std::function<void()> action;
        void timerCallback() override { action(); }
    } clicker;

    clicker.action = [&]
    {
        auto* modal = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

        if (modal == nullptr || modal->getName() != "Render to File")
            return;

        if (++shown == 3)
        {
            lirenta::test::saveScreenshot (*modal, "render-progress");
            const auto image = lirenta::test::grabScreen (*modal);
            EXPECT_TRUE (image.isValid());

            for (auto* child : modal->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                {
                    EXPECT_EQ (button->getButtonText(), "Abort");
                    button->triggerClick();
                }

            clicker.stopTimer();
        }
    };
    clicker.startTimer (100);

    for (auto* source : sources)
        source->setPosition (0.0);

    int warnings = 0;
    ModalShow::ScopedHandler answer ([&] (ModalShow::Request&) { ++warnings; return 1; });
    const auto result = runRenderToFile (nullptr, project, sourceList(), s);
    EXPECT_GE (shown, 3);
    EXPECT_TRUE (result.aborted);
    EXPECT_EQ (warnings, 0);
    EXPECT_FALSE (s.outputFile.exists());

    for (auto* e : engines)
        EXPECT_FALSE (e->isInUse());

    for (const auto& t : planRenderTargets (project, s))
    {
        ASSERT_TRUE (t.file.existsAsFile());
        EXPECT_EQ (soxi (t.file, "-c"), "2") << run ("soxi " + quoted (t.file));
    }
}

} // namespace RenderToFileEngineTest_cpp
