#include "TimeBase.h"

juce::int64 truncateToTicks (double value) noexcept
{
    if (value != value)
        return 0;

    // 2^63 is exactly representable; every double below it fits.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<juce::int64>::max();

    if (value < -9223372036854775808.0)
        return std::numeric_limits<juce::int64>::min();

    return (juce::int64) value;
}
