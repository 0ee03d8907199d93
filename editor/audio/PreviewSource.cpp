/*
 * Plays one previewed pitch at a time through a sound font sampler: the message thread starts and
 * stops notes, and the audio thread renders the sampler, times the sounding note and applies the
 * volume. The two sides share only the atomics; currentNote of -1 means nothing sounds, and
 * prepareToPlay sets the rate that note timing uses.
 */
#include "audio/PreviewSource.h"

PreviewSource::PreviewSource() = default;
PreviewSource::~PreviewSource() = default;

void PreviewSource::loadSoundFont (const juce::File& file, int subsoundIndex)
{
    // An empty or absent file clears the sampler, so the empty file that resolveSoundFont gives
    // for an empty setting silences the preview.
    if (file.getFileName().isEmpty() || ! file.existsAsFile())
    {
        sampler.clear();
        return;
    }

    sampler.loadSoundFont (file, subsoundIndex);
}

void PreviewSource::noteOn (int note, float velocity)
{
    const int sounding = currentNote.load();

    if (note == sounding)
        return;

    // currentNote stays -1 while the old note is released and elapsed is reset, so the audio
    // thread does not time or release a note against a counter that is being reset.
    if (sounding >= 0)
    {
        sampler.noteOff (sounding);
        currentNote = -1;
    }

    elapsed = 0.0f;
    currentVelocity = velocity;
    sampler.noteOn (note, velocity);
    currentNote = note;
}

void PreviewSource::noteOff()
{
    const int sounding = currentNote.exchange (-1);

    if (sounding >= 0)
        sampler.noteOff (sounding);
}

void PreviewSource::previewNote (bool start, int pitch, double volumeSetting)
{
    if (! start)
    {
        noteOff();
        return;
    }

    // Written as a negation so that a NaN volume is refused along with 0 or less.
    if (! (volumeSetting > 0.0))
        return;

    setVolume ((float) volumeSetting);
    noteOn (pitch, 0.5f);
}

juce::File PreviewSource::defaultSoundFont()
{
    // Debian's timgm6mb-soundfont.
    return juce::File ("/usr/share/sounds/sf2/TimGM6mb.sf2");
}

juce::File PreviewSource::resolveSoundFont (const juce::String& settingValue, const juce::File& applicationFolder)
{
    if (settingValue.isEmpty())
        return {};

    const auto file = applicationFolder.getChildFile (settingValue);

    if (settingValue == defaultSoundFontName && ! file.existsAsFile())
        return defaultSoundFont();

    return file;
}

int PreviewSource::parseSubsound (const juce::String& settingValue)
{
    return settingValue.trim().getIntValue();
}

void PreviewSource::prepareToPlay (int, double sampleRate)
{
    if (sampleRate > 0.0)
    {
        sampler.setSampleRate (sampleRate);
        secondsPerSample = (float) (1.0 / sampleRate);
    }
}

void PreviewSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    auto& buffer = *info.buffer;
    sampler.render (buffer, info.startSample, info.numSamples);

    const int note = currentNote.load();

    if (note >= 0)
    {
        // Each block adds numSamples / rate seconds: at 44100 Hz a 512-sample block adds about
        // 0.0116 s, so the release comes on the 87th block, at about 1.01 s.
        const float now = elapsed.load() + (float) info.numSamples * secondsPerSample.load();
        elapsed = now;

        // The note is still remembered after its release: the same pitch
        // does not sound again until another note or an off.
        if (now > noteSeconds)
            sampler.noteOff (note);
    }

    const float gain = volume.load();

    if (gain != 1.0f)
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.applyGain (c, info.startSample, info.numSamples, gain);
}
