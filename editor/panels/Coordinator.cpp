#include "panels/Coordinator.h"

#include <cmath>
#include <limits>

namespace
{
// A double as an int, held at the ends of the int range (NaN gives 0), so
// that far-away notes never make an undefined conversion.
int toIntHeld (double value) noexcept
{
    if (value != value)
        return 0;

    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                               (double) std::numeric_limits<int>::max(), value);
}
}

juce::int64 roundToGrid (juce::int64 t, juce::int64 grid) noexcept
{
    if (grid <= 1)
        return t;

    juce::int64 u;

    if (__builtin_add_overflow (t, grid / 2, &u))
        u = t;

    return u - u % grid;
}

double Coordinator::ticksToX (juce::int64 ticks) const noexcept
{
    return (ticksToQuarters (ticks) - leftQuarter) * pixelsPerQuarter;
}

double Coordinator::durationToWidth (const Note& note) const noexcept
{
    return ticksToQuarters (note.duration) * pixelsPerQuarter;
}

double Coordinator::xToQuarters (double x) const noexcept
{
    return x / pixelsPerQuarter + leftQuarter;
}

juce::int64 Coordinator::xToTicks (double x, bool snap) const noexcept
{
    auto t = quartersToTicks (xToQuarters (x));
    return snap ? roundToGrid (t, snapTicks) : t;
}

double Coordinator::yToPitch (double y, bool snap) const noexcept
{
    auto p = topPitch - y / keyHeight;
    return snap ? std::ceil (p / pitchStep) * pitchStep : p;
}

juce::Rectangle<int> Coordinator::getNoteBounds (const Note& note) const noexcept
{
    // std::nearbyint rounds halves to even in the default rounding mode. The
    // right edge is the x of the note's end, the same computation as the x of
    // a note starting there: left + width can land on the other side of a
    // half pixel and leave a gap or an overlap between touching bars.
    juce::int64 end;
    auto left = ticksToX (note.onset);
    auto endX = __builtin_add_overflow (note.onset, note.duration, &end)
                    ? left + durationToWidth (note)
                    : ticksToX (end);
    auto x = toIntHeld (std::nearbyint (left));
    auto right = toIntHeld (std::nearbyint (endX));

    return { x, toIntHeld ((topPitch - note.pitch) * keyHeight),
             toIntHeld ((double) right - (double) x), toIntHeld (keyHeight) };
}
