#pragma once

// Shared by the panel tests: synthetic mouse events and a pixel probe.

#include "editor/GuiTestEnvironment.h"

#include <juce_gui_basics/juce_gui_basics.h>

inline juce::ModifierKeys leftButton() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
inline juce::ModifierKeys rightButton() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

// A mouse event on c at the position at, pressed at downAt.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> at, juce::Point<float> downAt,
                                 juce::ModifierKeys mods = leftButton(), int clicks = 1,
                                 juce::Component* origin = nullptr, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, origin != nullptr ? origin : &c, now, downAt, now, clicks, dragged || at != downAt);
}

// Press at the first point, drag through the others, release at the last.
template <class Target>
void stroke (Target& target, const std::vector<juce::Point<float>>& points, juce::ModifierKeys mods = leftButton())
{
    const auto down = points.front();
    target.mouseDown (mouseAt (target, down, down, mods));

    for (size_t i = 1; i < points.size(); ++i)
        target.mouseDrag (mouseAt (target, points[i], down, mods, 1, nullptr, true));

    target.mouseUp (mouseAt (target, points.back(), down, mods, 1, nullptr, points.size() > 1));
}

// The component painted alone into an image of its size.
inline juce::Image paintToImage (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}
