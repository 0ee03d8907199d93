#pragma once

#include "model/TimeBase.h"

// A pixel measure truncated toward zero as an int, held at the ends of the
// int range (NaN gives 0), so that far-away notes and odd scales never make
// an undefined conversion.
inline int truncateToPixels (double value) noexcept
{
    return toIntHeld (truncateToTicks (value));
}
