#pragma once

#include "ui/ApplicationServices.h"
#include "ui/ExtendedLookAndFeel.h"

// What a piano-roll painter draws with: the colours and fonts of the
// application's look-and-feel; without application services (tests, tools)
// those of the component's look-and-feel when it is an ExtendedLookAndFeel,
// else the built-in scheme and unscaled fonts. Painters make one each time
// they paint, so a scheme change needs only a repaint.
class PianoRollLook
{
public:
    explicit PianoRollLook (juce::Component& component)
        : look (ApplicationServices::getInstance() != nullptr
                    ? &ApplicationServices::getExtendedLookAndFeel()
                    : dynamic_cast<const juce::ExtendedLookAndFeel*> (&component.getLookAndFeel()))
    {
    }

    juce::Colour colour (ExtendedColourScheme::UIColour id) const
    {
        return look != nullptr ? look->colourScheme.getUIColour (id) : ExtendedColourScheme::getDefault().getUIColour (id);
    }

    juce::Font lyricFont() const { return look != nullptr ? look->getLyricFont() : juce::Font (14.0f); }
    juce::Font hintFont() const  { return look != nullptr ? look->getHintFont() : juce::Font (14.0f); }
    juce::Font interfaceFont() const { return look != nullptr ? look->getInterfaceFont() : juce::Font (14.0f); }
    // The look-and-feel's slider thumb colour; black without one.
    juce::Colour thumbColour() const { return look != nullptr ? look->findColour (juce::Slider::thumbColourId) : juce::Colours::black; }

    // The colour lightened by the fraction k: each of red, green and blue c
    // becomes int (255 - (255 - c) x (1 - k)); alpha is kept.
    static juce::Colour lightened (juce::Colour c, float k)
    {
        auto channel = [k] (juce::uint8 v) { return (juce::uint8) (int) (255.0f - (255.0f - (float) v) * (1.0f - k)); };
        return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
    }

private:
    const juce::ExtendedLookAndFeel* look;
};
