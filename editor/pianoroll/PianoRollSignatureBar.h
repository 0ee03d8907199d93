#pragma once

#include "model/EditingRecord.h"
#include "panels/Coordinator.h"
#include "ui/TextLayoutCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class EditHistory;

// The strip above the note area: bar lines with measure numbers and time
// signatures in its upper half, tempo markers in its lower half. The left
// button moves the playhead, a double click adds or edits a time signature
// or a tempo marker, the right button offers "Delete". Every change goes into
// the project through its time-map operations and is recorded; the bar is the
// undo listener of its records. Message thread only.
class PianoRollSignatureBar : public juce::Component,
                              public EditingRecord::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void signatureBarClicked (double /*positionInQuarters*/, bool /*stillPressed*/) {}
        // A time signature starting at that measure was edited.
        virtual void markersRepaintRequested (int /*measure*/) {}
        // A tempo marker at that position was added, changed or removed.
        virtual void tempoChanged (juce::int64 /*position*/) {}
    };

    // Edits a marker's tempo or a signature's meter in a dialog; true when
    // the user confirmed a change. The bar hands copies, never the project's
    // own objects. The editor's dialogs by default.
    using TempoMarkerDialog = std::function<bool (TempoMarker&, bool isNew)>;
    using TimeSignatureDialog = std::function<bool (TimeSignature&, bool isNew)>;

    PianoRollSignatureBar (Coordinator& coordinator, Project* project);
    ~PianoRollSignatureBar() override;

    void setListener (Listener* l) noexcept { listener = l; }
    void setEditHistory (EditHistory* h) noexcept { editHistory = h; }

    void recordTempoMarkerEdit (int kind, const TempoMarker& before, const TempoMarker& after);
    void recordTimeSignatureEdit (const TimeSignature& before, const TimeSignature& after, int kind);

    // The marker whose label lies under x (one quarter from the marker on).
    TempoMarker* findTempoMarkerAt (int x) const;
    // labelOnly: the signature whose label (the first beat of the measure
    // where it starts) lies under x; else the signature in force when x lies
    // in the first beat of a measure. measure receives that measure.
    TimeSignature* findTimeSignatureAt (int x, bool labelOnly, int* measure = nullptr) const;

    static juce::int64 roundTicksToQuarter (juce::int64 ticks) noexcept;
    static juce::int64 ticksToNearestQuarter (juce::int64 ticks) noexcept;

    // The right-button menu: one item "Delete" (id 1).
    static juce::PopupMenu createDeleteMenu (bool enabled);

    TempoMarkerDialog tempoMarkerDialog;
    TimeSignatureDialog timeSignatureDialog;

    //==============================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    void undoEditingRecord (const EditingRecord&) override;
    void redoEditingRecord (const EditingRecord&) override;

private:
    bool isUpperHalf (const juce::MouseEvent& e) const noexcept;
    juce::int64 ticksAt (int x) const noexcept;
    void editTimeSignatureAt (int x);
    void editTempoMarkerAt (int x);
    // Undo and redo skip a record whose marker or signature is gone.
    void apply (const EditingRecord&, bool redo);
    void applyToModel (const EditingRecord&, bool redo);
    // The marker exactly at position, or null.
    TempoMarker* findTempoMarkerAtPosition (juce::int64 position) const;

    Listener* listener = nullptr;
    Coordinator& coordinator;
    Project* project;
    EditHistory* editHistory = nullptr;
    std::unique_ptr<ProjectEditingListener> modelSide;
    TextLayoutCache labels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollSignatureBar)
};
