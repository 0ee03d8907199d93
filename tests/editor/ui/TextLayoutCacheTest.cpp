// Text drawn from kept layouts: the pixels of juce::Graphics::drawText at
// every place, with one layout per text however many places it is drawn at.

#include "editor/GuiTestEnvironment.h"
#include "editor/SamePixels.h"
#include "ui/TextLayoutCache.h"

#include <gtest/gtest.h>

#include <iterator>

namespace TextLayoutCacheTest_cpp
{

namespace
{
template <typename Draw>
juce::Image paint (const juce::Font& font, juce::Rectangle<int> clip, Draw&& draw)
{
    juce::Image image (juce::Image::ARGB, 240, 120, true);
    juce::Graphics g (image);
    g.reduceClipRegion (clip);
    g.setColour (juce::Colour (0xc0d0e0f0));
    g.setFont (font);
    draw (g);
    return image;
}
}

TEST (TextLayoutCache, DrawsWhatDrawTextDrawsWhereverTheTextGoes)
{
    using J = juce::Justification;
    const juce::Font fonts[] = { juce::Font (12.0f), juce::Font (15.3f, juce::Font::bold), juce::Font (9.7f, juce::Font::italic) };
    const juce::String texts[] = { "(breath)", "JIT 12%", "  two  words ", "a much longer text than the box can hold at all", "x" };
    const J justifications[] = { J::centredLeft, J::centred, J::centredRight, J::topLeft, J::bottomRight, J::horizontallyJustified };
    // Places for the same box size, one partly outside the clip, one beyond it.
    const juce::Rectangle<int> places[] = { { 2, 3, 100, 12 }, { 37, 58, 100, 12 }, { 150, 100, 100, 12 }, { 10, 200, 100, 12 } };
    const juce::Rectangle<int> clip (0, 0, 200, 110);

    for (const auto& font : fonts)
    {
        TextLayoutCache cache;

        for (const auto& text : texts)
        {
            for (auto justification : justifications)
            {
                for (auto place : places)
                {
                    SCOPED_TRACE (font.toString() + " \"" + text + "\" " + juce::String (justification.getFlags()) + " at " + place.toString());
                    const auto expected = paint (font, clip, [&] (juce::Graphics& g) { g.drawText (text, place, justification, true); });
                    const auto drawn = paint (font, clip, [&] (juce::Graphics& g) { cache.drawText (g, text, place, justification); });
                    EXPECT_TRUE (samePixels (drawn, expected));
                }
            }
        }

        // One layout per text and box width; nothing for a place outside
        // the clip or for horizontally justified text.
        EXPECT_EQ (cache.getNumLayouts(), (int) std::size (texts)) << font.toString();
    }
}

TEST (TextLayoutCache, AnotherFontOrBoxWidthIsLaidOutAgain)
{
    TextLayoutCache cache;
    juce::Image image (juce::Image::ARGB, 100, 40, true);
    juce::Graphics g (image);

    g.setFont (12.0f);
    cache.drawText (g, "(breath)", { 0, 0, 100, 12 }, juce::Justification::centredLeft);
    cache.drawText (g, "(breath)", { 5, 20, 100, 12 }, juce::Justification::centredLeft);
    EXPECT_EQ (cache.getNumLayouts(), 1);

    // A narrower box cuts the text elsewhere.
    cache.drawText (g, "(breath)", { 5, 20, 20, 12 }, juce::Justification::centredLeft);
    EXPECT_EQ (cache.getNumLayouts(), 2);

    g.setFont (14.0f);
    cache.drawText (g, "(breath)", { 0, 0, 100, 12 }, juce::Justification::centredLeft);
    EXPECT_EQ (cache.getNumLayouts(), 1);
}

} // namespace TextLayoutCacheTest_cpp
