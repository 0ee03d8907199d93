// Draws the plug-in window's background (360 x 180): the product's mark and
// name on a dark ground, written as a PNG and as the C++ source that holds
// its bytes for the plug-in (PluginArt.h). Run by the build:
//     make_plugin_art <output.png> <output.cpp>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>

int main (int argc, char** argv)
{
    // Both output paths are required; a missing argument exits with code 2, a failed write with
    // code 1.
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: make_plugin_art <output.png> <output.cpp>\n");
        return 2;
    }

    constexpr int w = 360, h = 180;
    // An ARGB image cleared to transparent, held in software memory and drawn into by JUCE's
    // software renderer.
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b1f2a), 0.0f, 0.0f,
                                                 juce::Colour (0xff0d0f15), 0.0f, (float) h, false));
        g.fillAll();

        // The mark: a voice as three overtones under one envelope.
        const float cx = 70.0f, cy = 74.0f;
        // Three curves, k = 0 to 2: curve k has 1.5 × (k + 1) cycles across 80 pixels and an
        // amplitude of 26, 19 or 12, fading in alpha (1.0, 0.7, 0.4) and width (2.5, 2.0, 1.5).
        for (int k = 0; k < 3; ++k)
        {
            juce::Path wave;
            for (int i = 0; i <= 80; ++i)
            {
                const float x = (float) i / 80.0f;
                // The sine envelope is 0 at both ends and 1 in the middle, so every curve starts
                // and ends on cy.
                const float env = std::sin (juce::MathConstants<float>::pi * x);
                const float y = env * std::sin (juce::MathConstants<float>::twoPi * (float) (k + 1) * 1.5f * x) * (26.0f - 7.0f * (float) k);
                const juce::Point<float> p (cx - 40.0f + 80.0f * x, cy - y);
                if (i == 0)
                    wave.startNewSubPath (p);
                else
                    wave.lineTo (p);
            }
            g.setColour (juce::Colour (0xff15e879).withAlpha (1.0f - 0.3f * (float) k));
            g.strokePath (wave, juce::PathStrokeType (2.5f - 0.5f * (float) k, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
        }

        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (34.0f, juce::Font::bold));
        g.drawText ("Lirenta", 124, 46, 220, 40, juce::Justification::centredLeft);
        g.setColour (juce::Colour (0xffa0a8b8));
        g.setFont (juce::Font (14.0f));
        g.drawText ("singing voices for your DAW", 126, 86, 220, 20, juce::Justification::centredLeft);
    }

    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);

    juce::String source ("// Drawn by make_plugin_art: the plug-in window's background.\n"
                         "#include \"PluginArt.h\"\n\n"
                         "namespace PluginArt\n{\nconst unsigned char lirnplugin_png[] = {");
    const auto* bytes = static_cast<const unsigned char*> (png.getData());
    for (size_t i = 0; i < png.getDataSize(); ++i)
        source << (i % 20 == 0 ? "\n    " : "") << (int) bytes[i] << ",";
    source << "\n};\nconst int lirnplugin_pngSize = " << (int) png.getDataSize() << ";\n}\n";

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // Both paths are taken relative to the working directory; if either file cannot be written,
    // the program reports both names and exits with 1.
    if (! cwd.getChildFile (argv[1]).replaceWithData (png.getData(), png.getDataSize())
        || ! cwd.getChildFile (argv[2]).replaceWithText (source))
    {
        std::fprintf (stderr, "make_plugin_art: cannot write %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}
