#pragma once

#include <juce_graphics/juce_graphics.h>

// Pixels of an RGB software image written directly, with the software
// renderer's own arithmetic, so that they come out as the renderer would
// paint them (PixelRGB::set and PixelRGB::blend of premultiplied colours).
namespace RgbPixels
{
    // Blends n premultiplied ARGB pixels (4 bytes each) onto n RGB pixels
    // (3 bytes each): each of red, green and blue becomes
    // min (255, source + (destination * (256 - source alpha) >> 8)). Each RGB
    // pixel is read and written as four bytes, the fourth written back as it
    // was: the byte after the last pixel must be readable.
    void blendRow (juce::uint8* rgb, const juce::uint8* argb, int n) noexcept;

    // An opaque colour filled into the pixels of the rectangle within the
    // image (as fillRect does; blendColour blends a see-through one).
    void fill (const juce::Image::BitmapData&, juce::Rectangle<int>, juce::PixelARGB colour) noexcept;

    // Blends the premultiplied ARGB image, placed at the position, onto the
    // RGB pixels within the clip, as drawing it at full opacity would (row
    // by row with blendRow, so the byte after the area's last pixel in each
    // row must be readable).
    void blendImage (const juce::Image::BitmapData& rgb, const juce::Image& argb, juce::Point<int> position, juce::Rectangle<int> clip);
}
