#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** A SoundFont 2 sampler for single preview notes: 128 voices, one sound
    font, notes on and off on MIDI channel 1 (released with the preset's own
    release), rendered at the rate it was prepared for. It wraps the
    system's libfluidsynth with reverb and chorus off.

    The subsound index picks the n-th preset of the sound font in (bank,
    program) order: 0 is the lowest bank's lowest program; an index below 0
    or beyond the presets keeps the synthesiser's default (bank 0, program
    0 when the font has it).

    Threads: loadSoundFont, clear and setSampleRate build the new
    synthesiser outside the lock and only swap it in under it; noteOn,
    noteOff and render hold the lock for one call each, so the audio thread
    never waits for a file to load. */
class SoundFontSampler
{
public:
    SoundFontSampler();
    ~SoundFontSampler();

    // Replaces the sounds by the font's preset at the subsound index; false
    // (and no sound) when the file is missing, a folder or not a sound font.
    bool loadSoundFont (const juce::File& file, int subsoundIndex);
    // No sound.
    void clear();
    bool hasSound() const;

    // Rebuilds the synthesiser (and reloads the font) when the rate changes.
    void setSampleRate (double rate);
    double getSampleRate() const noexcept { return sampleRate; }

    // velocity 0..1.
    void noteOn (int note, float velocity);
    void noteOff (int note);
    // Replaces the region with the sampler's output (silence without a
    // sound font); a mono buffer gets both channels in one, further
    // channels a copy of the right.
    void render (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    struct Preset
    {
        int bank = 0, program = 0;
        juce::String name;
    };
    // The presets of a sound font file in (bank, program) order; empty when
    // it cannot be read.
    static juce::Array<Preset> listPresets (const juce::File& file);

private:
    struct Engine;
    static std::unique_ptr<Engine> makeEngine (double rate, const juce::File& file, int subsoundIndex);
    void swapIn (std::unique_ptr<Engine> engine);

    std::unique_ptr<Engine> engine;
    juce::CriticalSection lock;
    juce::File fontFile;
    int subsound = -1;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoundFontSampler)
};
