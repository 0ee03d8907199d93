// What the application wires: the device type in a real
// juce::AudioDeviceManager, the global link, the command line, Disconnect
// and the link still set at exit.

#include "PluginLinkFixture.h"

#include "audio/PluginAudioDeviceType.h"
#include "audio/PluginLinkSetup.h"

namespace PluginLinkSetupTest_cpp
{

namespace
{
/** An audio source like the editor's mixer: ramps on the mix pair and the
    status marker on the last channel. */
struct MixLikeSource : public juce::AudioSource
{
    // The rate is atomic because the test thread reads it while the device side calls
    // prepareToPlay.
    void prepareToPlay (int, double rate) override { preparedRate = rate; }
    void releaseResources() override {}
    // Channels 0 and 1 get c + 1 + i / 65536, so sample 3 of channel 1 is 2 + 3/65536. The marker
    // goes only on the first sample of the block, and only when the buffer has the extra status
    // channel.
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        // Clearing first leaves every other channel all zero, so the AudioData reply carries only
        // the two ramp channels.
        info.clearActiveBufferRegion();
        auto& b = *info.buffer;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < info.numSamples; ++i)
                b.setSample (c, info.startSample + i, (float) (c + 1) + (float) i / 65536.0f);
        if (b.getNumChannels() == PluginAudioDevice::numOutputChannels + 1)
            b.setSample (PluginAudioDevice::statusChannel, info.startSample, 1.0f);
    }
    std::atomic<double> preparedRate { 0.0 };
};

class PluginLinkSetupTest : public ::testing::Test
{
protected:
    // Leaves no global link behind for the next test.
    void TearDown() override
    {
        manager.closeAudioDevice();
        deletePluginInterface();
    }

    // Declared before the manager, so it is constructed first and destroyed last. The device
    // manager needs the JUCE runtime.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    juce::AudioDeviceManager manager;
};
}

TEST_F (PluginLinkSetupTest, TheTypeOffersItsDeviceOnlyWhileALinkExists)
{
    PluginAudioDeviceType type;
    EXPECT_EQ (type.getTypeName(), "Plugin Audio Link");
    EXPECT_TRUE (type.getDeviceNames (false).isEmpty());
    // Without a global link the type lists no device and creates none.
    EXPECT_EQ (type.createDevice ("Plugin Audio Link", {}), nullptr);

    setPluginInterface (std::make_unique<PluginInterface>());
    EXPECT_EQ (type.getDeviceNames (false), juce::StringArray ("Plugin Audio Link"));
    EXPECT_EQ (type.getDeviceNames (true), juce::StringArray ("Plugin Audio Link"));

    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Plugin Audio Link", {}));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (type.getIndexOfDevice (device.get(), false), 0);
    EXPECT_EQ (device->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 512);
    EXPECT_EQ (device->getAvailableSampleRates(), juce::Array<double> { 44100.0 });
    // A default-constructed link never connected, so the device already reports the lost
    // connection.
    EXPECT_EQ (device->getLastError(), "Connection lost.");   // never connected

    deletePluginInterface();
    EXPECT_TRUE (type.getDeviceNames (false).isEmpty());
    // Deleting the global link clears the pointer held by a device that still exists.
    EXPECT_EQ (dynamic_cast<PluginAudioDevice&> (*device).getInterface(), nullptr);
}

TEST_F (PluginLinkSetupTest, SettingTheSameLinkAgainKeepsIt)
{
    auto* first = new PluginInterface();
    setPluginInterface (std::unique_ptr<PluginInterface> (first));
    // Setting the pointer that is already held keeps it and does not delete it, even though the
    // second unique_ptr also claims ownership.
    setPluginInterface (std::unique_ptr<PluginInterface> (first));
    EXPECT_EQ (getPluginInterface(), first);

    RecordingListener l;
    first->addListener (&l);
    setPluginInterface (std::make_unique<PluginInterface>());
    // Replacing the link deletes the old one exactly once, and its listeners are told.
    EXPECT_EQ (l.deleted.load(), 1);
    EXPECT_NE (getPluginInterface(), first);
}

TEST_F (PluginLinkSetupTest, TheManagerRunsTheLinkDeviceConnectedInstalledAndDisconnected)
{
    registerPluginAudioDeviceType (manager);
    MixLikeSource mix;
    juce::AudioSourcePlayer player;
    player.setSource (&mix);
    manager.addAudioCallback (&player);

    PluginPeer peer;
    auto link = std::make_unique<PluginInterface> ("127.0.0.1", peer.port);
    ASSERT_TRUE (link->isConnected());
    ASSERT_TRUE ((bool) peer.call (R"({"cmd":"accept"})")["ok"]);
    peer.recv();   // AllowHostPlaybackBlocking
    // A request kept before the device exists is answered by the manager's
    // device once the link is installed.
    peer.send (requestAudio (256, 1));
    // The request is queued on the link while no device exists yet.
    ASSERT_TRUE (waitUntil ([&] { return link->getNumPendingMessages() == 1; }));

    // Installing makes the type current and opens and starts the device, which prepares the source
    // at the default 44100.
    installPluginInterface (std::move (link), manager);
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "Plugin Audio Link");
    auto* device = dynamic_cast<PluginAudioDevice*> (manager.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getInterface(), getPluginInterface());
    EXPECT_TRUE (device->isPlaying());
    EXPECT_EQ (mix.preparedRate.load(), 44100.0);

    const auto kept = peer.recv();   // answered at creation, before the start: silence
    EXPECT_EQ (kept["name"].toString(), "AudioData");
    EXPECT_TRUE ((bool) kept["len_padded"]);

    peer.send (requestAudio (256, 1));
    const auto played = peer.recv();
    EXPECT_EQ (played["name"].toString(), "AudioData");
    EXPECT_EQ (played["present"].size(), 2);
    EXPECT_TRUE ((bool) played["runs"]["1"]["ramp"]);

    // The reply to the next request is read before the check. By then the source has been prepared
    // again at 96000.
    peer.send ("\"msg\":\"SetSampleRate\",\"rate\":96000");
    peer.send (requestAudio (128, 0));
    peer.recv();
    EXPECT_EQ (mix.preparedRate.load(), 96000.0);

    EXPECT_TRUE (disconnectFromPluginHost (manager));
    EXPECT_EQ (getPluginInterface(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE ((bool) peer.call (R"({"cmd":"expect_closed"})")["closed"]);
    // A second disconnect finds no link and reports false.
    EXPECT_FALSE (disconnectFromPluginHost (manager));

    // A new connection with the type still current opens its device again.
    ASSERT_TRUE (linkFromCommandLine ({ "127.0.0.1", " +" + juce::String (peer.port) }, manager));
    ASSERT_TRUE (getPluginInterface()->isConnected());
    ASSERT_TRUE ((bool) peer.call (R"({"cmd":"accept"})")["ok"]);
    device = dynamic_cast<PluginAudioDevice*> (manager.getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getInterface(), getPluginInterface());
    peer.recv();
    peer.send (requestAudio (64, 0));
    EXPECT_EQ ((int) peer.recv()["samples"], 64);

    // The player and the mix are locals that die before TearDown, so the manager must stop calling
    // them first.
    manager.removeAudioCallback (&player);
}

TEST_F (PluginLinkSetupTest, AFailedCommandLineLinkStaysWithoutMessage)
{
    registerPluginAudioDeviceType (manager);

    // A port nobody listens on: a listener that is closed again.
    juce::StreamingSocket probe;
    // Port 0 lets the system pick a free port. Closing the listener leaves that port with nothing
    // listening.
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    const int deadPort = probe.getBoundPort();
    probe.close();

    // A single argument is not a host and port, so no link is made.
    EXPECT_FALSE (linkFromCommandLine ({ "only-a-file.l7p" }, manager));
    EXPECT_EQ (getPluginInterface(), nullptr);

    // Arguments after the port are ignored. The link is kept unconnected, and the type becomes
    // current but opens no device.
    EXPECT_TRUE (linkFromCommandLine ({ "127.0.0.1", juce::String (deadPort), "ignored" }, manager));
    ASSERT_NE (getPluginInterface(), nullptr);
    EXPECT_FALSE (getPluginInterface()->isConnected());
    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "Plugin Audio Link");
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);   // it reported "Connection lost."
    // Disconnect reports false for this never-connected link.
    EXPECT_FALSE (disconnectFromPluginHost (manager));
}

TEST (PluginLinkSetup, PortArgumentsReadLikeAtoi)
{
    struct Row { const char* text; int port; };
    const Row rows[] = {
        { "8080", 8080 }, { "  8080", 8080 }, { "+12x", 12 }, { "-5", -5 },
        { "abc", 0 }, { "", 0 }, { "99999999999999", std::numeric_limits<int>::max() },
    };
    for (const auto& row : rows)
        EXPECT_EQ (parsePortArgument (row.text), row.port) << row.text;
}

TEST (PluginLinkSetupDeathTest, TheLinkStillSetAtExitIsDeleted)
{
    // The threadsafe style re-runs the test binary for the child instead of forking a process that
    // has threads.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    juce::StreamingSocket server;
    ASSERT_TRUE (server.createListener (0, "127.0.0.1"));
    const int port = server.getBoundPort();

    struct Announcer : public PluginInterface::Listener
    {
        void interfaceDeleted (PluginInterface* link) override
        {
            std::fprintf (stderr, "link deleted at exit, connected %d\n", link->isConnected() ? 1 : 0);
        }
    };

    // std::exit skips the block's automatic objects, so the only deletion is the one at exit of
    // the link still set. The expected stderr line shows interfaceDeleted ran then, with
    // isConnected already false.
    EXPECT_EXIT ({
        static Announcer announcer;
        auto link = std::make_unique<PluginInterface> ("127.0.0.1", port);
        link->addListener (&announcer);
        setPluginInterface (std::move (link));
        std::exit (0);
    }, ::testing::ExitedWithCode (0), "link deleted at exit, connected 0");
}

} // namespace PluginLinkSetupTest_cpp
