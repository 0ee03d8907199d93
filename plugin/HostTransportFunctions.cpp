/*
 * Binds the host's transport functions by name through its host callback, and tells from an
 * executable path whether the host is REAPER.
 */
#include "HostTransportFunctions.h"

#include <cctype>
#include <cstring>
#include <string>

namespace
{
template <typename Function>
Function lookUp (const HostTransportFunctions::HostCallback& hostCallback, const char* name)
{
    // The callback's return value is taken as the function's address; a return of 0 becomes a null
    // pointer, so the matching can... query answers false.
    const auto address = hostCallback ((int32_t) 0xdeadbeef, (int32_t) 0xdeadf00d, 0,
                                       const_cast<char*> (name), 0.0f);
    return reinterpret_cast<Function> (address);
}
}

void HostTransportFunctions::bind (const HostCallback& hostCallback)
{
    if (! hostCallback)
        return;
    setEditCurPos  = lookUp<decltype (setEditCurPos)>  (hostCallback, "SetEditCurPos");
    audioIsRunning = lookUp<decltype (audioIsRunning)> (hostCallback, "Audio_IsRunning");
    onPlayButton   = lookUp<decltype (onPlayButton)>   (hostCallback, "OnPlayButton");
    onStopButton   = lookUp<decltype (onStopButton)>   (hostCallback, "OnStopButton");
}

bool HostTransportFunctions::isReaperExecutable (const char* path)
{
    if (path == nullptr)
        return false;
    const char* slash = std::strrchr (path, '/');
    // Only the file name after the last '/' is tested, so "reaper" in a folder name does not
    // count.
    std::string name (slash != nullptr ? slash + 1 : path);
    for (auto& ch : name)
        ch = (char) std::tolower ((unsigned char) ch);
    return name.find ("reaper") != std::string::npos;
}
