#pragma once

#include "SampleCurve.h"
#include "TimeBase.h"

#include <array>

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
// stands for tick i x interval and a missing sample counts as 0. A curve has
// the interface of std::map<int, float> (see SampleCurve for the few
// differences) and keeps long drawn stretches compact.
class ParameterSet
{
public:
    using Curve = SampleCurve;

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

    // Ticks per sample; always above 0 and at most maxInterval.
    juce::int64 getInterval() const noexcept { return interval; }

    // The largest interval: the tick of every sample index an int holds
    // (and half an interval beyond it) must fit in 64 bits.
    static constexpr juce::int64 maxInterval = (juce::int64) 1 << 32;

    // Refuses an interval of 0 or below (sample positions divide by it) or
    // above maxInterval; false then, and the interval stays.
    bool setInterval (juce::int64 ticks) noexcept
    {
        if (ticks <= 0 || ticks > maxInterval)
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

    //==============================================================================
    // Project files. A curve is stored as a run list [index, value, ...]: a
    // pair (i, v) followed by (j, w) gives the samples i .. j - 1 the value v,
    // a run of 0 stands for absent samples, and the last pair only ends the
    // run before it.
    static const char* const curveKeys[numParameterKinds];

    // The longest run the readers expand, and the number of samples that the
    // runs of one file may add beyond their first samples: a short file must
    // not be able to ask for billions of samples.
    static constexpr juce::int64 maxRunLength = 1 << 20;
    static constexpr juce::int64 runSampleBudget = 1 << 23;

    juce::DynamicObject::Ptr toDynamicObject() const;
    // Non-finite samples are left out (they read back as absent).
    static juce::var curveToVar (const Curve& curve);

    // version 4 and above: flat run lists; version 3: {"t", "v"} objects.
    // budget, when given, is the number of run samples still allowed and is
    // reduced by what the call adds; without it the call has its own.
    static ParameterSet fromVar (const juce::var& value, int version, juce::int64* budget = nullptr);
    static Curve curveFromVar (const juce::var& value, int version, juce::int64* budget = nullptr);
    static ParameterSet fromLegacyVar (const juce::var& value, juce::int64* budget = nullptr);
    static Curve legacyCurveFromVar (const juce::var& value, juce::int64* budget = nullptr);

private:
    juce::int64 interval = defaultParameterInterval;
    std::array<Curve, numParameterKinds> curves;
};
