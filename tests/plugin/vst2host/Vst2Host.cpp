/*
 * Loads a VST 2 library with dlopen, creates the effect through VSTPluginMain and drives it as a
 * small host: dispatcher calls set it up and open its editor in an X11 window, and a background
 * thread calls processReplacing at the block rate. The plug-in's callbacks go to a static function
 * that forwards them to the most recently constructed host in current, and destroying a host
 * clears it. Lookups of the four REAPER function names are recorded, and when offerReaperFunctions
 * is set they are answered with static functions that record the thread each call ran on and move
 * the host's transport. audioMasterGetTime reports that transport's block position and playing
 * state. One mutex guards the recorded names, the calls and the last output block, which other
 * threads read.
 */
#include "Vst2Host.h"

#include "ui/DisplaySetup.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <pthread.h>

namespace
{
// The opcode and index pair that marks a function lookup by name; the plug-in must send exactly
// this pair.
constexpr int reaperLookUp = (int) 0xdeadbeef;
constexpr int reaperLookUpIndex = (int) 0xdeadf00d;

std::string threadName()
{
    // The zeroed buffer leaves the name empty if pthread_getname_np fails.
    char name[32] = {};
    pthread_getname_np (pthread_self(), name, sizeof (name));
    return name;
}

using EntryPoint = AEffect* (*) (audioMasterCallback);
}

Vst2Host* Vst2Host::current = nullptr;

Vst2Host::Vst2Host (const std::string& libraryPath, Options o)
    : options (o), mainThread (std::this_thread::get_id())
{
    // The output block is sized before loading so that lastBlock has 32 channels even if no block
    // ever ran.
    outputs.assign (32, std::vector<float> ((size_t) options.blockSize));
    // current is set before the entry point and effOpen run, since the plug-in may call back
    // during its own creation.
    current = this;

    // RTLD_NOW resolves every symbol at load time, so a missing symbol fails here instead of
    // mid-test; RTLD_LOCAL keeps the library's symbols out of the global scope.
    library = dlopen (libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        why = dlerror();
        return;
    }
    auto entry = reinterpret_cast<EntryPoint> (dlsym (library, "VSTPluginMain"));
    if (entry == nullptr)
    {
        why = "no VSTPluginMain";
        return;
    }
    plugin = entry (&Vst2Host::hostCallback);
    if (plugin == nullptr || plugin->magic != kEffectMagic)
    {
        why = "the entry point returned no plug-in";
        // Resetting plugin turns every later dispatch and the destructor's close sequence into
        // no-ops.
        plugin = nullptr;
        return;
    }
    dispatch (effOpen);
}

Vst2Host::~Vst2Host()
{
    // The audio thread is stopped first so that no processReplacing overlaps the close; the
    // library is unloaded last because the plug-in's code lives in it.
    stopAudio();
    if (plugin != nullptr)
    {
        closeEditor();
        suspend();
        dispatch (effClose);
        plugin = nullptr;
    }
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
    if (library != nullptr)
        dlclose (library);
    current = nullptr;
}

intptr_t Vst2Host::dispatch (int opcode, int index, intptr_t value, void* ptr, float opt)
{
    // Without a plug-in every dispatch answers 0, so queries after a failed load read as 0 or an
    // empty string.
    return plugin != nullptr ? plugin->dispatcher (plugin, opcode, index, value, ptr, opt) : 0;
}

std::string Vst2Host::stringOf (int opcode, int index)
{
    char text[256] = {};
    dispatch (opcode, index, 0, text);
    return text;
}

void Vst2Host::resume()
{
    // Sample rate and block size are set before effMainsChanged 1 switches processing on.
    dispatch (effSetSampleRate, 0, 0, nullptr, (float) options.sampleRate);
    dispatch (effSetBlockSize, 0, options.blockSize);
    dispatch (effMainsChanged, 0, 1);
}

void Vst2Host::suspend()
{
    dispatch (effMainsChanged, 0, 0);
}

bool Vst2Host::openEditor()
{
    // The window manager's atoms, which a bare X server lacks.
    lirenta::prepareDisplayForWindows();
    // The display is opened once and reused by later editor openings.
    if (display == nullptr)
        display = XOpenDisplay (nullptr);
    auto* d = static_cast<Display*> (display);
    if (d == nullptr)
        return false;

    ERect* rect = nullptr;
    dispatch (effEditGetRect, 0, 0, &rect);
    // A plug-in that gives no rectangle gets a 360 by 180 window.
    const int w = rect != nullptr ? rect->right - rect->left : 360;
    const int h = rect != nullptr ? rect->bottom - rect->top : 180;

    window = XCreateSimpleWindow (d, DefaultRootWindow (d), 40, 40, (unsigned) w, (unsigned) h, 0, 0, 0);
    XStoreName (d, window, options.windowTitle);
    XMapWindow (d, window);
    XFlush (d);
    return dispatch (effEditOpen, 0, 0, reinterpret_cast<void*> (window)) != 0;
}

void Vst2Host::closeEditor()
{
    // Returning when no window is open lets the destructor call this whether or not the editor was
    // opened.
    if (window == 0)
        return;
    dispatch (effEditClose);
    XDestroyWindow (static_cast<Display*> (display), window);
    XFlush (static_cast<Display*> (display));
    window = 0;
}

void Vst2Host::idle()
{
    dispatch (effEditIdle);
}

bool Vst2Host::processBlock()
{
    // Fresh zeroed buffers each block mean a channel the plug-in leaves unwritten reads as
    // silence.
    std::vector<std::vector<float>> out (32, std::vector<float> ((size_t) options.blockSize, 0.0f));
    std::vector<float*> channels;
    for (auto& c : out)
        channels.push_back (c.data());
    float* noInputs[1] = { nullptr };

    // processReplacing runs between beginBlock and endBlock, so an audioMasterGetTime asked during
    // the call reads the transport's block fields inside that bracket.
    transport.beginBlock();
    plugin->processReplacing (plugin, noInputs, channels.data(), options.blockSize);
    const bool played = transport.endBlock (options.blockSize);
    ++blocks;

    {
        const std::lock_guard<std::mutex> l (lock);
        // The block is swapped in under the lock, so lastBlock on another thread sees a whole
        // block, never one half-written.
        outputs = std::move (out);
    }
    return played;
}

void Vst2Host::startAudio()
{
    audioRunning = true;
    audio = std::thread ([this] {
        pthread_setname_np (pthread_self(), "vst2 audio");
        audioThreadId = std::this_thread::get_id();
        // The period is truncated to whole microseconds: 256 samples at 44100 Hz give 5804.
        const auto period = std::chrono::microseconds ((int64_t) (1.0e6 * options.blockSize / options.sampleRate));
        auto next = std::chrono::steady_clock::now();
        while (audioRunning)
        {
            processBlock();
            // Taking the later of the next slot and one period before now limits catching up:
            // after a long stall the loop runs about two blocks back to back instead of one for
            // every missed period.
            next = std::max (next + period, std::chrono::steady_clock::now() - period);
            std::this_thread::sleep_until (next);
        }
    });
}

void Vst2Host::stopAudio()
{
    audioRunning = false;
    // The joinable check means a second call, such as the destructor's after a test's own
    // stopAudio, joins nothing.
    if (audio.joinable())
        audio.join();
}

std::vector<std::string> Vst2Host::lookedUpNames() const
{
    const std::lock_guard<std::mutex> l (lock);
    return names;
}

std::vector<Vst2Host::Call> Vst2Host::calls() const
{
    const std::lock_guard<std::mutex> l (lock);
    return recorded;
}

std::vector<std::vector<float>> Vst2Host::lastBlock() const
{
    const std::lock_guard<std::mutex> l (lock);
    return outputs;
}

void Vst2Host::record (Call c)
{
    c.threadName = threadName();
    // Before startAudio, audioThreadId holds a default id, which equals no running thread, so no
    // call counts as on the audio thread.
    c.onAudioThread = std::this_thread::get_id() == audioThreadId;
    c.onMainThread = std::this_thread::get_id() == mainThread;
    const std::lock_guard<std::mutex> l (lock);
    recorded.push_back (std::move (c));
}

//==============================================================================
// REAPER's functions, as this host hands them over: they move its transport.
void Vst2Host::setEditCurPos (double seconds, bool moveView, bool seekPlay)
{
    // The plug-in calls these through plain function pointers, so they reach the host only through
    // current. The position is rounded to the nearest sample: 12.5 s at 44100 Hz gives 551250.
    current->record ({ "SetEditCurPos", seconds, moveView, seekPlay });
    current->transport.position = (int64_t) (seconds * current->options.sampleRate + 0.5);
}

int Vst2Host::audioIsRunning()
{
    current->record ({ "Audio_IsRunning" });
    // Audio_IsRunning answers 0 while rendering offline and 1 otherwise.
    return current->renderingOffline ? 0 : 1;
}

void Vst2Host::onPlayButton()
{
    current->record ({ "OnPlayButton" });
    current->transport.playing = true;
}

void Vst2Host::onStopButton()
{
    current->record ({ "OnStopButton" });
    current->transport.playing = false;
}

//==============================================================================
intptr_t Vst2Host::hostCallback (AEffect*, int opcode, int index, intptr_t value, void* ptr, float opt)
{
    // With no host alive every callback answers 0.
    return current != nullptr ? current->answer (opcode, index, value, ptr, opt) : 0;
}

intptr_t Vst2Host::answer (int opcode, int index, intptr_t, void* ptr, float)
{
    if (opcode == reaperLookUp && index == reaperLookUpIndex && ptr != nullptr)
    {
        const std::string name (static_cast<const char*> (ptr));
        {
            const std::lock_guard<std::mutex> l (lock);
            // The name is recorded before the offer is checked, so lookups are visible even when
            // every one is refused with 0.
            names.push_back (name);
        }
        if (! options.offerReaperFunctions)
            return 0;
        if (name == "SetEditCurPos")    return reinterpret_cast<intptr_t> (&Vst2Host::setEditCurPos);
        if (name == "Audio_IsRunning")  return reinterpret_cast<intptr_t> (&Vst2Host::audioIsRunning);
        if (name == "OnPlayButton")     return reinterpret_cast<intptr_t> (&Vst2Host::onPlayButton);
        if (name == "OnStopButton")     return reinterpret_cast<intptr_t> (&Vst2Host::onStopButton);
        return 0;
    }

    switch (opcode)
    {
        case audioMasterVersion:        return kVstVersion;
        case audioMasterGetSampleRate:  return (intptr_t) options.sampleRate;
        case audioMasterGetBlockSize:   return options.blockSize;
        case audioMasterGetCurrentProcessLevel:
            return renderingOffline ? kVstProcessLevelOffline : kVstProcessLevelRealtime;
        // timeInfo is a member because the plug-in keeps the returned pointer; each request
        // overwrites it.
        case audioMasterGetTime:
        {
            // Written on the thread that asks (the audio thread, in a block).
            timeInfo = {};
            timeInfo.samplePos = (double) transport.blockPosition;
            timeInfo.sampleRate = options.sampleRate;
            timeInfo.tempo = 120.0;
            timeInfo.timeSigNumerator = 4;
            timeInfo.timeSigDenominator = 4;
            timeInfo.flags = kVstTempoValid | kVstTimeSigValid | (transport.blockPlaying ? kVstTransportPlaying : 0);
            return reinterpret_cast<intptr_t> (&timeInfo);
        }
        case audioMasterGetVendorString:
            std::strcpy (static_cast<char*> (ptr), "Lirenta");
            return 1;
        case audioMasterGetProductString:
            std::strcpy (static_cast<char*> (ptr), "Lirenta VST 2 Test Host");
            return 1;
        case audioMasterGetVendorVersion:
            return 1;
        // Every opcode this host does not handle answers 0.
        default:
            return 0;
    }
}
