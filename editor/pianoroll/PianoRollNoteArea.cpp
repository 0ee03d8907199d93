/*
 * Implements the note-editing area of a piano roll. It keeps one NoteBar per note of the current
 * track in noteBars, in the same order as track->notes, and places each bar through the
 * coordinator. Bars report mouse downs, drags, drag ends, lyric changes and Tab presses back to
 * this area. Those gestures first change pending copies of notes, then add NoteEditingRecords to
 * the edit history, often bracketed by group markers, let the track re-sort moved notes, and
 * report the affected time range to the listener. In sync-parameter mode, onset and deletion
 * records are collected and applied before the group closes. A 40 ms timer drives band auto-scroll
 * and a delayed pitch preview after a mouse down.
 */
#include "pianoroll/PianoRollNoteArea.h"
#include "pianoroll/PianoRollOverlay.h"

#include "pixels/Pixels.h"

#include <algorithm>
#include <cmath>

namespace
{
    using NoteAreaTime::ticksPerQuarter;
    using NoteAreaTime::timeRangeOf;

    // Compares onset, duration, pitch, lyric, comment and properties. After a drag it finds
    // pending copies that ended up equal to their committed note.
    bool sameValues (const Note& a, const Note& b)
    {
        return a.onset == b.onset && a.duration == b.duration && a.pitch == b.pitch && a.lyric == b.lyric
            && a.comment == b.comment && a.properties.isSameAs (b.properties);
    }
}

//==============================================================================
PianoRollNoteArea::PianoRollNoteArea()
    : underlay (&coordinator)
{
    // The underlay only paints; clicks pass through it to the bars and to this area.
    underlay.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (underlay);
    // Child order sets stacking: the underlay at the bottom, then the layer's painter, then the
    // layer that holds the bars.
    addAndMakeVisible (noteBarLayer.getPainter());
    addAndMakeVisible (noteBarLayer);
    // The layer draws this area's background beneath the bars through paintBackground and asks
    // whether that background is opaque.
    noteBarLayer.setBelow ([this] (juce::Graphics& g, const juce::Image::BitmapData* pixels) { paintBackground (g, pixels); },
                           [this] { return hasOpaqueBackground(); }, &underlay);

    // The band-selection rectangle starts hidden, stays above the bars and lets clicks through.
    selectorRect.setAlwaysOnTop (true);
    selectorRect.setInterceptsMouseClicks (false, false);
    addChildComponent (selectorRect);

    setWantsKeyboardFocus (true);
    // Each 40 ms tick runs timerCallback for auto-scroll and the preview countdown.
    startTimer (40);
}

PianoRollNoteArea::~PianoRollNoteArea()
{
    // The timer stops first so timerCallback cannot run during teardown; raw bar pointers are
    // cleared before the bars they point to are deleted.
    stopTimer();
    editingBar = nullptr;
    selectedBars.clear();
    noteBarLayer.removeAllChildren();
    noteBars.clear();
    clipboard.reset();
}

int PianoRollNoteArea::getTrackIndex() const
{
    // Returns -1 when no track is set.
    return track != nullptr ? track->getIndexInProject() : -1;
}

//==============================================================================
void PianoRollNoteArea::setTrack (Track* newTrack)
{
    // Remembered so the listener can be told the lyric editor area changed once the old bars, and
    // their editor, are gone.
    const bool hadEditor = editingBar != nullptr;
    // Every raw pointer into the old bars is cleared before those bars are deleted below.
    editingBar = nullptr;
    createdBar = nullptr;
    dragging = false;
    selectedBars.clear();

    underlay.setTrack (newTrack);
    underlay.repaint();

    // Bars are deleted with their lyric editors; the text is not applied.
    // Taken off the layer first, from the last: a bar deleted while still a
    // child looks itself up among all the others.
    noteBarLayer.removeAllChildren();
    noteBars.clear();

    track = newTrack;

    if (track != nullptr)
    {
        project = track->getProject();

        // The notes array lock is held while bars are built. Bar i is made for note i, so noteBars
        // mirrors track->notes, which updateNoteBarsAround and recordNoteChange depend on.
        const juce::ScopedLock sl (track->notes.getArrayLock());
        noteBars.ensureStorageAllocated (track->notes.size());

        for (int i = 0; i < track->notes.size(); ++i)
            insertNoteBar (i, track->notes[i]);
    }

    // Runs even with no track, so the underlay, painter and selector still get their bounds.
    layoutNoteBars();

    if (listener != nullptr)
    {
        if (hadEditor)
            listener->lyricEditorAreaChanged();

        listener->selectionChanged();
    }
}

// Inserts at the note's own index so noteBars stays parallel to track->notes. track must be set.
// noteBars owns the bar; the layer only shows it.
NoteBar* PianoRollNoteArea::insertNoteBar (int index, Note* note)
{
    auto* bar = noteBars.insert (index, new NoteBar (note, &coordinator, this, &track->getNotesLock()));
    noteBarLayer.addAndMakeVisible (bar);
    return bar;
}

void PianoRollNoteArea::layoutNoteBars()
{
    // Passes the index so updateNoteBarBounds can skip the search when bar and note line up.
    for (int i = 0; i < noteBars.size(); ++i)
        updateNoteBarBounds (noteBars.getUnchecked (i), i);

    if (editingBar != nullptr && listener != nullptr)
        listener->lyricEditorAreaChanged();

    // All three layers always cover the whole area.
    underlay.setBounds (getLocalBounds());
    noteBarLayer.getPainter().setBounds (getLocalBounds());
    noteBarLayer.setBounds (getLocalBounds());
    updateSelectorBounds();
    // Coverage is refreshed only after every bar has its new bounds.
    noteBarLayer.updateCovering();
    underlay.repaint();
    repaint();
}

void PianoRollNoteArea::resized()
{
    layoutNoteBars();
}

void PianoRollNoteArea::lookAndFeelChanged()
{
    noteBarLayer.updateCovering();
    repaint();
}

void PianoRollNoteArea::updateNoteBarBounds (NoteBar* bar)
{
    // Looks the note up in the track; without a track the index is -1.
    updateNoteBarBounds (bar, track != nullptr ? track->notes.indexOf (bar->getNote()) : -1);
}

void PianoRollNoteArea::updateNoteBarBounds (NoteBar* bar, int noteIndex)
{
    const Note* note = bar->getNote();
    // Bounds come from the edited note, the pending copy if any, so a bar follows a drag before it
    // is committed.
    const auto bounds = coordinator.getNoteBounds (bar->getEditedNote());
    const bool visible = bounds.intersects (getLocalBounds());

    bar->setVisible (visible);
    // Bars outside the view are also disabled so they take no mouse input.
    bar->setEnabled (visible);

    if (visible && track != nullptr)
    {
        // The index is only a hint. When the note at that slot is not this bar's note, for example
        // after notes were re-sorted, the note is searched for.
        if (track->notes[noteIndex] != note)
            noteIndex = track->notes.indexOf (note);

        // Uses the committed pitch. Notes outside the pitch range or overlapping another note are
        // drawn at half alpha.
        const bool outOfRange = note->pitch > coordinator.highestNotePitch || note->pitch < coordinator.lowestNotePitch;
        const bool overlaps = noteIndex >= 0 && track->noteOverlapsOthers (noteIndex);
        bar->setBarAlpha (overlaps || outOfRange ? 0.5f : 1.0f);
    }

    // Bounds are set even for hidden bars.
    bar->setBounds (bounds);
}

void PianoRollNoteArea::updateNoteBarsAround (TimeRange range)
{
    if (track == nullptr || noteBars.isEmpty())
        return;

    // The notes whose overlaps may have changed: those within the range and
    // one on each side.
    const int first = juce::jmax (0, track->findNoteIndexAt (range.begin) - 1);
    // For example, if the range starts at note 3 and ends at note 5, bars 2 through 6 are
    // refreshed, clamped to the first and last bar.
    const int last = juce::jmin (noteBars.size() - 1, track->findLastNoteIndexAt (range.end) + 1);

    for (int i = first; i <= last; ++i)
        updateNoteBarBounds (noteBars.getUnchecked (i), i);
}

void PianoRollNoteArea::removeNoteBar (NoteBar* bar)
{
    // Pointers are cleared and the listener told before the bar is deleted. The note itself stays
    // in the track; callers remove it.
    if (bar == editingBar)
    {
        editingBar = nullptr;

        if (listener != nullptr)
            listener->lyricEditorAreaChanged();
    }

    if (bar == createdBar)
        createdBar = nullptr;

    selectedBars.removeAllInstancesOf (bar);
    // This last step deletes the bar.
    noteBars.removeObject (bar);
}

//==============================================================================
juce::int64 PianoRollNoteArea::getMouseTicks() const noexcept
{
    // Converts x to quarters from the left edge, then to ticks. For example, x 150 at 100 px per
    // quarter with leftQuarter 2 gives 3.5 quarters, times ticksPerQuarter, then truncated.
    return truncateToTicks ((lastMouseX / coordinator.pixelsPerQuarter + coordinator.leftQuarter) * ticksPerQuarter);
}

juce::Rectangle<int> PianoRollNoteArea::getLyricEditorBounds() const
{
    // Empty when no bar is editing a lyric.
    if (editingBar == nullptr || ! editingBar->isEditingLyric())
        return {};

    // The editor bounds are relative to the bar; adding the bar's position moves them into this
    // area's coordinates.
    return editingBar->getLyricEditorBounds() + editingBar->getPosition();
}

juce::Rectangle<int> PianoRollNoteArea::getSelectionBounds() const
{
    juce::Rectangle<int> result;
    bool any = false;

    // Bars with a zero width or height are skipped; the result is empty when every bar is skipped.
    for (auto* bar : selectedBars)
    {
        const auto r = coordinator.getNoteBounds (bar->getEditedNote());

        if (r.getWidth() < 1 || r.getHeight() < 1)
            continue;

        // The first usable rectangle is taken as it is, so the empty default at the origin is
        // never joined in.
        result = any ? result.getUnion (r) : r;
        any = true;
    }

    return result;
}

std::vector<std::pair<juce::int64, NoteBar*>> PianoRollNoteArea::getSelectedBarsByOnset() const
{
    std::vector<std::pair<juce::int64, NoteBar*>> result;
    result.reserve ((size_t) selectedBars.size());

    for (auto* bar : selectedBars)
        result.emplace_back (bar->getEditedNote().onset, bar);

    // Ascending by edited onset; bars with equal onsets have no fixed order.
    std::sort (result.begin(), result.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    return result;
}

TimeRange PianoRollNoteArea::getSelectionEditRange (bool changedOnly) const
{
    juce::SparseSet<juce::int64> ranges;

    auto add = [&ranges] (TimeRange r) { ranges.addRange ({ r.begin, r.end }); };

    for (auto* bar : selectedBars)
    {
        const Note& n = *bar->getNote();
        const Note& p = bar->getEditedNote();

        // A duration change spans from the committed onset to the later of the two ends.
        if (! changedOnly || p.duration != n.duration)
            add ({ n.onset, n.onset + juce::jmax (n.duration, p.duration) });

        // An onset or pitch change spans both the old and the new note.
        if (! changedOnly || p.onset != n.onset || p.pitch != n.pitch)
            add (timeRangeOf (n).getUnion (timeRangeOf (p)));
    }

    if (ranges.isEmpty())
        return {};

    // The set merges touching ranges, but the result runs from the first start to the last end and
    // covers any gaps: [0,10) and [20,30) give [0,30).
    return { ranges.getRange (0).getStart(), ranges.getRange (ranges.getNumRanges() - 1).getEnd() };
}

//==============================================================================
void PianoRollNoteArea::selectNoteBar (NoteBar* bar)
{
    // A null or already selected bar returns early, so the listener is told once per real change.
    if (bar == nullptr || bar->isSelected())
        return;

    selectedBars.add (bar);
    bar->setSelected (true, true);
    // Selecting a bar commits any pending copy of its note.
    bar->commitPendingEdit();

    if (listener != nullptr)
        listener->selectionChanged();
}

void PianoRollNoteArea::deselectNoteBar (NoteBar* bar)
{
    // Removes only the last matching entry.
    for (int i = selectedBars.size(); --i >= 0;)
    {
        if (selectedBars.getUnchecked (i) == bar)
        {
            selectedBars.remove (i);
            break;
        }
    }

    // Deselecting closes the lyric editor with its text applied.
    if (bar != nullptr && bar->isSelected())
        bar->setSelected (false, true);

    // The listener is told even when the bar was not selected.
    if (listener != nullptr)
        listener->selectionChanged();
}

void PianoRollNoteArea::deselectAll()
{
    // The bars are walked from a copy and the list is emptied first, so calls made while a bar
    // deselects see an empty selection.
    const auto previous = selectedBars;
    selectedBars.clear();

    for (auto* bar : previous)
        bar->setSelected (false, true);

    repaint();

    if (listener != nullptr)
        listener->selectionChanged();
}

void PianoRollNoteArea::selectAll()
{
    if (dragging)
        return;

    deselectAll();

    // Each selectNoteBar call notifies the listener, once per bar.
    for (auto* bar : noteBars)
        selectNoteBar (bar);
}

void PianoRollNoteArea::clearSelection()
{
    if (! dragging)
        deselectAll();
}

bool PianoRollNoteArea::selectAdjacentNote (int direction)
{
    // Only steps of +1 and -1 are accepted, and only while not dragging.
    if (dragging || selectedBars.isEmpty() || (direction != 1 && direction != -1))
        return false;

    // The view width in ticks. For example, 800 px at 100 px per quarter is 8 quarters; half of
    // that is the scroll step below.
    const juce::int64 viewTicks = truncateToTicks (getWidth() / coordinator.pixelsPerQuarter * ticksPerQuarter);
    const auto sorted = getSelectedBarsByOnset();
    // Going forward starts from the latest selected onset, going back from the earliest.
    NoteBar* anchor = direction > 0 ? sorted.back().second : sorted.front().second;
    // An index past either end yields nullptr, which ends the call with false.
    NoteBar* target = noteBars[noteBars.indexOf (anchor) + direction];

    if (target == nullptr)
        return false;

    deselectAll();
    selectNoteBar (target);

    // Edge checks use the committed note's bounds.
    const auto r = coordinator.getNoteBounds (*target->getNote());

    if (listener != nullptr)
    {
        if (direction > 0 && r.getRight() > getWidth())
            listener->scrollView (viewTicks / 2, 0.0);
        else if (direction < 0 && r.getX() < 0)
            listener->scrollView (viewTicks / -2, 0.0);
    }

    return true;
}

//==============================================================================
void PianoRollNoteArea::addGroupMarker (bool begin)
{
    // Begin and end markers must come in pairs around the records of one operation.
    if (editHistory != nullptr)
        editHistory->addGroupMarker (this, begin);
}

void PianoRollNoteArea::showNoteChange (const Note& before, const Note& after)
{
    // Repainting the area repaints whatever lies over it there, the overlay
    // with the lyric and hints included.
    repaint (PianoRollOverlay::getNoteDrawingArea (before, coordinator, project));
    repaint (PianoRollOverlay::getNoteDrawingArea (after, coordinator, project));
}

void PianoRollNoteArea::recordNoteChange (NoteBar* bar, int kind, TimeRange& range)
{
    // The repaint happens even when there is no history or no track to record into.
    showNoteChange (*bar->getNote(), bar->getEditedNote());

    if (editHistory == nullptr || track == nullptr)
        return;

    Note* note = bar->getNote();
    const int indexBefore = noteBars.indexOf (bar);

    // The after index starts equal to the before index and is replaced only when the track reports
    // a new position.
    auto record = std::make_unique<NoteEditingRecord> (this, getTrackIndex(), indexBefore, indexBefore);
    record->kind = kind;
    record->before = *note;
    record->after = bar->getEditedNote();

    updateNoteBarBounds (bar, indexBefore);
    // The copy is committed before the track re-sorts, so updateNotePosition sees the new values.
    bar->commitPendingEdit();

    TimeRange changed;
    // A negative result leaves the record's after index at the old one and the caller's range
    // unchanged.
    const int indexAfter = track->updateNotePosition (note, changed);

    if (indexAfter >= 0)
    {
        record->indexAfter = indexAfter;

        // The bar moves to the note's new slot, keeping noteBars parallel to track->notes.
        if (indexBefore >= 0 && indexAfter != indexBefore)
            noteBars.move (indexBefore, indexAfter);

        range = range.getUnion (changed);
    }

    auto* added = record.release();
    // The history takes the record; syncRecords only keeps a pointer to it.
    editHistory->add (added);

    if (kind == NoteEditingRecord::onset && syncParameterMode)
        syncRecords.add (added);
}

void PianoRollNoteArea::recordNoteEvent (NoteBar* bar, int kind)
{
    // Used for changes that do not re-sort notes. It neither commits the copy nor moves the bar;
    // callers do that as needed.
    showNoteChange (*bar->getNote(), bar->getEditedNote());

    if (editHistory == nullptr || track == nullptr)
        return;

    const int index = noteBars.indexOf (bar);
    auto* record = new NoteEditingRecord (this, getTrackIndex(), index, index);
    record->kind = kind;
    record->before = *bar->getNote();
    record->after = bar->getEditedNote();
    editHistory->add (record);

    // Only deletions are collected for sync edits here.
    if (kind == NoteEditingRecord::deleted && syncParameterMode)
        syncRecords.add (record);
}

void PianoRollNoteArea::finishSelectionEdit (TimeRange range, bool quiet)
{
    // Refreshes bounds and overlap alpha before the listener hears of the change.
    updateNoteBarsAround (range);

    if (listener != nullptr)
        listener->notesChangedInCurrentTrack (range, quiet);
}

//==============================================================================
NoteBar* PianoRollNoteArea::addNote (Note* note)
{
    // Takes ownership of the note and deletes it when there is no track.
    if (track == nullptr)
    {
        delete note;
        return nullptr;
    }

    TimeRange range;
    // The track places the note and reports its index and affected range; the bar goes into the
    // same slot.
    const int index = track->addNoteWithRange (note, range);
    NoteBar* bar = insertNoteBar (index, note);
    updateNoteBarBounds (bar, index);

    recordNoteEvent (bar, NoteEditingRecord::created);
    finishSelectionEdit (range, false);
    return bar;
}

void PianoRollNoteArea::deleteSelectedNotes (bool)
{
    if (track == nullptr)
        return;

    // Starts from the span of every selected note and grows by what each removal reports.
    TimeRange range = getSelectionEditRange (false);
    addGroupMarker (true);

    // The selection is emptied before any bar is deleted, so it never holds a deleted pointer.
    const auto toDelete = selectedBars;
    selectedBars.clear();

    for (auto* bar : toDelete)
    {
        // Recorded before removal, since the record copies the bar's note.
        recordNoteEvent (bar, NoteEditingRecord::deleted);

        TimeRange removed;
        track->removeNote (bar->getNote(), removed);
        range = range.getUnion (removed);
        removeNoteBar (bar);
    }

    // Sync edits run inside the same group as the deletions.
    if (! syncRecords.isEmpty())
        applySyncParameterEdits();

    addGroupMarker (false);

    if (! range.isEmpty())
        finishSelectionEdit (range, false);

    if (listener != nullptr)
        listener->selectionChanged();
}

void PianoRollNoteArea::deleteSelection()
{
    if (! dragging)
        deleteSelectedNotes (false);
}

void PianoRollNoteArea::noteBarDragEnded (NoteBar*, bool resizing)
{
    // Stops any pending preview from firing.
    previewCountdown = -1;

    // Only notes whose duration, onset or pitch actually changed count toward the range.
    TimeRange range = getSelectionEditRange (true);
    addGroupMarker (true);

    const auto bars = selectedBars;

    for (auto* bar : bars)
    {
        const Note& n = *bar->getNote();
        const Note& p = bar->getEditedNote();

        if (resizing)
        {
            if (p.duration != n.duration)
                recordNoteChange (bar, NoteEditingRecord::duration, range);
        }
        else
        {
            // After the onset record has committed the copy, the pitch
            // record finds the note changed already; the pair undoes as one.
            const int pitchChange = p.pitch - n.pitch;

            if (p.onset != n.onset)
                recordNoteChange (bar, NoteEditingRecord::onset, range);

            if (pitchChange != 0)
                recordNoteChange (bar, NoteEditingRecord::pitch, range);
        }
    }

    if (! syncRecords.isEmpty())
        applySyncParameterEdits();

    addGroupMarker (false);

    // A gesture that moved nothing leaves copies equal to their notes: drop them.
    for (auto* bar : selectedBars)
        if (auto* pending = bar->getNote()->getPendingEditIfAny(); pending != nullptr && sameValues (*pending, *bar->getNote()))
            bar->commitPendingEdit();

    if (! range.isEmpty())
        finishSelectionEdit (range, false);

    // dragging stays set until every record is made, so selection commands stay blocked meanwhile.
    dragging = false;

    if (listener != nullptr)
        listener->previewNote (false, 0);
}

void PianoRollNoteArea::noteBarLyricChanged (NoteBar* bar)
{
    recordNoteEvent (bar, NoteEditingRecord::lyric);
    // The lyric record is made before the copy is committed, so it holds the old and new text.
    bar->commitPendingEdit();

    if (listener != nullptr)
        listener->selectedNotesEdited (false);
}

template <typename EditNote>
void PianoRollNoteArea::editSelection (bool record, bool quiet, EditNote&& editNote)
{
    // Computed from committed and edited notes before any edit; recordNoteChange then widens it
    // with what re-sorting touched.
    TimeRange range = getSelectionEditRange (false);
    // In Sync-Parameter Mode a time edit of one note brings curve and event
    // records along: they are undone with it.
    const bool grouped = record && (selectedBars.size() > 1 || syncParameterMode);

    if (grouped)
        addGroupMarker (true);

    // Recording may move bars in noteBars, never in the selection; a copy
    // keeps the walk safe whatever an edit does.
    const auto bars = selectedBars;

    for (auto* bar : bars)
        editNote (bar, range);

    // The onset records of a snap move the curves and events with the notes,
    // inside the operation's group.
    if (! syncRecords.isEmpty())
        applySyncParameterEdits();

    if (grouped)
        addGroupMarker (false);

    finishSelectionEdit (range, quiet);
}

void PianoRollNoteArea::transposeSelection (double semitones)
{
    if (dragging || semitones == 0.0)
        return;

    const int low = coordinator.lowestNotePitch;
    // high is kept at least low, so jlimit always gets a valid range.
    const int high = juce::jmax (coordinator.lowestNotePitch, coordinator.highestNotePitch);

    editSelection (true, false, [&] (NoteBar* bar, TimeRange& range)
    {
        // Clamped to the visible pitch range: with low 40 and high 80, pitch 79 plus 3 becomes 80.
        bar->changePendingNote ([&] (Note& p) { p.pitch = juce::jlimit (low, high, truncateToPixels (p.pitch + semitones)); });
        recordNoteChange (bar, NoteEditingRecord::pitch, range);
    });
}

void PianoRollNoteArea::snapSelectionToGrid()
{
    if (dragging)
        return;

    // At least one tick, so a zero or negative snap setting still gives a grid.
    const juce::int64 grid = juce::jmax ((juce::int64) 1, coordinator.snapTicks);

    editSelection (true, false, [&] (NoteBar* bar, TimeRange& range)
    {
        const Note& n = *bar->getNote();
        const Note& p = bar->getEditedNote();
        const juce::int64 onset = roundToGrid (p.onset, grid);
        // The end is the committed onset plus the edited duration, snapped; the length from the
        // snapped onset is kept at one grid step or more.
        const juce::int64 duration = juce::jmax (roundToGrid (n.onset + p.duration, grid) - onset, grid);
        const bool onsetChanged = onset != n.onset;
        const bool durationChanged = duration != n.duration;

        // A note already on the grid gets no record (nor a pending copy).
        if (onset != p.onset || duration != p.duration)
        {
            bar->changePendingNote ([&] (Note& pending)
            {
                pending.onset = onset;
                pending.duration = duration;
            });
        }

        // One record per bar. An onset record commits the whole copy, so it carries a duration
        // change along.
        if (onsetChanged)
            recordNoteChange (bar, NoteEditingRecord::onset, range);
        else if (durationChanged)
            recordNoteChange (bar, NoteEditingRecord::duration, range);
    });

}

void PianoRollNoteArea::resetNoteProperties (bool pitch, bool timing)
{
    if (dragging)
        return;

    // Quiet finish; the listener gets a separate properties notice at the end.
    editSelection (true, true, [&] (NoteBar* bar, TimeRange&)
    {
        bar->changePendingNote ([pitch, timing] (Note& p)
        {
            auto& q = p.properties;
            const float unset = unsetValue();

            // Marks each pitch-curve field as unset.
            if (pitch)
                for (auto* f : { &q.tF0Offset, &q.tF0Left, &q.tF0Right, &q.dF0Left, &q.dF0Right, &q.tF0VbrStart,
                                 &q.tF0VbrLeft, &q.tF0VbrRight, &q.dF0Vbr, &q.pF0Vbr, &q.fF0Vbr, &q.dF0Jitter })
                    *f = unset;

            // Marks each timing field as unset.
            if (timing)
                for (auto* f : { &q.tNoteOffset, &q.tSylOnset, &q.tSylCoda, &q.wSylNucleus })
                    *f = unset;
        });

        recordNoteEvent (bar, NoteEditingRecord::properties);
        bar->commitPendingEdit();
    });

    if (listener != nullptr)
        listener->selectionPropertiesChanged();
}

void PianoRollNoteArea::setSelectionProperties (const NoteProperties& values, bool record)
{
    if (dragging)
        return;

    // With record false the values stay in pending copies as a preview, which
    // withdrawSelectionPropertyPreview can take back; only the values given are changed.
    editSelection (record, true, [&] (NoteBar* bar, TimeRange&)
    {
        bar->changePendingNote ([&values] (Note& p) { p.properties.setIfGiven (values); });

        if (record)
        {
            recordNoteEvent (bar, NoteEditingRecord::properties);
            bar->commitPendingEdit();
        }
    });
}

void PianoRollNoteArea::setSelectionSubLibrary (const juce::String& name)
{
    if (dragging)
        return;

    editSelection (true, true, [&] (NoteBar* bar, TimeRange&)
    {
        // Only bars whose sub-library differs get a record; every bar is committed.
        if (bar->getEditedNote().properties.sublib != name)
        {
            bar->changePendingNote ([&name] (Note& p) { p.properties.sublib = name; });
            recordNoteEvent (bar, NoteEditingRecord::properties);
        }

        bar->commitPendingEdit();
    });
}

juce::String PianoRollNoteArea::getSelectionSubLibrary() const
{
    if (selectedBars.isEmpty())
        return {};

    // Reads committed notes. The text "different options" is returned as soon as any note differs
    // from the first.
    const juce::String first = selectedBars.getFirst()->getNote()->properties.sublib;

    for (int i = 1; i < selectedBars.size(); ++i)
        if (selectedBars.getUnchecked (i)->getNote()->properties.sublib != first)
            return "different options";

    return first;
}

NoteProperties PianoRollNoteArea::getSelectionProperties() const
{
    // Defaults come from the voice database when one is set, otherwise from an empty DBDefaults.
    const NoteProperties defaults = NoteProperties::fromDBDefaults (voiceDatabaseInfo != nullptr ? voiceDatabaseInfo->defaults : DBDefaults(), true);

    NoteProperties result;
    result.sublib = getSelectionSubLibrary();

    // For each float field, the result is unset when the selected notes differ, else their common
    // value, or the default when all are unset.
    for (auto field : NoteProperties::floatFields)
    {
        float value = unsetValue();
        bool differs = false;

        for (int i = 0; i < selectedBars.size(); ++i)
        {
            const float v = selectedBars.getUnchecked (i)->getNote()->properties.*field;

            if (i == 0)
                value = v;
            else if (! (isUnset (v) && isUnset (value)) && ! (v == value))
                differs = true;
        }

        if (differs)
            result.*field = unsetValue();
        else
            result.*field = isUnset (value) ? defaults.*field : value;
    }

    return result;
}

//==============================================================================
void PianoRollNoteArea::noteBarMouseDown (NoteBar* bar, const juce::MouseEvent& e)
{
    // The bar's position becomes the reference from which the drag deltas are measured.
    lastMouseX = bar->getX();
    lastMouseY = bar->getY();
    dragDeltaX = dragDeltaY = 0;

    // A right click keeps a multi-selection when the bar is already part of it.
    if (e.mods.isRightButtonDown())
    {
        if (! bar->isSelected())
        {
            deselectAll();
            selectNoteBar (bar);
        }

        showNoteContextMenu (e);
        return;
    }

    // Ctrl and Shift are read from the current modifier state, not from the event.
    const auto mods = juce::ModifierKeys::currentModifiers;

    if (mods.isCtrlDown())
    {
        if (bar->isSelected())
            deselectNoteBar (bar);
        else
            selectNoteBar (bar);
    }
    else if (mods.isShiftDown() && ! selectedBars.isEmpty())
    {
        // Shift extends from the selection's onset span to the clicked bar. With selected onsets
        // 100 to 300, a click at 500 adds onsets 300 to 500, and a click at 200 adds nothing.
        juce::int64 minOnset = std::numeric_limits<juce::int64>::max();
        juce::int64 maxOnset = std::numeric_limits<juce::int64>::min();

        for (auto* s : selectedBars)
        {
            minOnset = juce::jmin (minOnset, s->getNote()->onset);
            maxOnset = juce::jmax (maxOnset, s->getNote()->onset);
        }

        const juce::int64 c = bar->getNote()->onset;

        auto selectOnsetsIn = [this] (juce::int64 from, juce::int64 to)
        {
            for (auto* b : noteBars)
                if (b->getNote()->onset >= from && b->getNote()->onset <= to)
                    selectNoteBar (b);
        };

        if (c >= maxOnset)
            selectOnsetsIn (maxOnset, c);

        if (c <= minOnset)
            selectOnsetsIn (c, minOnset);
    }
    else if (! bar->isSelected())
    {
        deselectAll();
        selectNoteBar (bar);
    }

    // Starts the countdown; timerCallback previews the pitch unless a drag cancels it first.
    previewCountdown = 0;
}

void PianoRollNoteArea::noteBarDragged (NoteBar* bar, juce::int64 deltaTicks, double deltaPitch, bool resizing)
{
    if (track == nullptr)
        return;

    previewCountdown = -1;
    dragging = true;
    // Deltas are measured against the bar's position at the previous call.
    dragDeltaX = bar->getX() - lastMouseX;
    dragDeltaY = bar->getY() - lastMouseY;
    lastMouseX = bar->getX();
    lastMouseY = bar->getY();

    const juce::int64 grid = juce::jmax ((juce::int64) 1, coordinator.snapTicks);
    const Note& dragged = *bar->getNote();
    juce::int64 step;

    if (resizing)
    {
        const juce::int64 end = dragged.onset + dragged.duration;
        // The snapped step comes from the dragged bar's committed note and is applied to every
        // selected copy, so they keep their spacing.
        step = roundToGrid (end + deltaTicks, grid) - end;
    }
    else
    {
        step = roundToGrid (dragged.onset + deltaTicks, grid) - dragged.onset;

        if (listener != nullptr)
            listener->previewNote (true, bar->getEditedNote().pitch);
    }

    // A resized note is never shorter than the larger of one grid step and this constant.
    const juce::int64 shortest = juce::jmax (grid, (juce::int64) 44100000);
    const int low = coordinator.lowestNotePitch;
    const int high = juce::jmax (coordinator.lowestNotePitch, coordinator.highestNotePitch);

    // Every selected copy moves from its committed note; one pass over the
    // bars in note order (a bar's index is its note's), the copies changed
    // under one hold of the write lock.
    {
        // One hold of the write lock covers every copy change.
        const juce::ScopedWriteLock w (track->getNotesLock());

        for (auto* selected : noteBars)
        {
            if (! selected->isSelected())
                continue;

            const Note& n = *selected->getNote();

            selected->changePendingNote ([&] (Note& p)
            {
                if (resizing)
                {
                    p.duration = juce::jmax (n.duration + step, shortest);
                }
                else
                {
                    // Onsets are floored at 0; pitches are clamped to the visible range.
                    p.onset = juce::jmax ((juce::int64) 0, n.onset + step);
                    p.pitch = juce::jlimit (low, high, truncateToPixels (n.pitch + deltaPitch));
                }
            });
        }
    }

    // Bounds are updated after the lock is released, with each bar's index as the hint.
    for (int i = 0; i < noteBars.size(); ++i)
        if (noteBars.getUnchecked (i)->isSelected())
            updateNoteBarBounds (noteBars.getUnchecked (i), i);

    if (listener != nullptr)
        listener->selectedNotesEdited (false);
}

void PianoRollNoteArea::noteBarEditingChanged (NoteBar* bar, bool editing)
{
    if (editing)
    {
        NoteBar* previous = editingBar;
        editingBar = bar;

        // Only one lyric editor stays open; the previous one is finished with true.
        if (previous != nullptr && previous != bar)
            previous->finishLyricEditing (true);
    }
    else if (editingBar == bar)
    {
        editingBar = nullptr;
    }

    if (listener != nullptr)
        listener->lyricEditorAreaChanged();
}

void PianoRollNoteArea::noteBarTabPressed (NoteBar*, int direction)
{
    // Opens the lyric editor on the newly selected neighbour.
    if (selectAdjacentNote (direction) && ! selectedBars.isEmpty())
        selectedBars.getFirst()->startLyricEditing();
}

void PianoRollNoteArea::timerCallback()
{
    if (autoScroll)
    {
        // After scrolling, the band end is recomputed from the last mouse position, since the
        // content moved under it.
        if (listener != nullptr)
            listener->scrollView (autoScrollTicks, autoScrollPitch);

        bandEndTicks = truncateToTicks ((lastMouseX / coordinator.pixelsPerQuarter + coordinator.leftQuarter) * ticksPerQuarter);
        bandEndPitch = coordinator.topPitch - lastMouseY / coordinator.keyHeight;
    }

    // The countdown starts at 0, so the preview fires on the third tick, about 120 ms; -1 means
    // idle.
    if (previewCountdown >= 0 && ++previewCountdown > 2)
    {
        if (listener != nullptr)
            listener->previewNote (true, truncateToPixels (coordinator.topPitch - lastMouseY / coordinator.keyHeight));

        previewCountdown = -1;
    }
}

void PianoRollNoteArea::updateSelectorBounds()
{
    // These invert the pixel-to-ticks and pixel-to-pitch mappings used in timerCallback.
    auto toX = [this] (juce::int64 t) { return truncateToPixels ((t / ticksPerQuarter - coordinator.leftQuarter) * coordinator.pixelsPerQuarter); };
    auto toY = [this] (double p) { return truncateToPixels ((coordinator.topPitch - p) * coordinator.keyHeight); };

    const int x1 = toX (bandStartTicks), x2 = toX (bandEndTicks);
    const int y1 = toY (bandStartPitch), y2 = toY (bandEndPitch);
    // min and abs keep the size positive when the band is dragged left or up: x1 300 and x2 100
    // give x 100, width 200.
    selectorRect.setBounds (juce::jmin (x1, x2), juce::jmin (y1, y2), std::abs (x2 - x1), std::abs (y2 - y1));
}

void PianoRollNoteArea::withdrawSelectionPropertyPreview (const NoteProperties& stillPending)
{
    if (dragging)
        return;

    // No records and a quiet finish; bars without a pending copy are skipped.
    editSelection (false, true, [&] (NoteBar* bar, TimeRange&)
    {
        if (bar->getNote()->getPendingEditIfAny() == nullptr)
            return;

        const NoteProperties committed = bar->getNote()->properties;
        bar->changePendingNote ([&] (Note& p)
        {
            // Properties are reset to the committed ones, then the values still pending are
            // applied again.
            p.properties = committed;
            p.properties.setIfGiven (stillPending);
        });
    });
}
