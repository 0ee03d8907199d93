// The playback mix on fake tracks: channel layout, under-runs, the end of
// the voices, the master gains and their fade-in.

#include "audio/PlaybackMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

namespace PlaybackMixTest_cpp
{

namespace
{
// A track whose engine has rendered `available` samples of a constant level
// (or of the sample numbers, with counting set). fillBlock delivers what is
// there, pads the rest with silence and counts the delivered blocks.
struct FakeTrack : PlaybackTrack
{
    // With counting set, fillBlock writes 1-based sample numbers (delivered + i + 1), so the first
    // block starts at 1.0 and any gap or repeat shows as a wrong number; otherwise every written
    // sample is level.
    bool engineOn = true, resetting = false, finished = false, counting = false;
    float level = 0.0f;
    // 1 << 20 is 1048576 samples, far more than any test here plays, so a track runs short only
    // when a test lowers it.
    juce::int64 available = 1 << 20;
    juce::int64 delivered = 0;
    int blocks = 0;

    bool isEngineOn() const override { return engineOn; }
    bool isResetting() const override { return resetting; }
    bool isFinished() const override { return finished; }
    juce::int64 getSamplesAvailable() const override { return available; }

    void fillBlock (const juce::AudioSourceChannelInfo& info) override
    {
        ++blocks;
        // Writes min(numSamples, available) samples; with 300 available and a 512-sample block,
        // samples 300 to 511 keep what the buffer held, and available drops to 0.
        const int count = (int) juce::jmin ((juce::int64) info.numSamples, available);

        for (int i = 0; i < count; ++i)
            for (int ch = 0; ch < 2; ++ch)
                info.buffer->setSample (ch, info.startSample + i, counting ? (float) (delivered + i + 1) : level);

        available -= count;
        delivered += count;
    }
};

// An instrumental of constant level that counts its blocks.
struct FakeInstrumental : juce::AudioSource
{
    float level = 0.125f;
    int blocks = 0;

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        ++blocks;
        // jmin keeps a one-channel buffer from being written past its end.
        for (int ch = 0; ch < juce::jmin (2, info.buffer->getNumChannels()); ++ch)
            for (int i = 0; i < info.numSamples; ++i)
                info.buffer->setSample (ch, info.startSample + i, level);
    }
};

// At 10 Hz a 0.02 s ramp is 0 samples long: the gains jump, so the tables
// read the levels straight.
constexpr double noRampRate = 10.0;

// Turns the owned fakes into the base-pointer list that process takes; tracks keeps ownership, so
// the list is valid only while tracks lives.
juce::Array<PlaybackTrack*> pointers (juce::OwnedArray<FakeTrack>& tracks)
{
    juce::Array<PlaybackTrack*> result;
    for (auto* t : tracks)
        result.add (t);
    return result;
}
} // namespace

TEST (PlaybackMixTest, MasterFactors)
{
    EXPECT_FLOAT_EQ (PlaybackMix::masterFactor (0.0, false), 1.0f);
    // The factor follows 10^(dB / 20): -6 dB gives 0.501187 and +6 dB gives 1.995262.
    EXPECT_NEAR (PlaybackMix::masterFactor (-6.0, false), 0.501187f, 1e-6);
    EXPECT_NEAR (PlaybackMix::masterFactor (6.0, false), 1.995262f, 1e-6);
    // -99.9 dB still gives 10^(-4.995), about 1.0e-5, while -100 dB gives exactly zero, and a
    // muted master is zero even at 0 dB.
    EXPECT_NEAR (PlaybackMix::masterFactor (-99.9, false), 1.011579e-5f, 1e-9);
    EXPECT_EQ (PlaybackMix::masterFactor (-100.0, false), 0.0f);
    EXPECT_EQ (PlaybackMix::masterFactor (0.0, true), 0.0f);
}

// Each case: the tracks (level per track, 0 = engine off), the channel count,
// the master mixer, and the expected first sample of every channel.
TEST (PlaybackMixTest, ChannelLayoutTable)
{
    struct Case
    {
        const char* name;
        std::vector<float> levels;
        int channels;
        bool vocalMuted;
        std::function<float (int channel)> expected;
    };

    // Track k gets 2^k / 65536, a distinct power of two, so every sum of levels is exact in float
    // and shows which tracks it holds; all sixteen sum to 65535 / 65536.
    const auto sixteen = [] { std::vector<float> v; for (int k = 0; k < 16; ++k) v.push_back ((float) (1 << k) / 65536.0f); return v; }();
    const float sixteenSum = [&] { float s = 0; for (auto v : sixteen) s += v; return s; }();

    const Case cases[] = {
        { "no enabled track", { 0.0f, 0.0f }, 33, false, [] (int ch) { return ch == 32 ? 1.0f : 0.0f; } },
        { "tracks 0 and 3 on 33 channels", { 0.25f, 0.0f, 0.0f, 0.5f }, 33, false,
          [] (int ch) {
              // The main pair carries the sum of all playing tracks, 0.25 + 0.5; track k's own
              // stem sits on channels 2 + 2k and 3 + 2k, so track 3 lands on 8 and 9.
              if (ch < 2) return 0.75f;
              if (ch == 2 || ch == 3) return 0.25f;
              if (ch == 8 || ch == 9) return 0.5f;
              // With an odd count above two, the last channel (32 here) carries the status marker
              // 1.0 even when no track plays.
              return ch == 32 ? 1.0f : 0.0f;
          } },
        { "stereo card: main pair only", { 0.25f, 0.5f }, 2, false, [] (int) { return 0.75f; } },
        { "even channel count: no status channel", { 0.25f }, 4, false, [] (int) { return 0.25f; } },
        { "vocal master muted", { 0.25f, 0.5f }, 33, true, [] (int ch) { return ch == 32 ? 1.0f : 0.0f; } },
        { "16 tracks: track 15 in the main pair only", sixteen, 33, false,
          [&] (int ch) {
              if (ch < 2) return sixteenSum;
              if (ch == 32) return 1.0f;
              // Channels 2 to 31 hold the stems of tracks 0 to 14, e.g. channel 30 gives (30 - 2)
              // / 2 = 14; track 15 would need 32 and 33, and 32 is the status channel.
              return sixteen[(size_t) (ch - 2) / 2];
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::OwnedArray<FakeTrack> tracks;
        for (auto level : c.levels)
        {
            auto* t = tracks.add (new FakeTrack());
            t->level = level;
            // A level of zero doubles as the engine-off flag.
            t->engineOn = level != 0.0f;
        }

        PlaybackMix mix;
        ProjectMixer mixer;
        mixer.vocalMasterMuted = c.vocalMuted;
        mix.setMasterGains (mixer);
        // noRampRate makes the fade-in zero samples long, so sample 0 already carries the full
        // gain.
        mix.prepare (512, noRampRate);

        juce::AudioBuffer<float> out (c.channels, 512);
        out.clear();
        const auto result = mix.process ({ &out, 0, 512 }, pointers (tracks), nullptr, false);

        EXPECT_FALSE (result.underRun);
        // allFinished is expected exactly when no track has its engine on: a track that is off
        // counts as finished, while a muted master ends nothing.
        EXPECT_EQ (result.allFinished, std::none_of (c.levels.begin(), c.levels.end(), [] (float l) { return l != 0.0f; }));

        for (int ch = 0; ch < c.channels; ++ch)
        {
            EXPECT_FLOAT_EQ (out.getSample (ch, 0), c.expected (ch)) << "channel " << ch;
            // The status marker is only the first sample.
            const float rest = (c.channels > 2 && (c.channels & 1) && ch == c.channels - 1) ? 0.0f : c.expected (ch);
            EXPECT_FLOAT_EQ (out.getSample (ch, 511), rest) << "channel " << ch;
        }

        // A track whose engine is off is never asked for a block; each track that is on is asked
        // once per process call.
        for (auto* t : tracks)
            EXPECT_EQ (t->blocks, t->engineOn ? 1 : 0);
    }
}

TEST (PlaybackMixTest, UnderRunKeepsTheBlockSilentAndHoldsEverything)
{
    juce::OwnedArray<FakeTrack> tracks;
    auto* ready = tracks.add (new FakeTrack());
    ready->level = 0.5f;
    auto* shortTrack = tracks.add (new FakeTrack());
    shortTrack->level = 0.5f;
    // 300 samples is short of the 512-sample block, so the whole block is held even though the
    // other track has plenty.
    shortTrack->available = 300;

    FakeInstrumental instrumental;
    PlaybackMix mix;
    mix.prepare (512, noRampRate);

    juce::AudioBuffer<float> out (33, 512);
    out.clear();
    auto result = mix.process ({ &out, 0, 512 }, pointers (tracks), &instrumental, true);

    EXPECT_TRUE (result.underRun);
    EXPECT_FALSE (result.allFinished);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f) << "no voices, no instrumental, no status marker";
    // The under-run is decided before anything is pulled: the instrumental and both tracks stay
    // where they were, so the next block resumes without a gap.
    EXPECT_EQ (instrumental.blocks, 0);
    EXPECT_EQ (ready->blocks, 0) << "no position moves";
    EXPECT_EQ (shortTrack->blocks, 0);
    EXPECT_FALSE (mix.hasPlaybackEnded());

    // A resetting track is short too, whatever it has rendered.
    shortTrack->available = 4096;
    // 4096 samples would cover the block, yet the resetting flag alone still makes it an
    // under-run.
    shortTrack->resetting = true;
    EXPECT_TRUE (mix.process ({ &out, 0, 512 }, pointers (tracks), &instrumental, true).underRun);

    shortTrack->resetting = false;
    result = mix.process ({ &out, 0, 512 }, pointers (tracks), &instrumental, true);
    EXPECT_FALSE (result.underRun);
    // One block after three process calls, so neither under-run advanced the instrumental.
    EXPECT_EQ (instrumental.blocks, 1);
    // Main pair: 0.5 from each track plus the instrumental's 0.125 at the default 0 dB master.
    EXPECT_FLOAT_EQ (out.getSample (0, 100), 1.0f + 0.125f);
    EXPECT_FLOAT_EQ (out.getSample (2, 100), 0.5f) << "the instrumental is in the main pair only";
}

// 1000 samples in 512-sample blocks: the last partial block is played
// (padded with silence), and the end is reported with it, not a block later.
TEST (PlaybackMixTest, FinishedTrackPlaysItsLastPartialBlock)
{
    // Preparing for 100 samples and then processing 512 checks that blocks larger than prepared
    // are handled.
    for (const bool blockLargerThanPrepared : { false, true })
    {
        SCOPED_TRACE (blockLargerThanPrepared ? "blocks of 512 prepared for 100" : "blocks of 512");
        juce::OwnedArray<FakeTrack> tracks;
        auto* track = tracks.add (new FakeTrack());
        track->counting = true;
        track->available = 1000;
        track->finished = true;

        PlaybackMix mix;
        mix.prepare (blockLargerThanPrepared ? 100 : 512, noRampRate);

        std::vector<float> played;
        int endedAtBlock = -1;

        // The loop stops at the block that reports the end, so played holds exactly the blocks up
        // to it.
        for (int block = 0; block < 4 && endedAtBlock < 0; ++block)
        {
            // Channel 2 of three is the status channel, and starting at sample 50 checks that
            // startSample is honoured.
            juce::AudioBuffer<float> out (3, 600);
            out.clear();
            const auto result = mix.process ({ &out, 50, 512 }, pointers (tracks), nullptr, false);
            ASSERT_FALSE (result.underRun);
            EXPECT_EQ (out.getSample (2, 50), 1.0f);

            for (int i = 0; i < 512; ++i)
                played.push_back (out.getSample (0, 50 + i));

            if (result.allFinished)
                endedAtBlock = block;
        }

        // Block 0 plays samples 1 to 512, leaving 488; block 1 plays 513 to 1000 plus 24 samples
        // of silence and reports allFinished in that same call.
        EXPECT_EQ (endedAtBlock, 1);
        EXPECT_TRUE (mix.hasPlaybackEnded());
        ASSERT_EQ (played.size(), 1024u);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (played[(size_t) i], (float) (i + 1)) << "sample " << i;
        for (size_t i = 1000; i < played.size(); ++i)
            ASSERT_EQ (played[i], 0.0f);

        // The end flag stays set until it is cleared.
        mix.clearPlaybackEnded();
        EXPECT_FALSE (mix.hasPlaybackEnded());
    }
}

TEST (PlaybackMixTest, PlayingInstrumentalKeepsPlaybackGoing)
{
    juce::OwnedArray<FakeTrack> tracks;
    auto* track = tracks.add (new FakeTrack());
    track->finished = true;
    // A finished track with nothing left does not under-run; it just contributes nothing.
    track->available = 0;

    FakeInstrumental instrumental;
    PlaybackMix mix;
    ProjectMixer mixer;
    mixer.gainInstrumentalDecibel = -6.0;
    mix.setMasterGains (mixer);
    mix.prepare (64, noRampRate);

    juce::AudioBuffer<float> out (2, 64);
    out.clear();
    auto result = mix.process ({ &out, 0, 64 }, pointers (tracks), &instrumental, true);
    // The voices are finished, yet playback has not ended while the last argument says the
    // instrumental still plays.
    EXPECT_TRUE (result.allFinished);
    EXPECT_FALSE (mix.hasPlaybackEnded());
    // With no track samples, channel 1 is the instrumental alone: 0.125 × 0.501187 from its -6 dB
    // master.
    EXPECT_NEAR (out.getSample (1, 10), 0.125f * 0.501187f, 1e-6);

    result = mix.process ({ &out, 0, 64 }, pointers (tracks), &instrumental, false);
    // Once the instrumental flag is false, the same finished voices end playback.
    EXPECT_TRUE (mix.hasPlaybackEnded());
}

// Every start rises linearly from silence to the master gain over
// floor(0.02 * rate) samples (882 at 44.1 kHz), both for the voices and the
// instrumental.
TEST (PlaybackMixTest, EveryStartFadesInOverTwentyMilliseconds)
{
    juce::OwnedArray<FakeTrack> tracks;
    tracks.add (new FakeTrack())->level = 1.0f;
    FakeInstrumental instrumental;
    instrumental.level = 1.0f;

    PlaybackMix mix;
    ProjectMixer mixer;
    mixer.gainVocalMasterDecibel = -6.0;
    mix.setMasterGains (mixer);
    // Stems carry the vocal master only; the instrumental master stays at 0 dB.
    const float vocal = PlaybackMix::masterFactor (-6.0, false);

    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE (start);
        // prepare is called before each pass and both passes expect the same ramp from silence, so
        // every prepare restarts the fade.
        mix.prepare (256, 44100.0);

        std::vector<float> main, stem;
        for (int block = 0; block < 4; ++block)
        {
            // Five channels: main pair, track 0's stem on 2 and 3, status on 4.
            juce::AudioBuffer<float> out (5, 256);
            out.clear();
            mix.process ({ &out, 0, 256 }, pointers (tracks), &instrumental, true);
            for (int i = 0; i < 256; ++i)
            {
                main.push_back (out.getSample (0, i));
                stem.push_back (out.getSample (2, i));
            }
        }

        for (int i = 0; i < 1024; ++i)
        {
            // The ramp is (i + 1) / 882, so sample 0 already carries 1/882, sample 440 is at 0.5,
            // and from sample 881 on the gain is full.
            const float ramp = juce::jmin (1.0f, (float) (i + 1) / 882.0f);
            ASSERT_NEAR (stem[(size_t) i], vocal * ramp, 1e-5) << "sample " << i;
            // The main pair adds the instrumental, level 1.0 at 0 dB, under the same ramp as the
            // voices.
            ASSERT_NEAR (main[(size_t) i], vocal * ramp + ramp, 1e-5) << "sample " << i;
        }
    }
}

// The message thread changes the master gains and clears the end flag while
// the audio thread mixes.
TEST (PlaybackMixThreadTest, MasterGainsAndEndFlagAcrossThreads)
{
    juce::OwnedArray<FakeTrack> tracks;
    auto* track = tracks.add (new FakeTrack());
    track->level = 1.0f;
    // Finished with nothing available, every process call reports the end, so the flag is set
    // again soon after each clear.
    track->finished = true;
    track->available = 0;

    PlaybackMix mix;
    mix.prepare (128, noRampRate);
    std::atomic<bool> stop { false };

    std::thread audio ([&] {
        juce::AudioBuffer<float> out (2, 128);
        auto list = pointers (tracks);
        while (! stop.load())
        {
            out.clear();
            mix.process ({ &out, 0, 128 }, list, nullptr, false);
        }
    });

    // At least 2000 changes, and on until the audio thread (which a busy
    // machine may hold back) has ended playback at least once.
    int seenEnded = 0;
    const auto giveUp = juce::Time::getMillisecondCounter() + 120000;
    // At least 2000 rounds, continuing past that only while no end was seen and less than 120000
    // ms have passed.
    for (int i = 0; i < 2000 || (seenEnded == 0 && juce::Time::getMillisecondCounter() < giveUp); ++i)
    {
        ProjectMixer mixer;
        // Gains cycle through 0 to -49 dB, muted every seventh round, so the audio thread sees
        // changes mid-stream.
        mixer.gainVocalMasterDecibel = -(double) (i % 50);
        mixer.vocalMasterMuted = (i % 7) == 0;
        mix.setMasterGains (mixer);
        if (mix.hasPlaybackEnded())
            ++seenEnded;
        // Clearing each round lets the audio thread set the flag again, so seenEnded counts
        // separate ends.
        mix.clearPlaybackEnded();
        std::this_thread::yield();
    }

    stop = true;
    // The audio thread captures mix and tracks by reference, so it is joined before they are
    // destroyed.
    audio.join();
    EXPECT_GT (seenEnded, 0);
}

} // namespace PlaybackMixTest_cpp
