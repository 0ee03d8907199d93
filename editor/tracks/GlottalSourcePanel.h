#pragma once

#include "model/EditingRecord.h"
#include "panels/TrackPanelComponent.h"
#include "tracks/GlottalEventBar.h"

class EditHistory;

// The dockable panel "Glottal Effects": the glottal-source events of the
// current track as bars on the piano roll's time axis. Dragging on empty
// space creates an event, dragging a bar moves or resizes it; every change
// goes into the edit history as a GSEventEditingRecord whose undo and redo
// the panel carries out. Message thread only.
class GlottalSourcePanel : public TrackPanelComponent,
                           public GlottalEventBar::Listener,
                           public EditingRecord::Listener,
                           private juce::MessageListener
{
public:
    class Listener
    {
    public:
        // The selection may have changed.
        virtual void glottalEventSelectionChanged (GlottalSourcePanel*) = 0;

    protected:
        ~Listener() = default;
    };

    GlottalSourcePanel (Coordinator* coordinator, EditHistory* history);
    ~GlottalSourcePanel() override;

    void setListener (Listener* l) noexcept { listener = l; }
    GlottalEventBar* getSelectedBar() const noexcept { return selectedBar; }
    int getNumBars() const noexcept { return bars.size(); }
    GlottalEventBar* getBar (int index) const noexcept { return bars[index]; }
    const juce::String& getCurrentPresetName() const noexcept { return currentPresetName; }
    void setCurrentPresetName (const juce::String& name) { currentPresetName = name; }

    // TrackPanelComponent
    void setTrack (Track* t) override;

    // DetachablePanelChild
    void refreshPanel() override;
    juce::String getTitle() override;
    juce::StringArray getOptionLabels() override;
    juce::String getTitleTemplate() override;
    void showOptionMenu (int labelIndex, int screenX, int screenY) override;
    int getDefaultHeight() override { return 50; }

    // Takes event index of the track's list and adds its bar at that index;
    // null beyond the end of the list.
    GlottalEventBar* addEventBar (int index);
    // Removes and deletes the bar; nothing when it is not one of the panel's.
    void removeEventBar (GlottalEventBar* bar);
    // Moves a bar within the panel's list (the list's own move).
    void moveEventBar (int from, int to);

    // Commits the bar's pending copy into its event as an undoable edit of
    // the kind; a kind 0 edit that changes neither onset nor duration leaves
    // no record.
    void commitEventEdit (GlottalEventBar* bar, int kind);
    // Records the bar's event and its pending copy without changing anything.
    void recordEventEdit (GlottalEventBar* bar, int kind);

    // Deletes the selected event as an undoable edit; nothing without one.
    void deleteSelectedEvent();
    // Gives the selected event the whole content of the given one (the
    // glottal-source editor's OK and Apply); nothing without a selection.
    void applyEditedEvent (const GSEvent& edited);

    // GlottalEventBar::Listener
    void barMouseDown (GlottalEventBar*, const juce::MouseEvent&) override;
    void barDragged (GlottalEventBar*, juce::int64 delta, int mode) override;
    void barDragEnded (GlottalEventBar*, int mode) override;
    void eventBarChanged (GlottalEventBar*) override;

    // EditingRecord::Listener
    void undoEditingRecord (const EditingRecord&) override;
    void redoEditingRecord (const EditingRecord&) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    struct PanelRefreshMessage : public juce::Message {};

    void handleMessage (const juce::Message&) override;
    void layOutBar (GlottalEventBar* bar);
    GlottalEventBar* createBar (GSEvent* event, int index);
    int getTrackIndex() const;
    void notifySelectionChanged();
    void applyRecord (const GSEventEditingRecord& record, bool redo);
    juce::int64 snap (juce::int64 ticks) const noexcept;

    Listener* listener = nullptr;
    EditHistory* editHistory;
    int mouseDownX = 0, mouseDownY = 0;
    bool refreshPending = false;
    juce::PopupMenu contextMenu;
    juce::String currentPresetName;
    juce::OwnedArray<GlottalEventBar> bars;
    GlottalEventBar* barBeingCreated = nullptr;
    GlottalEventBar* selectedBar = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlottalSourcePanel)
};
