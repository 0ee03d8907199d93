// The editor's end of the link against a Python peer that plays the plug-in
// (its own struct codec) on 127.0.0.1, checked at both ends.

#include "PluginLinkFixture.h"

#include "audio/PluginAudioDeviceType.h"
#include "audio/PluginTransportRequests.h"

#include <juce_events/juce_events.h>

namespace PluginLinkPeerTest_cpp
{

#if defined(__SANITIZE_ADDRESS__)
// A reader that believed a frame's length would allocate up to 4 GiB: let
// such an allocation fail the test under AddressSanitizer.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=256"; }
#endif

namespace
{
// Reads the peer's JSON list of channel numbers; anything that is not an array gives an empty
// vector, so a missing "present" compares as no channels.
std::vector<int> channelsOf (const juce::var& list)
{
    std::vector<int> channels;
    if (auto* a = list.getArray())
        for (auto& c : *a)
            channels.push_back ((int) c);
    return channels;
}

using Channels = std::vector<int>;

bool isAudioData (const juce::var& frame, int samples)
{
    // Link frames have 32 channels, one fewer than the 33 outputs the callback fills, since the
    // status channel is not sent.
    return frame["name"].toString() == "AudioData" && (int) frame["channels"] == 32 && (int) frame["samples"] == samples;
}
}

class PluginLinkPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A peer that failed to start leaves port at -1, and the test stops here.
        ASSERT_GT (peer.port, 0);
        link = std::make_unique<PluginInterface> ("127.0.0.1", peer.port);
        ASSERT_TRUE (link->isConnected());
        // The peer accepts only after the link's constructor has connected.
        ASSERT_TRUE ((bool) peer.call (R"({"cmd":"accept"})")["ok"]);
        // Added before the first frame is read, so the recorder sees every message the peer sends
        // during the test.
        link->addListener (&recorder);

        // The first frame of every link: blocking not allowed.
        const auto first = peer.recv();
        ASSERT_EQ (first["name"].toString(), "AllowHostPlaybackBlocking");
        ASSERT_EQ ((int) first["value"], 0);
        // Every link opens with this frame, so the next recv in a test reads the test's own
        // frames.
        ASSERT_TRUE ((bool) first["magic_ok"]);
    }

    void TearDown() override
    {
        // The device was given the link's raw pointer, so it goes first, while that link still
        // exists.
        device.reset();
        // A test may already have reset the link.
        if (link != nullptr)
            link->removeListener (&recorder);
        link.reset();
    }

    /** A device bound to the link, opened for blockSize and started with the
        ramp callback. */
    void startDevice (int blockSize)
    {
        // The device keeps a raw pointer to the link; the fixture keeps ownership.
        device = std::make_unique<PluginAudioDevice> (PluginAudioDeviceType::typeName, PluginAudioDeviceType::typeName, link.get());
        // Empty channel sets, 44.1 kHz and the requested block size; the callback then sees 33
        // outputs.
        device->open ({}, {}, 44100.0, blockSize);
        device->start (&callback);
    }

    /** A request's answer, as the peer decoded it. */
    juce::var ask (int numSamples, int sync)
    {
        peer.send (requestAudio (numSamples, sync));
        // The device answers through the callback, so recv returns the answer frame as the peer
        // decoded it.
        return peer.recv();
    }

    // Declared first, so the JUCE runtime is built before and destroyed after every other member.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    PluginPeer peer;
    RecordingListener recorder;
    RampCallback callback;
    std::unique_ptr<PluginInterface> link;
    std::unique_ptr<PluginAudioDevice> device;
};

TEST_F (PluginLinkPeerTest, AnswersWithTheCallbacksRampsFlagsAndLength)
{
    startDevice (256);

    const auto first = ask (256, 1);
    ASSERT_TRUE (isAudioData (first, 256));
    // Only the ramp channels and channel 20 are present; silent channels and the status channel
    // are left out.
    EXPECT_EQ (channelsOf (first["present"]), (Channels { 0, 1, 2, 3, 8, 9, 20 }));
    EXPECT_TRUE ((bool) first["len_exact"]);
    // Only the 7 present channels carry samples, 4 × 256 each; the remaining 12 + 4 × 32 is the
    // same fixed length as the empty answer in the under-run test.
    EXPECT_EQ ((int) first["len"], 12 + 4 * 32 + 4 * 256 * 7);
    for (int c : RampCallback::rampChannels)
    {
        const auto run = first["runs"][juce::Identifier (juce::String (c))];
        EXPECT_TRUE ((bool) run["ramp"]) << "channel " << c;
        // Position restarts at zero in audioDeviceAboutToStart, so the first block's ramps begin
        // at 0.
        EXPECT_EQ ((int) run["pos0"], 0) << "channel " << c;
    }
    // One non-zero sample makes a channel present with all its samples.
    EXPECT_EQ ((int) first["runs"]["20"]["nonzero"], 1);

    // The next block goes on where the first ended; a larger request resizes
    // the device's block. The status channel (33rd) reached the callback but
    // never the link.
    const auto second = ask (512, 0);
    ASSERT_TRUE (isAudioData (second, 512));
    // The second block begins at 256, where the first ended.
    EXPECT_EQ ((int) second["runs"]["0"]["pos0"], 256);
    EXPECT_TRUE ((bool) second["runs"]["9"]["ramp"]);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 512);
    EXPECT_EQ (callback.lastNumOutputs.load(), 33);
    // One callback per request, no extra blocks between them.
    EXPECT_EQ (callback.blocks.load(), 2);
}

TEST_F (PluginLinkPeerTest, AnUnderRunIsCancelledWhenSynchronousAndSilentOtherwise)
{
    startDevice (128);
    // Without vocal the callback leaves the block silent and without the status marker, which the
    // device treats as an under-run.
    callback.vocal = false;

    const auto cancelled = ask (128, 1);
    EXPECT_EQ (cancelled["name"].toString(), "CancelSamples");
    // A synchronous request is cancelled with its own sample count, 128, in an 8-byte frame.
    EXPECT_EQ ((int) cancelled["value"], 128);
    EXPECT_EQ ((int) cancelled["len"], 8);

    const auto empty = ask (128, 0);
    ASSERT_TRUE (isAudioData (empty, 128));
    EXPECT_TRUE (channelsOf (empty["present"]).empty());
    // An asynchronous request still gets AudioData, with no present channel and only the fixed
    // part of the length.
    EXPECT_EQ ((int) empty["len"], 12 + 4 * 32);
}

TEST_F (PluginLinkPeerTest, AStoppedDeviceAnswersThePaddedSilentForm)
{
    startDevice (64);
    device->stop();

    const auto silent = ask (64, 1);
    ASSERT_TRUE (isAudioData (silent, 64));
    EXPECT_TRUE (channelsOf (silent["present"]).empty());
    EXPECT_TRUE ((bool) silent["len_padded"]);
    // Unlike the compact empty answer, the stopped form carries all 32 channels in full, 4 × 32 ×
    // 64.
    EXPECT_EQ ((int) silent["len"], 12 + 4 * 32 * 64);
    EXPECT_EQ (callback.blocks.load(), 0);
}

TEST_F (PluginLinkPeerTest, RequestsBeforeTheDeviceAreAnsweredInOrderWhenItAttaches)
{
    peer.send (requestAudio (128, 0));
    peer.send ("\"msg\":\"SeekTo\",\"t\":2.5");
    peer.send (requestAudio (64, 1));
    // The seek is handled at once while both RequestAudio frames wait for a device, so exactly two
    // messages are pending.
    ASSERT_TRUE (waitUntil ([&] { return link->getNumPendingMessages() == 2; }));
    EXPECT_EQ (recorder.getSeeks(), std::vector<double> { 2.5 });

    startDevice (32);
    // The device answers the waiting requests as it starts, in arrival order: 128 first, then 64.
    const auto a = peer.recv();
    const auto b = peer.recv();
    EXPECT_TRUE (isAudioData (a, 128));
    EXPECT_TRUE (isAudioData (b, 64));
    EXPECT_EQ (link->getNumPendingMessages(), 0);

    // The seek went to the listeners of its time and is not replayed.
    RecordingListener late;
    link->addListener (&late);
    EXPECT_TRUE (late.getSeeks().empty());
    link->removeListener (&late);
}

TEST_F (PluginLinkPeerTest, ANewSampleRateRestartsTheCallbackTheSameRateChangesNothing)
{
    startDevice (32);
    ASSERT_EQ (callback.starts.load(), 1);
    EXPECT_EQ (callback.startedRate.load(), 44100.0);

    peer.send ("\"msg\":\"SetSampleRate\",\"rate\":48000");
    ask (32, 0);   // answered after the rate was taken
    EXPECT_EQ (callback.stops.load(), 1);
    EXPECT_EQ (callback.starts.load(), 2);
    // The new rate stops and restarts the callback, which sees 48000 in audioDeviceAboutToStart.
    EXPECT_EQ (callback.startedRate.load(), 48000.0);
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);

    for (auto rate : { "48000", "\"nan\"", "\"inf\"", "0", "-44100" })
        peer.send ("\"msg\":\"SetSampleRate\",\"rate\":" + juce::String (rate));
    const auto answer = ask (32, 0);
    EXPECT_TRUE (isAudioData (answer, 32));
    // No further restart and the rate is still 48000, so none of the five changed the device.
    EXPECT_EQ (callback.starts.load(), 2);
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
}

TEST_F (PluginLinkPeerTest, EditorMessagesTravelWithTheirBytes)
{
    struct Row { const char* what; std::function<void (PluginInterface&)> send; const char* frame; };
    const Row rows[] = {
        { "HostSeek 1.5",   [] (PluginInterface& l) { l.sendHostSeek (1.5); },            "2c9eb4f20c0000001000feff000000000000f83f" },
        { "HostPlay",       [] (PluginInterface& l) { l.sendHostPlayState (true); },      "2c9eb4f2040000001100feff" },
        { "HostStop",       [] (PluginInterface& l) { l.sendHostPlayState (false); },     "2c9eb4f2040000001200feff" },
        { "EditorTime",     [] (PluginInterface& l) { l.sendEditorTime (0.25); },         "2c9eb4f20c0000000200feff000000000000d03f" },
        { "EndOfStream",    [] (PluginInterface& l) { l.sendEndOfStream(); },             "2c9eb4f2040000000300feff" },
        { "CancelSamples",  [] (PluginInterface& l) { l.sendCancelSamples (300); },       "2c9eb4f2080000000100feff2c010000" },
        { "Allow blocking", [] (PluginInterface& l) { l.setAllowHostPlaybackBlocking (true); }, "2c9eb4f2080000002000feff01000000" },
    };

    for (const auto& row : rows)
    {
        // Each frame is read back before the next is sent, so every row is checked on its own.
        row.send (*link);
        EXPECT_EQ (peer.recv()["hex"].toString(), row.frame) << row.what;
    }
    // The setter also updates the value the link reports.
    EXPECT_TRUE (link->getAllowHostPlaybackBlocking());
}

TEST_F (PluginLinkPeerTest, HostTransportReachesTheMessageThreadThroughPostedRequests)
{
    // What the main component does in its listener slots: post, never act
    // on the link's thread.
    struct Transport : public PluginInterface::Listener, public juce::MessageListener
    {
        // Only posting happens on the link's thread; handleMessage then runs on the message
        // thread, which it checks.
        void seekRequested (double s) override  { postMessage (new PluginSeekTimeRequest (s)); }
        void playbackStartRequested() override  { postMessage (new PluginPlayPauseRequest (true)); }
        void playbackStopRequested() override   { postMessage (new PluginPlayPauseRequest (false)); }

        void handleMessage (const juce::Message& m) override
        {
            EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
            if (auto* seek = dynamic_cast<const PluginSeekTimeRequest*> (&m))
                received.add ("seek " + juce::String (seek->seconds));
            else if (auto* play = dynamic_cast<const PluginPlayPauseRequest*> (&m))
                received.add (play->play ? "play" : "stop");
        }

        juce::StringArray received;
    } transport;

    link->addListener (&transport);
    peer.send ("\"msg\":\"SeekTo\",\"t\":3.25");
    peer.send ("\"msg\":\"ReservedValue\",\"v\":7");
    peer.send ("\"msg\":\"StartPlayback\"");
    peer.send ("\"msg\":\"StopPlayback\"");
    peer.send ("\"msg\":\"SeekTo\",\"t\":\"nan\"");   // dropped

    for (int i = 0; i < 500 && transport.received.size() < 3; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // A further 50 ms, so an extra, unexpected message such as the NaN seek would also land in
    // received.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (transport.received, juce::StringArray ({ "seek 3.25", "play", "stop" }));
    // ReservedValue reaches the recorder only; the transport does not override it.
    EXPECT_EQ (recorder.getReserved(), std::vector<double> { 7.0 });
    EXPECT_EQ (recorder.getSeeks(), std::vector<double> { 3.25 });
    EXPECT_EQ (recorder.starts.load(), 1);
    link->removeListener (&transport);
}

TEST_F (PluginLinkPeerTest, OnlyTheFirstListenerThatTakesARequestAnswersIt)
{
    struct Taker : public PluginInterface::Listener
    {
        // Returning true takes the request, so listeners added after this one are not asked.
        bool audioRequested (int, bool) override { ++calls; return true; }
        std::atomic<int> calls { 0 };
    } first, second;

    link->addListener (&first);
    link->addListener (&second);
    peer.send (requestAudio (16, 0));
    // Sent after the request: once the seek is seen, the request before it has been handled too.
    peer.send ("\"msg\":\"SeekTo\",\"t\":1");
    ASSERT_TRUE (waitUntil ([&] { return recorder.getSeeks().size() == 1; }));
    EXPECT_EQ (first.calls.load(), 1);
    // second was never asked, since first took the request.
    EXPECT_EQ (second.calls.load(), 0);
    link->removeListener (&first);
    link->removeListener (&second);
}

TEST_F (PluginLinkPeerTest, DeletingTheInterfaceLeavesTheDeviceWithoutLink)
{
    startDevice (32);
    EXPECT_EQ (device->getLastError(), "");

    link.reset();

    EXPECT_EQ (recorder.deleted.load(), 1);
    // Deletion is reported as interfaceDeleted, not as connectionLost.
    EXPECT_EQ (recorder.lost.load(), 0);
    EXPECT_EQ (device->getInterface(), nullptr);
    // The device drops its link pointer and reports the loss as its last error.
    EXPECT_EQ (device->getLastError(), "Connection lost.");
    // The peer sees its socket closed.
    EXPECT_TRUE ((bool) peer.call (R"({"cmd":"expect_closed"})")["closed"]);
}

//==============================================================================
// Whatever the peer sends, the editor survives: a framing error or an
// impossible request closes the link and reaches the listeners as
// connectionLost; anything else is ignored and the link keeps answering.
struct MalformedRow
{
    const char* what;
    const char* command;   // peer command
    // Whether the row must end the link rather than be ignored.
    bool closesLink;
};

class PluginLinkMalformedTest : public PluginLinkPeerTest,
                                public ::testing::WithParamInterface<MalformedRow>
{
};

TEST_P (PluginLinkMalformedTest, TheEditorSurvives)
{
    const auto& row = GetParam();
    startDevice (16);
    // ok only means the peer sent the bytes; the editor's reaction is checked below.
    ASSERT_TRUE ((bool) peer.call (row.command)["ok"]);

    if (row.closesLink)
    {
        EXPECT_TRUE ((bool) peer.call (R"({"cmd":"expect_closed"})")["closed"]);
        // The loss reaches the listeners once, through connectionLost.
        ASSERT_TRUE (waitUntil ([&] { return recorder.lost.load() == 1; }));
        EXPECT_FALSE (link->isConnected());
        EXPECT_EQ (device->getLastError(), "Connection lost.");
        // The callback never ran, so no bad request reached the device.
        EXPECT_EQ (callback.blocks.load(), 0);
    }
    else
    {
        // The link still answers a normal request after the ignored input.
        EXPECT_TRUE (isAudioData (ask (16, 0), 16));
        EXPECT_EQ (recorder.lost.load(), 0);
        EXPECT_TRUE (link->isConnected());
        // The NaN rate row leaves the rate at 44100.
        EXPECT_EQ (device->getCurrentSampleRate(), 44100.0);
    }
}

// A count of 65537 closes the link while TheLargestRequestIsAnswered gets 65536 answered, so 65536
// is the largest count taken.
INSTANTIATE_TEST_SUITE_P (Rows, PluginLinkMalformedTest, ::testing::Values (
    MalformedRow { "wrong magic",           R"({"cmd":"raw","hex":"2d9eb4f2040000001200ffff"})", true },
    MalformedRow { "length 0xffffffff",     R"({"cmd":"raw","hex":"2c9eb4f2ffffffff0000ffff"})", true },
    MalformedRow { "length cap + 1",        R"({"cmd":"raw","hex":"2c9eb4f2011000000000ffff"})", true },
    MalformedRow { "numSamples -1",         R"({"cmd":"send","msg":"RequestAudio","n":-1,"sync":1})", true },
    MalformedRow { "numSamples 2^31 - 1",   R"({"cmd":"send","msg":"RequestAudio","n":2147483647,"sync":0})", true },
    MalformedRow { "numSamples 65537",      R"({"cmd":"send","msg":"RequestAudio","n":65537,"sync":0})", true },
    MalformedRow { "NaN sample rate",       R"({"cmd":"send","msg":"SetSampleRate","rate":"nan"})", false },
    MalformedRow { "unknown code",          R"({"cmd":"send","msg":"Code","code":305419896})", false },
    MalformedRow { "empty frame",           R"({"cmd":"raw","hex":"2c9eb4f200000000"})", false },
    MalformedRow { "short frame",           R"({"cmd":"raw","hex":"2c9eb4f2020000000000"})", false }),
    [] (const ::testing::TestParamInfo<MalformedRow>& row)
    {
        // Test parameter names may hold only letters, digits and underscores, so each description
        // keeps letters and digits: "length cap + 1" becomes "lengthcap1".
        return juce::String (row.param.what).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString();
    });

TEST_F (PluginLinkPeerTest, AFrameCutByACloseIsNotDelivered)
{
    // A RequestAudio cut after its count: had it been delivered zero-padded,
    // the device would have run its callback.
    startDevice (16);
    peer.raw ("2c9eb4f20c0000000000ffff10000000");
    peer.call (R"({"cmd":"close"})");
    // The close reaches the listeners as connectionLost.
    ASSERT_TRUE (waitUntil ([&] { return recorder.lost.load() == 1; }));
    EXPECT_FALSE (link->isConnected());
    EXPECT_EQ (device->getLastError(), "Connection lost.");
    // The cut frame was dropped, not padded and answered.
    EXPECT_EQ (callback.blocks.load(), 0);
}

TEST_F (PluginLinkPeerTest, TheLargestRequestIsAnswered)
{
    startDevice (16);
    // 65536 samples, the largest count the link takes, on a device opened for 16-sample blocks.
    const auto answer = ask (65536, 1);
    ASSERT_TRUE (isAudioData (answer, 65536));
    // Ramps start at zero and stay continuous across the whole request.
    EXPECT_EQ ((int) answer["runs"]["0"]["pos0"], 0);
    EXPECT_TRUE ((bool) answer["runs"]["8"]["ramp"]);
}

TEST_F (PluginLinkPeerTest, ARequestFloodWithoutDeviceKeepsAtMostTheCap)
{
    // With no device attached, each of the 10000 requests can only be kept or dropped.
    ASSERT_TRUE ((bool) peer.call (R"({"cmd":"send","msg":"RequestAudio","n":16,"sync":0,"repeat":10000})")["ok"]);
    peer.send ("\"msg\":\"SeekTo\",\"t\":7");   // read after every request
    // Up to 30000 ms for the peer to send and the link to read all the requests.
    ASSERT_TRUE (waitUntil ([&] { return recorder.getSeeks().size() == 1; }, 30000));
    // Pending requests stop at the cap; the rest are dropped while the link stays connected.
    EXPECT_EQ (link->getNumPendingMessages(), PluginInterface::maxPendingMessages);

    // The device answers the kept requests as it attaches: the peer must be
    // reading by then.
    peer.post (R"({"cmd":"drain","timeout":3.0})");
    startDevice (16);
    const auto drained = peer.answer();
    // Exactly the kept requests are answered, one AudioData frame each.
    EXPECT_EQ ((int) drained["counts"]["AudioData"], PluginInterface::maxPendingMessages);
    EXPECT_EQ (link->getNumPendingMessages(), 0);
    EXPECT_TRUE (link->isConnected());
}

} // namespace PluginLinkPeerTest_cpp
