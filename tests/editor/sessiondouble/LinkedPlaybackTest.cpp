// The editor streams its voices into the plug-in: a main component on two
// double-voiced tracks plays through the link's audio device, and a Python
// peer playing the plug-in asks for audio. Its answers hold the main pair and
// one stem per track, the editor's time before each block and the end of the
// voices.
#include "SynthesisTestSupport.h"

#include "editor/audio/PluginLinkFixture.h"
#include "support/watchdog.h"

#include "app/MainComponent.h"
#include "audio/PluginLinkSetup.h"
#include "ui/ApplicationServices.h"

namespace LinkedPlaybackTest_cpp
{

using namespace synthtest;

TEST (LinkedPlayback, TheMixAndAStemPerTrackReachThePlugin)
{
    const lirenta::test::Watchdog watchdog ("TheMixAndAStemPerTrackReachThePlugin", 240);
    scriptSyllables();
    lirenta::test::ScopedApplicationFolder folder;
    ApplicationServices services;
    auto& devices = services.getDeviceManager();
    registerPluginAudioDeviceType (devices);

    PluginPeer peer;
    ASSERT_GT (peer.port, 0);
    installPluginInterface (std::make_unique<PluginInterface> ("127.0.0.1", peer.port), devices);
    ASSERT_TRUE ((bool) peer.call (R"({"cmd":"accept"})")["ok"]);
    ASSERT_EQ (peer.recv()["name"].toString(), "AllowHostPlaybackBlocking");

    // Two tracks whose songs end at 3.4 s.
    Project song;
    song.addTrack (new Track());

    for (int t = 0; t < 2; ++t)
        addNotes (*song.getTrack (t), 0.2, { { "la", 60 + t, 0.6 }, { "na", 62 + t, 0.6 }, { "la", 64 + t, 0.6 },
                                             { "hello", 65 + t, 0.8 }, { "na", 62 + t, 0.6 } });

    const auto file = folder.getChildFile ("song.l7p");
    ASSERT_TRUE (song.saveToFile (file));

    {
        MainComponent main;
        main.importFile (file);
        ASSERT_EQ (main.getNumTrackPlayers(), 2);

        for (int t = 0; t < 2; ++t)
            loadDouble (*main.getEngine (t));

        // The device runs at the plug-in's rate.
        peer.send ("\"msg\":\"SetSampleRate\",\"rate\":44100");
        ASSERT_TRUE (lirenta::test::runMessageLoopUntil ([&]
        {
            auto* device = devices.getCurrentAudioDevice();
            return device != nullptr && device->isPlaying();
        }, 10000));

        main.seek (2.8, false);
        main.startPlayback (false);
        ASSERT_TRUE (main.isPlaying());

        // The user's start asks the host to seek there and play.
        std::vector<juce::String> names;
        auto next = [&] { auto f = peer.recv(); names.push_back (f["name"].toString()); return f; };
        EXPECT_EQ ((double) next()["seconds"], 2.8);    // the seek's HostSeek
        EXPECT_EQ ((double) next()["seconds"], 2.8);    // the start's
        EXPECT_EQ (next()["name"].toString(), "HostPlay");

        // Blocks until the voices end: each answer is EditorTime and then
        // AudioData (with EndOfStream between them once both voices have
        // ended); the silent ones (while the tracks render ahead) have no
        // channel, the sung ones the main pair and both stems.
        int sung = 0;
        bool ended = false;
        double lastTime = -1.0;

        for (int block = 0; block < 2000 && ! ended; ++block)
        {
            peer.send ("\"msg\":\"RequestAudio\",\"n\":512,\"sync\":0");
            auto frame = next();
            ASSERT_EQ (frame["name"].toString(), "EditorTime") << block;
            EXPECT_GE ((double) frame["seconds"], lastTime);
            lastTime = frame["seconds"];
            frame = next();

            if (frame["name"].toString() == "EndOfStream")
            {
                ended = true;
                frame = next();
            }

            ASSERT_EQ (frame["name"].toString(), "AudioData") << block;
            ASSERT_EQ ((int) frame["channels"], 32);
            ASSERT_EQ ((int) frame["samples"], 512);
            ASSERT_TRUE ((bool) frame["len_exact"]);

            juce::StringArray channels;
            const auto present = frame["present"];

            if (auto* list = present.getArray())
                for (auto& c : *list)
                    channels.add (c.toString());

            // The voices' blocks; the last ones may hold only the silence
            // after the last note.
            if (! channels.isEmpty() && ++sung < 20)
                EXPECT_EQ (channels.joinIntoString (","), "0,1,2,3,4,5") << block;
        }

        EXPECT_TRUE (ended);
        EXPECT_TRUE (main.getSource (0)->isFinished());
        EXPECT_TRUE (main.getSource (1)->isFinished());
        EXPECT_GT (sung, 40);
        EXPECT_GT (lastTime, 3.4);

        main.stopPlayback (false);
    }

    deletePluginInterface();
}

} // namespace LinkedPlaybackTest_cpp
