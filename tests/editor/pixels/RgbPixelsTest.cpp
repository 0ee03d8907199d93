// Pixels written straight into an RGB image come out byte for byte as the
// software renderer paints them: colours filled and blended over every
// value a channel can have, and images of every opacity blended in rows of
// every length up to a few groups of four (with the partial group at the end).

#include "editor/SamePixels.h"
#include "pixels/RgbPixels.h"
#include "pixels/SoftwareFills.h"

#include <gtest/gtest.h>

namespace RgbPixelsTest_cpp
{

namespace
{
    // Every red value along x, every green value along y, blue mixed.
    juce::Image ramp (int w, int h)
    {
        juce::Image image (juce::Image::RGB, w, h, false, juce::SoftwareImageType());

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x & 255), (juce::uint8) (y & 255), (juce::uint8) ((x * 7 + y * 13) & 255)));

        return image;
    }
}

TEST (RgbPixels, FillsAndBlendsAsTheRendererDoes)
{
    // Translucent grid colours, an opaque one, a transparent one; rectangles
    // reaching beyond the image.
    for (const juce::uint32 argb : { 0xb7616161u, 0x19ffffffu, 0x60ff2020u, 0x01fefdfcu, 0xfe102030u, 0xff123456u, 0x00ffffffu })
    {
        for (const auto rect : { juce::Rectangle<int> (0, 0, 256, 256), juce::Rectangle<int> (-3, 17, 40, 300), juce::Rectangle<int> (250, -5, 20, 9) })
        {
            SCOPED_TRACE (juce::String::toHexString ((juce::int64) argb) + " " + rect.toString());
            const juce::Colour colour (argb);
            juce::Image byRenderer = ramp (256, 256), direct = ramp (256, 256);

            {
                juce::Graphics g (byRenderer);
                g.setColour (colour);
                g.fillRect (rect);
            }

            {
                const juce::Image::BitmapData pixels (direct, juce::Image::BitmapData::readWrite);

                if (colour.isOpaque())
                    RgbPixels::fill (pixels, rect, colour.getPixelARGB());
                else
                    blendColour (pixels, rect, colour.getPixelARGB());
            }

            EXPECT_TRUE (samePixels (byRenderer, direct));
        }
    }
}

TEST (RgbPixels, BlendsImageRowsAsTheRendererDoes)
{
    constexpr int height = 512;

    for (const int width : { 1, 2, 3, 4, 5, 7, 8, 11, 13 })
    {
        SCOPED_TRACE (width);

        // Premultiplied source pixels of every opacity, some opaque, some
        // fully transparent.
        juce::Image source (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        {
            const juce::Image::BitmapData s (source, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < height; ++y)
            {
                for (int x = 0; x < width; ++x)
                {
                    const int a = (x * 53 + y) % 300 > 255 ? 255 : (x * 53 + y) % 300;
                    auto part = [a] (int k) { return (juce::uint8) (a * (k & 255) / 255); };
                    reinterpret_cast<juce::PixelARGB*> (s.getPixelPointer (x, y))
                        ->setARGB ((juce::uint8) a, part (x * 31 + y * 17), part (y * 5 + 3), part (x * y + 200));
                }
            }
        }

        // Drawn at x = 3 into rows of every green value, whole and within
        // a clip that cuts its first column and its first and last rows;
        // the image is wider, so the byte after each row's last pixel lies
        // inside it.
        for (const auto clip : { juce::Rectangle<int> (0, 0, 20, height), juce::Rectangle<int> (4, 10, 16, height - 20) })
        {
            juce::Image byRenderer = ramp (20, height), direct = ramp (20, height);

            {
                juce::Graphics g (byRenderer);
                g.reduceClipRegion (clip);
                g.drawImageAt (source, 3, 0);
            }

            {
                const juce::Image::BitmapData d (direct, juce::Image::BitmapData::readWrite);
                RgbPixels::blendImage (d, source, { 3, 0 }, clip);
            }

            EXPECT_TRUE (samePixels (byRenderer, direct)) << clip.toString();
        }
    }
}

} // namespace RgbPixelsTest_cpp
