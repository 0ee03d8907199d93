/*
 * Builds a preferences page with a read-only description, four label and slider rows, and a group
 * frame. The constructor sets each slider's range and then its stored value, silently. After that,
 * every user change goes straight to the application services under that slider's key.
 * lookAndFeelChanged reapplies the translated texts, the scheme's text colour and the scaled font.
 * resized places the frame-buffer row above the group and the other three rows inside it.
 */
#include "ui/EngineSettingsComponent.h"

#include "model/ScoreImport.h"
#include "ui/ApplicationServices.h"
#include "ui/ExtendedLookAndFeel.h"
#include "ui/PreferenceSettings.h"

namespace
{
// Labels in index order; updateTexts passes each through TRANS every time it runs.
const char* const labelTexts[4] = { "Frame buffer size", "Silence padding", "Pre-rendered blocks",
                                    "Note buffer size" };

constexpr int rowHeight = 25;
constexpr int gap = 8;
constexpr int valueBoxWidth = 80;
constexpr int valueBoxHeight = 20;

// Indices 0 and 1 are seconds, shown as linear sliders with a "sec" suffix; indices 2 and 3 are
// whole numbers on increment and decrement buttons.
bool isSecondsSlider (size_t i) noexcept { return i < 2; }

// Falls back to the built-in scheme when the current look-and-feel is not an ExtendedLookAndFeel.
ExtendedColourScheme schemeOf (juce::Component& c)
{
    if (auto* look = dynamic_cast<juce::ExtendedLookAndFeel*> (&c.getLookAndFeel()))
        return look->colourScheme;

    return ExtendedColourScheme::getDefault();
}

float interfaceFontScaleOf (juce::Component& c)
{
    if (auto* look = dynamic_cast<juce::ExtendedLookAndFeel*> (&c.getLookAndFeel()))
        return look->interfaceFontScale;

    return 1.0f;
}
}

EngineSettingsComponent::EngineSettingsComponent()
{
    description.setMultiLine (true, true);
    description.setReadOnly (true);
    description.setCaretVisible (false);
    description.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    description.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    // The scale is read from the look-and-feel present at construction; lookAndFeelChanged
    // recomputes it later.
    description.setFont (juce::Font (14.0f * interfaceFontScaleOf (*this)));
    addAndMakeVisible (description);

    for (size_t i = 0; i < 4; ++i)
    {
        addAndMakeVisible (labels[i]);
        auto& slider = sliders[i];
        slider.setSliderStyle (isSecondsSlider (i) ? juce::Slider::LinearHorizontal : juce::Slider::IncDecButtons);
        slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, valueBoxWidth, valueBoxHeight);
        addAndMakeVisible (slider);
        slider.addListener (this);
    }

    addAndMakeVisible (group);
    // toBack keeps the frame behind the labels and sliders that resized places inside it.
    group.toBack();
    updateTexts();

    // This loop must run before the setValue loop below: a value set while a slider still has its
    // default range would be clamped to that range and lost.
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& r = PreferenceSettings::engineSettingRanges[i];
        sliders[i].setRange (r.minimum, r.maximum, r.step);
    }

    // The stored texts as they are: the sliders hold them to their ranges
    // (the engine does the same until a slider writes an in-range value).
    auto* services = ApplicationServices::getInstance();

    for (size_t i = 0; i < 4; ++i)
    {
        const auto& r = PreferenceSettings::engineSettingRanges[i];
        // Without application services, each slider starts from the range's default text.
        const auto text = services != nullptr ? services->getSetting (r.key, r.defaultValue) : juce::String (r.defaultValue);
        // The seconds settings parse as doubles and the counts as decimal integers.
        // dontSendNotification keeps this initial load from writing the values straight back.
        sliders[i].setValue (isSecondsSlider (i) ? text.getDoubleValue() : (double) parseDecimalInt (text),
                             juce::dontSendNotification);
    }
}

EngineSettingsComponent::~EngineSettingsComponent() = default;

void EngineSettingsComponent::updateTexts()
{
    description.setText (TRANS ("The following parameters do not affect sound quality but may have an impact "
                                "on the tradeoff between speed and latency."),
                         false);

    for (size_t i = 0; i < 4; ++i)
    {
        labels[i].setText (TRANS (labelTexts[i]) + ":", juce::dontSendNotification);

        if (isSecondsSlider (i))
            sliders[i].setTextValueSuffix (" " + TRANS ("sec"));
    }

    group.setText (TRANS ("Realtime Synthesis"));
}

void EngineSettingsComponent::lookAndFeelChanged()
{
    updateTexts();
    // Text already in the editor keeps its old colour and font, so both are applied to all of it
    // as well as being set for new text.
    const auto text = schemeOf (*this).getUIColour (ExtendedColourScheme::defaultText);
    description.setColour (juce::TextEditor::textColourId, text);
    description.applyColourToAllText (text);
    description.setFont (juce::Font (14.0f * interfaceFontScaleOf (*this)));
    description.applyFontToAllText (description.getFont());
}

void EngineSettingsComponent::resized()
{
    // Leaves an 8-pixel gap on every side; the jmax and jmin calls below keep every size at zero
    // or more when the component is tiny.
    const int w = juce::jmax (0, getWidth() - 16);
    const int h = juce::jmax (0, getHeight() - 16);
    juce::Rectangle<int> area (gap, gap, w, h);

    description.setBounds (area.removeFromTop (juce::jmin (50, area.getHeight())));
    area.removeFromTop (juce::jmin (gap, area.getHeight()));

    // The frame buffer lies above the group, outside it.
    auto row = area.removeFromTop (juce::jmin (rowHeight, area.getHeight()));
    // The first label takes at most 140 pixels, and its slider takes the rest of the row.
    labels[0].setBounds (row.removeFromLeft (juce::jmin (w, 140)));
    sliders[0].setBounds (row);

    area.removeFromTop (juce::jmin (gap, area.getHeight()));
    group.setBounds (area);

    // Inside the frame, rows are inset 16 pixels on each side and start 20 pixels down, below the
    // group's title.
    auto inner = area.reduced (16, 0).withTrimmedTop (juce::jmin (20, area.getHeight()));
    // Example: w = 100 gives labels 84 pixels wide; w = 300 caps them at 160; below 33 the labels
    // get no width.
    const int labelWidth = w < 33 ? 0 : juce::jmin (w - 16, 160);

    for (size_t i = 1; i < 4; ++i)
    {
        auto r = inner.removeFromTop (juce::jmin (rowHeight, inner.getHeight()));
        inner.removeFromTop (juce::jmin (gap, inner.getHeight()));
        labels[i].setBounds (r.removeFromLeft (juce::jmin (labelWidth, r.getWidth())));
        // Seconds sliders take the rest of their row, while the button-style sliders are capped at
        // 200 pixels.
        sliders[i].setBounds (isSecondsSlider (i) ? r : r.removeFromLeft (juce::jmin (200, r.getWidth())));
    }
}

// Writes the new value under the key of whichever slider changed; a slider not in the array, or
// missing services, writes nothing.
void EngineSettingsComponent::sliderValueChanged (juce::Slider* slider)
{
    auto* services = ApplicationServices::getInstance();

    if (services == nullptr)
        return;

    for (size_t i = 0; i < 4; ++i)
        if (slider == &sliders[i])
            services->setSetting (PreferenceSettings::engineSettingRanges[i].key, slider->getValue());
}
