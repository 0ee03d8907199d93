#pragma once

#include <cstdint>
#include <functional>

/** The REAPER host functions that move the host's transport, looked up
    through a VST 2 host callback. Only VST 2 wrappers hand a host callback
    over, so in the VST3 and LV2 builds nothing binds and every query answers
    false; tests bind their own functions through a callback of their own. */
class HostTransportFunctions
{
public:
    /** The VST 2 host callback: opcode, index, value, pointer, option. */
    using HostCallback = std::function<intptr_t (int32_t, int32_t, intptr_t, void*, float)>;

    /** Looks up "SetEditCurPos", "Audio_IsRunning", "OnPlayButton" and
        "OnStopButton" through the host callback (opcode 0xdeadbeef, index
        0xdeadf00d, the name as pointer); 0 leaves a function unbound. */
    void bind (const HostCallback& hostCallback);

    bool canControlPlayStop() const noexcept    { return onPlayButton != nullptr && onStopButton != nullptr; }
    bool canSetPosition() const noexcept        { return setEditCurPos != nullptr; }
    bool canTellRunning() const noexcept        { return audioIsRunning != nullptr; }

    void setPosition (double seconds) const     { setEditCurPos (seconds, true, false); }
    int isAudioRunning() const                  { return audioIsRunning(); }
    void pressPlay() const                      { onPlayButton(); }
    void pressStop() const                      { onStopButton(); }

    /** Whether an executable path names REAPER: its file name, after the
        last '/', contains "reaper" in any case. */
    static bool isReaperExecutable (const char* path);

private:
    void (*setEditCurPos) (double, bool, bool) = nullptr;
    int (*audioIsRunning)() = nullptr;
    void (*onPlayButton)() = nullptr;
    void (*onStopButton)() = nullptr;
};
