#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A slider row of a property panel with a unit suffix and a "different
// values" state (the value NaN: the slider is disabled and masked until a
// double click or a new value enables it). Its listener receives the
// slider's name with every change: intermediate ones while dragging (values
// at least 0.001 away from the stored value), a final one at the end of a
// drag or on the double click. A drag that ends back within 0.001 of the
// stored value sends no final change; when it had sent intermediate ones the
// listener hears that their preview is withdrawn. Message thread only.
class NoteSliderPropertyComponent : public juce::SliderPropertyComponent,
                                    private juce::Slider::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sliderPropertyChanged (juce::String /*sliderName*/, double /*value*/, bool /*final*/) {}
        // The intermediate changes of a drag that ended where it began.
        virtual void sliderPreviewWithdrawn (juce::String /*sliderName*/) {}
    };

    NoteSliderPropertyComponent (const juce::String& sliderName, const juce::String& label,
                                 double minimum, double maximum, const juce::String& unit);
    ~NoteSliderPropertyComponent() override;

    void setListener (Listener* l) noexcept { listener = l; }

    // A number goes into the slider without notification and enables it;
    // NaN disables it ("different values").
    void setValue (double newValue) override;
    double getValue() const override { return currentValue; }
    void refresh() override;

    const juce::String& getSliderName() const noexcept { return sliderName; }
    juce::Slider& getSlider() noexcept { return slider; }

    void paintOverChildren (juce::Graphics&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::String sliderName;
    Listener* listener = nullptr;
    double currentValue = 0.0;
    bool previewSent = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteSliderPropertyComponent)
};
