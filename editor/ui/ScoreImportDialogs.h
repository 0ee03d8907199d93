#pragma once

#include "model/ScoreImport.h"
#include "ui/CheckBoxListComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ScoreOptionsDialog;

/** The questions of the score importers and the MIDI exporter, asked with
    the editor's modal dialogs (shown through ModalShow): the VPR and VSQX
    import options, the MIDI tracks to import and the project tracks to
    export, and the importers' warnings. Message thread only. */
class ScoreImportDialogs : public ScoreImportChooser
{
public:
    // The dialogs and warnings are shown over the owner's window (none:
    // where the framework puts them).
    explicit ScoreImportDialogs (juce::Component* owner = nullptr) : owner (owner) {}

    VprImportOptions showVprImportOptions() override;
    VsqxImportOptions showVsqxImportOptions() override;
    juce::Array<bool> showMidiExportTrackChooser (const Project& project) override;
    juce::Array<bool> showMidiImportTrackChooser (const juce::Array<MidiImportTrackInfo>& rows) override;
    void showWarning (const juce::String& title, const juce::String& message) override;

    /** Whether the user declined a question asked here: Cancel in any
        dialog, or a track chooser left without a ticked track. The command
        then ends without a word (the reader or writer did nothing). */
    bool wasDeclined() const noexcept { return declined; }

private:
    juce::Array<bool> answerOf (ScoreOptionsDialog& trackChooser);

    juce::Component* owner;
    bool declined = false;
};

// A toggle of 250 x 25 pixels with the (translated) text and the state.
std::unique_ptr<juce::ToggleButton> makeOptionToggle (bool initialState, const juce::String& text);

/** The dialogs themselves. Each builds an alert window ("OK" 1, "Cancel" 0)
    whose custom components it owns; the chooser lists are named after their
    caption ("Tracks to Export", "Tracks to Import"). */
class ScoreOptionsDialog : public juce::AlertWindow
{
public:
    // Placed over the associated component's window when one is given.
    explicit ScoreOptionsDialog (const juce::String& title, juce::Component* associatedComponent = nullptr);
    ~ScoreOptionsDialog() override;

    // Adds a ticked toggle with the translated text.
    juce::ToggleButton& addOptionToggle (const juce::String& text);
    // Adds a track list named by the translated caption, 350 pixels wide and
    // 25 pixels a row (at most 200 pixels high, scrolling beyond).
    CheckBoxListComponent& addTrackList (std::unique_ptr<CheckBoxListComponent> list, const juce::String& caption);
    void addOkCancel();

    juce::ToggleButton* getOptionToggle (int index) const noexcept { return toggles[index]; }
    CheckBoxListComponent* getTrackList() const noexcept { return list.get(); }

private:
    juce::OwnedArray<juce::ToggleButton> toggles;
    std::unique_ptr<CheckBoxListComponent> list;
};

std::unique_ptr<ScoreOptionsDialog> createVprImportOptionsDialog (juce::Component* associatedComponent = nullptr);
std::unique_ptr<ScoreOptionsDialog> createVsqxImportOptionsDialog (juce::Component* associatedComponent = nullptr);
std::unique_ptr<ScoreOptionsDialog> createMidiExportTrackChooser (const Project& project,
                                                                  juce::Component* associatedComponent = nullptr);
std::unique_ptr<ScoreOptionsDialog> createMidiImportTrackChooser (const juce::Array<MidiImportTrackInfo>& rows,
                                                                  juce::Component* associatedComponent = nullptr);
