#pragma once

// A VST 2 host of our own, in plain C++ over FST's types (no framework): it
// loads a VST 2 library with dlopen, calls its entry point with its own host
// callback, answers the time, process-level and vendor queries a plug-in
// asks, plays a transport of its own, opens the plug-in's editor in an X
// window, and offers REAPER's four transport functions through opcode
// 0xdeadbeef when asked to (recording every call with the thread it came
// on). One host at a time per process: the entry point calls the host
// callback before it returns the plug-in, so the callback finds its host
// through a global.

#include <pluginterfaces/fst/aeffectx.h>

#include "plugin/BlockTransport.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Vst2Host
{
public:
    struct Options
    {
        bool offerReaperFunctions = true;   // answer the four names of opcode 0xdeadbeef
        double sampleRate = 44100.0;
        int blockSize = 512;
        const char* windowTitle = "Lirenta VST 2 Test Host";
    };

    /** One call of a REAPER function the plug-in made. */
    struct Call
    {
        std::string name;
        double seconds = 0.0;       // SetEditCurPos's position
        bool flag1 = false, flag2 = false;
        std::string threadName;
        bool onAudioThread = false;
        bool onMainThread = false;
    };

    Vst2Host (const std::string& libraryPath, Options);
    ~Vst2Host();

    /** Null when the library or its entry point failed (error() says why). */
    AEffect* effect() const noexcept        { return plugin; }
    const std::string& error() const noexcept { return why; }

    intptr_t dispatch (int opcode, int index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    std::string stringOf (int opcode, int index = 0);

    /** Sample rate, block size and resume, as a host does before processing. */
    void resume();
    void suspend();

    /** Opens the plug-in's editor in a new X window (DISPLAY); false without one. */
    bool openEditor();
    void closeEditor();
    /** effEditIdle, as a host's GUI thread calls it. */
    void idle();

    /** One block of blockSize samples into the 32 outputs, on the calling
        thread; the transport moves on while it plays. Returns whether the
        transport played in this block. */
    bool processBlock();

    /** Runs blocks on a thread of its own ("vst2 audio"), paced like a sound
        card, until stopAudio. */
    void startAudio();
    void stopAudio();

    // The host's transport, as audioMasterGetTime reports it from the next
    // block on. REAPER's functions move it as REAPER would.
    BlockTransport transport;
    /** audioMasterGetCurrentProcessLevel answers offline (4), and
        Audio_IsRunning 0. */
    std::atomic<bool> renderingOffline { false };

    std::vector<std::string> lookedUpNames() const;
    std::vector<Call> calls() const;
    int processedBlocks() const noexcept    { return blocks.load(); }
    /** The last block's outputs, channel by channel. */
    std::vector<std::vector<float>> lastBlock() const;

    const Options options;

private:
    static intptr_t hostCallback (AEffect*, int opcode, int index, intptr_t value, void* ptr, float opt);
    intptr_t answer (int opcode, int index, intptr_t value, void* ptr, float opt);
    void record (Call);

    static void setEditCurPos (double seconds, bool moveView, bool seekPlay);
    static int audioIsRunning();
    static void onPlayButton();
    static void onStopButton();

    static Vst2Host* current;

    void* library = nullptr;
    AEffect* plugin = nullptr;
    std::string why;
    VstTimeInfo timeInfo {};

    std::vector<std::vector<float>> outputs;
    std::atomic<int> blocks { 0 };
    std::thread::id mainThread, audioThreadId;
    std::thread audio;
    std::atomic<bool> audioRunning { false };

    void* display = nullptr;
    unsigned long window = 0;

    mutable std::mutex lock;   // names, calls, outputs
    std::vector<std::string> names;
    std::vector<Call> recorded;
};
