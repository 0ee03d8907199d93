#pragma once

// Shared by the look-and-feel tests: JUCE's message manager for the whole
// program (the window tests' environment), and a software renderer that
// records the fonts it is asked to draw with.

#include "editor/GuiTestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lirenta::test
{
// Draws into an image like the framework's software renderer and keeps every
// font that a glyph was drawn with.
class FontRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit FontRecorder (const juce::Image& image) : LowLevelGraphicsSoftwareRenderer (image) {}

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        fonts.push_back (getFont());
        LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    // The height of the fonts drawn with; 0 when nothing was drawn or the
    // heights differ.
    float drawnHeight() const
    {
        if (fonts.empty())
            return 0.0f;
        for (const auto& f : fonts)
            if (f.getHeight() != fonts.front().getHeight())
                return 0.0f;
        return fonts.front().getHeight();
    }

    std::vector<juce::Font> fonts;
};
}
