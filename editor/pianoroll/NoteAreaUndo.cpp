// Undo and redo of the note area's records: the model changes, the bars of
// the track shown follow it, and the changed stretches of many steps in a row
// go out to the listener as one report.

#include "pianoroll/PianoRollNoteArea.h"

// Posted by the area to itself so that the changed stretches of many undo or
// redo steps in a row are reported once.
class PianoRollNoteArea::EditedMessage : public juce::Message
{
};

namespace
{
    // The model side of undo and redo of a note record, reporting the
    // stretch that the record changed.
    class NoteRecordApplier : public ProjectEditingListener
    {
    public:
        using ProjectEditingListener::ProjectEditingListener;

        TimeRange range;

    protected:
        void trackRangeChanged (int, TimeRange r) override { range = r; }
    };

    bool insertsNote (const NoteEditingRecord& r, bool redo) noexcept
    {
        return (r.kind == NoteEditingRecord::created && redo) || (r.kind == NoteEditingRecord::deleted && ! redo);
    }

    bool removesNote (const NoteEditingRecord& r, bool redo) noexcept
    {
        return (r.kind == NoteEditingRecord::created && ! redo) || (r.kind == NoteEditingRecord::deleted && redo);
    }
}

//==============================================================================
void PianoRollNoteArea::undoEditingRecord (const EditingRecord& record)
{
    applyRecord (record, false);
}

void PianoRollNoteArea::redoEditingRecord (const EditingRecord& record)
{
    applyRecord (record, true);
}

void PianoRollNoteArea::applyRecord (const EditingRecord& record, bool redo)
{
    auto* r = dynamic_cast<const NoteEditingRecord*> (&record);

    if (r == nullptr)
        return applyOtherRecord (record, redo);

    if (getTrackIndex() != r->trackIndex && listener != nullptr)
        listener->trackSelectionRequested (r->trackIndex);

    if (project == nullptr || project->getTrack (r->trackIndex) == nullptr)
        return;

    // The bars follow only when the record's track is the one shown (the
    // listener may have refused the switch); the model changes either way.
    const bool barsFollow = track != nullptr && getTrackIndex() == r->trackIndex;
    NoteBar* bar = nullptr;

    if (barsFollow)
    {
        const int source = insertsNote (*r, redo) ? -1
                         : removesNote (*r, redo) ? r->indexAfter
                         : (redo ? r->indexBefore : r->indexAfter);

        bar = noteBars[source];

        if (bar != nullptr && bar->getNote() != track->notes[source])
            bar = nullptr;

        if (bar != nullptr)
        {
            // Undo and redo never apply a half-typed lyric: that would add a
            // record to the history while it is being walked.
            bar->setLyricEditorVisible (false);

            if (bar == editingBar)
            {
                editingBar = nullptr;

                if (listener != nullptr)
                    listener->lyricEditorAreaChanged();
            }

            if (removesNote (*r, redo) && bar->isSelected())
                deselectNoteBar (bar);
        }
    }

    NoteRecordApplier model (*project);

    if (redo)
        model.redoEditingRecord (*r);
    else
        model.undoEditingRecord (*r);

    if (barsFollow)
    {
        showNoteChange (redo ? r->before : r->after, redo ? r->after : r->before);

        if (insertsNote (*r, redo))
        {
            // The note is wherever sorted insertion (and the move among equal
            // keys) put it: the first place where the lists differ.
            int index = 0;

            while (index < noteBars.size() && noteBars.getUnchecked (index)->getNote() == track->notes[index])
                ++index;

            if (Note* note = track->notes[index]; note != nullptr && noteBars.size() < track->notes.size())
                updateNoteBarBounds (insertNoteBar (index, note), index);
        }
        else if (removesNote (*r, redo))
        {
            if (bar != nullptr && noteBars.size() > track->notes.size())
                removeNoteBar (bar);
        }
        else if (bar != nullptr)
        {
            const int from = noteBars.indexOf (bar);
            const int to = track->notes.indexOf (bar->getNote());

            if (from >= 0 && to >= 0 && from != to)
                noteBars.move (from, to);

            updateNoteBarBounds (bar, to);
        }
    }

    reportChangedRange (r->trackIndex, model.range);
}

void PianoRollNoteArea::applyOtherRecord (const EditingRecord& record, bool redo)
{
    if (project == nullptr)
        return;

    NoteRecordApplier model (*project);

    if (redo)
        model.redoEditingRecord (record);
    else
        model.undoEditingRecord (record);

    // The range runs from the first to the last changed sample.
    if (auto* p = dynamic_cast<const ParameterEditingRecord*> (&record); p != nullptr && ! p->changes.empty())
        reportChangedRange (p->trackIndex, { model.range.begin, model.range.end + 1 });
}

void PianoRollNoteArea::reportChangedRange (int trackIndex, TimeRange range)
{
    if (editedMessagePending && trackIndex != pendingTrackIndex)
    {
        // Ranges of two tracks cannot be united: the earlier track's report
        // goes out now.
        if (listener != nullptr)
            listener->notesChanged (pendingRange, pendingTrackIndex, false);

        pendingRange = range;
        pendingTrackIndex = trackIndex;
        return;
    }

    if (! editedMessagePending)
    {
        pendingRange = range;
        pendingTrackIndex = trackIndex;
        editedMessagePending = true;
        postMessage (new EditedMessage());
        return;
    }

    pendingRange = pendingRange.getUnion (range);
}

void PianoRollNoteArea::handleMessage (const juce::Message& message)
{
    if (dynamic_cast<const EditedMessage*> (&message) == nullptr)
        return;

    editedMessagePending = false;

    if (listener != nullptr)
    {
        if (pendingTrackIndex == getTrackIndex())
            listener->notesChangedInCurrentTrack (pendingRange, false);
        else
            listener->notesChanged (pendingRange, pendingTrackIndex, false);
    }

    layoutNoteBars();
}
