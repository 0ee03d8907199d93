// The session under its real threads at once (run under ThreadSanitizer
// too): a host audio thread rendering and moving the transport, another
// thread preparing the session, editors that stream audio, vanish and come
// back, and the session destroyed while an editor is still sending.

#include "EditorSession.h"
#include "ProcessorCore.h"
#include "plugin/EditorPeer.h"
#include "plugin/HostBlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace EditorSessionStressTest_cpp
{

TEST (EditorSessionStress, HostThreadsAndComingAndGoingEditors)
{
    MessageThread messages;
    auto core = std::make_unique<ProcessorCore>();
    core->prepareToPlay (44100.0, 256);
    auto& session = core->openSession (44100.0, 256);
    const int port = session.getListeningPort();
    ASSERT_GT (port, 0);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, maxOutstanding { 0 };
    ScriptedPlayHead playHead;
    playHead.samples = 44100;

    // The host's audio thread: blocks without pause, the transport starting,
    // stopping and jumping now and then.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (32, 256);
        for (int i = 0; running; ++i)
        {
            playHead.playing = (i / 200) % 2 == 0;
            playHead.samples += (i % 97 == 0) ? 44100 : 256;
            core->processBlock (buffer, &playHead);
            maxOutstanding = juce::jmax (maxOutstanding.load(), session.getOutstandingSamples());
            ++blocks;
        }
    });

    // The session prepared from another thread while blocks run, as when a
    // host opens the window (the message thread) during playback.
    std::thread prepare ([&]
    {
        for (int i = 0; running && i < 6; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
            session.prepare (i % 2 ? 48000.0 : 44100.0, i % 2 ? 512 : 256);
        }
    });

    for (int round = 0; round < 4; ++round)
    {
        EditorPeer editor;
        ASSERT_TRUE (editor.connect (port));
        ASSERT_TRUE (waitUntil ([&] { return session.isConnected(); }));
        editor.serve (round % 2 ? "audio" : "underrun");
        editor.send ("\"msg\":\"Allow\",\"flag\":" + juce::String (round == 2 ? 1 : 0));
        editor.send ("\"msg\":\"HostPlay\"");
        editor.send ("\"msg\":\"HostSeek\",\"t\":3.5");
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        if (round < 3)
            editor.call (R"({"cmd":"close"})");   // the last one is still there at the end
        ASSERT_TRUE (round == 3 || waitUntil ([&] { return ! session.isConnected(); }));
    }

    running = false;
    audio.join();
    prepare.join();
    EXPECT_GT (blocks.load(), 100);
    // At most six requests a block: six of the old size may still be in
    // flight when six of the new one go out.
    EXPECT_LE (maxOutstanding.load(), 6 * 512 + 6 * 256);

    core.reset();   // with an editor connected and streaming
}

} // namespace EditorSessionStressTest_cpp
