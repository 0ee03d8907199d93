/*
 * Reads preferences from the services' settings store, using each key's default when there is no
 * store. It clamps the synthesis settings to their ranges, so the preferences window and the
 * engine see the same numbers.
 */
#include "ui/PreferenceSettings.h"

#include "model/ScoreImport.h"
#include "ui/ApplicationServices.h"

#include <cmath>

namespace PreferenceSettings
{
// readEngineSettings indexes this table by position 0 to 3, so the order must stay as the header
// describes it.
const EngineSettingRange engineSettingRanges[4] = {
    { "engineFrameBufferSize", "5", 1.0, 15.0, 0.1 },
    { "engineSilencePadding", "0.2", 0.0, 1.0, 0.01 },
    { "enginePrerenderedBlocks", "10", 1.0, 128.0, 1.0 },
    { "engineRealtimeNoteBufferSize", "5", 2.0, 10.0, 1.0 },
};

namespace
{
juce::String read (const ApplicationServices* services, const char* key, const char* defaultValue)
{
    return services != nullptr ? services->getSetting (key, defaultValue) : juce::String (defaultValue);
}

double readNumber (const ApplicationServices* services, const EngineSettingRange& r)
{
    auto value = read (services, r.key, r.defaultValue).getDoubleValue();

    // Infinite or NaN text falls back to the default before clamping. Non-numeric text parses to 0
    // and is clamped instead, so "abc" for the frame buffer gives 1.0.
    if (! std::isfinite (value))
        value = juce::String (r.defaultValue).getDoubleValue();

    return juce::jlimit (r.minimum, r.maximum, value);
}

int readInteger (const ApplicationServices* services, const EngineSettingRange& r)
{
    // Whatever parseDecimalInt returns is clamped to the table's bounds, cast to int: 500
    // pre-rendered blocks becomes 128, and 0 becomes 1.
    return juce::jlimit ((int) r.minimum, (int) r.maximum, parseDecimalInt (read (services, r.key, r.defaultValue)));
}
}

juce::String getSetting (const char* key, const char* defaultValue)
{
    return read (ApplicationServices::getInstance(), key, defaultValue);
}

void setSetting (const char* key, const juce::var& value)
{
    if (auto* services = ApplicationServices::getInstance())
        services->setSetting (key, value);
}

bool renamesAutosavedFiles (const ApplicationServices* services)
{
    // Only the exact text "1" turns renaming on; "true" or "yes" turn it off.
    return read (services, autosaveRenameKey, autosaveRenameDefault) == "1";
}

EngineSettings readEngineSettings (const ApplicationServices* services)
{
    EngineSettings s;
    s.frameBufferSize = readNumber (services, engineSettingRanges[0]);
    s.silencePadding = readNumber (services, engineSettingRanges[1]);
    s.prerenderedBlocks = readInteger (services, engineSettingRanges[2]);
    s.realtimeNoteBufferSize = readInteger (services, engineSettingRanges[3]);
    return s;
}
}
