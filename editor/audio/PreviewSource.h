#pragma once

#include "audio/SoundFontSampler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

/** The note preview: a sampled instrument that sounds a pitch at once when
    the user plays a key or places a note. One note sounds at a time; a new
    pitch releases the one before, and a note releases itself after one
    second of playing.

    Threads: loadSoundFont, noteOn, noteOff, setVolume and previewNote run
    on the message thread, the audio source side on the audio thread; the
    note, its velocity, its elapsed time and the volume are atomics, the
    sampler guards its own voices. */
class PreviewSource : public juce::AudioSource
{
public:
    PreviewSource();
    ~PreviewSource() override;

    // Replaces the sound by the sound font's preset at the subsound index
    // (its n-th in bank and program order). A missing or unreadable file
    // leaves the preview silent; nothing is reported.
    void loadSoundFont (const juce::File& file, int subsoundIndex);

    // The same pitch as the sounding note does nothing; another sounding
    // note is released first.
    void noteOn (int note, float velocity);
    void noteOff();
    void setVolume (float newVolume) noexcept { volume = newVolume; }

    // The shell's preview request: a start with a volume of 0 or less does
    // nothing (not even releasing the sounding note); otherwise the volume
    // is taken and the pitch starts with velocity 0.5. A stop releases the
    // sounding note.
    void previewNote (bool start, int pitch, double volumeSetting);

    int getCurrentNote() const noexcept { return currentNote.load(); }
    float getVolume() const noexcept { return volume.load(); }

    // The file for the "previewSoundFont" setting: the name inside the
    // application folder; the default name with no such file there gives
    // the system's General MIDI font (defaultSoundFont).
    static juce::File resolveSoundFont (const juce::String& settingValue, const juce::File& applicationFolder);
    static juce::File defaultSoundFont();
    static constexpr const char* defaultSoundFontName = "preview-sound.sf2";
    // The "previewSubsound" setting as an index (empty or text: 0).
    static int parseSubsound (const juce::String& settingValue);

    //==============================================================================
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    // A note releases itself after this long.
    static constexpr float noteSeconds = 1.0f;

private:
    SoundFontSampler sampler;
    std::atomic<int> currentNote { -1 };
    std::atomic<float> currentVelocity { 0.0f };
    std::atomic<float> elapsed { 0.0f };
    std::atomic<float> secondsPerSample { 1.0f / 44100.0f };
    std::atomic<float> volume { 1.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewSource)
};
