#pragma once

// A JACK server on its dummy backend for the audio tests.

#include <juce_audio_devices/juce_audio_devices.h>

#include <chrono>
#include <thread>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lirenta::test
{
// A JACK server of our own on the dummy backend (no sound card), named
// for this process so that test programs side by side do not share one;
// libjack's clients find it through JACK_DEFAULT_SERVER. Stopped with
// SIGTERM, so that it removes its shared-memory files.
class DummyJackServer
{
public:
    // playbackPorts: the server's physical outputs (the devices' output
    // channels as the framework's JACK type lists them).
    DummyJackServer (int sampleRate, int blockSize, int playbackPorts = 2)
    {
        const auto program = juce::File ("/usr/bin/jackd");

        if (! program.existsAsFile())
            return;

        name = "lirenta-test-" + std::to_string (getpid());
        setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
        setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        const std::string r = std::to_string (sampleRate), p = std::to_string (blockSize);
        // Synchronous, with a client time-out of ten seconds: each cycle
        // waits for every client, however busy the machine, instead of
        // going on without a late one (which would lose its block).
        std::vector<std::string> args { "jackd", "--no-realtime", "--sync", "--timeout", "10000", "-n", name,
                                        "-d", "dummy", "-r", r, "-p", p, "-P", std::to_string (playbackPorts) };
        std::vector<char*> argv;

        for (auto& a : args)
            argv.push_back (a.data());

        argv.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        if (posix_spawn (&pid, program.getFullPathName().toRawUTF8(), &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);
    }

    ~DummyJackServer()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            int status = 0;
            waitpid (pid, &status, 0);
        }

        unsetenv ("JACK_DEFAULT_SERVER");
    }

    bool started() const noexcept { return pid > 0; }

private:
    pid_t pid = -1;
    std::string name;
};

// The output devices of the JACK type once the server is up (it takes a
// moment to start, longer on a busy machine); empty when it never came up.
inline juce::StringArray waitForJackOutputs (juce::AudioIODeviceType& type)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    juce::StringArray outputs;

    for (;;)
    {
        type.scanForDevices();
        outputs = type.getDeviceNames (false);

        if (! outputs.isEmpty() || std::chrono::steady_clock::now() > giveUp)
            return outputs;

        // Each scan opens a client of the server: not too often.
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}

// The framework counts a JACK output active once its port shows connected,
// which the server's graph shows from its next cycle on (later on a busy
// machine); past the opening, the device learns it on the message thread.
// Runs the message loop (this is the message thread) until the opened
// device has count active outputs; false when it never had them.
inline bool waitForActiveOutputs (juce::AudioIODevice& device, int count)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    while (device.getActiveOutputChannels().countNumberOfSetBits() != count)
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}
}
