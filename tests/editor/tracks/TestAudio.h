#pragma once

// Audio files made at test time: WAV by sox, MP3 by lame.

#include "support/runtool.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace lirenta::test
{
inline bool audioToolsAvailable()
{
    return juce::File ("/usr/bin/sox").existsAsFile() && juce::File ("/usr/bin/lame").existsAsFile();
}

// A 16-bit WAV made by sox: "sox -n -r rate -c channels -b 16 file" followed
// by the effects (for example "synth 1 sine 440 vol 0.5").
inline juce::File makeWav (const juce::File& folder, const juce::String& name, int rate, int channels,
                           const juce::String& effects)
{
    auto file = folder.getChildFile (name + ".wav");
    juce::StringArray command { "sox", "-n", "-r", juce::String (rate), "-c", juce::String (channels), "-b", "16",
                                file.getFullPathName() };
    command.addTokens (effects, " ", "");
    runTool (command);
    return file;
}

// The MP3 that lame makes of a WAV.
inline juce::File makeMp3 (const juce::File& wav)
{
    auto mp3 = wav.withFileExtension ("mp3");
    runTool ({ "lame", "--quiet", "-b", "128", wav.getFullPathName(), mp3.getFullPathName() });
    return mp3;
}

// The samples of a WAV as sox decodes them (interleaved, scaled to -1..1).
inline std::vector<float> soxSamples (const juce::File& wav)
{
    auto raw = wav.withFileExtension ("raw");
    runTool ({ "sox", wav.getFullPathName(), "-t", "raw", "-e", "signed-integer", "-b", "16", "-L",
               raw.getFullPathName() });
    juce::MemoryBlock bytes;
    raw.loadFileAsData (bytes);
    raw.deleteFile();
    std::vector<float> samples;
    auto* p = static_cast<const unsigned char*> (bytes.getData());

    for (size_t i = 0; i + 1 < bytes.getSize(); i += 2)
        samples.push_back ((float) (juce::int16) (p[i] | (p[i + 1] << 8)) / 32768.0f);

    return samples;
}
}
