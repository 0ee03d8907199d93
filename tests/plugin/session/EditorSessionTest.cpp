// The plug-in's end of the link against a Python peer that plays the editor
// (its own struct codec): listening, requests, transport, audio, blocking and
// whatever a broken editor may send.

#include "EditorSession.h"
#include "ProcessorCore.h"
#include "plugin/EditorPeer.h"
#include "plugin/HostBlock.h"
#include "plugin/ListeningSockets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace EditorSessionTest_cpp
{

class EditorSessionTest : public ::testing::Test
{
protected:
    /** A processor prepared at 44100/256 whose window was opened, and the
        peer connected to it. */
    void openAndConnect()
    {
        core.prepareToPlay (44100.0, 256);
        session = &core.openSession (44100.0, 256);
        ASSERT_TRUE (session->isListening());
        ASSERT_TRUE (peer.connect (session->getListeningPort()));
        ASSERT_TRUE (waitUntil ([&] { return session->isConnected(); }));
    }

    /** One host block at the play head's position (the host declares an
        offline render when declaredOffline). */
    BlockContent block (juce::AudioPlayHead* head = nullptr)
    {
        juce::AudioBuffer<float> buffer (32, 256);
        buffer.clear();
        core.processBlock (buffer, head != nullptr ? head : &playHead, declaredOffline);
        return contentOf (buffer);
    }

    /** The peer's log once the plug-in has had time to send. */
    juce::Array<juce::var> settledLog (int expectedAtLeast = 0)
    {
        juce::Array<juce::var> all;
        waitUntil ([&] { all.addArray (peer.log()); return all.size() >= expectedAtLeast; });
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        all.addArray (peer.log());
        return all;
    }

    /** The host's clock: one block of 256 at 44100 Hz per call, as in real
        time (zero per call makes the host look like it renders offline). */
    static constexpr int64_t ticksPerSecond = 1000000000;
    std::atomic<int64_t> clock { 0 }, tickPerBlock { 256 * ticksPerSecond / 44100 };

    MessageThread messages;
    EditorPeer peer;
    ScriptedPlayHead playHead;
    bool declaredOffline = false;
    ProcessorCore core { [this] { return clock += tickPerBlock; }, ticksPerSecond };
    EditorSession* session = nullptr;
};

TEST_F (EditorSessionTest, ListensOnTheLoopbackAtAPortTheSystemPicks)
{
    const auto before = listeningSocketsOfThisProcess();
    openAndConnect();
    const int port = session->getListeningPort();
    EXPECT_GT (port, 0);

    int found = 0;
    for (auto& s : listeningSocketsOfThisProcess())
        if (s.port == port)
        {
            ++found;
            EXPECT_EQ (s.address, "127.0.0.1");
        }
    EXPECT_EQ (found, 1);
    EXPECT_EQ (listeningSocketsOfThisProcess().size(), before.size() + 1);

    // The window's whole state is this flag and port.
    EXPECT_TRUE ((bool) peer.call ("{\"cmd\":\"second\",\"port\":" + juce::String (port) + "}")["refused"]);
    EXPECT_TRUE (session->isConnected());
}

TEST (EditorSessionSettings, OnlyTheUsersListenAddressOpensOtherInterfaces)
{
    // The settings file in a home folder of the test's own.
    const juce::TemporaryFile home;
    home.getFile().createDirectory();
    const juce::String previousHome (std::getenv ("HOME"));
    setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
    const auto settings = home.getFile().getChildFile (".config/Lirenta/Lirenta Plugin.settings");

    struct Row { const char* value; const char* address; };
    const Row rows[] = {
        { nullptr, "127.0.0.1" },              // no settings file
        { "0.0.0.0", "0.0.0.0" },              // every interface, on request
        { "example.invalid", "127.0.0.1" },    // not an address
        { "1.2.3.999", "127.0.0.1" },
    };
    for (const auto& row : rows)
    {
        settings.deleteFile();
        juce::String written;
        if (row.value != nullptr)
        {
            settings.getParentDirectory().createDirectory();
            settings.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"listenAddress\" val=\""
                                      + juce::String (row.value) + "\"/></PROPERTIES>\n");
            written = settings.loadFileAsString();
        }
        EditorSession session (EditorSession::defaultBindAddress());
        // The plug-in reads the file and never writes it: the user's text
        // stays as it was, and no file is made where there was none.
        EXPECT_EQ (settings.existsAsFile(), row.value != nullptr);
        EXPECT_EQ (settings.loadFileAsString(), written);
        int found = 0;
        for (auto& s : listeningSocketsOfThisProcess())
        {
            if (s.port == session.getListeningPort())
            {
                ++found;
                EXPECT_EQ (s.address, row.address) << (row.value != nullptr ? row.value : "no settings");
            }
        }
        EXPECT_EQ (found, 1);
    }
    home.getFile().deleteRecursively();
    setenv ("HOME", previousHome.toRawUTF8(), 1);
}

TEST_F (EditorSessionTest, RequestsSixBlocksFromEmptyThenOneABlockUntilTheFifoIsSpoken)
{
    openAndConnect();
    ASSERT_EQ (session->getFifoCapacity(), 4352);

    block();
    const auto first = settledLog (6);
    EXPECT_EQ (EditorPeer::requestsIn (first), 6);
    for (auto& m : first)
    {
        if (m["name"].toString() == "RequestAudio")
        {
            EXPECT_EQ ((int) m["n"], 256);
        }
    }
    EXPECT_EQ (session->getOutstandingSamples(), 6 * 256);

    // Nothing arrives: one more a block while free − outstanding > block.
    int sent = 6;
    for (int i = 0; i < 12; ++i)
    {
        block();
        const int n = EditorPeer::requestsIn (settledLog (i < 10 ? 1 : 0));
        EXPECT_EQ (n, i < 10 ? 1 : 0) << "block " << i + 2;
        sent += n;
    }
    EXPECT_EQ (sent, 16);   // 4351 − 16 × 256 = 255 ≤ 256

    // free − outstanding = block exactly: none; one sample less owed: one.
    peer.send ("\"msg\":\"CancelSamples\",\"n\":1");
    ASSERT_TRUE (waitUntil ([&] { return session->getOutstandingSamples() == 4095; }));
    block();
    EXPECT_EQ (EditorPeer::requestsIn (settledLog (0)), 0);
    peer.send ("\"msg\":\"CancelSamples\",\"n\":1");
    ASSERT_TRUE (waitUntil ([&] { return session->getOutstandingSamples() == 4094; }));
    block();
    EXPECT_EQ (EditorPeer::requestsIn (settledLog (1)), 1);
}

TEST_F (EditorSessionTest, TheHostTransportBecomesLinkCommands)
{
    // Before any editor: a start and a stop send nothing.
    core.prepareToPlay (44100.0, 256);
    session = &core.openSession (44100.0, 256);
    playHead.samples = 44100;
    playHead.playing = true;
    block();
    EXPECT_FALSE (session->isPlaying());
    playHead.playing = false;
    block();

    ASSERT_TRUE (peer.connect (session->getListeningPort()));
    ASSERT_TRUE (waitUntil ([&] { return session->isConnected(); }));
    block();
    EXPECT_TRUE (EditorPeer::transportOf (settledLog()).isEmpty());

    // Start at 1 s: SeekTo, then StartPlayback.
    playHead.playing = true;
    block();
    EXPECT_EQ (EditorPeer::transportOf (settledLog (2)), juce::StringArray ("SeekTo 1.000000", "StartPlayback"));
    EXPECT_TRUE (session->isPlaying());

    // The host's own progress, and a jump of exactly two blocks: no seek.
    playHead.samples += 256;
    block();
    playHead.samples += 512;
    block();
    EXPECT_TRUE (EditorPeer::transportOf (settledLog()).isEmpty());

    // One sample more than two blocks, and a jump back: seeks.
    playHead.samples += 513;
    block();
    playHead.samples -= 2000;
    block();
    EXPECT_EQ (EditorPeer::transportOf (settledLog (2)),
               juce::StringArray ("SeekTo " + juce::String ((44100 + 256 + 512 + 513) / 44100.0, 6),
                                  "SeekTo " + juce::String ((44100 + 256 + 512 + 513 - 2000) / 44100.0, 6)));

    playHead.playing = false;
    block();
    EXPECT_EQ (EditorPeer::transportOf (settledLog (1)), juce::StringArray ("StopPlayback"));
    EXPECT_FALSE (session->isPlaying());

    // Stopped, any move of the position is a seek.
    playHead.samples += 1;
    block();
    EXPECT_EQ (EditorPeer::transportOf (settledLog (1)).size(), 1);
}

TEST_F (EditorSessionTest, TheBlockAtHostPositionHHoldsHsSamples)
{
    openAndConnect();
    peer.serve ("audio");
    playHead.samples = 3 * 44100;
    playHead.playing = true;

    int sounding = 0;
    for (int i = 0; i < 300; ++i)
    {
        const auto c = block();
        if (! c.silent)
        {
            ++sounding;
            EXPECT_TRUE (c.rampsConsistent) << "block " << i;
            EXPECT_EQ (c.position, playHead.samples % 65536) << "block " << i;   // the ramp's period
            EXPECT_EQ (c.channels, (std::vector<int> { 0, 1, 2, 3 }));
        }
        playHead.samples += 256;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

        // Seeks back and forth: what is still buffered, or still on its
        // way for the old position, is never heard.
        if (i == 120)
            playHead.samples -= 2 * 44100;
        if (i == 210)
            playHead.samples += 10 * 44100;
    }
    EXPECT_GT (sounding, 200);
}

TEST_F (EditorSessionTest, OfflineTheHostWaitsForTheBlockOfItsPosition)
{
    openAndConnect();
    peer.serve ("audio");
    tickPerBlock = 0;   // blocks as fast as they can be made
    playHead.samples = 44100;
    playHead.playing = true;

    int sounding = 0;
    for (int i = 0; i < 200; ++i)
    {
        const auto c = block();
        EXPECT_EQ (core.isRenderingOffline(), i >= 13) << "block " << i + 1;   // the timing rule's 14th block
        if (! c.silent)
        {
            ++sounding;
            EXPECT_TRUE (c.rampsConsistent) << "block " << i;
            EXPECT_EQ (c.position, playHead.samples % 65536) << "block " << i;
        }
        playHead.samples += 256;
    }
    // Blocking rendering waits for the editor: after the primed silence,
    // every block sounds.
    EXPECT_GT (sounding, 150);
}

namespace
{
/** A host like jalv: it tells its position only when its transport is not
    where its own count expects it (a start, a stop, a jump, or the blocks
    it missed in an under-run); every other block has no position at all. */
struct ChangeReportingPlayHead : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (reported && playing == reportedPlaying && samples == expected)
            return {};
        PositionInfo info;
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double) samples / 44100.0);
        info.setIsPlaying (playing);
        ++reports;
        return info;
    }

    /** After the block: the host's count goes on. */
    void blockDone (int n)
    {
        reported = true;
        reportedPlaying = playing;
        if (playing)
            samples += n;
        expected = samples;
    }

    int64_t samples = 0, expected = 0;
    bool playing = false, reportedPlaying = false, reported = false;
    mutable int reports = 0;
};
}

TEST_F (EditorSessionTest, AHostThatReportsOnlyChangesHearsTheStreamOnTimeAndSeeksOnlyAtItsJump)
{
    openAndConnect();
    peer.serve ("underrun");   // the editor prepares its voices first: silence
    ChangeReportingPlayHead host;
    host.samples = host.expected = 3 * 44100;
    host.playing = true;

    int sounding = 0, late = 0;
    for (int i = 0; i < 400; ++i)
    {
        if (i == 40)
            peer.serve ("audio");   // the voices sound from the start position on
        if (i == 150)
        {
            // An under-run: four blocks the host's transport played without
            // the plug-in (their wall-clock time passed too).
            host.samples += 4 * 256;
            clock += 4 * tickPerBlock;
        }
        if (i == 250)
            host.samples += 5 * 44100 + 100;   // the user moves the host's transport

        const auto c = block (&host);
        if (! c.silent)
        {
            ++sounding;
            EXPECT_TRUE (c.rampsConsistent) << "block " << i;
            late += c.position == host.samples % 65536 ? 0 : 1;
        }
        host.blockDone (256);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    EXPECT_EQ (host.reports, 3);   // the start, the under-run, the jump

    // Every block heard is the editor's block for the host's position.
    EXPECT_EQ (late, 0);
    EXPECT_GT (sounding, 100);

    // The editor was sent to the start and to the jump, nowhere else.
    EXPECT_EQ (EditorPeer::transportOf (settledLog (3)),
               juce::StringArray ("SeekTo 3.000000", "StartPlayback",
                                  "SeekTo " + juce::String ((3 * 44100 + 250 * 256 + 4 * 256 + 5 * 44100 + 100) / 44100.0, 6)));
}

TEST_F (EditorSessionTest, WithBlockingAllowedARealTimeHostNeverWaitsAndAnOfflineRenderGetsEverySample)
{
    openAndConnect();
    peer.send ("\"msg\":\"Allow\",\"flag\":1");
    ASSERT_TRUE (waitUntil ([&] { return session->isBlockingAllowed(); }));
    // An editor slower than real time: 20 ms for each 5.8 ms block.
    peer.call (R"({"cmd":"serve","mode":"audio","delay":0.02})");

    // Real time: no block waits for the editor, no request asks it to answer
    // with a cancel; blocks it has not delivered yet are silent.
    playHead.samples = 44100;
    playHead.playing = true;
    double longest = 0.0;
    int silent = 0;
    for (int i = 0; i < 60; ++i)
    {
        const auto started = std::chrono::steady_clock::now();
        silent += block().silent ? 1 : 0;
        longest = std::max (longest, std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
        playHead.samples += 256;
    }
    RecordProperty ("longestRealTimeBlockMs", juce::String (longest * 1000.0, 3).toStdString());
    EXPECT_LT (longest, 0.5);   // waiting would take 1 s per block the editor owes
    EXPECT_GT (silent, 0);
    EXPECT_FALSE (core.isRenderingOffline());
    for (auto& m : settledLog())
        if (m["name"].toString() == "RequestAudio")
            EXPECT_EQ ((int) m["sync"], 0);

    // The host declares an offline render (stopped, then started anew):
    // after the FIFO's primed silence every block is the editor's block for
    // the host's position.
    playHead.playing = false;
    block();
    declaredOffline = true;
    playHead.samples = 10 * 44100;
    playHead.playing = true;
    int heard = 0, gaps = 0;
    for (int i = 0; i < 120; ++i)
    {
        const auto c = block();
        if (c.silent)
        {
            gaps += heard > 0 ? 1 : 0;
        }
        else
        {
            ++heard;
            EXPECT_EQ (c.position, playHead.samples % 65536) << "block " << i;
        }
        playHead.samples += 256;
    }
    EXPECT_TRUE (core.isRenderingOffline());
    EXPECT_EQ (gaps, 0);
    EXPECT_GT (heard, 100);
}

TEST_F (EditorSessionTest, AnUnderRunIsSilence)
{
    openAndConnect();
    peer.serve ("underrun");
    playHead.samples = 44100;
    playHead.playing = true;
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_TRUE (block().silent);
        playHead.samples += 256;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // Each block requests one more; every empty answer pays one back, so the
    // pipeline settles back within six blocks however late the answers came.
    EXPECT_TRUE (waitUntil ([&] { return session->getOutstandingSamples() <= 6 * 256; }))
        << session->getOutstandingSamples();
}

TEST_F (EditorSessionTest, BlockingWaitsAHundredPassesForASilentEditorAndOneAfterTheEnd)
{
    openAndConnect();
    peer.send ("\"msg\":\"Allow\",\"flag\":7");   // any non-zero flag allows blocking
    ASSERT_TRUE (waitUntil ([&] { return session->isBlockingAllowed(); }));
    declaredOffline = true;   // the host renders offline: the plug-in may wait
    playHead.samples = 44100;
    playHead.playing = true;
    block();   // starts playback (and blocks for up to a second)
    ASSERT_TRUE (session->isPlaying());
    ASSERT_TRUE (session->isRenderingOffline());

    juce::AudioBuffer<float> buffer (32, 256);
    EXPECT_EQ (session->renderBlocking (buffer), EditorSession::maxBlockingPasses);
    for (auto& m : peer.log())
    {
        if (m["name"].toString() == "RequestAudio")
        {
            EXPECT_EQ ((int) m["sync"], 1);
        }
    }

    peer.send ("\"msg\":\"EndOfStream\"");
    ASSERT_TRUE (waitUntil ([&] { return session->hasEndOfStream(); }));
    EXPECT_EQ (session->renderBlocking (buffer), 1);
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);

    // HostPlay clears the end.
    peer.send ("\"msg\":\"HostPlay\"");
    ASSERT_TRUE (waitUntil ([&] { return ! session->hasEndOfStream(); }));
    peer.send ("\"msg\":\"Allow\",\"flag\":0");
    ASSERT_TRUE (waitUntil ([&] { return ! session->isBlockingAllowed(); }));
}

TEST_F (EditorSessionTest, PrepareWaitsAtMostASecondForSamplesTheEditorOwes)
{
    openAndConnect();
    block();
    ASSERT_TRUE (waitUntil ([&] { return session->getOutstandingSamples() > 0; }));

    const auto start = std::chrono::steady_clock::now();
    core.prepareToPlay (48000.0, 512);
    const auto waited = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    EXPECT_GE (waited, 0.9);
    EXPECT_LT (waited, 3.0);
    EXPECT_EQ (session->getFifoCapacity(), 4608);

    bool rate = false;
    waitUntil ([&] {
        for (auto& m : peer.log())
            rate = rate || (m["name"].toString() == "SetSampleRate" && (double) m["rate"] == 48000.0);
        return rate;
    });
    EXPECT_TRUE (rate);

    // A block size of 0 (a window before the first prepare): no requests, silence.
    core.prepareToPlay (44100.0, 0);
    EXPECT_EQ (session->getFifoCapacity(), 0);
    settledLog();
    juce::AudioBuffer<float> buffer (32, 64);
    core.processBlock (buffer, nullptr);
    EXPECT_EQ (EditorPeer::requestsIn (settledLog()), 0);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

//==============================================================================
// A broken or hostile editor: the plug-in survives, and the requests per
// block stay bounded.
struct BrokenEditorRow
{
    const char* what;
    const char* command;
    bool closesLink;   // a framing error ends the link; bad content is dropped
};

class EditorSessionBrokenEditorTest : public EditorSessionTest,
                                      public ::testing::WithParamInterface<BrokenEditorRow>
{
};

TEST_P (EditorSessionBrokenEditorTest, TheSessionSurvivesAndStaysBounded)
{
    openAndConnect();
    block();
    settledLog (6);

    ASSERT_TRUE ((bool) peer.call (GetParam().command)["ok"]);
    for (int i = 0; i < 5; ++i)
    {
        block();
        const auto log = settledLog();
        EXPECT_LE (EditorPeer::requestsIn (log), 6);
        EXPECT_GE (session->getOutstandingSamples(), 0);
        EXPECT_LE (session->getNumReady(), session->getFifoCapacity());
    }
    EXPECT_EQ (session->isConnected(), ! GetParam().closesLink);
}

INSTANTIATE_TEST_SUITE_P (Rows, EditorSessionBrokenEditorTest, ::testing::Values (
    BrokenEditorRow { "AudioDataHeaderOnly",     R"({"cmd":"raw","hex":"2c9eb4f2040000000000feff"})", false },
    BrokenEditorRow { "AudioDataFlagsCut",       R"({"cmd":"raw","hex":"2c9eb4f2100000000000feff200000000100000001000000"})", false },
    BrokenEditorRow { "AudioDataHugeChannels",   R"({"cmd":"raw","hex":"2c9eb4f2140000000000feffffffffff010000000100000001000000"})", false },
    BrokenEditorRow { "AudioDataHugeSamples",    R"({"cmd":"raw","hex":"2c9eb4f2140000000000feff01000000ffffffff0100000000000000"})", false },
    BrokenEditorRow { "AudioDataRunCut",         R"({"cmd":"raw","hex":"2c9eb4f2140000000000feff01000000020000000100000000000000"})", false },
    BrokenEditorRow { "AudioDataBeyondTheFifo",  R"({"cmd":"send","msg":"AudioData","n":20000,"pos":0,"channels":[0,31]})", false },
    BrokenEditorRow { "AudioData40Channels",     R"({"cmd":"send","msg":"AudioData","n":64,"m":40,"channels":[0,33,39]})", false },
    BrokenEditorRow { "SpuriousHugeCancel",      R"({"cmd":"send","msg":"CancelSamples","n":4294967295})", false },
    BrokenEditorRow { "SpuriousCancels",         R"({"cmd":"send","msg":"CancelSamples","n":100000})", false },
    BrokenEditorRow { "NaNEditorTime",           R"({"cmd":"raw","hex":"2c9eb4f20c0000000200feff000000000000f87f"})", false },
    BrokenEditorRow { "OversizedFrameHeader",    R"({"cmd":"raw","hex":"2c9eb4f2ffffffff"})", true },
    BrokenEditorRow { "UnknownCode",             R"({"cmd":"raw","hex":"2c9eb4f20400000078563412"})", false }),
    [] (const ::testing::TestParamInfo<BrokenEditorRow>& row) { return std::string (row.param.what); });

TEST_F (EditorSessionTest, AVanishingEditorLeavesTheSessionReadyForTheNext)
{
    openAndConnect();
    peer.serve ("audio");
    playHead.samples = 44100;
    playHead.playing = true;
    for (int i = 0; i < 20; ++i)
        block();

    peer.call (R"({"cmd":"close"})");
    ASSERT_TRUE (waitUntil ([&] { return ! session->isConnected(); }));
    EXPECT_EQ (session->getOutstandingSamples(), 0);
    for (int i = 0; i < 40; ++i)
        block();   // the FIFO drains; no requests go anywhere

    EditorPeer next;
    ASSERT_TRUE (next.connect (session->getListeningPort()));
    ASSERT_TRUE (waitUntil ([&] { return session->isConnected(); }));
    block();
    ASSERT_TRUE (waitUntil ([&] { return EditorPeer::requestsIn (next.log (false)) > 0; }));
}

} // namespace EditorSessionTest_cpp
