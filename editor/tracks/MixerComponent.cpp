/*
 * A panel with one rotary gain and one mute button for the instrumental and for the vocal master,
 * editing a ProjectMixer in place. Mute clicks write the flag, then call onMixerWritten, add an
 * undo record and notify the Listener. Gain drags write the mixer and call onMixerWritten at each
 * step, but add one record when the drag ends, measured against mixerBeforeChange.
 * refreshFromModel copies the mixer back into the widgets and resets that baseline. Undo and redo
 * come back through restore, which writes the record's state and refreshes.
 */
#include "tracks/MixerComponent.h"

#include "model/EditHistory.h"

// The mixer may be null: the widgets are still built and laid out, but each handler below then
// returns without writing anything.
MixerComponent::MixerComponent (ProjectMixer* m, EditHistory* history)
    : mixer (m), editHistory (history)
{
    for (auto* label : { &instrumentalLabel, &vocalLabel })
    {
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    }

    for (auto* slider : { &instrumentalGainSlider, &vocalGainSlider })
    {
        slider->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 80, 20);
        // Gains run from -12 dB to +6 dB in 0.05 dB steps, so a model value outside that range is
        // shown clamped.
        slider->setRange (-12.0, 6.0, 0.05);
        slider->setTextValueSuffix (" dB");
        slider->setScrollWheelEnabled (false);
        slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
        slider->addListener (this);
        addAndMakeVisible (slider);
    }

    for (auto* button : { &instrumentalMuteButton, &vocalMuteButton })
    {
        button->setButtonText ("Mute");
        button->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
        button->addListener (this);
        addAndMakeVisible (button);
    }

    // Gives the first drag a baseline even if refreshFromModel is never called.
    if (mixer != nullptr)
        mixerBeforeChange = *mixer;

    // Called once here so the component takes its fixed size and places its children without
    // waiting for a parent to size it.
    resized();
}

void MixerComponent::resized()
{
    refreshTexts();
    // Fixed size from the constants: 3*8 + 2*90 = 204 wide and 8+15+8+20+2+90+8 = 151 high, giving
    // two columns of 102 pixels.
    setSize (3 * margin + 2 * columnWidth,
             margin + labelHeight + labelButtonGap + buttonHeight + buttonSliderGap + sliderHeight + margin);
    const int width = getWidth();
    const int half = width / 2;
    // Clamps widths at zero, so a width smaller than twice the inset never gives a negative bound.
    const auto w = [] (int v) { return juce::jmax (0, v); };
    const int buttonY = margin + labelHeight + labelButtonGap;
    const int sliderY = buttonY + buttonHeight + buttonSliderGap;
    instrumentalLabel.setBounds (0, margin, half, labelHeight);
    vocalLabel.setBounds (half, margin, w (width - half), labelHeight);
    // With the 102-pixel column and an inset of 10, each mute button is 82 wide and centred in its
    // column.
    instrumentalMuteButton.setBounds (buttonInset, buttonY, w (half - 2 * buttonInset), buttonHeight);
    vocalMuteButton.setBounds (half + buttonInset, buttonY, w (width - half - 2 * buttonInset), buttonHeight);
    instrumentalGainSlider.setBounds (0, sliderY, half, sliderHeight);
    vocalGainSlider.setBounds (half, sliderY, w (width - half), sliderHeight);
}

void MixerComponent::refreshTexts()
{
    instrumentalLabel.setText (TRANS ("Instrumental"), juce::dontSendNotification);
    vocalLabel.setText (TRANS ("Vocal"), juce::dontSendNotification);

    if (mixer == nullptr)
        return;

    // A muted channel's gain slider is disabled, and the button offers the opposite action.
    instrumentalMuteButton.setButtonText (mixer->instrumentalMuted ? TRANS ("Unmute") : TRANS ("Mute"));
    instrumentalGainSlider.setEnabled (! mixer->instrumentalMuted);
    vocalMuteButton.setButtonText (mixer->vocalMasterMuted ? TRANS ("Unmute") : TRANS ("Mute"));
    vocalGainSlider.setEnabled (! mixer->vocalMasterMuted);
}

void MixerComponent::refreshFromModel()
{
    refreshTexts();

    if (mixer == nullptr)
        return;

    // Without notification, so showing the model neither writes it back nor calls published.
    instrumentalGainSlider.setValue (mixer->gainInstrumentalDecibel, juce::dontSendNotification);
    vocalGainSlider.setValue (mixer->gainVocalMasterDecibel, juce::dontSendNotification);
    mixerBeforeChange = *mixer;
}

void MixerComponent::toggleInstrumentalMute()
{
    // Goes through the click handler, so a programmatic toggle is recorded and announced exactly
    // like a click.
    buttonClicked (&instrumentalMuteButton);
}

void MixerComponent::buttonClicked (juce::Button* b)
{
    if (mixer == nullptr)
        return;

    // The mixer as it is now, not the copy kept since the panel was last
    // refreshed: the project's content may have been replaced since (a file
    // opened), and the record would then put the old project's mixer back.
    const ProjectMixer before = *mixer;

    // A button other than the two mutes returns here, before anything is written or recorded.
    if (b == &instrumentalMuteButton)
        mixer->instrumentalMuted = ! mixer->instrumentalMuted;
    else if (b == &vocalMuteButton)
        mixer->vocalMasterMuted = ! mixer->vocalMasterMuted;
    else
        return;

    // Refreshes the button text and slider enablement before the change is published and recorded.
    refreshFromModel();
    published();

    if (editHistory != nullptr)
    {
        // The panel is the record's listener, so undo and redo of this record come back to
        // restore.
        auto* record = new ProjectMixerEditingRecord (this);
        record->before = before;
        record->after = *mixer;
        editHistory->add (record);
    }

    if (listener != nullptr)
        listener->mixerChanged();
}

void MixerComponent::sliderValueChanged (juce::Slider* s)
{
    if (mixer == nullptr)
        return;

    // Written on every step of a drag so playback follows the knob; the undo record waits for
    // sliderDragEnded.
    if (s == &instrumentalGainSlider)
        mixer->gainInstrumentalDecibel = s->getValue();
    else if (s == &vocalGainSlider)
        mixer->gainVocalMasterDecibel = s->getValue();

    published();
}

void MixerComponent::sliderDragStarted (juce::Slider*)
{
    // As for mute clicks: the before state is the mixer as the drag finds it.
    if (mixer != nullptr)
        mixerBeforeChange = *mixer;
}

void MixerComponent::published()
{
    if (onMixerWritten != nullptr && mixer != nullptr)
        onMixerWritten (*mixer);
}

void MixerComponent::sliderDragEnded (juce::Slider*)
{
    if (mixer == nullptr)
        return;

    // A drag that ends where it began (operator== on the mixer) adds no record.
    if (editHistory != nullptr && ! (*mixer == mixerBeforeChange))
    {
        auto* record = new ProjectMixerEditingRecord (this);
        record->before = mixerBeforeChange;
        record->after = *mixer;
        editHistory->add (record);
    }

    // Resets the baseline so the next drag is measured from here.
    mixerBeforeChange = *mixer;
}

void MixerComponent::undoEditingRecord (const EditingRecord& r) { restore (r, false); }
void MixerComponent::redoEditingRecord (const EditingRecord& r) { restore (r, true); }

void MixerComponent::restore (const EditingRecord& r, bool redo)
{
    // Records of other types are ignored; redo applies the record's after state, undo its before
    // state.
    auto* record = dynamic_cast<const ProjectMixerEditingRecord*> (&r);

    if (record == nullptr || mixer == nullptr)
        return;

    *mixer = redo ? record->after : record->before;
    refreshFromModel();
    published();

    if (listener != nullptr)
        listener->mixerChanged();
}
