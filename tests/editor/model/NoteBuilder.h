#pragma once

// The note builder shared by the model tests.
#include "model/Note.h"

// A new note with the given values (the caller or a track takes it).
inline Note* makeNote (juce::int64 onset, juce::int64 duration, int pitch = 60, const juce::String& lyric = {})
{
    auto* n = new Note();
    n->onset = onset;
    n->duration = duration;
    n->pitch = pitch;
    n->lyric = lyric;
    return n;
}
