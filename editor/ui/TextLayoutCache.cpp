#include "ui/TextLayoutCache.h"

void TextLayoutCache::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification)
{
    auto& context = g.getInternalContext();

    // As drawText: nothing for no text or a box outside the clip.
    if (text.isEmpty() || ! context.clipRegionIntersects (area))
        return;

    const juce::Font current = context.getFont();

    if (current.isUnderlined() || justification.testFlags (juce::Justification::horizontallyJustified))
    {
        g.drawText (text, area, justification, true);
        return;
    }

    // The few texts of a view are kept; a long session's many are not.
    if (current != font || layouts.size() >= 512)
    {
        layouts.clear();
        font = current;
    }

    const float width = (float) area.getWidth(), height = (float) area.getHeight();
    const std::pair<juce::String, int> key (text, area.getWidth());
    auto found = layouts.find (key);

    if (found == layouts.end())
    {
        // Laid out as drawText lays it out before moving it into place.
        Layout layout;
        layout.glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, width, true);
        layout.bounds = layout.glyphs.getBoundingBox (0, layout.glyphs.getNumGlyphs(), true);
        layout.inkBounds = layout.glyphs.getBoundingBox (0, layout.glyphs.getNumGlyphs(), false);
        found = layouts.emplace (key, std::move (layout)).first;
    }

    const Layout& layout = found->second;

    if (layout.glyphs.getNumGlyphs() == 0)
        return;

    // Moved as GlyphArrangement::justifyGlyphs moves the glyphs, the same
    // arithmetic in the same order, and drawn one by one as
    // GlyphArrangement::draw draws them: the same positions to the bit.
    // Centred text is placed by its glyphs without the spaces around them.
    const auto& bb = justification.testFlags (juce::Justification::horizontallyCentred) ? layout.inkBounds : layout.bounds;
    float deltaX = (float) area.getX(), deltaY = (float) area.getY();

    if (justification.testFlags (juce::Justification::horizontallyCentred))  deltaX += (width - bb.getWidth()) * 0.5f - bb.getX();
    else if (justification.testFlags (juce::Justification::right))           deltaX += width - bb.getRight();
    else                                                                     deltaX -= bb.getX();

    if (justification.testFlags (juce::Justification::top))                  deltaY -= bb.getY();
    else if (justification.testFlags (juce::Justification::bottom))          deltaY += height - bb.getBottom();
    else                                                                     deltaY += (height - bb.getHeight()) * 0.5f - bb.getY();

    for (const auto& laidOut : layout.glyphs)
    {
        if (laidOut.isWhitespace())
            continue;

        juce::PositionedGlyph glyph (laidOut);

        if (deltaX != 0.0f || deltaY != 0.0f)
            glyph.moveBy (deltaX, deltaY);

        glyph.draw (g);
    }

    // A glyph of a fallback typeface leaves its font selected.
    context.setFont (font);
}
