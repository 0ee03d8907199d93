#pragma once

#include "model/EditingRecord.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class EditHistory;

// The master mix of the project: the instrumental gain and the summed vocal
// gain in decibels with a mute button each, edited in place on the project's
// mixer (which the audio callback reads) and recorded as
// ProjectMixerEditingRecords. Message thread only.
class MixerComponent : public juce::Component,
                       public juce::Button::Listener,
                       public juce::Slider::Listener,
                       public EditingRecord::Listener
{
public:
    class Listener
    {
    public:
        // A mute flag changed, or an undo or redo put the mixer back.
        virtual void mixerChanged() = 0;

    protected:
        ~Listener() = default;
    };

    // history may be null: changes are then not recorded.
    MixerComponent (ProjectMixer* mixer, EditHistory* history);

    void setListener (Listener* l) noexcept { listener = l; }

    // Called with the mixer after every change the panel writes (gains while
    // they are dragged, mutes, undo and redo), for the owner of the playback
    // mix to publish the master gains to the audio thread.
    std::function<void (const ProjectMixer&)> onMixerWritten;
    // Texts, enablement and slider values from the mixer; the mixer becomes
    // the before state of the next change.
    void refreshFromModel();
    // Button texts and slider enablement from the mute flags.
    void refreshTexts();
    // As a click on the instrumental mute button.
    void toggleInstrumentalMute();

    juce::Slider& getInstrumentalGainSlider() noexcept { return instrumentalGainSlider; }
    juce::Slider& getVocalGainSlider() noexcept { return vocalGainSlider; }
    juce::TextButton& getInstrumentalMuteButton() noexcept { return instrumentalMuteButton; }
    juce::TextButton& getVocalMuteButton() noexcept { return vocalMuteButton; }

    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void undoEditingRecord (const EditingRecord&) override;
    void redoEditingRecord (const EditingRecord&) override;

private:
    void restore (const EditingRecord& r, bool redo);
    void published();

    static constexpr int columnWidth = 90, labelHeight = 15, buttonSliderGap = 2, sliderHeight = 90,
                         labelButtonGap = 8, buttonInset = 10, buttonHeight = 20, margin = 8;

    ProjectMixer* mixer;
    Listener* listener = nullptr;
    EditHistory* editHistory;
    ProjectMixer mixerBeforeChange;
    juce::Label instrumentalLabel { "instrumentalLabel" }, vocalLabel { "vocalLabel" };
    juce::Slider instrumentalGainSlider, vocalGainSlider;
    juce::TextButton instrumentalMuteButton, vocalMuteButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixerComponent)
};
