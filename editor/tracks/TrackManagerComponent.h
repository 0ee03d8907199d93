#pragma once

#include "tracks/TrackItem.h"

/** The track manager: the project's vocal tracks in display order, one
    TrackItem per row, with buttons that create, copy and delete tracks (the
    application's commands), move a track up or down in display order and open
    the voice database settings.

    The rows' records (name, colour, mixer) name this component as their
    receiver: it applies them to the track at the record's index, so undo and
    redo work however the list box has deleted or reused its rows. Message
    thread only. */
class TrackManagerComponent : public juce::Component,
                              public juce::ListBoxModel,
                              private TrackItem::Listener,
                              private juce::Button::Listener,
                              public EditingRecord::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Make the track at this index of the project's track array current
        // (-1: the row's track is not in the array).
        virtual void trackSelectionRequested (int /*trackIndex*/) {}
        // A track's appearance changed (colour, display flag): repaint.
        virtual void tracksChanged() {}
        // Give the current track this voice database.
        virtual void databaseChangeRequested (const juce::String& /*databaseName*/) {}
    };

    // The command ids the buttons invoke.
    enum CommandIds
    {
        newTrackCommand = 93,
        copyTrackCommand = 94,
        deleteTrackCommand = 95,
        voiceDatabaseCommand = 99
    };

    TrackManagerComponent();
    ~TrackManagerComponent() override;

    void setProject (Project* p);
    void setListener (Listener* l) noexcept { listener = l; }
    void setEditHistory (EditHistory* history);
    void setPlaying (bool isPlaying);
    // The list re-reads its rows.
    void refresh();
    // Selects the row of the track at this index (which makes it current).
    void selectTrack (int trackIndex);

    juce::ListBox& getListBox() noexcept { return *trackList; }

    //==============================================================================
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
    void selectedRowsChanged (int lastRowSelected) override;

    void undoEditingRecord (const EditingRecord& r) override { applyRecord (r, false); }
    void redoEditingRecord (const EditingRecord& r) override { applyRecord (r, true); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void trackItemClicked (int row, bool leftButtonHeld) override;
    void trackItemChanged (int row) override;
    void trackAppearanceChanged (int row) override;
    void databaseChangeRequested (int row, const juce::String& name) override;
    void buttonClicked (juce::Button* b) override;

    // The track a row shows: null for a row below the last track.
    Track* trackAtRow (int row) const;
    void applyRecord (const EditingRecord& r, bool redo);
    void moveTrack (Track* track, bool up);
    void updateTexts();

    Project* project = nullptr;
    Listener* listener = nullptr;
    EditHistory* editHistory = nullptr;
    bool playing = false;

    std::unique_ptr<juce::TextButton> newButton, copyButton, deleteButton;
    std::unique_ptr<juce::ListBox> trackList;
    std::unique_ptr<juce::TextButton> moveUpButton, moveDownButton, editButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackManagerComponent)
};
