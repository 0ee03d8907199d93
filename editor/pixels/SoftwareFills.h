#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

// Fills that give the pixels juce::Graphics gives, cheaper where a painter
// repeats them every frame. They take a shorter way only with JUCE's
// software renderer (and hand anything else to juce::Graphics), reaching the
// renderer's current state: its target image, clip, offset and colour.
//
// This is the one place that reaches into the renderer: a painter that
// writes pixels of its own (RgbPixels) asks here first whether the context
// is the software renderer, whose arithmetic those pixels repeat.

// Whether the context paints with JUCE's software renderer.
bool paintsWithSoftwareRenderer (juce::Graphics&) noexcept;

// Fills a rectangle with the context's current colour as Graphics::fillRect
// does, to the same pixels, and faster where that colour is see-through: a
// translucent band laid over the whole width of the piano roll (the panel
// frames, the signature bar) blends a few hundred thousand pixels a frame,
// and the renderer blends them one at a time. With a colour fill, a clip made
// of rectangles and a whole-pixel offset, the pixels are blended here a row
// at a time with the renderer's arithmetic; anything else (an opaque or
// empty colour, a scaled or rotated context, a path clip) is handed to
// Graphics::fillRect.
void fillRectBlended (juce::Graphics&, juce::Rectangle<int> area);

// Blends a premultiplied colour onto the pixels of the rectangle within an
// ARGB or RGB software image, as the renderer blends a see-through fill
// (PixelARGB::blend, PixelRGB::blend). canBlendColour tells whether the
// image's pixels are of either kind.
bool canBlendColour (const juce::Image::BitmapData&) noexcept;
void blendColour (const juce::Image::BitmapData&, juce::Rectangle<int>, juce::PixelARGB colour) noexcept;

// Fills a path as Graphics::fillPath does, to the same pixels, keeping the
// scan-converted path (JUCE's edge table) while the path, the clip's bounds
// and the context's transform stay the same: a painter that fills one long
// path frame after frame (a parameter curve's stroke) converts it once.
// Message thread only, one per painted path.
class KeptPathFill
{
public:
    KeptPathFill();
    ~KeptPathFill();

    void fill (juce::Graphics&, const juce::Path&);

private:
    juce::Path path;
    juce::Rectangle<int> clipBounds;
    juce::AffineTransform transform;
    std::unique_ptr<juce::EdgeTable> table;
};
