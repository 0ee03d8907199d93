#pragma once

#include "session/session.h"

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
    // Takes over the list (which may be null).
    explicit EngineSyllable (StringList* phonemesToOwn) noexcept : phonemes (phonemesToOwn) {}
    ~EngineSyllable() override { strlist_free (phonemes); }

    const StringList* getPhonemes() const noexcept { return phonemes; }

private:
    StringList* phonemes;

    EngineSyllable (const EngineSyllable&) = delete;
    EngineSyllable& operator= (const EngineSyllable&) = delete;
};
