#pragma once

#include "EditingRecord.h"

// The undo list of the open document: the editing records oldest first and a
// cursor; the records before the cursor are in effect, the rest form the redo
// tail. A group (begin marker, records, end marker) is undone and redone as
// one step. Message thread only; no lock.
//
// The save point is the identity of the record just before the cursor when
// the document was saved (records get serial numbers that are never reused),
// so the document counts as unsaved whenever the applied records differ from
// those at the save: after an undo below it as well as after a new edit that
// replaced the undone tail.
class EditHistory
{
public:
    EditHistory() = default;
    ~EditHistory() = default;

    EditHistory (const EditHistory&) = delete;
    EditHistory& operator= (const EditHistory&) = delete;

    // Takes ownership; inserts at the cursor and drops the redo tail,
    // collapses an empty group at the end, notifies. Returns the number of
    // records.
    int add (EditingRecord* record);
    int addGroupMarker (EditingRecord::Listener* listener, bool begin);

    // Step back (forward) over one record or one group; return the cursor.
    int undo();
    int redo();

    // Deletes the records from the cursor on, then collapses a trailing
    // empty group (no notification).
    void truncate();
    // Deletes every record. The empty history counts as saved (a new or
    // freshly loaded document); call markAsUnsaved after an import.
    void clear();

    int getCursor() const noexcept { return cursor; }
    int size() const noexcept { return records.size(); }
    EditingRecord* getRecord (int index) const noexcept { return records[index]; }

    // The applied state, to be marked saved later: a copy of the document
    // taken now and written in the background counts as saved only once the
    // write succeeded, and only up to this state (edits made meanwhile stay
    // unsaved).
    using State = juce::uint64;
    State getState() const noexcept { return currentState(); }
    void markSaved (State state) noexcept { savedState = state; }

    // Remembers the current state as the saved one.
    void markSaved() noexcept { savedState = currentState(); }
    // No state of the history counts as saved until the next markSaved.
    void markAsUnsaved() noexcept { savedState = neverSaved; }
    bool hasUnsavedChanges() const noexcept { return currentState() != savedState; }

private:
    static constexpr juce::uint64 neverSaved = ~(juce::uint64) 0;

    // The serial of the record before the cursor; 0 at cursor 0.
    juce::uint64 currentState() const noexcept;
    void collapseEmptyGroup();
    void notify();

    juce::OwnedArray<EditingRecord> records;
    int cursor = 0;
    juce::uint64 nextSerial = 1;
    juce::uint64 savedState = 0;
};
