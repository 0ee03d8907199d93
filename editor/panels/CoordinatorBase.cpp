/*
 * Derives the visible quarter range from the shared coordinator; a negative width collapses it to
 * its start.
 */
#include "panels/CoordinatorBase.h"

juce::Range<double> CoordinatorBase::getVisibleQuarterRange (int width) const noexcept
{
    auto start = coordinator->leftQuarter;
    return { start, juce::jmax (start + width / coordinator->pixelsPerQuarter, start) };
}
