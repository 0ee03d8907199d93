#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The preferences' "Synthesis Engine" tab: the four settings that trade
    latency against speed in real-time synthesis (frame buffer, silence
    padding, pre-rendered blocks, note buffer; ranges and keys in
    PreferenceSettings). Reads them once, when built, and writes every
    slider change at once through the application services. Message thread
    only. */
class EngineSettingsComponent : public juce::Component,
                                public juce::Slider::Listener
{
public:
    EngineSettingsComponent();
    ~EngineSettingsComponent() override;

    void lookAndFeelChanged() override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;

    void updateTexts();

    // In the order of PreferenceSettings::engineSettingRanges.
    juce::Slider& getSlider (int i) noexcept { return sliders[(size_t) i]; }
    juce::Label& getLabel (int i) noexcept { return labels[(size_t) i]; }
    juce::TextEditor& getDescription() noexcept { return description; }
    juce::GroupComponent& getGroup() noexcept { return group; }

private:
    juce::TextEditor description;
    std::array<juce::Label, 4> labels;
    std::array<juce::Slider, 4> sliders;
    juce::GroupComponent group;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineSettingsComponent)
};
