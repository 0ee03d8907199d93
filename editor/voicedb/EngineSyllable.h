#pragma once

#include "model/Note.h"
#include "session/session.h"

#include <memory>

// Base of the syllables an engine instance keeps of a word it is placing.
class SyllableBase
{
public:
    virtual ~SyllableBase() = default;
};

// One syllable of a word as the engine splits it: the list of its phonemes,
// owned (freed with strlist_free).
class EngineSyllable : public SyllableBase
{
public:
    // Takes over the list (which may be null: a syllable without phonemes).
    explicit EngineSyllable (StringList* phonemesToOwn) noexcept : phonemes (phonemesToOwn) {}
    ~EngineSyllable() override { strlist_free (phonemes); }

    const StringList* getPhonemes() const noexcept { return phonemes; }

    // A new engine note (freed by the caller with note_free) singing this
    // syllable for duration seconds on the note's pitch: a lyric note with a
    // copy of the phonemes, the note's sub-library when it names one, and
    // the syllable onset and coda times, the F0-detail gain (dF0Jitter) and
    // the time-warp curvature (wSylNucleus) that the note sets.
    NoteRecord* toEngineNote (double duration, const Note& note) const;

    // A new syllable holding copies of all the syllables' phonemes in order;
    // the array keeps its syllables.
    static std::unique_ptr<EngineSyllable> merge (const juce::OwnedArray<EngineSyllable>& syllables);

private:
    StringList* phonemes;

    EngineSyllable (const EngineSyllable&) = delete;
    EngineSyllable& operator= (const EngineSyllable&) = delete;
};
