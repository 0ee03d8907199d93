#pragma once

#include <juce_core/juce_core.h>

// The tick unit of the document model: every position and length is a signed
// 64-bit count of ticks. Seconds exist only through a project's tempo map.
constexpr juce::int64 ticksPerQuarterNote = 705600000;
constexpr juce::int64 ticksPerWholeNote = 4 * ticksPerQuarterNote;
// 1/16 of a quarter note: the default fade of glottal-source events and the
// longest gap that the rest filler closes by lengthening a note.
constexpr juce::int64 ticksPerSixteenthQuarter = ticksPerQuarterNote / 16;
// 1/128 of a quarter note: the default sampling interval of parameter curves.
constexpr juce::int64 defaultParameterInterval = ticksPerQuarterNote / 128;

// The range a song may span, in ticks from its start (about 1.6 million
// quarter notes): far beyond any song, and small enough that sums of
// positions and lengths never overflow. A note, event or tempo change of a
// file that lies beyond it is not read.
constexpr juce::int64 maxSongTicks = (juce::int64) 1 << 50;

// A double truncated toward zero to ticks. Values beyond the 64-bit range are
// held at its ends and NaN gives 0, so that no conversion is undefined.
juce::int64 truncateToTicks (double value) noexcept;

// A 64-bit count as an int, held at the ends of the int range.
inline int toIntHeld (juce::int64 value) noexcept
{
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(), value);
}

// quarters x 705,600,000 truncated toward zero.
inline juce::int64 quartersToTicks (double quarters) noexcept
{
    return truncateToTicks (quarters * 705600000.0);
}

inline double ticksToQuarters (juce::int64 ticks) noexcept
{
    return (double) ticks / 705600000.0;
}

// (a + c / 2) / c with truncating divisions: rounds halves up for a >= 0, c > 0.
inline juce::int64 roundedDivide (juce::int64 a, juce::int64 c) noexcept
{
    return (a + c / 2) / c;
}

// One tempo change: beatPerMinute quarter notes per minute from position on.
struct TempoMarker
{
    juce::int64 position = 0;
    double beatPerMinute = 120.0;

    TempoMarker() = default;
    TempoMarker (juce::int64 pos, double bpm) noexcept : position (pos), beatPerMinute (bpm) {}

    // A tempo must be finite and above 0: every conversion divides by it.
    static bool isValidTempo (double bpm) noexcept { return std::isfinite (bpm) && bpm > 0.0; }

    // The tempos the editor offers: what its tempo dialog takes, and what a
    // score file may hold.
    static constexpr double minEditorTempo = 10.0, maxEditorTempo = 1000.0;
    bool isValid() const noexcept { return isValidTempo (beatPerMinute); }

    bool operator== (const TempoMarker& o) const noexcept
    {
        return position == o.position && beatPerMinute == o.beatPerMinute;
    }
};

// One meter change, starting at the bar line of measure (counted from 0).
struct TimeSignature
{
    int measure = 0;
    int beatPerMeasure = 4;
    int beatGranularity = 4;

    TimeSignature() = default;
    TimeSignature (int m, int beats, int granularity) noexcept
        : measure (m), beatPerMeasure (beats), beatGranularity (granularity) {}

    // Beats and granularity must be above 0 (the measure length divides by
    // the granularity, and bar-line walks advance by whole measures); a
    // signature never starts before measure 0.
    static bool isValidMeter (int beats, int granularity) noexcept { return beats > 0 && granularity > 0; }
    bool isValid() const noexcept { return measure >= 0 && isValidMeter (beatPerMeasure, beatGranularity); }

    // (beatPerMeasure x 705,600,000 x 4) / beatGranularity, in 64 bits.
    juce::int64 getMeasureLength() const noexcept
    {
        return ((juce::int64) beatPerMeasure * ticksPerQuarterNote * 4) / beatGranularity;
    }

    bool operator== (const TimeSignature& o) const noexcept
    {
        return measure == o.measure && beatPerMeasure == o.beatPerMeasure && beatGranularity == o.beatGranularity;
    }
};
