#pragma once

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

// Whether two images of one size have the same pixels (else how many
// differ, and the first).
inline ::testing::AssertionResult samePixels (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    juce::Point<int> first;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y) && differing++ == 0)
                first = { x, y };

    if (differing == 0)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << differing << " pixels differ, the first at " << first.toString();
}
