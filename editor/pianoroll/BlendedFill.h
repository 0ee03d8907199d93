#pragma once

#include <juce_graphics/juce_graphics.h>

// Fills a rectangle with the context's current colour as Graphics::fillRect
// does, to the same pixels, and faster where that colour is see-through: a
// translucent band laid over the whole width of the piano roll (the panel
// frames, the signature bar) blends a few hundred thousand pixels a frame,
// and JUCE's renderer blends them one at a time. With the software renderer,
// a colour fill, a clip made of rectangles and a whole-pixel offset, the
// pixels are blended here a row at a time with the renderer's arithmetic;
// anything else (an opaque or empty colour, a scaled or rotated context, a
// path clip, another renderer) is handed to Graphics::fillRect.
void fillRectBlended (juce::Graphics&, juce::Rectangle<int> area);
