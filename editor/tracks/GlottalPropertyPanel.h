#pragma once

#include "model/GSEvent.h"
#include "ui/CentredTextPropertyComponent.h"
#include "ui/NoteSliderPropertyComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The property panel of the glottal-source editor: the event-wide settings
    ("Global": frame index, loop, fades, filter) and one frame's values
    ("Shape", "Gain", "Offset"). It edits copies and reports every change to
    its listener (the editor). Message thread only. */
class GlottalPropertyPanel : public juce::PropertyPanel,
                             private NoteSliderPropertyComponent::Listener,
                             private juce::CentredTextPropertyComponent::Listener,
                             private juce::Value::Listener
{
public:
    class Listener
    {
    public:
        // Whether the shown frame may take this index.
        virtual bool canChangeFrameIndex (int /*newIndex*/) { return true; }
        // The frame or an event-wide value changed; final is true for text
        // and toggle edits and the slider's own flag for slider edits.
        virtual void frameChanged (GSEventFrame /*frame*/, bool /*final*/) {}

    protected:
        ~Listener() = default;
    };

    GlottalPropertyPanel();
    ~GlottalPropertyPanel() override;

    // Shows the event's five event-wide values, its loop flag and the frame.
    void setValues (const GSEvent& event, const GSEventFrame& frame);
    void setListener (Listener* l) noexcept { listener = l; }

    GSEventFrame getFrame() const noexcept { return frame; }
    bool getLoop() const { return (bool) loopValue.getValue(); }
    juce::int64 getFadeIn() const noexcept { return fadeIn; }
    juce::int64 getFadeOut() const noexcept { return fadeOut; }
    double getFilterCutoff() const noexcept { return filterCutoff; }
    double getFilterSlope() const noexcept { return filterSlope; }
    double getLowFreqAttenuation() const noexcept { return lowFreqAttenuation; }

    // The slider row of this slider name, or null.
    NoteSliderPropertyComponent* findSlider (const juce::String& sliderName) const;
    juce::CentredTextPropertyComponent* getFrameIndexField() const noexcept { return frameIndexField; }
    // Applies a slider report as the slider row does (also for tests).
    void sliderPropertyChanged (juce::String sliderName, double value, bool final) override;

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void textPropertyComponentChanged (juce::CentredTextPropertyComponent*) override;
    void valueChanged (juce::Value& v) override;
    NoteSliderPropertyComponent* addSlider (juce::Array<juce::PropertyComponent*>& section, const char* sliderName,
                                            const char* label, double low, double high, const char* unit);
    void setSliderValues();

    Listener* listener = nullptr;
    GSEventFrame frame;
    juce::int64 fadeIn = 0, fadeOut = 0;
    double filterCutoff = 0.0, filterSlope = 0.0, lowFreqAttenuation = 0.0;
    juce::Value loopValue, frameIndexValue;
    juce::Array<juce::PropertyComponent*> global, shape, gain, offset;
    juce::Array<NoteSliderPropertyComponent*> sliders;
    juce::CentredTextPropertyComponent* frameIndexField = nullptr;
    bool settingValues = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlottalPropertyPanel)
};
