// The glottal-source editor's Play with the demo voice "Lirenta Demo
// English": one second pulled from the preview source as the audio device
// pulls it, written to a WAV file and measured by sox. A frame gain of 0.25
// must sound at least 3 dB quieter than 1.0.
#include "editor/voicedb/VoiceDbTestSupport.h"

#include "audio/SynthesizerSource.h"
#include "tracks/GlottalSourceEditor.h"
#include "voicedb/EngineInstance.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <thread>

namespace GlottalPreviewTest_cpp
{

using namespace voicedbtest;

namespace
{
constexpr double rate = 44100.0;

class GlottalPreviewTest : public AppFolderTest
{
protected:
    void SetUp() override
    {
        AppFolderTest::SetUp();

        if (! linkBuildFolders())
            GTEST_SKIP() << "the build made no demo voices";

        engine.setVoiceDatabase (VoiceDatabaseInfo (appFolder.getChildFile ("database/Lirenta Demo English/settings.xml")));
        ASSERT_TRUE (engine.loadStep (0));
        ASSERT_TRUE (engine.loadStep (1));
        ASSERT_TRUE (engine.isLoaded());
    }

    // Plays the editor's event with the frame gain and returns sox's RMS of
    // the first second, in dBFS.
    double playOneSecond (GlottalSourceEditor& editor, double gain)
    {
        GSEvent e;
        GSEventFrame f;
        f.gain = gain;
        e.frames.clear();
        e.frames.add (f);
        editor.setEvent (e, true);
        editor.findCurrentEngine = [this] { return &engine; };

        for (auto* c : editor.getChildren())
            if (c->getName() == "play button")
                dynamic_cast<juce::Button*> (c)->triggerClick();

        lirenta::test::runMessageLoop (50);
        auto* source = editor.getPreviewSource();
        EXPECT_NE (source, nullptr);

        if (source == nullptr)
            return -1000.0;

        // The device's side: 512-sample blocks on another thread; a block
        // that is an under-run does not count.
        std::vector<float> samples;
        std::thread audio ([&]
        {
            source->prepareToPlay (512, rate);
            juce::AudioBuffer<float> block (2, 512);
            const auto deadline = juce::Time::getMillisecondCounter() + 60000;

            while ((double) samples.size() < rate && juce::Time::getMillisecondCounter() < deadline)
            {
                const double before = source->getPosition();
                block.clear();
                source->getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));

                if (source->getPosition() == before)
                {
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                    continue;
                }

                samples.insert (samples.end(), block.getReadPointer (0), block.getReadPointer (0) + 512);
            }

            source->releaseResources();
        });
        audio.join();
        samples.resize ((size_t) rate);

        auto wav = appFolder.getChildFile ("preview-" + juce::String (gain) + ".wav");
        {
            juce::WavAudioFormat format;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (wav.createOutputStream().release(), rate, 1, 24, {}, 0));
            EXPECT_NE (writer, nullptr);
            const float* channels[] = { samples.data() };
            writer->writeFromFloatArrays (channels, 1, (int) samples.size());
        }

        // sox writes its figures to the error stream.
        juce::ChildProcess p;
        p.start (juce::StringArray { "sox", wav.getFullPathName(), "-n", "stat" },
                 juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
        const auto text = p.readAllProcessOutput();
        const double rms = text.fromFirstOccurrenceOf ("RMS     amplitude:", false, false).trim().getDoubleValue();
        EXPECT_GT (rms, 0.0) << text;
        return 20.0 * std::log10 (juce::jmax (rms, 1e-12));
    }

    EngineInstance engine;
};
}

TEST_F (GlottalPreviewTest, PlaySingsTheNoteAndTheFrameGainIsHeard)
{
    GlottalSourceEditor editor;
    const double full = playOneSecond (editor, 1.0);
    EXPECT_GT (full, -40.0);
    const double quiet = playOneSecond (editor, 0.25);
    EXPECT_LE (quiet, full - 3.0) << "full " << full << " dBFS, gain 0.25 " << quiet << " dBFS";
}

TEST_F (GlottalPreviewTest, PlayWithoutALoadedVoiceDoesNothing)
{
    EngineInstance unloaded;
    GlottalSourceEditor editor;
    editor.findCurrentEngine = [&] { return &unloaded; };

    for (auto* c : editor.getChildren())
        if (c->getName() == "play button")
            dynamic_cast<juce::Button*> (c)->triggerClick();

    lirenta::test::runMessageLoop (50);
    EXPECT_EQ (editor.getPreviewSource(), nullptr);
}

} // namespace GlottalPreviewTest_cpp
