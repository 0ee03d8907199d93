#pragma once

#include "model/GSEvent.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The content of the window "Glottal Effect Editor": edits its own copy of
// one glottal-source event. OK and Apply hand the edited event to the
// listener (the piano roll), which applies it to the event selected in the
// glottal effects panel as an undoable edit; OK and Cancel ask the listener
// to close the window. The editor never changes a track itself.
class GlottalSourceEditor : public juce::Component,
                            private juce::Button::Listener,
                            private juce::ComboBox::Listener
{
public:
    class Listener
    {
    public:
        // Apply the editor's event to the selected event.
        virtual void glottalEventEdited (GlottalSourceEditor*) = 0;
        // Close the editor's window.
        virtual void glottalEditorClosed (GlottalSourceEditor*) = 0;

    protected:
        ~Listener() = default;
    };

    GlottalSourceEditor();
    ~GlottalSourceEditor() override;

    // Takes a copy of the event and rebuilds the frame list; with selectFirst
    // the first frame is selected.
    void setEvent (const GSEvent& e, bool selectFirst);
    GSEvent getEvent() const { return event; }
    void setListener (Listener* l) noexcept { listener = l; }

    // The position of the selected frame, -1 when none.
    int getSelectedFramePosition() const { return comboBoxCurrentFrame.getSelectedItemIndex(); }

    void resized() override;

private:
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void rebuildFrameList();
    void setTexts();

    Listener* listener = nullptr;
    GSEvent event;

    juce::ComboBox comboBoxCurrentFrame { "combo box current frame" };
    juce::Label currentFrameLabel { "current frame label" };
    juce::TextButton addButton { "add button" }, removeButton { "remove button" };
    juce::Label previewLabel { "preview label" }, pitchLabel { "pitch label" }, lyricsLabel { "lyrics label" };
    juce::TextEditor pitchTextBox { "pitch text box" }, lyricsTextBox { "lyrics text box" };
    juce::TextButton playButton { "play button" }, okButton { "ok button" }, applyButton { "applyButton" },
                     cancelButton { "cancelButton" }, presetsButton { "presets button" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlottalSourceEditor)
};
