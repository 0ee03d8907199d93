// Draws the editor's splash image: 450 x 240 pixels with an alpha channel
// (rounded corners), a piano-roll motif and the program's name. The status
// line (x 15 to 405, y 200 to 220) is left free for the start-up captions.
//
//   splashart <regular.ttf> <bold.ttf> <out.png>

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
// Returns null when the file cannot be read or is empty. Otherwise JUCE builds the typeface from
// the file's bytes in memory.
juce::Typeface::Ptr loadTypeface (const juce::File& file)
{
    juce::MemoryBlock data;

    if (! file.loadFileAsData (data) || data.getSize() == 0)
        return nullptr;

    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

// Draws into area without clipping; drawSplash clips to the rounded card around this call.
void drawMotif (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Piano-roll rows and beat lines, fading in from the left.
    const float rowHeight = 12.0f;
    const float beatWidth = 28.0f;

    // One faint line every 12 pixels. Each is fully transparent at the left edge and reaches alpha
    // 0x12 at the right.
    for (float y = area.getY(); y < area.getBottom(); y += rowHeight)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x00ffffff), area.getX(), 0.0f,
                                                 juce::Colour (0x12ffffff), area.getRight(), 0.0f, false));
        g.fillRect (area.getX(), y, area.getWidth(), 1.0f);
    }

    // Beat lines step leftwards from the right edge, so the last one sits on that edge. Their
    // alpha grows with distance from the left: a = 1 at the right edge gives 0.07.
    for (float x = area.getRight(); x > area.getX(); x -= beatWidth)
    {
        const float a = (x - area.getX()) / area.getWidth();
        g.setColour (juce::Colours::white.withAlpha (0.07f * a));
        g.fillRect (x, area.getY(), 1.0f, area.getHeight());
    }

    // A phrase of note bars with the sung pitch gliding through them.
    struct Bar { float beat, length; int row; };
    // Each bar is given as its start in beats, its length in beats and its row, counted down from
    // the top.
    const Bar bars[] = { { 0.0f, 1.0f, 8 }, { 1.0f, 1.0f, 7 }, { 2.0f, 1.5f, 5 }, { 3.5f, 0.5f, 6 },
                         { 4.0f, 2.0f, 3 }, { 6.0f, 1.0f, 5 } };
    const float x0 = area.getX() + 8.0f;
    juce::Path pitch;

    for (size_t i = 0; i < std::size (bars); ++i)
    {
        const auto& b = bars[i];
        // Example: {2.0, 1.5, 5} sits at x0 + 56 and top + 60, and is 39 by 10 pixels. The 3-pixel
        // shortening leaves a gap between adjoining bars.
        juce::Rectangle<float> r (x0 + b.beat * beatWidth, area.getY() + (float) b.row * rowHeight,
                                  b.length * beatWidth - 3.0f, rowHeight - 2.0f);
        // Alpha runs from 0.35 at the area's left edge to 1.0 at its right, by the bar's centre.
        const float a = 0.35f + 0.65f * (r.getCentreX() - area.getX()) / area.getWidth();
        g.setColour (juce::Colour (0xff3fb7a0).withAlpha (a));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (juce::Colour (0xffa8f0de).withAlpha (a * 0.6f));
        g.drawRoundedRectangle (r, 3.0f, 1.0f);

        const juce::Point<float> start (r.getX() + 4.0f, r.getCentreY());
        const juce::Point<float> end (r.getRight() - 4.0f, r.getCentreY());

        if (i == 0)
        {
            pitch.startNewSubPath (start);
        }
        else
        {
            auto from = pitch.getCurrentPosition();
            // Both control points share the midpoint x, so the glide leaves the previous note
            // level and arrives level at the next.
            const float mid = (from.x + start.x) * 0.5f;
            pitch.cubicTo ({ mid, from.y }, { mid, start.y }, start);
        }

        // A little vibrato on the longer notes.
        if (b.length >= 1.5f)
        {
            // Two half-waves per beat: 1.5 beats give 6 quadratic segments and 2 beats give 8. The
            // depth ramps in: 0 for the first half-wave, 1.1 for the second, then 2.2 with
            // alternating sign.
            const int waves = (int) (b.length * 2.0f);
            const float step = (end.x - start.x) / (float) (waves * 2);

            for (int w = 0; w < waves * 2; ++w)
            {
                const float depth = (w % 2 == 0 ? -2.2f : 2.2f) * juce::jmin (1.0f, (float) w / 2.0f);
                pitch.quadraticTo ({ start.x + step * ((float) w + 0.5f), start.y + depth },
                                   { start.x + step * (float) (w + 1), start.y });
            }
        }
        else
        {
            pitch.lineTo (end);
        }
    }

    // A wide faint stroke under a thin bright one gives the line a glow.
    g.setColour (juce::Colour (0x40ffffff));
    g.strokePath (pitch, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (juce::Colour (0xfff4fbff));
    g.strokePath (pitch, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// The image starts fully transparent, so everything outside the rounded card stays transparent.
// The card is inset by half a pixel so the 1-pixel outline stroked last falls inside the image.
juce::Image drawSplash (juce::Typeface::Ptr regular, juce::Typeface::Ptr bold)
{
    constexpr int width = 450, height = 240;
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);

    const auto bounds = image.getBounds().toFloat();
    juce::Path card;
    card.addRoundedRectangle (bounds.reduced (0.5f), 16.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff263044), 0.0f, 0.0f,
                                             juce::Colour (0xff12161f), 0.0f, (float) height, false));
    g.fillPath (card);

    {
        // The clip keeps the motif and the radial glow inside the rounded corners. It is restored
        // before the text is drawn.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (card);
        drawMotif (g, { 218.0f, 24.0f, 214.0f, 156.0f });

        // A soft light behind the name.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0x303fb7a0), 90.0f, 95.0f,
                                                 juce::Colour (0x003fb7a0), 250.0f, 95.0f, true));
        g.fillRect (bounds);
    }

    g.setColour (juce::Colour (0xfff2f5f8));
    g.setFont (juce::Font (bold).withHeight (50.0f));
    g.drawText ("Lirenta", juce::Rectangle<float> (30.0f, 62.0f, 260.0f, 60.0f), juce::Justification::centredLeft);

    g.setColour (juce::Colour (0xff9fb0c4));
    g.setFont (juce::Font (regular).withHeight (15.0f));
    g.drawText ("singing voice synthesis", juce::Rectangle<float> (33.0f, 118.0f, 260.0f, 22.0f),
                juce::Justification::centredLeft);

    // The rule above the status line.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x003fb7a0), 15.0f, 0.0f,
                                             juce::Colour (0xc03fb7a0), (float) width - 45.0f, 0.0f, false));
    // The rule runs from x 15 to 405 at y 192, matching the status line's width just above it.
    g.fillRect (15.0f, 192.0f, (float) width - 60.0f, 1.0f);

    g.setColour (juce::Colour (0x30ffffff));
    g.strokePath (card, juce::PathStrokeType (1.0f));
    return image;
}
}

int main (int argc, char* argv[])
{
    if (argc != 4)
    {
        std::cerr << "usage: splashart <regular.ttf> <bold.ttf> <out.png>\n";
        return 2;
    }

    // The block ends before deleteAll, so the typefaces, the stream and the image are released
    // first.
    int status = 0;
    {
        auto regular = loadTypeface (juce::File (argv[1]));
        auto bold = loadTypeface (juce::File (argv[2]));

        if (regular == nullptr || bold == nullptr)
        {
            std::cerr << "splashart: cannot read the fonts " << argv[1] << " and " << argv[2] << "\n";
            status = 1;
        }
        else
        {
            juce::File out (argv[3]);
            out.getParentDirectory().createDirectory();
            // JUCE's FileOutputStream appends to an existing file, so the old image is deleted
            // first.
            out.deleteFile();
            juce::FileOutputStream stream (out);
            juce::PNGImageFormat png;

            if (! stream.openedOk() || ! png.writeImageToStream (drawSplash (regular, bold), stream))
            {
                std::cerr << "splashart: cannot write " << argv[3] << "\n";
                status = 1;
            }
        }
    }

    // No JUCEApplication runs here to delete JUCE's DeletedAtShutdown objects at exit, so they are
    // deleted by hand.
    juce::DeletedAtShutdown::deleteAll();
    return status;
}
