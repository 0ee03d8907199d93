#pragma once

#include "model/Project.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A scrolling list of check boxes, one per row: the track choosers of the
    MIDI import and export and of the render-to-file dialog. The list is its
    own model; clicking a row does not select it. tickStates follows every
    click. Message thread only. */
class CheckBoxListComponent : public juce::ListBox,
                              public juce::ListBoxModel,
                              public juce::Button::Listener
{
public:
    // Flags of another length than the names: every row unticked, or every
    // row enabled.
    CheckBoxListComponent (const juce::StringArray& itemNames, const juce::Array<bool>& tickFlags,
                           const juce::Array<bool>& enabledFlags);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;

    void buttonClicked (juce::Button*) override;

    const juce::Array<bool>& getTickStates() const noexcept { return tickStates; }
    const juce::StringArray& getItemNames() const noexcept { return itemNames; }
    const juce::Array<bool>& getEnabledStates() const noexcept { return enabledStates; }

private:
    juce::Array<bool> tickStates;
    juce::StringArray itemNames;
    juce::Array<bool> enabledStates;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CheckBoxListComponent)
};

/** A list with one row per project track, row p showing the p-th track in
    display order (Project::getTracksInDisplayOrder): its name, and its voice
    database's name in brackets when it has one. initialFlags, indexed by the
    tracks' positions in the project (empty: all true), enable the rows; a
    row is ticked when enabled and its track is neither muted nor switched
    off in the mixer. */
std::unique_ptr<CheckBoxListComponent> createTrackCheckBoxList (const juce::Array<bool>& initialFlags,
                                                                const Project& project);
