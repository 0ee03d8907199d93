// The piano roll's blended rectangle fill against JUCE's own fillRect: for
// each kind of target, context state and colour, both paint the same noisy
// picture and must leave the same bytes, where the fill takes its own path
// (software renderer, rectangle clips, whole-pixel offsets, translucent
// colours) and where it hands the fill to JUCE; another renderer gets
// JUCE's own calls.

#include "pixels/SoftwareFills.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace SoftwareFillsTest_cpp
{

namespace
{
constexpr int width = 61, height = 23;

// Every byte of the picture from a fixed seed, the same for both images.
juce::Image noise (juce::Image::PixelFormat format)
{
    juce::Image image (format, width, height, false, juce::SoftwareImageType());
    juce::Random random (7);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * data.pixelStride; ++x)
            data.getLinePointer (y)[x] = (juce::uint8) random.nextInt (256);

    return image;
}

using Prepare = std::function<void (juce::Graphics&)>;

struct Case
{
    const char* name;
    Prepare setup;
    juce::Rectangle<int> area;
    bool inLayer = false;
};

juce::Image paint (juce::Image::PixelFormat format, const Case& c, juce::Colour colour, bool blended)
{
    juce::Image image = noise (format);
    {
        juce::Graphics g (image);
        c.setup (g);
        g.setColour (colour);

        if (blended)
            fillRectBlended (g, c.area);
        else
            g.fillRect (c.area);

        if (c.inLayer)
            g.endTransparencyLayer();
    }
    return image;
}

int differingBytes (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    int n = 0;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * da.pixelStride; ++x)
            n += da.getLinePointer (y)[x] != db.getLinePointer (y)[x];

    return n;
}
}

TEST (SoftwareFills, BlendedRectangleHasTheBytesOfFillRect)
{
    const Case cases[] = {
        { "whole picture", [] (juce::Graphics&) {}, { 0, 0, width, height } },
        // Rows whose byte count is no multiple of 16 (or of 48), from odd columns.
        { "odd rectangle", [] (juce::Graphics&) {}, { 3, 2, 37, 17 } },
        { "past the edges", [] (juce::Graphics&) {}, { -9, -4, width + 30, 12 } },
        { "empty", [] (juce::Graphics&) {}, { 5, 5, 0, 9 } },
        { "negative size", [] (juce::Graphics&) {}, { 20, 10, -6, -3 } },
        { "moved origin", [] (juce::Graphics& g) { g.setOrigin ({ 7, -3 }); }, { 0, 0, 40, 20 } },
        { "clip with a hole", [] (juce::Graphics& g) {
              g.reduceClipRegion (2, 1, 50, 20);
              g.excludeClipRegion ({ 10, 5, 13, 6 });
          }, { 0, 0, width, height } },
        { "clip of two parts, moved", [] (juce::Graphics& g) {
              g.setOrigin ({ 4, 2 });
              juce::RectangleList<int> parts ({ 0, 0, 17, 9 });
              parts.addWithoutMerging ({ 25, 11, 20, 8 });
              g.reduceClipRegion (parts);
          }, { -2, 3, 60, 14 } },
        { "nothing left to draw in", [] (juce::Graphics& g) { g.reduceClipRegion (0, 0, 0, 0); }, { 0, 0, width, height } },
        // Handed to JUCE: a path clip, a scaled context, a layer's own image.
        { "path clip", [] (juce::Graphics& g) {
              juce::Path p;
              p.addEllipse (3.5f, 2.0f, 40.0f, 17.3f);
              g.reduceClipRegion (p);
          }, { 0, 0, width, height } },
        { "scaled", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f)); }, { 1, 1, 30, 11 } },
        { "in a see-through layer", [] (juce::Graphics& g) { g.beginTransparencyLayer (0.6f); }, { 4, 3, 45, 15 }, true },
    };

    const juce::Colour colours[] = {
        juce::Colour (0x30000000), juce::Colour (0x78000000), juce::Colour (0x50ff8040), juce::Colour (0x01ffffff),
        juce::Colour (0xfe123456), juce::Colour (0x00000000), juce::Colour (0xff00c020),
    };

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
        for (const auto& c : cases)
            for (const auto colour : colours)
            {
                SCOPED_TRACE (juce::String (format == juce::Image::ARGB ? "ARGB " : "RGB ") + c.name + ", colour "
                              + colour.toDisplayString (true));
                const auto expected = paint (format, c, colour, false);
                const auto actual = paint (format, c, colour, true);
                EXPECT_EQ (differingBytes (expected, actual), 0);
            }
}

// One kept fill through a sequence of paints, each against Graphics::fillPath
// on the same picture: a table kept for one path, clip or transform and
// reused for another shows as differing bytes.
TEST (SoftwareFills, KeptPathHasTheBytesOfFillPath)
{
    juce::Path wave, other;
    wave.startNewSubPath (-3.0f, 12.0f);

    for (int x = 0; x <= width + 3; ++x)
        wave.lineTo ((float) x, 11.5f + 9.0f * std::sin ((float) x * 0.4f));

    juce::PathStrokeType (2.0f).createStrokedPath (wave, wave);
    other.addStar ({ 30.0f, 11.0f }, 5, 4.0f, 10.5f);

    struct Step
    {
        const char* name;
        Prepare setup;
        const juce::Path* path;
    };

    const Step steps[] = {
        { "first", [] (juce::Graphics&) {}, &wave },
        { "again", [] (juce::Graphics&) {}, &wave },
        { "clipped", [] (juce::Graphics& g) { g.reduceClipRegion (5, 0, 30, height); }, &wave },
        { "clipped with a hole", [] (juce::Graphics& g) { g.excludeClipRegion ({ 12, 4, 9, 9 }); }, &wave },
        { "moved", [] (juce::Graphics& g) { g.setOrigin ({ 2, 1 }); }, &wave },
        { "moved by a fraction", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::translation (0.5f, 0.25f)); }, &wave },
        { "scaled", [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f)); }, &wave },
        { "another path", [] (juce::Graphics&) {}, &other },
        { "first path back", [] (juce::Graphics&) {}, &wave },
        { "outside the clip", [] (juce::Graphics& g) { g.reduceClipRegion (0, 0, 3, 3); }, &other },
        { "nothing left to draw in", [] (juce::Graphics& g) { g.reduceClipRegion (0, 0, 0, 0); }, &wave },
        { "last", [] (juce::Graphics&) {}, &wave },
    };

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
    {
        KeptPathFill kept;

        for (const auto& step : steps)
            for (const auto colour : { juce::Colour (0xff20d080), juce::Colour (0x80ffffff) })
            {
                SCOPED_TRACE (juce::String (format == juce::Image::ARGB ? "ARGB " : "RGB ") + step.name + ", colour "
                              + colour.toDisplayString (true));
                juce::Image expected = noise (format), actual = noise (format);

                for (auto* image : { &expected, &actual })
                {
                    juce::Graphics g (*image);
                    step.setup (g);
                    g.setColour (colour);

                    if (image == &actual)
                        kept.fill (g, *step.path);
                    else
                        g.fillPath (*step.path);
                }

                EXPECT_EQ (differingBytes (expected, actual), 0);
            }
    }
}

// Another renderer (JUCE's PostScript one stands for OpenGL and the rest) is
// never taken for the software one: the fills hand it JUCE's own calls, and
// it writes what it writes for those.
TEST (SoftwareFills, AnotherRendererGetsTheFrameworksOwnCalls)
{
    juce::Path wave;
    wave.addEllipse (3.5f, 2.0f, 40.0f, 17.3f);

    auto postScript = [&wave] (bool ours)
    {
        juce::MemoryOutputStream out;
        {
            juce::LowLevelGraphicsPostScriptRenderer renderer (out, "fills", width, height);
            juce::Graphics g (renderer);
            EXPECT_FALSE (paintsWithSoftwareRenderer (g));
            g.setColour (juce::Colour (0x50ff8040));
            KeptPathFill kept;

            if (ours)
            {
                fillRectBlended (g, { 3, 2, 37, 17 });
                kept.fill (g, wave);
            }
            else
            {
                g.fillRect (juce::Rectangle<int> (3, 2, 37, 17));
                g.fillPath (wave);
            }
        }
        return out.toString();
    };

    EXPECT_EQ (postScript (true), postScript (false));

    juce::Image image = noise (juce::Image::RGB);
    juce::Graphics g (image);
    EXPECT_TRUE (paintsWithSoftwareRenderer (g));
}

} // namespace SoftwareFillsTest_cpp
