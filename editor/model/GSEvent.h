#pragma once

#include "TimeBase.h"

#include <memory>

// The values of a glottal-source effect at one glottal pulse.
struct GSEventFrame
{
    int index = 0;
    double shapeReturn = 0.0;
    double shapeOpen = 0.0;
    double shapeSkewness = 0.0;
    double shapeRandomness = 0.0;
    double gain = 1.0;
    double gainRandomness = 0.0;
    double offset = 0.0;
    double offsetRandomness = 0.0;

    bool operator== (const GSEventFrame& o) const noexcept;
    bool operator!= (const GSEventFrame& o) const noexcept { return ! operator== (o); }
};

// The frames of an event, kept in ascending index order.
class GSEventFrameArray
{
public:
    // Appends; for callers that know the order holds.
    void add (const GSEventFrame& frame) { frames.add (frame); }
    // Inserts by index, after every frame with an equal index; returns the position.
    int addSorted (const GSEventFrame& frame);
    // A copy of frame i; the default frame outside the list.
    GSEventFrame getFrame (int i) const noexcept;
    // A copy of the last frame; the default frame for an empty list.
    GSEventFrame getLast() const noexcept;
    // Removes frame i; nothing outside the list.
    void remove (int i) { frames.remove (i); }
    void clear() { frames.clear(); }

    int size() const noexcept { return frames.size(); }
    bool isEmpty() const noexcept { return frames.isEmpty(); }
    const GSEventFrame* begin() const noexcept { return frames.begin(); }
    const GSEventFrame* end() const noexcept { return frames.end(); }

    bool operator== (const GSEventFrameArray& o) const noexcept { return frames == o.frames; }

private:
    juce::Array<GSEventFrame> frames;
};

// One glottal-source event of a track: a stretch of ticks over which the
// voice source is reshaped. The content without onset and duration is a
// glottal preset. Like a note, an event may own a pending copy (its edited
// state during a gesture), which is never copied or written out.
class GSEvent
{
public:
    juce::int64 onset = 0;
    juce::int64 duration = ticksPerQuarterNote;
    bool loop = true;
    juce::int64 fadeIn = ticksPerSixteenthQuarter;
    juce::int64 fadeOut = ticksPerSixteenthQuarter;
    double filterCutoff = 0.0;
    double filterSlope = 24.0;
    double lowFreqAttenuation = 1.0;
    GSEventFrameArray frames;

    // The default event with one default frame.
    GSEvent();
    // Copies every field but the pending copy.
    GSEvent (const GSEvent& other);
    ~GSEvent();

    // Takes every field of other, then deletes this event's pending copy;
    // other may be that pending copy.
    GSEvent& operator= (const GSEvent& other);
    // As operator=, returning a copy of the result.
    GSEvent assign (const GSEvent& other);

    // The pending copy, created as a copy of the event when absent.
    GSEvent* getPendingCopy();
    const GSEvent* getPendingCopyIfAny() const noexcept { return pendingCopy.get(); }
    // Folds the pending copy into the event; nothing without one.
    void commitPendingCopy();

    // Same fields and frames (the pending copy is not compared).
    bool hasSameContentAs (const GSEvent& other) const noexcept;

    // The JSON object of an event (also the content of a preset file).
    juce::DynamicObject::Ptr toDynamicObject() const;
    // Builds an event from a parsed JSON value; never fails.
    static GSEvent fromVar (const juce::var& value);

private:
    struct NoFrames {};
    explicit GSEvent (NoFrames) {}
    void copyValuesFrom (const GSEvent& other);

    std::unique_ptr<GSEvent> pendingCopy;
};

// JSON numbers as 64-bit and 32-bit integers, fractions dropped, values
// beyond the range held at its ends (the framework's own casts would be
// undefined there).
juce::int64 varToInt64 (const juce::var& v) noexcept;
int varToInt (const juce::var& v) noexcept;
// A JSON number as a double. Numbers written as text are parsed here: the
// framework's own text conversions overflow on some inputs (a long exponent,
// the lowest integer).
double varToDouble (const juce::var& v) noexcept;
bool varToBool (const juce::var& v) noexcept;
