// The time-warped thumbnail: level pairs against sox's decode of the same
// file, the stored form (also the framework thumbnail's) and its bounds,
// data fed by a writer, MP3 input, and drawing along a time vector.
#include "tracks/WarpedAudioThumbnail.h"

#include "editor/GuiTestEnvironment.h"
#include "editor/tracks/TestAudio.h"

namespace WarpedAudioThumbnailTest_cpp
{

using namespace lirenta::test;
using juce::WarpedAudioThumbnail;

namespace
{
struct ThumbnailFixture : ::testing::Test
{
    juce::File folder;
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache { 5 };

    void SetUp() override
    {
        if (! audioToolsAvailable())
            GTEST_SKIP() << "needs sox and lame";
        folder = createTemporaryFolder ("lirenta-thumb-");
        formats.registerBasicFormats();
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Sets the file as source and waits until its level data is complete.
    void load (WarpedAudioThumbnail& thumb, const juce::File& file)
    {
        ASSERT_TRUE (thumb.setSource (new juce::FileInputSource (file))) << file.getFullPathName();
        ASSERT_TRUE (runMessageLoopUntil ([&] { return thumb.isFullyLoaded(); }, 20000));
    }
};

int level (float v)
{
    return juce::jlimit (-128, 127, juce::roundToInt (v * 127.0f));
}

// The level pairs that the samples give (channels interleaved).
std::vector<std::vector<std::pair<int, int>>> expectedLevels (const std::vector<float>& samples, int channels)
{
    std::vector<std::vector<std::pair<int, int>>> levels ((size_t) channels);
    const size_t frames = samples.size() / (size_t) channels;

    for (int c = 0; c < channels; ++c)
        for (size_t start = 0; start < frames; start += 16)
        {
            float mn = 1e9f, mx = -1e9f;
            for (size_t i = start; i < std::min (frames, start + 16); ++i)
            {
                mn = std::min (mn, samples[i * (size_t) channels + (size_t) c]);
                mx = std::max (mx, samples[i * (size_t) channels + (size_t) c]);
            }
            levels[(size_t) c].push_back ({ level (mn), level (mx) });
        }

    return levels;
}

// pairsToCompare: -1 compares every pair.
void expectLevels (const WarpedAudioThumbnail& thumb, const std::vector<std::vector<std::pair<int, int>>>& expected,
                   int pairsToCompare = -1)
{
    ASSERT_EQ (thumb.getNumChannels(), (int) expected.size());

    for (int c = 0; c < (int) expected.size(); ++c)
    {
        ASSERT_EQ (thumb.getNumLevelPairs (c), (int) expected[(size_t) c].size());
        int mismatches = 0;

        const int n = pairsToCompare < 0 ? thumb.getNumLevelPairs (c) : pairsToCompare;

        for (int i = 0; i < n; ++i)
        {
            auto p = thumb.getLevelPair (c, i);
            auto e = expected[(size_t) c][(size_t) i];
            // The rounding of x 127 may differ by one between float paths.
            if (std::abs (p.minValue - e.first) > 1 || std::abs (p.maxValue - e.second) > 1)
                if (++mismatches < 5)
                    ADD_FAILURE() << "channel " << c << " pair " << i << ": " << (int) p.minValue << ","
                                  << (int) p.maxValue << " expected " << e.first << "," << e.second;
        }

        EXPECT_EQ (mismatches, 0);
    }
}

juce::MemoryBlock stored (const WarpedAudioThumbnail& thumb)
{
    juce::MemoryOutputStream out;
    thumb.saveTo (out);
    return out.getMemoryBlock();
}
}

TEST_F (ThumbnailFixture, LevelPairsFollowTheSamplesSoxDecodes)
{
    // Two channels of different tones and levels, a length that is not a
    // multiple of 16.
    auto wav = makeWav (folder, "two", 44100, 2, "synth 1.2345 sine 440 sine 1000 remix 1v0.8 2v0.3");
    WarpedAudioThumbnail thumb (16, formats, cache);
    load (thumb, wav);

    EXPECT_NEAR (thumb.getTotalLength(), 1.2345, 1.0 / 44100);
    EXPECT_EQ (thumb.getProportionComplete(), 1.0);
    expectLevels (thumb, expectedLevels (soxSamples (wav), 2));
    EXPECT_NEAR (thumb.getApproximatePeak(), 0.8f, 0.02f);

    float mn = 0, mx = 0;
    thumb.getApproximateMinMax (0.1, 0.2, 1, mn, mx);
    EXPECT_NEAR (mn, -0.3f, 0.02f);
    EXPECT_NEAR (mx, 0.3f, 0.02f);

    // A second thumbnail of the same file comes from the cache at once.
    WarpedAudioThumbnail again (16, formats, cache);
    ASSERT_TRUE (again.setSource (new juce::FileInputSource (wav)));
    EXPECT_TRUE (again.isFullyLoaded());
    EXPECT_EQ (again.getHashCode(), thumb.getHashCode());
    EXPECT_EQ (stored (again), stored (thumb));

    // Clearing leaves no channels.
    thumb.clear();
    EXPECT_EQ (thumb.getNumChannels(), 0);
    EXPECT_EQ (thumb.getTotalLength(), 0.0);
}

TEST_F (ThumbnailFixture, StoredFormIsTheFrameworkThumbnails)
{
    auto wav = makeWav (folder, "tone", 22050, 1, "synth 0.5 sine 300 vol 0.6");

    // The framework's own thumbnail of the file, in its stored form, loads
    // here with the same counts and (nearly) the same levels.
    juce::AudioThumbnailCache frameworkCache (1);
    juce::AudioThumbnail framework (16, formats, frameworkCache);
    framework.setSource (new juce::FileInputSource (wav));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return framework.isFullyLoaded(); }, 20000));
    juce::MemoryOutputStream frameworkForm;
    framework.saveTo (frameworkForm);

    WarpedAudioThumbnail fromFramework (16, formats, cache);
    juce::MemoryInputStream in (frameworkForm.getMemoryBlock(), true);
    ASSERT_TRUE (fromFramework.loadFrom (in));
    EXPECT_EQ (fromFramework.getNumChannels(), 1);
    EXPECT_NEAR (fromFramework.getTotalLength(), 0.5, 1e-3);
    // The framework leaves the last, partial pair (one sample) empty.
    expectLevels (fromFramework, expectedLevels (soxSamples (wav), 1), 11025 / 16);

    // Ours written and read back is the same data.
    WarpedAudioThumbnail back (16, formats, cache);
    auto ours = stored (fromFramework);
    juce::MemoryInputStream in2 (ours, false);
    ASSERT_TRUE (back.loadFrom (in2));
    EXPECT_EQ (stored (back), ours);
}

TEST (WarpedAudioThumbnail, LoadFromBoundsEveryCount)
{
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache (1);

    // A valid stored thumbnail: 1 channel, 4 pairs.
    auto header = [] (int spts, juce::int64 total, juce::int64 finished, int pairs, int channels, int rate)
    {
        juce::MemoryOutputStream out;
        out.write ("jatm", 4);
        out.writeInt (spts);
        out.writeInt64 (total);
        out.writeInt64 (finished);
        out.writeInt (pairs);
        out.writeInt (channels);
        out.writeInt (rate);
        out.writeInt64 (0);
        out.writeInt64 (0);
        return out.getMemoryBlock();
    };

    struct Case
    {
        const char* what;
        int spts;
        juce::int64 total, finished;
        int pairs, channels, rate, dataBytes;
        bool loads;
    };

    const Case cases[] = {
        { "valid", 16, 64, 64, 4, 1, 44100, 8, true },
        { "no channels", 16, 0, 0, 0, 0, 44100, 0, true },
        // Pairs without channels are no data: what they claim finished is not there.
        { "pairs without channels", 16, 64, 64, 4, 0, 44100, 0, false },
        { "pairs missing", 16, 64, 64, 4, 1, 44100, 6, false },
        { "huge pair count", 16, 64, 64, 0x7fffffff, 1, 44100, 8, false },
        { "huge channel count", 16, 64, 64, 4, 0x7fffffff, 44100, 8, false },
        { "negative channels", 16, 64, 64, 4, -1, 44100, 8, false },
        { "negative pairs", 16, 64, 64, -4, 1, 44100, 8, false },
        { "zero samples per pair", 0, 64, 64, 4, 1, 44100, 8, false },
        { "zero rate", 16, 64, 64, 4, 1, 0, 8, false },
        { "finished beyond total", 16, 64, 65, 4, 1, 44100, 8, false },
        { "finished beyond the data", 16, 1000, 1000, 4, 1, 44100, 8, false },
        { "negative total", 16, -1, 0, 4, 1, 44100, 8, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryOutputStream out;
        out << header (c.spts, c.total, c.finished, c.pairs, c.channels, c.rate);
        for (int i = 0; i < c.dataBytes; ++i)
            out.writeByte ((char) (i % 2 == 0 ? -10 - i : 10 + i));

        WarpedAudioThumbnail thumb (16, formats, cache);
        // A thumbnail that held data before a failed load holds none after.
        thumb.reset (2, 1000, 32);
        juce::MemoryInputStream in (out.getMemoryBlock(), true);
        EXPECT_EQ (thumb.loadFrom (in), c.loads);

        if (c.loads)
        {
            EXPECT_EQ (thumb.getNumChannels(), c.channels);
            EXPECT_EQ (thumb.getNumLevelPairs (0), c.channels > 0 ? c.pairs : 0);
        }
        else
        {
            EXPECT_EQ (thumb.getNumChannels(), 0);
            EXPECT_EQ (thumb.getNumLevelPairs (0), 0);
        }
    }

    // Another magic is not a thumbnail.
    WarpedAudioThumbnail thumb (16, formats, cache);
    juce::MemoryInputStream in ("RIFF", 4, false);
    EXPECT_FALSE (thumb.loadFrom (in));
}

TEST (WarpedAudioThumbnail, BlocksFromAWriterInAnyChunksGiveTheSameLevels)
{
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache (1);
    juce::AudioBuffer<float> ramp (1, 100);
    for (int i = 0; i < 100; ++i)
        ramp.setSample (0, i, std::sin ((float) i * 0.37f) * (float) i / 100.0f);

    WarpedAudioThumbnail whole (16, formats, cache), chunked (16, formats, cache);
    whole.reset (1, 1000, 100);
    whole.addBlock (0, ramp, 0, 100);
    chunked.reset (1, 1000, 100);
    for (auto [start, n] : { std::pair { 0, 10 }, { 10, 30 }, { 40, 3 }, { 43, 57 } })
        chunked.addBlock (start, ramp, start, n);

    EXPECT_EQ (stored (chunked), stored (whole));
    EXPECT_EQ (whole.getNumLevelPairs (0), 7);
    EXPECT_TRUE (whole.isFullyLoaded());
}

TEST_F (ThumbnailFixture, Mp3LoadsWithTheLengthOfItsWav)
{
    auto wav = makeWav (folder, "song", 44100, 2, "synth 2.5 sine 440 vol 0.5");
    auto mp3 = makeMp3 (wav);
    WarpedAudioThumbnail fromWav (16, formats, cache), fromMp3 (16, formats, cache);
    load (fromWav, wav);
    load (fromMp3, mp3);

    EXPECT_EQ (fromMp3.getNumChannels(), 2);
    EXPECT_NEAR (fromMp3.getTotalLength(), fromWav.getTotalLength(), 0.1);
    EXPECT_NEAR (fromMp3.getApproximatePeak(), 0.5f, 0.05f);
}

TEST_F (ThumbnailFixture, ColumnsShowTheAudioBetweenTheirTimes)
{
    // Half a second of silence, then half a second of a square wave at 0.9.
    auto wav = makeWav (folder, "gap", 8000, 1, "synth 0.5 square 100 vol 0.9 pad 0.5 0");
    WarpedAudioThumbnail thumb (16, formats, cache);
    load (thumb, wav);
    ASSERT_NEAR (thumb.getTotalLength(), 1.0, 1e-3);

    // 150 columns from -0.25 s to 1.25 s: 0.01 s per column.
    juce::Image image (juce::Image::RGB, 150, 100, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        thumb.drawChannels (g, image.getBounds(), -0.25, 1.25, 1.0f);
    }

    auto columnHeight = [&] (int x)
    {
        int n = 0;
        for (int y = 0; y < 100; ++y)
            n += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return n;
    };

    for (int x : { 0, 10, 24 })
        EXPECT_EQ (columnHeight (x), 0) << "before the file, column " << x;
    for (int x : { 26, 50, 73 })
        EXPECT_EQ (columnHeight (x), 0) << "silence, column " << x;
    const int full = columnHeight (100);
    EXPECT_GT (full, 80) << "the square wave nearly fills the strip";
    for (int x : { 76, 123 })
        EXPECT_NEAR (columnHeight (x), full, 1) << "square wave, column " << x;
    for (int x : { 126, 149 })
        EXPECT_EQ (columnHeight (x), 0) << "past the end, column " << x;

    // A warped time vector: the first 50 columns cover the silence, the
    // next 10 the whole square wave, so each of them holds ~0.05 s of it.
    juce::Array<float> times;
    for (int i = 0; i <= 150; ++i)
        times.add (i <= 50 ? (float) i * 0.01f : i <= 60 ? 0.5f + (float) (i - 50) * 0.05f : 2.0f);
    image.clear (image.getBounds());
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        thumb.drawChannel (g, image.getBounds(), times, 0, 0.5f);
    }
    EXPECT_EQ (columnHeight (25), 0);
    EXPECT_NEAR (columnHeight (55), full / 2, 2) << "half the zoom, half the height";
    EXPECT_EQ (columnHeight (100), 0);
}

} // namespace WarpedAudioThumbnailTest_cpp
