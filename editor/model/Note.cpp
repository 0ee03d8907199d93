/*
 * Implements the unset-aware note settings and the pending-edit copy of a note. NoteProperties and
 * DBDefaults walk their floats through static member-pointer tables, so each constructor, merge,
 * fill and comparison handles every listed field in one loop. NaN marks a value as unset, which is
 * why comparisons go through isUnset and sameFloat rather than plain ==. fromDBDefaults layers a
 * voice's defaults over the optional built-in values. A Note copies its values without its pending
 * edit; getPendingEdit creates that copy, and commitPendingEdit folds it back through operator=,
 * which then deletes it.
 */
#include "Note.h"

#include <cstring>

float unsetValue() noexcept
{
    const juce::uint32 bits = 0xFFC00000u;
    float f;
    // memcpy reinterprets the bit pattern as a float without breaking the aliasing rules that a
    // pointer cast would.
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

//==============================================================================
float NoteProperties::* const NoteProperties::floatFields[NoteProperties::numFloats] = {
    &NoteProperties::tF0Offset, &NoteProperties::tF0Left, &NoteProperties::tF0Right,
    &NoteProperties::dF0Left, &NoteProperties::dF0Right, &NoteProperties::tF0VbrStart,
    &NoteProperties::tF0VbrLeft, &NoteProperties::tF0VbrRight, &NoteProperties::dF0Vbr,
    &NoteProperties::pF0Vbr, &NoteProperties::fF0Vbr, &NoteProperties::dF0Jitter,
    &NoteProperties::tNoteOffset, &NoteProperties::tSylOnset, &NoteProperties::tSylCoda,
    &NoteProperties::wSylNucleus
};

NoteProperties::NoteProperties() noexcept
{
    // A float missing from floatFields would not be set here, nor merged or compared by the loops
    // below.
    for (auto field : floatFields)
        this->*field = unsetValue();
}

bool NoteProperties::setIfGiven (NoteProperties given) noexcept
{
    bool changed = false;

    for (auto field : floatFields)
    {
        // For example, with current unset and g = 0.07, NaN == 0.07 is false, so 0.07 is taken and
        // changed becomes true; an unset g is skipped.
        const float g = given.*field;
        float& current = this->*field;

        // An unset current value compares unequal to anything.
        if (! isUnset (g) && ! (current == g))
        {
            current = g;
            changed = true;
        }
    }

    return changed;
}

bool NoteProperties::fillUnset (NoteProperties defaults) noexcept
{
    bool changed = false;

    for (auto field : floatFields)
    {
        if (isUnset (this->*field) && ! isUnset (defaults.*field))
        {
            this->*field = defaults.*field;
            changed = true;
        }
    }

    return changed;
}

NoteProperties NoteProperties::fromDBDefaults (DBDefaults defaults, bool withBuiltIns)
{
    NoteProperties p;

    if (withBuiltIns)
    {
        p.tF0Offset = 0.0f;
        p.tF0Left = 0.07f;
        p.tF0Right = 0.07f;
        p.dF0Left = 0.0f;
        p.dF0Right = 0.0f;
        p.tF0VbrStart = 0.25f;
        p.tF0VbrLeft = 0.15f;
        p.tF0VbrRight = 0.15f;
        p.dF0Vbr = 0.025f;
        p.pF0Vbr = 0.0f;
        p.fF0Vbr = 5.5f;
        p.dF0Jitter = 1.0f;
        p.tNoteOffset = 0.0f;
        p.tSylOnset = 0.0f;
        p.tSylCoda = 0.0f;
        p.wSylNucleus = 0.0f;
    }

    // Only these ten fields have a voice default; tF0Offset, pF0Vbr, tNoteOffset, tSylOnset,
    // tSylCoda and wSylNucleus keep their built-in value or stay unset.
    const std::pair<float NoteProperties::*, float DBDefaults::*> taken[] = {
        { &NoteProperties::tF0Left, &DBDefaults::tF0Left },
        { &NoteProperties::tF0Right, &DBDefaults::tF0Right },
        { &NoteProperties::dF0Left, &DBDefaults::dF0Left },
        { &NoteProperties::dF0Right, &DBDefaults::dF0Right },
        { &NoteProperties::tF0VbrStart, &DBDefaults::tF0VbrStart },
        { &NoteProperties::tF0VbrLeft, &DBDefaults::tF0VbrLeft },
        { &NoteProperties::tF0VbrRight, &DBDefaults::tF0VbrRight },
        { &NoteProperties::dF0Vbr, &DBDefaults::dF0Vbr },
        { &NoteProperties::fF0Vbr, &DBDefaults::fF0Vbr },
        { &NoteProperties::dF0Jitter, &DBDefaults::dF0Jitter },
    };

    for (const auto& t : taken)
        if (! isUnset (defaults.*(t.second)))
            p.*(t.first) = defaults.*(t.second);

    return p;
}

static bool sameFloat (float a, float b) noexcept
{
    // Under ==, NaN never equals itself, so two unset values would otherwise count as different.
    return isUnset (a) ? isUnset (b) : a == b;
}

bool NoteProperties::isSameAs (const NoteProperties& other) const noexcept
{
    if (sublib != other.sublib)
        return false;

    for (auto field : floatFields)
        if (! sameFloat (this->*field, other.*field))
            return false;

    return true;
}

//==============================================================================
float DBDefaults::* const DBDefaults::floatFields[DBDefaults::numFloats] = {
    &DBDefaults::tension, &DBDefaults::breathiness, &DBDefaults::gender,
    &DBDefaults::tF0Left, &DBDefaults::tF0Right, &DBDefaults::dF0Left, &DBDefaults::dF0Right,
    &DBDefaults::tF0VbrStart, &DBDefaults::tF0VbrLeft, &DBDefaults::tF0VbrRight,
    &DBDefaults::dF0Vbr, &DBDefaults::fF0Vbr, &DBDefaults::dF0Jitter
};

const char* const DBDefaults::floatKeys[DBDefaults::numFloats] = {
    "tension", "breathiness", "gender", "tF0Left", "tF0Right", "dF0Left", "dF0Right",
    "tF0VbrStart", "tF0VbrLeft", "tF0VbrRight", "dF0Vbr", "fF0Vbr", "dF0Jitter"
};

DBDefaults::DBDefaults() noexcept
{
    for (auto field : floatFields)
        this->*field = unsetValue();
}

DBDefaults::DBDefaults (DBDefaults&& other) noexcept
    : lyric (std::move (other.lyric))
{
    // Clearing the source explicitly makes sure it ends up empty, whatever the String move leaves
    // behind.
    other.lyric = juce::String();

    for (auto field : floatFields)
        this->*field = other.*field;
}

DBDefaults& DBDefaults::operator= (DBDefaults&& other) noexcept
{
    // Swapping leaves this object's old lyric in other, while other's floats stay unchanged.
    lyric.swapWith (other.lyric);

    for (auto field : floatFields)
        this->*field = other.*field;

    return *this;
}

void DBDefaults::setIfGiven (const DBDefaults& given)
{
    // An empty lyric means "not given", so setIfGiven can never clear a lyric.
    if (given.lyric.isNotEmpty())
        lyric = given.lyric;

    for (auto field : floatFields)
        if (! isUnset (given.*field))
            this->*field = given.*field;
}

bool DBDefaults::isSameAs (const DBDefaults& other) const noexcept
{
    if (lyric != other.lyric)
        return false;

    for (auto field : floatFields)
        if (! sameFloat (this->*field, other.*field))
            return false;

    return true;
}

//==============================================================================
Note::Note (const Note& other)
{
    copyValuesFrom (other);
}

Note::~Note() = default;

void Note::copyValuesFrom (const Note& other)
{
    onset = other.onset;
    duration = other.duration;
    lyric = other.lyric;
    comment = other.comment;
    pitch = other.pitch;
    properties = other.properties;
}

Note& Note::operator= (const Note& other)
{
    // The values are copied before the pending edit (which may be other) goes.
    if (&other != this)
        copyValuesFrom (other);

    // The reset also runs on self-assignment, so assigning a note to itself discards its pending
    // edit.
    pendingEdit.reset();
    return *this;
}

Note Note::assignFrom (const Note& other)
{
    *this = other;
    return Note (*this);
}

void Note::commitPendingEdit()
{
    // operator= copies the pending values first and only then resets pendingEdit, which destroys
    // the object the reference points to; after that the reference is no longer used.
    if (pendingEdit != nullptr)
        *this = *pendingEdit;
}

Note* Note::getPendingEdit()
{
    // The copy is created only once; later calls return the same object until a commit or an
    // assignment deletes it.
    if (pendingEdit == nullptr)
        pendingEdit.reset (new Note (*this));

    return pendingEdit.get();
}

juce::String lyricToDisplayText (const juce::String& lyric)
{
    // For example, ".ka" shows as "/ka/", and "." alone shows as "//".
    if (lyric.startsWithChar ('.'))
        return "/" + lyric.substring (1) + "/";

    return lyric;
}
