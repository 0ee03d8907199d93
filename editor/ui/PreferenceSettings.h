#pragma once

#include <juce_core/juce_core.h>

class ApplicationServices;

/** The readers of the preferences whose dialog default and consumer default
    must agree, kept in one place: the preferences window shows what these
    return, and the parts of the program that act on the keys read them
    here. Each takes the services' settings store (null: no store, every
    key absent). Any thread. */
namespace PreferenceSettings
{
// A key of the running program's settings store (ApplicationServices'
// instance); without one every key is absent and nothing is stored.
// Message thread.
juce::String getSetting (const char* key, const char* defaultValue);
void setSetting (const char* key, const juce::var& value);

// "autosaveRename": autosaved copies go to "autosaved.l7p" beside the
// project rather than over it. An absent key counts as "1" (on); only "1"
// is on.
constexpr const char* autosaveRenameKey = "autosaveRename";
constexpr const char* autosaveRenameDefault = "1";
bool renamesAutosavedFiles (const ApplicationServices* services);

// The real-time synthesis settings, held to the ranges that the Synthesis
// Engine tab offers: frame buffer 1..15 s, silence padding 0..1 s, 1..128
// pre-rendered blocks and a note buffer of 2..10 notes (the last two read
// as integers). Absent keys give 5, 0.2, 10 and 5.
struct EngineSettings
{
    double frameBufferSize = 5.0;
    double silencePadding = 0.2;
    int prerenderedBlocks = 10;
    int realtimeNoteBufferSize = 5;

    bool operator== (const EngineSettings& o) const noexcept
    {
        return frameBufferSize == o.frameBufferSize && silencePadding == o.silencePadding
            && prerenderedBlocks == o.prerenderedBlocks && realtimeNoteBufferSize == o.realtimeNoteBufferSize;
    }
};

struct EngineSettingRange
{
    const char* key;
    const char* defaultValue;
    double minimum, maximum, step;
};

// In the tab's order: frame buffer, silence padding, pre-rendered blocks,
// note buffer.
extern const EngineSettingRange engineSettingRanges[4];

EngineSettings readEngineSettings (const ApplicationServices* services);

// "updateServerAddress": the address of the update server (an https://
// address; a http:// one only on the loopback interface). Empty by
// default: then no update check contacts anything.
constexpr const char* updateServerAddressKey = "updateServerAddress";

// "forumAddress": the address that "Go to Lirenta Forum" opens (an http://
// or https:// address). Empty by default: then the command says that none
// is set and opens nothing.
constexpr const char* forumAddressKey = "forumAddress";
}
