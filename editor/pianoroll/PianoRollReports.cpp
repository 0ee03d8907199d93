// What the piano roll does with the reports of its children: the stretches
// of expression that edits invalidate, the note property surface following
// the selection, the records handed over by the note area, and the requests
// passed on to its own listener.

#include "pianoroll/PianoRollComponent.h"

#include <cmath>

juce::String PianoRollComponent::getPhonemesForLyric (const juce::String& lyric)
{
    // Returns an empty string without a listener.
    return listener != nullptr ? listener->getPhonemesForLyric (lyric) : juce::String();
}

void PianoRollComponent::notesChanged (TimeRange range, int trackIndex, bool quiet)
{
    Track* track = project.getTrack (trackIndex);

    // An empty range or an unknown track invalidates nothing, but the selection is still refreshed
    // and the scroll bars updated below.
    if (range.end > range.begin && track != nullptr)
    {
        const int i0 = track->findNoteIndexAt (range.begin);
        const int i1 = track->findLastNoteIndexAt (range.end);
        int before, after;

        {
            // The indices are clamped under the array lock. before starts two notes ahead of the
            // first note at range.begin, and after is the note following the last one at
            // range.end; after becomes -1 on an empty track. For example, i0 = 5 gives before = 3.
            const juce::ScopedLock l (track->notes.getArrayLock());
            before = juce::jmax (0, i0 - 2);
            after = juce::jmin (i1 + 1, track->notes.size() - 1);
        }

        juce::int64 begin = range.begin, end = range.end;

        // Fails only for an empty track, where before is 0.
        if (before < track->notes.size())
        {
            // The invalidated stretch starts where note before's overlap range starts. end is
            // raised so that it never falls below begin.
            const auto r = track->getNoteOverlapRange (before);
            begin = r.begin;
            end = juce::jmax (end, begin);
        }

        if (after >= 0)
        {
            // Likewise, the stretch ends with note after's overlap range, and begin stays at or
            // below end.
            const auto r = track->getNoteOverlapRange (after);
            end = r.end;
            begin = juce::jmin (begin, end);
        }

        // The union keeps the reported range whole even where the overlap ranges are narrower.
        const auto total = TimeRange (begin, end).getUnion (range);
        invalidate (trackIndex, total.begin, total.end);
    }

    selectedNotesEdited (quiet);
    updateScrollBars();
}

void PianoRollComponent::notesChangedInCurrentTrack (TimeRange range, bool quiet)
{
    notesChanged (range, getCurrentTrackIndex(), quiet);
}

void PianoRollComponent::selectedNotesEdited (bool quiet)
{
    const double end = juce::jmax (0.0, getScrollableEndQuarters());

    // The scroll limit is set only when it actually changes.
    if (horizontalScrollBar.getMaximumRangeLimit() != end)
        horizontalScrollBar.setRangeLimits (0.0, end);

    const auto box = noteArea.getSelectionBounds();
    const auto [dx, dy] = noteArea.getDragDelta();
    // The repaint margin grows with the drag: twice the delta plus a quarter horizontally and two
    // key rows vertically. For example, dx = 30 at 40 pixels per quarter gives mx = 100.
    const int mx = (int) (2 * std::abs (dx) + coordinator->pixelsPerQuarter);
    const int my = (int) (2 * std::abs (dy) + 2 * coordinator->keyHeight);
    overlay.repaint (box.getX() - mx, box.getY() - my, juce::jmax (0, box.getWidth() + 2 * mx), juce::jmax (0, box.getHeight() + 2 * my));

    // An open property call-out or a visible property window is refreshed, but not for quiet
    // edits.
    if (! quiet && (notePropertyCallOut != nullptr || (notePropertyWindow != nullptr && notePropertyWindow->isVisible())))
        showNotePropertyWindow();
}

void PianoRollComponent::selectionChanged()
{
    const int n = noteArea.getNumSelected();

    // Refreshes first, then closes the call-out if the number of selected notes changed.
    if (notePropertyCallOut != nullptr || (notePropertyWindow != nullptr && notePropertyWindow->isVisible()))
        showNotePropertyWindow();

    if (n != lastSelectionCount && notePropertyCallOut != nullptr)
        notePropertyCallOut.reset();

    if (notePropertyPanel != nullptr)
        notePropertyPanel->setEnabled (n > 0);

    lastSelectionCount = n;
}

void PianoRollComponent::selectionPropertiesChanged()
{
    if (notePropertyPanel != nullptr)
        notePropertyPanel->setProperties (noteArea.getSelectionProperties());
}

void PianoRollComponent::lyricEditorAreaChanged()
{
    const auto old = overlay.getLyricEditorArea();
    overlay.setLyricEditorArea (noteArea.getLyricEditorBounds());
    // Repaints the old area so that lyrics and curves are drawn there again.
    overlay.repaint (old);
    overlay.repaint (overlay.getLyricEditorArea());
}

void PianoRollComponent::trackSelectionRequested (int trackIndex)
{
    if (listener != nullptr)
        listener->trackSelectionRequested (trackIndex);
}

void PianoRollComponent::addEditingRecord (EditingRecord* record)
{
    // Records from the note area come without a listener. Each one is rebuilt around this
    // component's parameter agent or glottal source panel, and the original is deleted.
    if (auto* parameterRecord = dynamic_cast<ParameterEditingRecord*> (record))
    {
        auto* withListener = new ParameterEditingRecord (&parameterEditingAgent, parameterRecord->trackIndex, parameterRecord->kind, parameterRecord->changes);
        delete record;
        record = withListener;
    }
    else if (auto* eventRecord = dynamic_cast<GSEventEditingRecord*> (record))
    {
        auto* withListener = new GSEventEditingRecord (glottalSourcePanel.get(), eventRecord->trackIndex,
                                                       eventRecord->indexAfter, eventRecord->indexBefore);
        withListener->kind = eventRecord->kind;
        withListener->before = eventRecord->before;
        withListener->after = eventRecord->after;
        delete record;
        record = withListener;

        // For the current track, the panel's event bars are brought in line with the change the
        // record describes.
        if (withListener->trackIndex == getCurrentTrackIndex())
        {
            auto& panel = *glottalSourcePanel;

            if (withListener->kind == GSEventEditingRecord::created)
                panel.addEventBar (withListener->indexAfter);
            else if (withListener->kind == GSEventEditingRecord::deleted)
                panel.removeEventBar (panel.getBar (withListener->indexBefore));
            else
                panel.moveEventBar (withListener->indexBefore, withListener->indexAfter);
        }
    }

    // The edit history takes ownership of the record.
    editHistory.add (record);
}

void PianoRollComponent::previewNote (bool start, int pitch)
{
    if (listener != nullptr)
        listener->previewNote (start, pitch);
}

//==============================================================================
void PianoRollComponent::markersRepaintRequested (int)
{
    repaint();
}

void PianoRollComponent::tempoChanged (juce::int64 position)
{
    // t only grows across the loop, so each track's stretch ends no earlier than the previous one.
    // s is carried into the next track's note lookup.
    const juce::int64 v = juce::jmax (project.getEndTicks(), position);
    juce::int64 s = position, t = v;

    for (int i = 0; i < project.getNumTracks(); ++i)
    {
        Track* track = project.getTrack (i);
        // The stretch starts at the onset of the note before the one found at s, but never later
        // than position.
        const int n = juce::jmax (0, track->findNoteIndexAt (s) - 1);
        bool found = false;
        juce::int64 onset = 0;

        {
            const juce::ScopedLock l (track->notes.getArrayLock());

            if (auto* note = track->notes[n])
            {
                found = true;
                onset = note->onset;
            }
        }

        if (found)
        {
            s = juce::jmin (onset, position);
            t = juce::jmax (t, onset, v, s);
        }
        else
        {
            s = juce::jmin (s, position);
            t = juce::jmax (juce::jmax (t, v), s);
        }

        invalidate (i, s, t);
    }

    resized();
}

//==============================================================================
void PianoRollComponent::glottalEventSelectionChanged (GlottalSourcePanel* panel)
{
    // Clearing the event selection closes the editor, while a visible editor is opened again for
    // the newly selected event.
    if (panel->getSelectedBar() == nullptr)
        glottalEditorWindow.reset();
    else if (glottalEditorWindow != nullptr && glottalEditorWindow->isVisible())
        openGlottalEditor();
}

void PianoRollComponent::instrumentalEdited (double newOffsetSeconds)
{
    if (listener != nullptr)
        listener->playbackRestartRequested (newOffsetSeconds);
}

void PianoRollComponent::parameterRangeChanged (TimeRange range)
{
    if (Track* track = getCurrentTrack())
    {
        juce::int64 interval;

        {
            // The interval is read under the parameter read lock.
            const juce::ScopedReadLock lock (track->getParameterLock());
            interval = track->parameters.getInterval();
        }

        // Two parameter intervals are added on each side. An interval of 60 widens [1000, 2000] to
        // [880, 2120].
        const juce::int64 margin = 2 * interval;
        invalidate (getCurrentTrackIndex(), range.begin - margin, range.end + margin);
    }

    updateScrollBars();
}

void PianoRollComponent::parameterTrackSelected (int trackIndex)
{
    // Only a different track is requested.
    if (trackIndex != getCurrentTrackIndex() && listener != nullptr)
        listener->trackSelectionRequested (trackIndex);
}

void PianoRollComponent::notePropertiesChanged (NoteProperties changes, bool final)
{
    // A final change is recorded; otherwise only the pending copies change, as a preview.
    noteArea.setSelectionProperties (changes, final);
}

void PianoRollComponent::notePropertyPreviewWithdrawn (NoteProperties stillPending)
{
    noteArea.withdrawSelectionPropertyPreview (stillPending);
}

void PianoRollComponent::mixerChanged()
{
    updateToolbarButtons();
}

void PianoRollComponent::glottalEventEdited (GlottalSourceEditor* editor)
{
    glottalSourcePanel->applyEditedEvent (editor->getEvent());
}

void PianoRollComponent::glottalEditorClosed (GlottalSourceEditor*)
{
    glottalEditorWindow.reset();
}
