#pragma once

#include "model/GSEvent.h"
#include "model/Project.h"
#include "tracks/GlottalPropertyPanel.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>

class EngineInstance;
class ExpressionBuffer;
class SynthesizerSource;

// The content of the window "Glottal Effect Editor": edits its own copy of
// one glottal-source event, frame by frame through its property panel, plots
// the glottal flow and its spectrum, plays the effect on one sung note and
// offers the presets. OK and Apply hand the edited event to the listener
// (the piano roll), which applies it to the event selected in the glottal
// effects panel as an undoable edit; OK and Cancel ask the listener to close
// the window. The editor never changes a track itself. Message thread only;
// the preview runs on its own synthesis and expression threads, on a private
// project.
class GlottalSourceEditor : public juce::Component,
                            private juce::Timer,
                            private juce::Button::Listener,
                            private juce::ComboBox::Listener,
                            private juce::TextEditor::Listener,
                            private GlottalPropertyPanel::Listener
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
    void selectFrame (int position);

    // The engine instance of the current track, for the preview (the main
    // component keeps one per track); null or unloaded: Play does nothing.
    std::function<EngineInstance*()> findCurrentEngine;

    // The note number of a pitch text: "C4" 60, "A4" 69, "c4" 59 (unknown
    // names one below the C of the octave), "48" 84; the octave is held to
    // 3..8 and a bare number to the names' range 35..107.
    static int parseNoteName (const juce::String& text);

    double getPreviewFrequency() const noexcept { return previewFrequency; }
    bool arePlotsSwapped() const noexcept { return plotsSwapped; }
    GlottalPropertyPanel& getPropertyPanel() noexcept { return *propertyPanel; }
    // The preview source once Play has made it (null before).
    SynthesizerSource* getPreviewSource() const noexcept { return previewSource.get(); }

    /** The points of the flow plot of a frame in a plot of w x h pixels (the
        samples k / 44100 s of one period), and of the spectrum plot's three
        curves (the spectrum, and below the cut-off the attenuated and the
        low-frequency parts, which are drawn dashed). */
    juce::Array<juce::Point<float>> getFlowPoints (const GSEventFrame& frame, float w, float h) const;
    struct SpectrumCurves
    {
        juce::Array<juce::Point<float>> spectrum, attenuated, lowFrequency;
    };
    SpectrumCurves getSpectrumCurves (const GSEventFrame& frame, float w, float h) const;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;

private:
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    bool canChangeFrameIndex (int newIndex) override;
    void frameChanged (GSEventFrame frame, bool final) override;
    void timerCallback() override;

    void rebuildFrameList();
    void setTexts();
    void createPropertyPanel();
    void computePlotScales();
    void addFrame();
    void removeFrame();
    void showPresetsMenu();
    void play();
    void drawPlot (juce::Graphics& g, juce::Rectangle<float> area, bool flow, float lineWidth, bool labels) const;

    Listener* listener = nullptr;
    GSEvent event;
    std::unique_ptr<GlottalPropertyPanel> propertyPanel;
    Project previewProject;
    std::unique_ptr<ExpressionBuffer> previewExpression;
    std::unique_ptr<SynthesizerSource> previewSource;
    juce::AudioSourcePlayer player;
    bool plotsSwapped = false;
    double previewFrequency = 261.6;
    double maxFlow = 1.0, maxSpectrum = 0.0;

    juce::ComboBox comboBoxCurrentFrame { "combo box current frame" };
    juce::Label currentFrameLabel { "current frame label" };
    juce::TextButton addButton { "add button" }, removeButton { "remove button" };
    juce::Label previewLabel { "preview label" }, pitchLabel { "pitch label" }, lyricsLabel { "lyrics label" };
    juce::TextEditor pitchTextBox { "pitch text box" }, lyricsTextBox { "lyrics text box" };
    juce::TextButton playButton { "play button" }, okButton { "ok button" }, applyButton { "applyButton" },
                     cancelButton { "cancelButton" }, presetsButton { "presets button" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlottalSourceEditor)
};
