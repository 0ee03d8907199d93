/*
 * Builds the splash from the embedded image and font and draws the current caption over it.
 * setText stores the caption and repaints, and paintOverChildren draws it in a fixed strip near
 * the foot of the image.
 */
#include "app/SplashScreenWithText.h"

#include "app/EmbeddedResources.h"

namespace
{
juce::Image loadSplashImage()
{
    auto png = getEmbeddedResource ("splash.png");
    auto image = juce::ImageFileFormat::loadFrom (png.getData(), png.getSize());

    // The build always embeds the image; a blank card keeps the window's
    // size should it ever be unreadable.
    if (! image.isValid())
    {
        // This is a 450 by 240 card, tall enough that the caption strip from y 200 to 220 still
        // lies on it.
        image = juce::Image (juce::Image::ARGB, 450, 240, true);
        juce::Graphics (image).fillAll (juce::Colour (0xff1b2130));
    }

    return image;
}

juce::Typeface::Ptr loadStatusTypeface()
{
    auto font = getEmbeddedResource ("Vera.ttf");
    // An empty resource gives null, and the caption then falls back to the default font.
    return font.isEmpty() ? nullptr : juce::Typeface::createSystemTypefaceFor (font.getData(), font.getSize());
}
}

SplashScreenWithText::SplashScreenWithText()
    : juce::SplashScreen ("Lirenta", loadSplashImage(), false),
      typeface (loadStatusTypeface())
{
}

SplashScreenWithText::~SplashScreenWithText() = default;

void SplashScreenWithText::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void SplashScreenWithText::paintOverChildren (juce::Graphics& g)
{
    auto font = typeface != nullptr ? juce::Font (typeface) : juce::Font();
    g.setFont (font.withHeight (16.0f));
    g.setColour (juce::Colour (0xffcccccc));
    // The strip runs from x 15 to 45 short of the right edge, so on a 450-wide splash it spans 15
    // to 405; a caption too long for it ends in an ellipsis.
    g.drawText (text, juce::Rectangle<int> (15, 200, getWidth() - 60, 20), juce::Justification::centredRight, true);
}
