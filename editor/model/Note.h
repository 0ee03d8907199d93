#pragma once

#include "TimeBase.h"

#include <memory>

// Unset marker of the optional float settings: NaN. Every test is a NaN test,
// so any NaN counts as unset; constructors store the quiet NaN 0xFFC00000.
float unsetValue() noexcept;
inline bool isUnset (float v) noexcept { return v != v; }

struct DBDefaults;

// The per-note synthesis overrides of a note: a sub-library name and sixteen
// floats, each unset (NaN) unless the note sets it.
struct NoteProperties
{
    juce::String sublib;
    float tF0Offset, tF0Left, tF0Right, dF0Left, dF0Right;
    float tF0VbrStart, tF0VbrLeft, tF0VbrRight, dF0Vbr, pF0Vbr, fF0Vbr;
    float dF0Jitter;
    float tNoteOffset, tSylOnset, tSylCoda, wSylNucleus;

    static constexpr int numFloats = 16;
    // The sixteen floats in declaration order.
    static float NoteProperties::* const floatFields[numFloats];

    NoteProperties() noexcept;
    NoteProperties (const NoteProperties&) = default;
    NoteProperties& operator= (const NoteProperties&) = default;

    // Takes every set value of given that differs from the current one;
    // sublib is left alone. True when any float changed.
    bool setIfGiven (NoteProperties given) noexcept;

    // Fills every unset value from defaults where the default is set; sublib
    // is left alone. True when any float changed.
    bool fillUnset (NoteProperties defaults) noexcept;

    // A complete property set from a voice's defaults: all unset (or, with
    // withBuiltIns, the built-in values), then every note setting that the
    // defaults set. The defaults' lyric and curve offsets are not used.
    static NoteProperties fromDBDefaults (DBDefaults defaults, bool withBuiltIns);

    // Same sub-library and the same floats (two unset values count as equal).
    bool isSameAs (const NoteProperties& other) const noexcept;
};

// A voice database's defaults for a track: the lyric of new notes, three
// offsets added to the tension, breathiness and gender curves, and ten note
// settings. All floats unset after construction.
struct DBDefaults
{
    juce::String lyric;
    float tension, breathiness, gender;
    float tF0Left, tF0Right, dF0Left, dF0Right, tF0VbrStart, tF0VbrLeft, tF0VbrRight, dF0Vbr, fF0Vbr, dF0Jitter;

    static constexpr int numFloats = 13;
    static float DBDefaults::* const floatFields[numFloats];
    // Their names in project files and voice database descriptors, in the
    // same order.
    static const char* const floatKeys[numFloats];

    DBDefaults() noexcept;
    DBDefaults (const DBDefaults&) = default;
    DBDefaults& operator= (const DBDefaults&) = default;
    // Takes over the lyric (the source's becomes empty) and copies the floats.
    DBDefaults (DBDefaults&& other) noexcept;
    // Exchanges the two lyrics and copies the floats.
    DBDefaults& operator= (DBDefaults&& other) noexcept;

    bool isSameAs (const DBDefaults& other) const noexcept;

    // Takes the given lyric when it is not empty and every given float that
    // is set; the rest stays.
    void setIfGiven (const DBDefaults& given);

    // The project-file object: "lyric" when not empty, then each set float.
    juce::DynamicObject::Ptr toDynamicObject() const;
    // Absent members keep their defaults (empty lyric, unset floats).
    static DBDefaults fromVar (const juce::var& value);
};

// The keys a note of a project may take: the rows the piano roll shows (it
// scrolls from the lowest to the highest). A file's note beyond them is not
// read.
constexpr int lowestShownPitch = 12, highestShownPitch = 112;

// One sung note of a track. The note may own a pending-edit copy: the state
// the user is dragging towards during a gesture. On a track that other
// threads can see, the pending copy is created, changed, committed and
// deleted only by the message thread while it holds the notes write lock;
// worker threads read it under the read lock and never create it.
class Note
{
public:
    juce::int64 onset = 0;
    juce::int64 duration = ticksPerQuarterNote;
    juce::String lyric;
    juce::String comment;
    int pitch = 60;                 // MIDI key; -1 marks a rest
    NoteProperties properties;

    Note() = default;
    // Copies every value; the copy has no pending edit.
    Note (const Note& other);
    ~Note();

    // Takes every value of other, then drops this note's pending edit.
    // other may be this note's own pending edit.
    Note& operator= (const Note& other);

    // As operator=, returning a copy of the result.
    Note assignFrom (const Note& other);

    // Folds the pending edit into the note and deletes it; nothing without one.
    void commitPendingEdit();

    // The pending edit, created as a copy of the note when absent.
    Note* getPendingEdit();
    // The pending edit or null; never creates one.
    const Note* getPendingEditIfAny() const noexcept { return pendingEdit.get(); }
    // The state the note is being edited towards: its pending edit when it has
    // one, else the note itself.
    const Note& getEditedState() const noexcept { return pendingEdit != nullptr ? *pendingEdit : *this; }

    juce::int64 getEnd() const noexcept { return onset + duration; }

    // The project-file object of the note's own values (a pending edit is
    // not written); unset and non-finite properties are left out.
    juce::DynamicObject::Ptr toDynamicObject() const;

private:
    void copyValuesFrom (const Note& other);

    std::unique_ptr<Note> pendingEdit;
};

// The text shown for a lyric: a lyric starting with "." is phoneme input and
// shows as "/" + the rest + "/"; any other lyric is shown as it is.
juce::String lyricToDisplayText (const juce::String& lyric);
