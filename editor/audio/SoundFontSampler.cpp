/*
 * Plays SoundFont presets through libfluidsynth. makeEngine builds a complete Engine: settings,
 * synth, the loaded font and its sorted preset list. swapIn then exchanges it for the live one
 * under the lock, and the previous Engine is destroyed after the lock is released. noteOn, noteOff
 * and render each take the lock, and do nothing or write silence while no engine is installed.
 * fontFile, subsound and sampleRate remember the last load so that setSampleRate can rebuild the
 * engine.
 */
#include "audio/SoundFontSampler.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int channel = 0;   // MIDI channel 1
constexpr int polyphony = 128;

// libfluidsynth reports a file it cannot read on stderr; the caller
// reports (or, for the preview, keeps quiet about) failures itself.
void quietLibrary()
{
    // The static initialiser runs once per process and removes the library's log handler for every
    // level; both the constructor and listPresets call this.
    static const bool done = []
    {
        for (int level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG })
            fluid_set_log_function (level, nullptr, nullptr);
        return true;
    }();
    juce::ignoreUnused (done);
}

// A RIFF file of form "sfbk": anything else is not handed to the library
// (which would report it on the console).
bool isSoundFontFile (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    juce::FileInputStream in (file);
    char head[12] = {};

    // Checks the 12-byte header: bytes 0 to 3 must read RIFF and bytes 8 to 11 sfbk; bytes 4 to 7
    // are not checked.
    return in.openedOk() && in.read (head, 12) == 12 && std::memcmp (head, "RIFF", 4) == 0
        && std::memcmp (head + 8, "sfbk", 4) == 0;
}
}

struct SoundFontSampler::Engine
{
    // The synth is deleted before the settings it was made from, and null members of a half-built
    // engine are skipped, so makeEngine may return at any step.
    ~Engine()
    {
        if (synth != nullptr)
            delete_fluid_synth (synth);

        if (settings != nullptr)
            delete_fluid_settings (settings);
    }

    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int fontId = -1;
    std::vector<Preset> presets;
};

SoundFontSampler::SoundFontSampler()
{
    quietLibrary();
}

SoundFontSampler::~SoundFontSampler() = default;

std::unique_ptr<SoundFontSampler::Engine> SoundFontSampler::makeEngine (double rate, const juce::File& file,
                                                                       int subsoundIndex)
{
    if (! isSoundFontFile (file))
        return {};

    // Each early return below drops e, whose destructor frees whatever was created so far.
    auto e = std::make_unique<Engine>();
    e->settings = new_fluid_settings();

    if (e->settings == nullptr)
        return {};

    fluid_settings_setnum (e->settings, "synth.sample-rate", rate);
    fluid_settings_setint (e->settings, "synth.polyphony", polyphony);
    fluid_settings_setint (e->settings, "synth.reverb.active", 0);
    fluid_settings_setint (e->settings, "synth.chorus.active", 0);
    fluid_settings_setint (e->settings, "synth.audio-channels", 1);
    // The library's default gain (0.2) leaves a single note near -35 dBFS.
    fluid_settings_setnum (e->settings, "synth.gain", 1.0);
    e->synth = new_fluid_synth (e->settings);

    if (e->synth == nullptr)
        return {};

    // The final 1 asks the library to reset presets after loading; FLUID_FAILED leaves no usable
    // engine.
    e->fontId = fluid_synth_sfload (e->synth, file.getFullPathName().toRawUTF8(), 1);

    if (e->fontId == FLUID_FAILED)
        return {};

    if (auto* font = fluid_synth_get_sfont_by_id (e->synth, e->fontId))
    {
        fluid_sfont_iteration_start (font);

        while (auto* p = fluid_sfont_iteration_next (font))
            e->presets.push_back ({ fluid_preset_get_banknum (p), fluid_preset_get_num (p),
                                    juce::String::fromUTF8 (fluid_preset_get_name (p)) });
    }

    // stable_sort keeps the library's iteration order among presets with equal bank and program,
    // so an index picks the same preset each time the same file loads.
    std::stable_sort (e->presets.begin(), e->presets.end(), [] (const Preset& a, const Preset& b)
                      { return a.bank != b.bank ? a.bank < b.bank : a.program < b.program; });

    // With presets (0,0), (0,5) and (128,0), index 1 selects bank 0 program 5; index 3 or -1
    // selects nothing here.
    if (subsoundIndex >= 0 && subsoundIndex < (int) e->presets.size())
    {
        const auto& p = e->presets[(size_t) subsoundIndex];
        fluid_synth_program_select (e->synth, channel, e->fontId, p.bank, p.program);
    }

    return e;
}

void SoundFontSampler::swapIn (std::unique_ptr<Engine> newEngine)
{
    {
        const juce::ScopedLock sl (lock);
        std::swap (engine, newEngine);
    }
    // The old synthesiser goes outside the lock.
}

bool SoundFontSampler::loadSoundFont (const juce::File& file, int subsoundIndex)
{
    // The old engine goes first, so notes and render find no engine, and give silence, while the
    // file loads; fontFile is kept even when loading fails.
    swapIn ({});
    fontFile = file;
    subsound = subsoundIndex;
    auto e = makeEngine (sampleRate, file, subsoundIndex);
    const bool loaded = e != nullptr;
    swapIn (std::move (e));
    return loaded;
}

void SoundFontSampler::clear()
{
    fontFile = juce::File();
    swapIn ({});
}

bool SoundFontSampler::hasSound() const
{
    const juce::ScopedLock sl (lock);
    return engine != nullptr;
}

void SoundFontSampler::setSampleRate (double rate)
{
    // A zero or negative rate is ignored, and an unchanged rate leaves the engine as it is.
    if (rate <= 0.0 || rate == sampleRate)
        return;

    sampleRate = rate;

    // Without a remembered font only the rate is kept for the next load; a failed rebuild leaves
    // no engine.
    if (fontFile != juce::File())
        swapIn (makeEngine (rate, fontFile, subsound));
}

void SoundFontSampler::noteOn (int note, float velocity)
{
    const juce::ScopedLock sl (lock);

    // Notes outside 0..127 are ignored. Velocity maps to 1..127: 0.5 gives 64 and 0.0 gives 1, so
    // a note-on never carries velocity 0.
    if (engine != nullptr && note >= 0 && note < 128)
        fluid_synth_noteon (engine->synth, channel, note,
                            juce::jlimit (1, 127, juce::roundToInt (velocity * 127.0f)));
}

void SoundFontSampler::noteOff (int note)
{
    const juce::ScopedLock sl (lock);

    if (engine != nullptr && note >= 0 && note < 128)
        fluid_synth_noteoff (engine->synth, channel, note);
}

void SoundFontSampler::render (juce::AudioBuffer<float>& buffer, int start, int n)
{
    const int channels = buffer.getNumChannels();

    // With no channels or no samples nothing is written, not even silence.
    if (channels == 0 || n <= 0)
        return;

    // Both pointers start at start; the library writes n frames with a stride of 1 into each.
    float* left = buffer.getWritePointer (0, start);
    float* right = channels > 1 ? buffer.getWritePointer (1, start) : nullptr;
    bool rendered = false;

    {
        const juce::ScopedLock sl (lock);

        if (engine != nullptr)
        {
            // A mono buffer: both channels go to the one (the right wins;
            // a preview note sits in the middle).
            fluid_synth_write_float (engine->synth, n, left, 0, 1, right != nullptr ? right : left, 0, 1);
            rendered = true;
        }
    }

    if (! rendered)
    {
        buffer.clear (start, n);
        return;
    }

    // Channels from the third on copy channel 1, which exists whenever this loop runs.
    for (int c = 2; c < channels; ++c)
        buffer.copyFrom (c, start, buffer, 1, start, n);
}

juce::Array<SoundFontSampler::Preset> SoundFontSampler::listPresets (const juce::File& file)
{
    quietLibrary();
    juce::Array<Preset> list;

    // The rate only builds a throwaway engine; -1 selects no preset, and the engine is freed when
    // the block ends.
    if (auto e = makeEngine (44100.0, file, -1))
        for (const auto& p : e->presets)
            list.add (p);

    return list;
}
