#pragma once

// Shared by the look-and-feel tests: JUCE's message manager for the whole
// program (after preparing the X display), and a software renderer that
// records the fonts it is asked to draw with.

#include "ui/DisplaySetup.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lirenta::test
{
class LookEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        prepareDisplayForWindows();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

inline ::testing::Environment* const lookEnvironment = ::testing::AddGlobalTestEnvironment (new LookEnvironment());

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
