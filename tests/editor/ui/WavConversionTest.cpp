// The MP3-to-WAV conversion on files that lame encoded: the WAV read back by
// sox and compared with mpg123's decode of the same MP3; failures and Abort
// leave the chosen file as it was and no temporary file behind.

#include "editor/GuiTestEnvironment.h"
#include "ui/ModalShow.h"
#include "ui/WavConversion.h"
#include "support/fulldisk.h"
#include "support/runtool.h"

#include <cmath>

namespace WavConversionTest_cpp
{

using namespace lirenta::test;

namespace
{
bool toolsAvailable()
{
    for (auto* tool : { "/usr/bin/sox", "/usr/bin/lame", "/usr/bin/mpg123" })
        if (! juce::File (tool).existsAsFile())
            return false;
    return true;
}

struct ConversionFixture : ::testing::Test
{
    juce::File folder;
    juce::AudioFormatManager formats;

    void SetUp() override
    {
        if (! toolsAvailable())
            GTEST_SKIP() << "needs sox, lame and mpg123";

        folder = createTemporaryFolder ("lirenta-wav-");
        formats.registerBasicFormats();
    }

    void TearDown() override { folder.deleteRecursively(); }

    // A lame-encoded MP3 of a sox-made tone: seconds long, at the rate and
    // channel count given.
    juce::File makeMp3 (const juce::String& name, double seconds, int rate, int channels)
    {
        const auto wav = folder.getChildFile (name + "-source.wav");
        const auto mp3 = folder.getChildFile (name + ".mp3");
        runTool ({ "sox", "-n", "-r", juce::String (rate), "-c", juce::String (channels), "-b", "16",
                   wav.getFullPathName(), "synth", juce::String (seconds), "sine", "440", "sine", "660",
                   "vol", "0.5" });
        runTool ({ "lame", "--quiet", "-b", "192", wav.getFullPathName(), mp3.getFullPathName() });
        wav.deleteFile();
        return mp3;
    }

    // The files in the folder other than the ones named.
    juce::StringArray strayFiles (const juce::StringArray& expected) const
    {
        juce::StringArray stray;
        for (auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
            if (! expected.contains (f.getFileName()))
                stray.add (f.getFileName());
        return stray;
    }
};

// Answers every box of a conversion: the question, the file chooser (with
// the target) and the progress window (with its result), noting messages.
struct ConversionUser
{
    juce::File target;
    int progressAnswer = 1;
    juce::StringArray messages;

    ModalShow::ScopedHandler handler()
    {
        return ModalShow::ScopedHandler ([this] (ModalShow::Request& r)
        {
            if (r.kind == ModalShow::Kind::fileChooser)
            {
                r.chosenFiles.add (target);
                return 1;
            }

            auto& w = *r.alert;
            messages.add (w.getName() + ": " + ModalShow::getAlertMessage (w));

            if (ModalShow::getButtonResult (w, "Yes") >= 0)
                return 1;
            if (ModalShow::getButtonResult (w, "Abort") >= 0)
                return progressAnswer;
            return ModalShow::getButtonResult (w, "OK");
        });
    }
};

// Reads a 16-bit WAV's first channel.
std::vector<float> readChannel (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (r == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
    return std::vector<float> (b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples());
}
}

//==============================================================================
TEST_F (ConversionFixture, Mp3BecomesA16BitWavInWholeBlocksMatchingAReferenceDecoder)
{
    struct Case { double seconds; int rate, channels; int expectedFrames; };
    const Case cases[] = {
        { 3.0, 44100, 2, 3 * 65536 },    // 132,300 frames and the decoder's padding: three blocks
        { 0.05, 22050, 1, 65536 },       // a very short file gives one block
    };

    for (auto& c : cases)
    {
        const auto name = "tone" + juce::String (c.rate);
        const auto mp3 = makeMp3 (name, c.seconds, c.rate, c.channels);
        ConversionUser user { folder.getChildFile (name + ".wav") };
        auto answer = user.handler();

        EXPECT_EQ (askConvertMp3ToWav (mp3, formats), user.target);
        EXPECT_EQ (user.messages[0], "Import Instrumental: MP3 files do not support sample-exact seeking. Convert to WAV format?");

        const auto target = user.target.getFullPathName();
        EXPECT_EQ (runTool ({ "soxi", "-b", target }).trim(), "16");
        EXPECT_EQ (runTool ({ "soxi", "-r", target }).trim(), juce::String (c.rate));
        EXPECT_EQ (runTool ({ "soxi", "-c", target }).trim(), juce::String (c.channels));
        const int frames = runTool ({ "soxi", "-s", target }).trim().getIntValue();
        EXPECT_EQ (frames % 65536, 0);
        EXPECT_EQ (frames, c.expectedFrames);

        // The content matches mpg123's decode once the decoders' delays are
        // aligned: the best lag within 3,000 frames, then the residue.
        const auto reference = folder.getChildFile (name + "-mpg123.wav");
        runTool ({ "mpg123", "-q", "-w", reference.getFullPathName(), mp3.getFullPathName() });
        const auto ours = readChannel (user.target);
        const auto theirs = readChannel (reference);
        ASSERT_FALSE (ours.empty());
        ASSERT_FALSE (theirs.empty());

        // Past the source's end: silence.
        for (size_t i = ours.size() - 1000; i < ours.size(); ++i)
            ASSERT_EQ (ours[i], 0.0f) << name << " " << i;

        // The very short tone is too short to compare past the delays.
        if (theirs.size() < 20000)
            continue;

        const int from = 4000, count = 8000;
        double bestError = 1e30, signal = 0;
        int bestLag = 0;
        for (int lag = -3000; lag <= 3000; ++lag)
        {
            double error = 0;
            for (int i = from; i < from + count; ++i)
            {
                const int j = i + lag;
                const float a = j >= 0 && j < (int) ours.size() ? ours[(size_t) j] : 0.0f;
                error += (a - theirs[(size_t) i]) * (a - theirs[(size_t) i]);
            }
            if (error < bestError)
            {
                bestError = error;
                bestLag = lag;
            }
        }
        for (int i = from; i < from + count; ++i)
            signal += theirs[(size_t) i] * theirs[(size_t) i];

        EXPECT_LT (bestError / signal, 1e-3) << name << " lag " << bestLag;
        EXPECT_LT (std::abs (bestLag), 3000);
    }
}

// An unreadable MP3, a WAV that cannot be written and Abort each say so,
// return no file, leave the old target byte-identical and no temporary file.
TEST_F (ConversionFixture, FailuresAndAbortKeepTheOldTarget)
{
    const auto mp3 = makeMp3 ("long", 20.0, 44100, 2);
    const auto broken = folder.getChildFile ("broken.mp3");
    ASSERT_TRUE (broken.replaceWithText ("this is no audio at all"));
    const auto target = folder.getChildFile ("old.wav");
    const juce::String oldText = "the old target";

    struct Case { const char* name; juce::File source; int progressAnswer; const char* message; };
    const Case cases[] = {
        { "unreadable", broken, 1, "Convert to WAV: The MP3 file could not be read. The MP3 file is used as it is." },
        { "abort", mp3, 0, "Convert to WAV: The conversion was aborted. The MP3 file is used as it is." },
    };

    for (auto& c : cases)
    {
        ASSERT_TRUE (target.replaceWithText (oldText));
        ConversionUser user { target, c.progressAnswer };
        auto answer = user.handler();
        EXPECT_EQ (askConvertMp3ToWav (c.source, formats), juce::File()) << c.name;
        EXPECT_EQ (user.messages.joinIntoString ("|").fromLastOccurrenceOf ("|", false, false), c.message) << c.name;
        EXPECT_EQ (target.loadFileAsString(), oldText) << c.name;
        EXPECT_EQ (strayFiles ({ "long.mp3", "broken.mp3", "old.wav" }), juce::StringArray()) << c.name;
    }

    // The stream cannot be opened, or fails part-way through.
    struct FailingStream : juce::MemoryOutputStream
    {
        bool write (const void* data, size_t n) override
        {
            return getDataSize() + n < 300000 && MemoryOutputStream::write (data, n);
        }
    };
    const wavConvertProgressWindow::StreamOpener openers[] = {
        [] (const juce::File&) { return std::unique_ptr<juce::OutputStream>(); },
        [] (const juce::File&) { return std::unique_ptr<juce::OutputStream> (new FailingStream()); },
    };

    for (auto& opener : openers)
    {
        ASSERT_TRUE (target.replaceWithText (oldText));
        ConversionUser user { target };
        auto answer = user.handler();
        wavConvertProgressWindow window (mp3, target, formats, opener);
        EXPECT_EQ (window.runConversion(), wavConvertProgressWindow::Outcome::unwritableTarget);
        EXPECT_FALSE (window.isConverting());
        EXPECT_EQ (target.loadFileAsString(), oldText);
    }
    EXPECT_EQ (strayFiles ({ "long.mp3", "broken.mp3", "old.wav" }), juce::StringArray());
}

// On a disk that fills up, a WAV larger than the free space fails naming the
// file and the system's reason, leaves the old file byte for byte and no
// temporary file; a smaller one is written whole.
TEST_F (ConversionFixture, AFullDiskKeepsTheOldTargetAndSaysWhy)
{
    struct Case { double seconds; int channels; bool fits; };
    const Case cases[] = {
        { 1.0, 1, true },     // one block, mono: 131,116 bytes
        { 0.5, 2, false },    // one block, stereo: 262,188 bytes, 44 more than are free
        { 4.0, 2, false },    // four blocks
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.seconds) + " s, " + juce::String (c.channels) + " channels");
        const auto mp3 = makeMp3 ("tone" + juce::String (c.channels), c.seconds, 44100, c.channels);

        FullDisk disk (folder.getChildFile ("full"), 1024 * 1024);

        if (! disk.mounted)
            GTEST_SKIP() << disk.whyNot;

        ASSERT_TRUE (disk.write ("old.wav", "the old target"));
        ASSERT_TRUE (disk.fillLeaving (256 * 1024));

        ConversionUser user { disk.file ("old.wav") };
        auto answer = user.handler();
        const auto result = askConvertMp3ToWav (mp3, formats);

        if (c.fits)
        {
            EXPECT_EQ (result, user.target);
            EXPECT_EQ (runTool ({ "soxi", "-s", user.target.getFullPathName() }).trim(), "65536");
        }
        else
        {
            EXPECT_EQ (result, juce::File());
            EXPECT_TRUE (user.messages.joinIntoString ("|").contains (
                "The WAV file could not be written. The MP3 file is used as it is.\n\nCould not write "
                + user.target.getFullPathName() + ": No space left on device"))
                << user.messages.joinIntoString ("|");
            EXPECT_EQ (user.target.loadFileAsString(), "the old target");
        }

        EXPECT_EQ (disk.names(), juce::StringArray ({ "filler", "old.wav" }));
    }
}

} // namespace WavConversionTest_cpp
