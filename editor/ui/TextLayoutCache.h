#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

// Draws one line of text into a box as juce::Graphics::drawText (text, area,
// justification, true) does, to the same pixels, from a layout kept per text
// and box size: a painter that repeats a few texts at many places (the note
// hints) lays each out once. JUCE's own cache keeps a few layouts, each for
// one place, and is outrun by such a painter. The layouts are those of the
// font selected when drawing; a change of font starts afresh. Not for
// horizontally justified text or underlined fonts, which are handed to
// drawText. Message thread only (one cache per painter).
class TextLayoutCache
{
public:
    void drawText (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area, juce::Justification);

    int getNumLayouts() const noexcept { return (int) layouts.size(); }

private:
    struct Layout
    {
        juce::GlyphArrangement glyphs;
        juce::Rectangle<float> bounds, inkBounds;
    };

    std::map<std::pair<juce::String, int>, Layout> layouts;
    juce::Font font;
};
