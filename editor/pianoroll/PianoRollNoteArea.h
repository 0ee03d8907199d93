#pragma once

#include "model/EditHistory.h"
#include "model/EditingRecord.h"
#include "panels/Coordinator.h"
#include "pianoroll/NoteBar.h"
#include "pianoroll/NoteBarLayer.h"
#include "pianoroll/PianoRollSelectorRect.h"
#include "pianoroll/PianoRollUnderlay.h"
#include "voicedb/VoiceDatabaseInfo.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The note area's time arithmetic, shared by its drawing, gestures and
// clipboard.
namespace NoteAreaTime
{
    constexpr double ticksPerQuarter = (double) ticksPerQuarterNote;

    inline TimeRange timeRangeOf (const Note& n) noexcept
    {
        return { n.onset, n.onset + n.duration };
    }
}

// The surface of the piano roll on which the notes of the current track are
// shown, selected and edited. Each note of the current track has one NoteBar,
// a child of the area's NoteBarLayer (which paints them all in one pass),
// kept in the track's note order (noteBars is parallel to the note list). Every edit goes first to a note's pending-edit copy (which the
// expression thread reads while it exists) and is committed and recorded in
// the document's EditHistory when the gesture or command ends; the changed
// stretch of ticks is reported to the listener, which recomputes expression.
//
// Undo and redo of the area's NoteEditingRecords put the notes back through
// the model's ProjectEditingListener; the area keeps its bars, selection and
// lyric editor in step, asks for the record's track first when another one is
// current, and reports the changed stretches of a run of undo or redo steps
// once, through a message it posts to itself.
//
// Message thread only. Pending-edit copies are created and changed only under
// the note list's write lock (NoteBar::changePendingNote); layout, painting
// and measuring read Note::getEditedState and never create one.
class PianoRollNoteArea : public juce::Component,
                          public juce::Timer,
                          public NoteBar::Listener,
                          public juce::MessageListener,
                          public EditingRecord::Listener
{
public:
    // The receiver of the area's reports: the piano roll component.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual juce::String getPhonemesForLyric (const juce::String& /*lyric*/) { return {}; }
        virtual void scrollView (juce::int64 /*deltaTicks*/, double /*deltaPitch*/) {}
        // Notes of a track other than the current one changed.
        virtual void notesChanged (TimeRange /*range*/, int /*trackIndex*/, bool /*quiet*/) {}
        // Notes of the current track changed; quiet only for property and
        // sub-library edits.
        virtual void notesChangedInCurrentTrack (TimeRange /*range*/, bool /*quiet*/) {}
        virtual void selectedNotesEdited (bool /*quiet*/) {}
        virtual void selectionChanged() {}
        virtual void selectionPropertiesChanged() {}
        virtual void lyricEditorAreaChanged() {}
        // Undo or redo of a record of another track: make that track current
        // (which calls setTrack).
        virtual void trackSelectionRequested (int /*trackIndex*/) {}
        // Ownership passes; the default deletes the record.
        virtual void addEditingRecord (EditingRecord* record) { delete record; }
        virtual void previewNote (bool /*start*/, int /*pitch*/) {}
    };

    PianoRollNoteArea();
    ~PianoRollNoteArea() override;

    //==============================================================================
    // Set-up (by the piano roll).
    void setListener (Listener* newListener) noexcept { listener = newListener; }
    void setEditHistory (EditHistory* history) noexcept { editHistory = history; }
    // The descriptor of the current track's voice database (its defaults'
    // lyric is the lyric of new notes); not owned, may be null.
    void setVoiceDatabaseInfo (VoiceDatabaseInfo* info) noexcept { voiceDatabaseInfo = info; }
    VoiceDatabaseInfo* getVoiceDatabaseInfo() const noexcept { return voiceDatabaseInfo; }

    // Ends every editing state (selection and lyric editor, without applying
    // the text) and rebuilds the bars from the track.
    void setTrack (Track* newTrack);
    Track* getTrack() const noexcept { return track; }

    // Places every bar; called after every change of the view.
    void layoutNoteBars();

    Coordinator& getCoordinator() noexcept { return coordinator; }
    const Coordinator& getCoordinator() const noexcept { return coordinator; }
    PianoRollUnderlay& getUnderlay() noexcept { return underlay; }
    PianoRollSelectorRect& getSelectorRect() noexcept { return selectorRect; }
    NoteBarLayer& getNoteBarLayer() noexcept { return noteBarLayer; }

    int getNumNoteBars() const noexcept { return noteBars.size(); }
    NoteBar* getNoteBar (int index) const noexcept { return noteBars[index]; }
    int indexOfNoteBar (const NoteBar* bar) const noexcept { return noteBars.indexOf (bar); }
    NoteBar* getEditingBar() const noexcept { return editingBar; }

    int getNumSelected() const noexcept { return selectedBars.size(); }
    NoteBar* getSelectedBar (int index) const noexcept { return selectedBars[index]; }
    bool isDragging() const noexcept { return dragging; }
    bool hasClipboard() const noexcept { return clipboard != nullptr; }
    bool isNoteCreationMode() const noexcept { return noteCreationMode; }
    void setNoteCreationMode (bool shouldBeOn) noexcept { noteCreationMode = shouldBeOn; }
    bool isSyncParameterMode() const noexcept { return syncParameterMode; }
    void setSyncParameterMode (bool shouldBeOn) noexcept { syncParameterMode = shouldBeOn; }
    void repaintUnderlay() { underlay.repaint(); }

    // The time under the last mouse position seen.
    juce::int64 getMouseTicks() const noexcept;
    // The last pointer position in the note area's coordinates; panels that
    // share its x axis report theirs here.
    juce::Point<int> getLastMousePosition() const noexcept { return { lastMouseX, lastMouseY }; }
    void setLastMousePosition (juce::Point<int> p) noexcept { lastMouseX = p.x; lastMouseY = p.y; }
    std::pair<int, int> getDragDelta() const noexcept { return { dragDeltaX, dragDeltaY }; }
    // The open lyric editor's rectangle in area coordinates, or empty.
    juce::Rectangle<int> getLyricEditorBounds() const;
    // The union of the selected notes' rectangles as they are being edited.
    juce::Rectangle<int> getSelectionBounds() const;
    // The selected bars with the onsets of their notes as being edited, by onset.
    std::vector<std::pair<juce::int64, NoteBar*>> getSelectedBarsByOnset() const;
    // The hull of the selected notes' time ranges before and after their
    // pending edits; with changedOnly, only what a gesture changed.
    TimeRange getSelectionEditRange (bool changedOnly) const;

    //==============================================================================
    // Selection.
    void selectNoteBar (NoteBar* bar);
    void deselectNoteBar (NoteBar* bar);
    void deselectAll();
    void selectAll();
    void clearSelection();
    // Selects the note after (+1) or before (-1) the selection, scrolling to
    // it when it lies outside the view; false when there is none.
    bool selectAdjacentNote (int direction);

    //==============================================================================
    // Note edits; each is recorded in the edit history and reported.
    NoteBar* addNote (Note* note);
    void deleteSelectedNotes (bool unused) override;
    void deleteSelection();
    void transposeSelection (double semitones);
    void snapSelectionToGrid();
    void resetNoteProperties (bool pitch, bool timing);
    // Without record, only the pending copies change (a slider preview).
    void setSelectionProperties (const NoteProperties& values, bool record);
    // Drops a property preview: the pending copies take their notes'
    // committed properties again, then the still pending values.
    void withdrawSelectionPropertyPreview (const NoteProperties& stillPending);
    void setSelectionSubLibrary (const juce::String& name);
    NoteProperties getSelectionProperties() const;
    juce::String getSelectionSubLibrary() const;

    //==============================================================================
    // NoteBar::Listener
    void noteBarMouseDown (NoteBar*, const juce::MouseEvent&) override;
    void noteBarDragged (NoteBar*, juce::int64 deltaTicks, double deltaPitch, bool resizing) override;
    void noteBarDragEnded (NoteBar*, bool resizing) override;
    void noteBarLyricChanged (NoteBar*) override;
    void noteBarEditingChanged (NoteBar*, bool editing) override;
    void noteBarTabPressed (NoteBar*, int direction) override;

    // EditingRecord::Listener
    void undoEditingRecord (const EditingRecord&) override;
    void redoEditingRecord (const EditingRecord&) override;

    // juce::MessageListener: the posted change report of undo and redo.
    void handleMessage (const juce::Message&) override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override {}
    void resized() override;
    void lookAndFeelChanged() override;

    // The background, key rows and grid (what paint paints); the bar layer's
    // painter paints it itself over an opaque background. With the pixels of
    // the context's RGB image (at its origin, not scaled) the grid is written
    // into them directly, within the context's clip.
    void paintBackground (juce::Graphics&, const juce::Image::BitmapData* pixels = nullptr);
    bool hasOpaqueBackground();
    void timerCallback() override;

    // The band rectangle from the band's stored ticks and pitches.
    void updateSelectorBounds();

    // A note's pitch row is disabled above highestNotePitch and below
    // lowestNotePitch.
    static bool isBlackKey (int pitch) noexcept;

    //==============================================================================
    // Mouse and keyboard gestures on the empty part of the area.
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // The context menu of a note and the one-item paste menu of the empty
    // area, built from the application's command manager (empty without it).
    juce::PopupMenu createNoteContextMenu() const;
    juce::PopupMenu createPasteMenu() const;
    // One command item per other track (id baseId + its display order), for
    // the commands the command manager knows.
    juce::PopupMenu buildTrackSubmenu (int baseId) const;

    // The band's corners in ticks and pitch; whether it is shown.
    juce::Rectangle<double> getBandCorners() const noexcept;
    bool isBandShown() const noexcept { return selectorRect.isVisible(); }

    //==============================================================================
    // The clipboard and transfers between tracks. In Sync-Parameter Mode the
    // parameter samples and glottal-source events under the notes go with them.

    // Replaces the clipboard by the selection; the earliest onset copied
    // (0 with an empty selection, which keeps the old clipboard).
    juce::int64 copySelection();
    // At the last mouse position, or two quarters right of the view's left edge.
    void pasteNotes (bool atMouse);
    // Fills clip with copies of the selection relative to its earliest onset,
    // which is returned.
    juce::int64 copySelectionInto (Track& clip);
    void pasteInto (const Track* clip, int trackIndex, juce::int64 position);
    // Moves (or copies) the selection to the track of that display order;
    // nothing when no other track has it.
    void transferSelectionToTrack (int displayOrder, bool copy);
    const Track* getClipboard() const noexcept { return clipboard.get(); }
    // Indexes of the events whose span overlaps range strictly, ascending.
    static std::vector<int> findGSEventsInRange (const Track* track, TimeRange range);

    //==============================================================================
    // Lyric commands on the selection.
    juce::String getSelectionLyrics() const;
    void inputLyrics (const juce::String& text, bool patternFill, bool separateCharacters);
    void swapLyricsWithComments();
    void convertLyricsToPhonemes();

private:
    class EditedMessage;

    void updateNoteBarBounds (NoteBar* bar);
    void updateNoteBarBounds (NoteBar* bar, int noteIndex);
    // Places the bars of the notes in and around range (their opacity may
    // have changed with the overlaps).
    void updateNoteBarsAround (TimeRange range);
    void removeNoteBar (NoteBar* bar);
    NoteBar* insertNoteBar (int index, Note* note);

    // Repaints where the note showed as before and shows as after: its bar
    // and what the overlay draws for it. Every edit of a note is recorded,
    // and every record is made or applied together with a call of this, so
    // that no command, undo or redo leaves a note drawn as it was.
    void showNoteChange (const Note& before, const Note& after);
    void recordNoteChange (NoteBar* bar, int kind, TimeRange& range);
    void recordNoteEvent (NoteBar* bar, int kind);
    void addGroupMarker (bool begin);
    void reportChangedRange (int trackIndex, TimeRange range);
    void finishSelectionEdit (TimeRange range, bool quiet);
    // The frame of the selection commands: editNote (bar, range) for every
    // selected bar, the records of several notes in one group (when
    // recording), then one report of the range.
    template <typename EditNote>
    void editSelection (bool record, bool quiet, EditNote&& editNote);
    void applySyncParameterEdits();
    void applyRecord (const EditingRecord&, bool redo);
    // Parameter and glottal-event records of Sync-Parameter Mode and paste.
    void applyOtherRecord (const EditingRecord&, bool redo);
    // Hands a parameter or glottal-event record to the listener (deleted
    // without one).
    void handOverRecord (EditingRecord* record);
    void showNoteContextMenu (const juce::MouseEvent&);
    // The frame of swap and convert: for every selected note, the change
    // that makeChange gives for its lyric as seen (none: skipped) is made to
    // its pending copy and recorded; one group, one report.
    using LyricChangeMaker = std::function<std::function<void (Note&)> (const juce::String& lyric)>;
    void changeSelectionLyrics (const LyricChangeMaker& makeChange);
    int getTrackIndex() const;

    Coordinator coordinator;
    Listener* listener = nullptr;
    Track* track = nullptr;
    Project* project = nullptr;
    EditHistory* editHistory = nullptr;
    VoiceDatabaseInfo* voiceDatabaseInfo = nullptr;
    PianoRollUnderlay underlay;
    NoteBarLayer noteBarLayer;
    juce::OwnedArray<NoteBar> noteBars;
    juce::Array<NoteBar*> selectedBars;
    juce::int64 bandStartTicks = 0, bandEndTicks = 0;
    double bandStartPitch = 0.0, bandEndPitch = 0.0;
    PianoRollSelectorRect selectorRect;
    std::unique_ptr<Track> clipboard;
    juce::Array<NoteEditingRecord*> syncRecords;
    int lastMouseX = 0, lastMouseY = 0;
    int dragDeltaX = 0, dragDeltaY = 0;
    NoteBar* editingBar = nullptr;
    int previewCountdown = -1;
    bool autoScroll = false;
    juce::int64 autoScrollTicks = 0;
    double autoScrollPitch = 0.0;
    bool createAction = false, deleteAction = false;
    bool dragging = false;
    NoteBar* createdBar = nullptr;
    TimeRange pendingRange;
    int pendingTrackIndex = -1;
    bool editedMessagePending = false;
    bool noteCreationMode = false;
    bool syncParameterMode = false;
    int pressX = 0, pressY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollNoteArea)
};
