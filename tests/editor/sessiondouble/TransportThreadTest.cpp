// The main component's transport over sessions of the test double: start,
// stop and seek from the user and from the host, with and without a link
// (a recording one), while an audio thread pulls 512-sample blocks through
// the component's player as a device would and the synthesis threads render.
// Run under ThreadSanitizer too.
#include "SynthesisTestSupport.h"

#include "support/watchdog.h"

#include "app/MainComponent.h"
#include "audio/PluginInterface.h"
#include "audio/PluginLinkProtocol.h"
#include "ui/ModalShow.h"

#include <mutex>
#include <thread>

namespace TransportThreadTest_cpp
{

using namespace synthtest;

namespace
{
// Records what the transport sends to the host; EditorTime is only counted
// and its latest time kept.
struct RecordingLink : TransportLink
{
    std::atomic<bool> linked { true };
    std::atomic<long> editorTimes { 0 };
    std::atomic<double> lastEditorTime { 0.0 };

    bool isLinked() const override { return linked.load(); }
    void sendEditorTime (double seconds) override { lastEditorTime = seconds; ++editorTimes; }
    void sendEndOfStream() override { add ("EndOfStream"); }
    void sendHostSeek (double seconds) override { add ("HostSeek", seconds); }
    void sendHostPlayState (bool play) override { add (play ? "HostPlay" : "HostStop"); }

    std::vector<std::string> names() const
    {
        std::lock_guard<std::mutex> l (lock);
        return sent;
    }

    std::vector<double> seeks() const
    {
        std::lock_guard<std::mutex> l (lock);
        return seekTimes;
    }

    void clear()
    {
        std::lock_guard<std::mutex> l (lock);
        sent.clear();
        seekTimes.clear();
    }

private:
    void add (const char* name, double seconds = -1.0)
    {
        std::lock_guard<std::mutex> l (lock);
        sent.push_back (name);

        if (seconds >= 0.0)
            seekTimes.push_back (seconds);
    }

    mutable std::mutex lock;
    std::vector<std::string> sent;
    std::vector<double> seekTimes;
};

using Names = std::vector<std::string>;

// A main component on a project of double-voiced tracks, its player pulled
// by an audio thread (or, without one, by the test).
class Transport
{
public:
    // blockPauseMs: the audio thread's pause after each block (11 ms keeps
    // about the pace of a device at 44.1 kHz). prerollSamples: what the
    // sessions drop after each reset (the synthesiser's delay).
    explicit Transport (int numTracks, bool linked = true, int blockPauseMs = 1, bool audioThread = true,
                        int prerollSamples = 0)
    {
        scriptSyllables();
        sessiondouble::script().prerollSamples = prerollSamples;
        link.linked = linked;

        Project song;

        for (int t = 1; t < numTracks; ++t)
            song.addTrack (new Track());

        for (int t = 0; t < numTracks; ++t)
            addNotes (*song.getTrack (t), 0.2, { { "la", 60 + t, 0.6 }, { "na", 62 + t, 0.6 }, { "la", 64 + t, 0.6 },
                                                 { "hello", 65 + t, 0.8 }, { "na", 62 + t, 0.6 } });

        const auto file = folder.getChildFile ("song.l7p");
        EXPECT_TRUE (song.saveToFile (file));

        main = std::make_unique<MainComponent>();
        main->setTransportLink (&link);
        main->importFile (file);
        EXPECT_EQ (main->getNumTrackPlayers(), numTracks);

        for (int t = 0; t < numTracks; ++t)
            sessions.push_back (loadDouble (*main->getEngine (t)));

        main->getPlaybackPlayer().prepareToPlay (44100.0, 512);

        if (! audioThread)
            return;

        audio = std::thread ([this, blockPauseMs]
        {
            juce::AudioBuffer<float> out (2, 512);

            while (! stopAudio.load())
            {
                main->getPlaybackPlayer().audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(),
                                                                             2, 512, {});
                std::this_thread::sleep_for (std::chrono::milliseconds (blockPauseMs));
            }
        });
    }

    ~Transport()
    {
        stopAudio = true;

        if (audio.joinable())
            audio.join();

        main.reset();
        folder.deleteRecursively();
    }

    // Waits until the voices play (the clock passed seconds).
    bool playsPast (double seconds)
    {
        return waitFor ([&] { return main->getPlaybackPosition() > seconds; });
    }

    std::vector<double> positions() const
    {
        std::vector<double> p;

        for (int t = 0; t < main->getNumTrackPlayers(); ++t)
            p.push_back (main->getSource (t)->getPosition());

        return p;
    }

    juce::File folder = lirenta::test::createTemporaryFolder ("lirenta-transport-");
    RecordingLink link;
    std::unique_ptr<MainComponent> main;
    std::vector<sessiondouble::Session*> sessions;
    std::atomic<bool> stopAudio { false };
    std::thread audio;
};
}

//==============================================================================
// Each transport operation from each side, with and without a link, stopped
// and playing: the messages the host receives, in order, and the state after.
TEST (TransportThread, StartStopAndSeekFromEitherSide)
{
    const lirenta::test::Watchdog watchdog ("StartStopAndSeekFromEitherSide", 300);

    enum class Before { stopped, playing, hostPlaying };
    enum class Op { start, stop, seek };

    struct Row
    {
        const char* what;
        Before before;
        Op op;
        bool fromHost;
        bool linked;
        Names sent;
        bool playingAfter;
        bool hostDrivenAfter;
    };

    const Row rows[] = {
        { "user start, linked",              Before::stopped,     Op::start, false, true,  { "HostSeek", "HostPlay" }, true,  false },
        { "user start, not linked",          Before::stopped,     Op::start, false, false, {},                          true,  false },
        { "host start",                      Before::stopped,     Op::start, true,  true,  {},                          true,  true },
        { "user start while playing",        Before::playing,     Op::start, false, true,  { "HostSeek", "HostPlay" }, true,  false },
        { "host start while playing",        Before::playing,     Op::start, true,  true,  {},                          true,  true },
        { "user stop",                       Before::playing,     Op::stop,  false, true,  {},                          false, false },
        { "user stop, not linked",           Before::playing,     Op::stop,  false, false, {},                          false, false },
        { "user stop in host-driven play",   Before::hostPlaying, Op::stop,  false, true,  { "HostStop" },              true,  true },
        { "host stop in host-driven play",   Before::hostPlaying, Op::stop,  true,  true,  {},                          false, false },
        { "user stop while stopped",         Before::stopped,     Op::stop,  false, true,  {},                          false, false },
        { "user seek while stopped",         Before::stopped,     Op::seek,  false, true,  { "HostSeek" },              false, false },
        { "host seek while stopped",         Before::stopped,     Op::seek,  true,  true,  {},                          false, false },
        { "user seek while playing",         Before::playing,     Op::seek,  false, true,  { "HostSeek", "HostSeek", "HostPlay" }, true, false },
        { "user seek while playing, no link", Before::playing,    Op::seek,  false, false, {},                          true,  false },
        { "host seek in host-driven play",   Before::hostPlaying, Op::seek,  true,  true,  {},                          true,  true },
    };

    constexpr double seekTo = 1.5;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Transport t (2, row.linked);

        if (row.before != Before::stopped)
        {
            t.main->startPlayback (row.before == Before::hostPlaying);
            ASSERT_TRUE (t.main->isPlaying());
            ASSERT_TRUE (t.playsPast (0.3));
        }

        t.link.clear();

        switch (row.op)
        {
            case Op::start: t.main->startPlayback (row.fromHost); break;
            case Op::stop:  t.main->stopPlayback (row.fromHost); break;
            case Op::seek:  t.main->seek (seekTo, row.fromHost); break;
        }

        EXPECT_EQ (t.link.names(), row.sent);
        EXPECT_EQ (t.main->isPlaying(), row.playingAfter);
        EXPECT_EQ (t.main->isHostDrivenPlay(), row.hostDrivenAfter);

        const auto p = t.positions();

        if (row.op == Op::seek)
        {
            // Every track at the new time; a restart plays on from there.
            if (! t.link.seeks().empty())
                EXPECT_EQ (t.link.seeks().front(), seekTo);

            for (auto x : p)
                EXPECT_GE (x, seekTo);

            if (! row.playingAfter)
                EXPECT_EQ (p, std::vector<double> (p.size(), seekTo));
        }
        else if (! row.playingAfter)
        {
            // A stop leaves every track at one time.
            EXPECT_EQ (p, std::vector<double> (p.size(), p.front()));
        }

        if (row.playingAfter)
            EXPECT_TRUE (t.playsPast (juce::jmax (p.front(), p.back()) + 0.1));
    }
}

// A refused start tells a link EndOfStream and leaves nothing claimed, so the
// next start succeeds.
TEST (TransportThread, ARefusedStartReleasesItsClaims)
{
    const lirenta::test::Watchdog watchdog ("ARefusedStartReleasesItsClaims", 120);
    Transport t (3);

    // The third track's engine is held by another driver: the first two
    // tracks have claimed theirs when it refuses.
    ASSERT_TRUE (t.main->getEngine (2)->tryAcquire());
    t.main->startPlayback (false);

    EXPECT_EQ (t.link.names(), (Names { "HostSeek", "HostPlay", "EndOfStream" }));
    EXPECT_FALSE (t.main->isPlaying());

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE (t.main->getEngine (i)->isInUse()) << i;
        EXPECT_TRUE (t.main->getSource (i)->isReady()) << i;
    }

    t.main->getEngine (2)->release();
    t.link.clear();
    t.main->startPlayback (false);
    EXPECT_TRUE (t.main->isPlaying());
    EXPECT_TRUE (t.playsPast (0.5));

    t.main->stopPlayback (false);
    EXPECT_FALSE (t.main->isPlaying());

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (t.main->getEngine (i)->isInUse()) << i;
}

// No track's engine on, or a track without a loaded voice: refused at once.
TEST (TransportThread, StartsWithoutAVoiceOrATrackAreRefused)
{
    const lirenta::test::Watchdog watchdog ("StartsWithoutAVoiceOrATrackAreRefused", 120);

    {
        Transport t (2);

        for (int i = 0; i < 2; ++i)
            t.main->getProject().getTrack (i)->mixer.engineOn = false;

        t.main->startPlayback (false);
        EXPECT_FALSE (t.main->isPlaying());
        EXPECT_EQ (t.link.names(), (Names { "HostSeek", "HostPlay", "EndOfStream" }));
        EXPECT_EQ (t.main->getPlaybackPosition(), -1.0);
    }

    {
        Transport t (2);
        // A fresh engine has no session and no voice.
        t.main->getEngine (1)->loadStep (0);
        ASSERT_FALSE (t.main->getEngine (1)->isLoaded());

        t.main->startPlayback (true);
        EXPECT_FALSE (t.main->isPlaying());
        EXPECT_EQ (t.link.names(), (Names { "EndOfStream" }));
        EXPECT_FALSE (t.main->getEngine (0)->isInUse());
    }
}

// A track whose engine is off is neither started nor waited for; the clock is
// the last enabled track's.
TEST (TransportThread, ATrackWithItsEngineOffIsLeftOut)
{
    const lirenta::test::Watchdog watchdog ("ATrackWithItsEngineOffIsLeftOut", 120);
    Transport t (3);
    t.main->getProject().getTrack (2)->mixer.engineOn = false;
    t.main->seek (0.4, false);

    t.main->startPlayback (false);
    ASSERT_TRUE (t.main->isPlaying());
    EXPECT_TRUE (t.playsPast (0.8));
    EXPECT_FALSE (t.main->getEngine (2)->isInUse());
    EXPECT_EQ (t.sessions[2]->renderSteps(), 0);
    EXPECT_EQ (t.main->getSource (2)->getPosition(), 0.4);
    EXPECT_GT (t.main->getSource (1)->getPosition(), 0.8);
}

// "Loop Selection" over one quarter at 120 bpm: the first timer tick after
// 0.5 s of playback seeks back to 0.0 s, and playback goes on.
TEST (TransportThread, ALoopedRangeSeeksBackAtTheFirstTickPastItsEnd)
{
    const lirenta::test::Watchdog watchdog ("ALoopedRangeSeeksBackAtTheFirstTickPastItsEnd", 120);
    Transport t (1);
    t.main->setPlayRange (0, ticksPerQuarterNote, true);
    t.main->startPlayback (false);
    ASSERT_TRUE (t.main->isPlaying());
    t.link.clear();

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    bool looped = false;

    while (! looped && std::chrono::steady_clock::now() < end)
    {
        const double before = t.main->getPlaybackPosition();
        t.main->timerCallback();
        looped = ! t.link.seeks().empty();

        if (! looped)
        {
            // Not yet past the end: at most half a second played.
            EXPECT_LE (before, 0.5);
        }
        else
        {
            EXPECT_EQ (t.link.seeks().front(), 0.0);
            EXPECT_TRUE (t.main->isPlaying());
            EXPECT_LT (t.main->getPlaybackPosition(), 0.5);
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (15));
    }

    EXPECT_TRUE (looped);
    EXPECT_TRUE (t.playsPast (0.2));
}

// The end of every voice ends playback at the next tick; a plain range ends
// it at the first tick past the range.
TEST (TransportThread, PlaybackEndsWithTheVoicesOrTheRange)
{
    const lirenta::test::Watchdog watchdog ("PlaybackEndsWithTheVoicesOrTheRange", 120);

    for (const bool range : { false, true })
    {
        SCOPED_TRACE (range ? "range" : "voices");
        Transport t (2);
        t.main->seek (range ? 0.0 : 3.0, false);

        if (range)
            t.main->setPlayRange (0, ticksPerQuarterNote, false);

        t.link.clear();

        t.main->startPlayback (false);
        ASSERT_TRUE (t.main->isPlaying());

        EXPECT_TRUE (waitFor ([&]
        {
            t.main->timerCallback();
            return ! t.main->isPlaying();
        }, 30000));

        if (range)
        {
            EXPECT_GT (t.main->getPlaybackPosition(), 0.5);
            EXPECT_LT (t.main->getPlaybackPosition(), 2.0);
            EXPECT_EQ (t.link.names(), (Names { "HostSeek", "HostPlay" }));
        }
        else
        {
            EXPECT_GT (t.main->getPlaybackPosition(), 3.4);
            const auto sent = t.link.names();
            ASSERT_GE (sent.size(), 3u);
            EXPECT_EQ (sent.back(), "EndOfStream");
        }

        EXPECT_GT (t.link.editorTimes.load(), 0);
    }
}

// A Pause during host-driven play asks the host to stop; without the host's
// stop within a second the editor stops by itself and sends EndOfStream. The
// host's stop in time ends it at once, with nothing more sent.
TEST (TransportThread, PauseInHostDrivenPlayFallsBackAfterASecond)
{
    const lirenta::test::Watchdog watchdog ("PauseInHostDrivenPlayFallsBackAfterASecond", 120);

    for (const bool hostAnswers : { false, true })
    {
        SCOPED_TRACE (hostAnswers ? "host answers" : "host silent");
        // At about a device's pace, so that the song outlasts the wait.
        Transport t (1, true, 11);
        t.main->startPlayback (true);
        ASSERT_TRUE (t.playsPast (0.2));
        t.link.clear();

        t.main->stopPlayback (false);
        t.main->timerCallback();
        EXPECT_TRUE (t.main->isPlaying());

        if (hostAnswers)
            t.main->stopPlayback (true);

        std::this_thread::sleep_for (std::chrono::milliseconds (MainComponent::hostStopTimeoutMs + 100));
        t.main->timerCallback();

        EXPECT_FALSE (t.main->isPlaying());
        EXPECT_FALSE (t.main->isHostDrivenPlay());
        const Names expected = hostAnswers ? Names { "HostStop" } : Names { "HostStop", "EndOfStream" };
        EXPECT_EQ (t.link.names(), expected);
    }
}

// The host's requests arrive on the link's thread and are carried out on the
// message thread, after the current message: the main component listens to
// the link that exists when it is made.
TEST (TransportThread, HostRequestsAreCarriedOutOnTheMessageThread)
{
    const lirenta::test::Watchdog watchdog ("HostRequestsAreCarriedOutOnTheMessageThread", 120);
    setPluginInterface (std::make_unique<PluginInterface>());
    auto* pluginLink = getPluginInterface();

    {
        Transport t (1);
        // The global link: this one is not connected, so nothing is sent.
        t.main->setTransportLink (nullptr);

        const auto fromLinkThread = [&] (const PluginLink::FixedMessage& m)
        {
            std::thread ([&] { pluginLink->dispatchMessage (m.data(), m.size); }).join();
        };

        fromLinkThread (PluginLink::encodeSeekTo (2.5));
        EXPECT_EQ (t.main->getPlaybackPosition(), 0.0);
        EXPECT_TRUE (lirenta::test::runMessageLoopUntil ([&] { return t.main->getPlaybackPosition() == 2.5; }, 60000));

        fromLinkThread (PluginLink::encodeStartPlayback());
        EXPECT_FALSE (t.main->isPlaying());
        EXPECT_TRUE (lirenta::test::runMessageLoopUntil ([&] { return t.main->isPlaying(); }, 60000));
        EXPECT_TRUE (t.main->isHostDrivenPlay());
        EXPECT_TRUE (t.playsPast (2.7));

        fromLinkThread (PluginLink::encodeStopPlayback());
        EXPECT_TRUE (t.main->isPlaying());
        EXPECT_TRUE (lirenta::test::runMessageLoopUntil ([&] { return ! t.main->isPlaying(); }, 60000));
    }

    // The component has left the link's listeners.
    const auto seek = PluginLink::encodeSeekTo (1.0);
    pluginLink->dispatchMessage (seek.data(), seek.size);
    lirenta::test::runMessageLoop (50);
    deletePluginInterface();
}

// Opening a file stops playback. A file that cannot be read leaves the open
// project and everything playing it as it was (its voices stay loaded); a
// good one replaces the tracks only once their threads have ended, and the
// new tracks get their own players.
TEST (TransportThread, ImportStopsPlaybackAndKeepsTheTracksOnFailure)
{
    const lirenta::test::Watchdog watchdog ("ImportStopsPlaybackAndKeepsTheTracksOnFailure", 120);
    Transport t (2);
    juce::StringArray shown;
    const ModalShow::ScopedHandler answer ([&] (ModalShow::Request& r)
    {
        if (r.kind == ModalShow::Kind::alert)
            shown.add (r.alert->getName() + " / " + ModalShow::getAlertMessage (*r.alert));
        return 1;
    });

    const auto broken = t.folder.getChildFile ("broken.l7p");
    ASSERT_TRUE (broken.replaceWithText ("{ not json"));
    auto* engine = t.main->getEngine (1);

    t.main->startPlayback (false);
    ASSERT_TRUE (t.playsPast (0.3));
    t.main->importFile (broken);

    EXPECT_FALSE (t.main->isPlaying());
    EXPECT_EQ (shown, juce::StringArray ("Invalid Input / Failed to load the file.\n\n" + broken.getFullPathName()
                                         + ", line 1, column 3: it is no JSON text: missing a name for object member."));
    ASSERT_EQ (t.main->getNumTrackPlayers(), 2);
    EXPECT_EQ (t.main->getEngine (1), engine);
    EXPECT_TRUE (engine->isLoaded());
    EXPECT_EQ (t.main->getProject().getTrack (1)->notes.size(), 5);

    t.main->startPlayback (false);
    EXPECT_TRUE (t.playsPast (0.6));

    // A good file while playing: three tracks, each with its own players.
    Project song;
    song.addTrack (new Track());
    song.addTrack (new Track());
    const auto good = t.folder.getChildFile ("three.l7p");
    ASSERT_TRUE (song.saveToFile (good));
    t.main->importFile (good);

    EXPECT_FALSE (t.main->isPlaying());
    ASSERT_EQ (t.main->getNumTrackPlayers(), 3);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE (t.main->getEngine (i)->isLoaded()) << "no voice of that name is installed";
        EXPECT_EQ (t.main->getSource (i)->getPosition(), 0.0);
    }

    EXPECT_TRUE (t.main->isModified());
}

// A host renders offline from a start: the plug-in asks for blocks, the
// editor answers each one that carries the voices (the others it cancels)
// after its EditorTime. The plug-in takes a time for the time of its
// block's first sample and the blocks before it for contiguous, and hands
// the host's first block the oldest one that does not begin before the
// start. Which block that is must not depend on how many had arrived when
// the host asked: while the engines drop their synthesis pre-roll the
// voices' clock stands still, and blocks stamped with it each claimed the
// start, so an early block of the instrumental could open the recording.
TEST (TransportThread, TheFirstBlockOfALinkedStartIsTheSameHoweverManyHaveArrived)
{
    const lirenta::test::Watchdog watchdog ("TheFirstBlockOfALinkedStartIsTheSameHoweverManyHaveArrived", 240);

    struct Row
    {
        const char* what;
        int preroll;
        double start;
    };

    const Row rows[] = {
        { "no pre-roll",                                0,    0.0 },
        { "a pre-roll within the first block",          300,  0.0 },
        { "a pre-roll of one block",                    512,  0.0 },
        { "the synthesiser's delay, from a rest",       1764, 0.0 },
        { "the synthesiser's delay, inside a note",     1764, 1.0 },
    };

    constexpr int n = 512;
    constexpr double rate = 44100.0, block = n / rate, halfSample = 0.5 / rate;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Transport t (1, true, 0, false, row.preroll);
        t.main->seek (row.start, true);
        t.main->startPlayback (true);
        ASSERT_TRUE (t.main->isPlaying());

        // The status channel (the third of three) says whether a block
        // carries the voices.
        std::vector<double> times;
        juce::AudioBuffer<float> out (3, n);
        ASSERT_TRUE (waitFor ([&]
        {
            out.clear();
            t.main->getPlaybackPlayer().audioDeviceIOCallbackWithContext (nullptr, 0, out.getArrayOfWritePointers(),
                                                                         3, n, {});
            if (out.getSample (2, 0) != 0.0f)
                times.push_back (t.link.lastEditorTime.load());
            return times.size() >= 12;
        }, 60000));

        // The block handed over once m blocks have arrived (-1: none yet).
        const auto handedOver = [&] (size_t m)
        {
            for (size_t k = 0; k < m; ++k)
                if (times[m - 1] - (double) (m - 1 - k) * block >= row.start - halfSample)
                    return (int) k;

            return -1;
        };

        const int first = handedOver (times.size());
        ASSERT_GE (first, 0);

        for (size_t m = 1; m <= times.size(); ++m)
        {
            if (const int k = handedOver (m); k >= 0)
            {
                EXPECT_EQ (k, first) << "with " << m << " blocks arrived";
            }
        }

        // It begins less than a block after the start, and the blocks from
        // it on follow each other.
        EXPECT_LT (times[(size_t) first], row.start + block - halfSample);

        for (size_t k = (size_t) first + 1; k < times.size(); ++k)
            EXPECT_NEAR (times[k], times[k - 1] + block, halfSample) << k;

        t.main->stopPlayback (true);
    }
}

} // namespace TransportThreadTest_cpp
