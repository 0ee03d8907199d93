#pragma once

#include "model/Note.h"

#include <juce_graphics/juce_graphics.h>

// t rounded to the nearest multiple of grid (a position half-way between two
// lines goes to the later one for t >= 0): (t + grid / 2) less its remainder
// modulo grid, division and remainder truncating toward zero. A grid below 1
// (a hand-edited snap setting of 0 or less) counts as 1, which leaves t as it
// is; t near the top of the 64-bit range stays on the last line below it.
juce::int64 roundToGrid (juce::int64 t, juce::int64 grid) noexcept;

// The one mapping between musical time and pitch and the pixels of the piano
// roll. x is measured from the note area's left edge, y from its top edge;
// every panel that shares the coordinator has the note area's left edge and
// width. One pitch is one row, higher pitches above lower ones. Message
// thread only: worker threads never read it.
class Coordinator
{
public:
    double pixelsPerQuarter = 100.0;            // zoom keeps it within 10..1000
    double keyHeight = 24.0;                    // pixels per pitch row
    int highestPitch = highestShownPitch;       // limits of vertical scrolling
    int lowestPitch = lowestShownPitch;
    int highestNotePitch = 96;                  // pitch range a note may take
    int lowestNotePitch = 23;
    juce::int64 snapTicks = ticksPerQuarterNote / 8;  // 1: no snapping
    double pitchStep = 1.0;                     // vertical snap and wheel step
    double leftQuarter = 0.0;                   // position at x = 0, never negative
    double topPitch = 70.0;                     // pitch at y = 0
    bool showSnappingGrid = false;

    // x of a tick position.
    double ticksToX (juce::int64 ticks) const noexcept;
    // Width in pixels of the note's duration.
    double durationToWidth (const Note& note) const noexcept;
    // Position in quarters at x.
    double xToQuarters (double x) const noexcept;
    // Tick position at x, truncated toward zero; with snap, the nearest line
    // of the snapping grid (roundToGrid with snapTicks).
    juce::int64 xToTicks (double x, bool snap) const noexcept;
    // Pitch at y; with snap rounded up to a multiple of pitchStep, so that
    // any y inside a row (its top edge included) gives the row's pitch.
    double yToPitch (double y, bool snap) const noexcept;
    // The note's bar: x and right edge rounded to the nearest pixel (halves
    // to even), so that bars of touching notes touch; y and height
    // truncated toward zero.
    juce::Rectangle<int> getNoteBounds (const Note& note) const noexcept;
};
