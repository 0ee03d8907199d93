#pragma once

#include "TimeBase.h"

#include <array>
#include <map>

// The seven parameter curves of a track, in this order.
enum ParameterKind : int
{
    pitchDelta = 0,   // pitch deviation in cents
    vibratoEnv,       // vibrato envelope
    loudness,
    tension,
    breathiness,
    voicing,
    gender
};

constexpr int numParameterKinds = 7;

// One sample changed by a line drawn into a curve.
struct ParameterChange
{
    int sampleIndex = 0;
    float oldValue = 0.0f;   // 0 when the sample was absent
    float newValue = 0.0f;

    bool operator== (const ParameterChange& o) const noexcept
    {
        return sampleIndex == o.sampleIndex && oldValue == o.oldValue && newValue == o.newValue;
    }
};

// A track's curves: sparse maps from sample index to value, where sample i
// stands for tick i x interval and a missing sample counts as 0.
class ParameterSet
{
public:
    using Curve = std::map<int, float>;

    ParameterSet() = default;
    ParameterSet (const ParameterSet&) = default;
    ParameterSet& operator= (const ParameterSet&) = default;

    // Takes over the curves and leaves the source with seven empty ones.
    ParameterSet (ParameterSet&& other) noexcept : interval (other.interval)
    {
        for (int k = 0; k < numParameterKinds; ++k)
            curves[(size_t) k].swap (other.curves[(size_t) k]);
    }

    ParameterSet& operator= (ParameterSet&& other) noexcept
    {
        interval = other.interval;

        for (int k = 0; k < numParameterKinds; ++k)
        {
            curves[(size_t) k].clear();
            curves[(size_t) k].swap (other.curves[(size_t) k]);
        }

        return *this;
    }

    // Ticks per sample; always above 0.
    juce::int64 getInterval() const noexcept { return interval; }

    // Refuses an interval of 0 or below (sample positions divide by it);
    // false then, and the interval stays.
    bool setInterval (juce::int64 ticks) noexcept
    {
        if (ticks <= 0)
            return false;

        interval = ticks;
        return true;
    }

    // The curve of a kind; any kind other than 1 to 6 gives the pitch curve.
    Curve& getCurve (int kind) noexcept { return curves[(size_t) validKind (kind)]; }
    const Curve& getCurve (int kind) const noexcept { return curves[(size_t) validKind (kind)]; }

    void clearCurves() noexcept
    {
        for (auto& c : curves)
            c.clear();
    }

    bool operator== (const ParameterSet& o) const noexcept { return interval == o.interval && curves == o.curves; }

    static int validKind (int kind) noexcept { return kind >= 1 && kind < numParameterKinds ? kind : 0; }

private:
    juce::int64 interval = defaultParameterInterval;
    std::array<Curve, numParameterKinds> curves;
};
