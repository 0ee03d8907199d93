#pragma once

#include "panels/Coordinator.h"

// Base of the painters and panels that share the piano roll's coordinator:
// holds the pointer (not owned) that the subclass's constructor passes on.
class CoordinatorBase
{
public:
    explicit CoordinatorBase (Coordinator* c) noexcept : coordinator (c) {}

    // The quarters shown across a component of the given width, which has the
    // note area's left edge: from leftQuarter, never shorter than nothing.
    juce::Range<double> getVisibleQuarterRange (int width) const noexcept;

protected:
    Coordinator* coordinator;
};
