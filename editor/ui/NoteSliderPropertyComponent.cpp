/*
 * Turns the framework's slider property row into a note property slider. The constructor restyles
 * the inherited slider and listens to it, and setValue and refresh push the stored value in
 * without notification. The slider callbacks turn user changes into previews and final changes for
 * the listener. currentValue is the value last set or committed, and previewSent records whether
 * the current drag has sent previews, so sliderDragEnded can commit, withdraw or stay silent. A
 * NaN currentValue is the masked state that paintOverChildren draws and mouseDoubleClick ends.
 */
#include "ui/NoteSliderPropertyComponent.h"
#include "ui/ApplicationServices.h"
#include "ui/ExtendedLookAndFeel.h"

#include <cmath>

namespace
{
// Prefers the running program's look and feel; without services it falls back to the component's
// own, which gives null when that is not an ExtendedLookAndFeel.
const juce::ExtendedLookAndFeel* lookOf (juce::Component& c)
{
    if (ApplicationServices::getInstance() != nullptr)
        return &ApplicationServices::getExtendedLookAndFeel();

    return dynamic_cast<const juce::ExtendedLookAndFeel*> (&c.getLookAndFeel());
}
}

NoteSliderPropertyComponent::NoteSliderPropertyComponent (const juce::String& name, const juce::String& label,
                                                          double minimum, double maximum, const juce::String& unit)
    : juce::SliderPropertyComponent (TRANS (label), minimum, maximum, 0.005, 1.0, false),
      sliderName (name)
{
    setPreferredHeight (25);
    // Drops whatever callback the base class put on the slider, so that changes are handled only
    // through this object's Slider::Listener callbacks.
    slider.onValueChange = nullptr;
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setTextValueSuffix (" " + TRANS (unit));
    slider.setScrollWheelEnabled (false);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.addListener (this);
    // Lets mouseDoubleClick hear double clicks on the slider and its children; it ignores those on
    // the row itself.
    slider.addMouseListener (this, true);
}

NoteSliderPropertyComponent::~NoteSliderPropertyComponent()
{
    slider.removeMouseListener (this);
    slider.removeListener (this);
}

void NoteSliderPropertyComponent::setValue (double newValue)
{
    currentValue = newValue;
    // A new value starts with no preview pending, so a later drag end that lands on it sends no
    // withdrawal.
    previewSent = false;

    if (std::isnan (newValue))
    {
        // The slider keeps its old value here; only currentValue carries the mixed state.
        slider.setEnabled (false);
    }
    else
    {
        slider.setValue (newValue, juce::dontSendNotification);
        slider.setEnabled (true);
    }

    repaint();
}

void NoteSliderPropertyComponent::refresh()
{
    if (! std::isnan (currentValue))
        slider.setValue (currentValue, juce::dontSendNotification);
}

void NoteSliderPropertyComponent::sliderValueChanged (juce::Slider*)
{
    if (! slider.isEnabled())
        return;

    // currentValue stays fixed during a drag, so every step is compared to the drag's start: with
    // a stored 2.0, 2.0005 sends nothing and 2.01 sends a preview.
    if (std::abs (slider.getValue() - currentValue) >= 0.001 && listener != nullptr)
    {
        previewSent = true;
        listener->sliderPropertyChanged (sliderName, slider.getValue(), false);
    }
}

void NoteSliderPropertyComponent::sliderDragEnded (juce::Slider*)
{
    const double value = slider.getValue();

    if (listener != nullptr)
    {
        // Example: stored 2.0, a drag previews 2.3 and is released at 2.0004; there is no final
        // change, but previewSent is set, so the listener is told to withdraw.
        if (std::abs (value - currentValue) >= 0.001)
            listener->sliderPropertyChanged (sliderName, value, true);
        else if (previewSent)
            listener->sliderPreviewWithdrawn (sliderName);
    }

    previewSent = false;
    // The released value becomes the reference even when it is within 0.001 of the old one.
    currentValue = value;
}

void NoteSliderPropertyComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Acts only on a double click that reaches the slider while it is disabled, which only a NaN
    // value causes. It then commits whatever value the slider still holds.
    if (e.eventComponent == this || slider.isEnabled())
        return;

    slider.setEnabled (true);
    currentValue = slider.getValue();
    repaint();

    if (listener != nullptr)
        listener->sliderPropertyChanged (sliderName, currentValue, true);
}

void NoteSliderPropertyComponent::paintOverChildren (juce::Graphics& g)
{
    // Draws only while the value is NaN, using the scheme's mask colour, or the default scheme's
    // when no ExtendedLookAndFeel is found.
    if (! std::isnan (currentValue))
        return;

    const auto* look = lookOf (*this);
    const auto bounds = slider.getBounds();
    g.setColour (look != nullptr ? look->colourScheme.getUIColour (ExtendedColourScheme::propertySliderMask)
                                 : ExtendedColourScheme::getDefault().getUIColour (ExtendedColourScheme::propertySliderMask));
    g.fillRect (bounds.reduced (2));
    g.setColour (juce::Colours::white);
    g.setFont (look != nullptr ? look->getInterfaceFont() : juce::Font (14.0f));
    g.drawText (TRANS ("(different values)"), bounds, juce::Justification::centred, true);
}
