// The link under load from threads (run under ThreadSanitizer too): the peer
// floods requests while listeners come and go, the device is detached and
// attached, and the interface is deleted in the middle of it.

#include "PluginLinkFixture.h"

#include "audio/PluginAudioDeviceType.h"

namespace PluginLinkStressTest_cpp
{

TEST (PluginLinkStress, ListenersComeAndGoAndTheInterfaceIsDeletedDuringARequestFlood)
{
    PluginPeer peer;
    ASSERT_GT (peer.port, 0);
    RampCallback callback;

    for (int round = 0; round < 3; ++round)
    {
        auto link = std::make_unique<PluginInterface> ("127.0.0.1", peer.port);
        ASSERT_TRUE (link->isConnected());
        ASSERT_TRUE ((bool) peer.call (R"({"cmd":"accept"})")["ok"]);
        ASSERT_TRUE ((bool) peer.call (R"({"cmd":"flood","n":64})")["ok"]);

        auto device = std::make_unique<PluginAudioDevice> (PluginAudioDeviceType::typeName,
                                                           PluginAudioDeviceType::typeName, link.get());
        device->open ({}, {}, 44100.0, 64);
        device->start (&callback);

        const int blocksBefore = callback.blocks.load();
        for (int i = 0; i < 200; ++i)
        {
            // Each listener lives only between its add and its remove: once
            // removeListener returns it must never be called again.
            RecordingListener passer;
            link->addListener (&passer);
            std::this_thread::yield();
            link->removeListener (&passer);

            if (i % 20 == 10)
                device->attachInterface (nullptr);
            if (i % 20 == 15)
                device->attachInterface (link.get());
            if (i % 50 == 25)
                device->stop();
            if (i % 50 == 30)
                device->start (&callback);
        }
        device->attachInterface (link.get());
        device->start (&callback);
        EXPECT_TRUE (waitUntil ([&] { return callback.blocks.load() > blocksBefore + 10; })) << "round " << round;

        // Deleted while the reader is busy answering.
        link.reset();
        EXPECT_EQ (device->getInterface(), nullptr);
        EXPECT_EQ (device->getLastError(), "Connection lost.");
        device.reset();
        ASSERT_TRUE ((bool) peer.call (R"({"cmd":"stop_flood"})")["ok"]);
    }
}

} // namespace PluginLinkStressTest_cpp
