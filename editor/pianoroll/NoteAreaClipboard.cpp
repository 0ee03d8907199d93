// The note area's clipboard, paste, transfers between tracks, and the
// Sync-Parameter Mode edits that carry parameter samples and glottal-source
// events along with the notes.

#include "pianoroll/PianoRollNoteArea.h"

#include "pixels/Pixels.h"

#include <algorithm>
#include <map>

namespace
{
    using NoteAreaTime::ticksPerQuarter;
    using NoteAreaTime::timeRangeOf;

    // Sample indexes are ints: a sample position far outside their range
    // has no sample.
    int toSampleIndex (juce::int64 s) noexcept
    {
        // Clamps instead of wrapping, so a position of 5,000,000,000 becomes the largest int
        // rather than an unrelated wrapped index; callers key curve maps and change maps with the
        // result.
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(), (juce::int64) std::numeric_limits<int>::max(), s);
    }

    // Gives the curve's value at sample j, or 0 when no sample is stored there; the sync edits
    // below treat 0 as "no value", so a stored zero and a missing sample count alike.
    float valueAt (const ParameterSet::Curve& curve, juce::int64 j)
    {
        // These indexes are refused before the cast, since a narrowing cast would wrap onto some
        // other sample.
        if (j < std::numeric_limits<int>::min() || j > std::numeric_limits<int>::max())
            return 0.0f;

        const auto it = curve.find ((int) j);
        return it != curve.end() ? (*it).second : 0.0f;
    }

    // Calls f (index, value) for the present samples with index in [from, to).
    template <typename F>
    void forEachSample (const ParameterSet::Curve& curve, juce::int64 from, juce::int64 to, F&& f)
    {
        // Empty or inverted ranges visit nothing, as when a zero-length note gives from equal to
        // to.
        if (to <= from)
            return;

        // The curve is kept sorted by index, so the walk starts at the first stored index at or
        // after from and costs only the samples in range plus one; a from below the int range
        // clamps and starts at the first sample.
        for (auto it = curve.lower_bound (toSampleIndex (from)); it != curve.end(); ++it)
        {
            const auto sample = *it;

            // Compared in 64 bits, so a to beyond the int range still ends the walk correctly.
            if ((juce::int64) sample.first >= to)
                break;

            f ((juce::int64) sample.first, (float) sample.second);
        }
    }
}

//==============================================================================
std::vector<int> PianoRollNoteArea::findGSEventsInRange (const Track* t, TimeRange range)
{
    std::vector<int> result;

    // No track gives an empty list.
    if (t == nullptr)
        return result;

    // The array lock keeps the indexes and event pointers steady while they are read.
    const juce::ScopedLock sl (t->gsEvents.getArrayLock());
    const int first = juce::jmax (0, t->findGSEventIndexAt (range.begin));
    // Both ends are clamped into the array, so an empty array gives last = -1 and the loop does
    // not run.
    const int last = juce::jmin (t->gsEvents.size() - 1, t->findGSEventIndexAt (range.end));

    for (int i = first; i <= last; ++i)
    {
        const GSEvent* e = t->gsEvents[i];
        // A negative duration makes the onset the end, for example onset 100 and duration -20 give
        // end 100.
        const juce::int64 end = juce::jmax (e->onset, e->onset + e->duration);

        // The overlap test is half-open: with range [100, 200), an event from 50 to 100 is left
        // out, and one starting at 200 is too.
        if (end > range.begin && e->onset < range.end)
            result.push_back (i);
    }

    return result;
}

//==============================================================================
juce::int64 PianoRollNoteArea::copySelection()
{
    // Nothing is copied without a selection or a track, and the existing clipboard stays as it
    // was.
    if (selectedBars.isEmpty() || track == nullptr)
        return 0;

    // Each copy replaces the clipboard with a fresh track.
    clipboard = std::make_unique<Track>();
    return copySelectionInto (*clipboard);
}

// The returned origin is the earliest copied onset in ticks; pasting the clip at that position
// puts everything back at its original times.
juce::int64 PianoRollNoteArea::copySelectionInto (Track& clip)
{
    if (selectedBars.isEmpty() || track == nullptr)
        return 0;

    // Clearing first stops repeated copies into the same clip from piling up.
    clip.clearContent();

    // The source track stays read-locked while its notes, samples and events are copied.
    const Track::ScopedReadAll readAll (*track);

    // The earliest copied onset is the clip's origin; everything is stored
    // relative to it.
    juce::int64 origin = std::numeric_limits<juce::int64>::max();

    // With onsets 960 and 480 the origin is 480, and the copies are stored at 480 and 0.
    for (auto* bar : selectedBars)
        origin = juce::jmin (origin, bar->getNote()->onset);

    std::vector<TimeRange> ranges;

    for (auto* bar : selectedBars)
    {
        auto* copy = new Note (*bar->getNote());
        // The ranges are taken before the onset is shifted, so they are in the source track's
        // absolute ticks.
        ranges.push_back (timeRangeOf (*copy));
        copy->onset -= origin;
        clip.addNote (copy);
    }

    if (syncParameterMode)
    {
        const juce::int64 interval = track->parameters.getInterval();
        // The origin in whole samples, truncated: with interval 100 and origin 250, o is 2, so
        // source sample 5 is stored at 3. pasteInto adds the paste position in samples, truncated
        // the same way.
        const juce::int64 o = origin / interval;

        {
            const juce::ScopedWriteLock w (clip.getParameterLock());

            for (int k = 0; k < numParameterKinds; ++k)
            {
                const auto& source = track->getParameterCurve (k);
                auto& target = clip.getParameterCurve (k);

                // Overlapping notes write the same index with the same value, so the overlap is
                // harmless.
                for (const auto& r : ranges)
                    forEachSample (source, r.begin / interval, r.end / interval, [&] (juce::int64 j, float v)
                    {
                        target[toSampleIndex (j - o)] = v;
                    });
            }
        }

        std::vector<int> events;

        for (const auto& r : ranges)
            for (int i : findGSEventsInRange (track, r))
                events.push_back (i);

        // Events under several overlapping notes would be listed more than once; after sorting and
        // de-duplication each index is copied once, in ascending order.
        std::sort (events.begin(), events.end());
        events.erase (std::unique (events.begin(), events.end()), events.end());

        for (int i : events)
        {
            std::unique_ptr<GSEvent> copy;

            {
                // The lock is taken per event, and an index that no longer yields an event is
                // skipped.
                const juce::ScopedLock sl (track->gsEvents.getArrayLock());

                if (const GSEvent* e = track->gsEvents[i])
                    copy = std::make_unique<GSEvent> (*e);
            }

            if (copy != nullptr)
            {
                // Events are stored relative to the origin in ticks, as the notes are.
                copy->onset -= origin;
                clip.addGSEvent (copy.release());
            }
        }
    }

    return origin;
}

void PianoRollNoteArea::pasteNotes (bool atMouse)
{
    if (dragging || clipboard == nullptr || track == nullptr)
        return;

    // At the mouse, the last recorded x is used; otherwise the paste lands two quarters right of
    // the visible left edge, for example at quarter 12 when leftQuarter is 10.
    juce::int64 position = atMouse ? coordinator.xToTicks (lastMouseX, false)
                                   : truncateToTicks ((coordinator.leftQuarter + 2.0) * ticksPerQuarter);

    // A mouse left of the area gives no negative times.
    position = juce::jmax ((juce::int64) 0, roundToGrid (position, juce::jmax ((juce::int64) 1, coordinator.snapTicks)));
    // The clipboard always goes into the track that is shown.
    pasteInto (clipboard.get(), getTrackIndex(), position);
}

// Takes ownership of an already applied record: the listener keeps it, and without a listener it
// is deleted.
void PianoRollNoteArea::handOverRecord (EditingRecord* record)
{
    if (listener != nullptr)
        listener->addEditingRecord (record);
    else
        delete record;
}

void PianoRollNoteArea::pasteInto (const Track* clip, int trackIndex, juce::int64 position)
{
    Track* target = project != nullptr ? project->getTrack (trackIndex) : nullptr;

    if (clip == nullptr || target == nullptr)
        return;

    // Deselecting first leaves only the pasted notes selected when the target is the shown track;
    // every record of the paste falls between the two group markers.
    deselectAll();
    addGroupMarker (true);

    // The clip's notes stay locked for the whole paste, since both the sample pass and the note
    // pass walk them.
    const juce::ScopedReadLock clipNotes (clip->getNotesLock());

    if (syncParameterMode)
    {
        const juce::int64 interval = target->parameters.getInterval();
        // The position in whole samples, truncated: position 250 with interval 100 gives pi = 2.
        const juce::int64 pi = position / interval;

        for (int k = 0; k < numParameterKinds; ++k)
        {
            // Each entry pairs the target's current value at a sample with the value it is to get.
            ParameterEditingRecord::Changes changes;

            {
                const Track::ScopedReadAll readTarget (*target);
                const juce::ScopedReadLock readClip (clip->getParameterLock());
                const auto& from = clip->getParameterCurve (k);
                const auto& to = target->getParameterCurve (k);

                // Every sample under a clip note where the clip or the
                // target has a value: the target takes the clip's.
                for (int i = 0; i < clip->notes.size(); ++i)
                {
                    const TimeRange r = timeRangeOf (*clip->notes[i]);
                    // The note's stretch in the clip's sample indexes, relative to the clip
                    // origin; adding pi moves it into the target.
                    const juce::int64 b = r.begin / interval, e = r.end / interval;

                    forEachSample (from, b, e, [&] (juce::int64 j, float o)
                    {
                        changes[toSampleIndex (j + pi)] = { valueAt (to, j + pi), o };
                    });

                    // Example: clip samples 3 and 4 and target samples 3 and 5 under a note; 3
                    // takes the clip's value, 4 is added, and 5 is set to 0.
                    forEachSample (to, b + pi, e + pi, [&] (juce::int64 t, float w)
                    {
                        if (valueAt (from, t - pi) == 0.0f)
                            changes[toSampleIndex (t)] = { w, 0.0f };
                    });
                }
            }

            // A record is made only when something changes; it is applied to the target before the
            // listener gets it.
            if (! changes.empty())
            {
                auto* record = new ParameterEditingRecord (this, trackIndex, k, changes);
                record->applyNewValues (*target);
                handOverRecord (record);
            }
        }

        const juce::ScopedReadLock clipEvents (clip->getEventsLock());

        for (int i = 0; i < clip->gsEvents.size(); ++i)
        {
            auto* event = new GSEvent (*clip->gsEvents[i]);
            event->onset += position;
            // addGSEvent returns the index the event got, which the created record needs.
            const int index = target->addGSEvent (event);

            // The record is only built when a listener exists, since handOverRecord would
            // otherwise delete it at once.
            if (listener != nullptr)
            {
                auto* record = new GSEventEditingRecord (this, trackIndex, index, index);
                record->kind = GSEventEditingRecord::created;
                record->after = *event;
                handOverRecord (record);
            }
        }
    }

    // Notes go in after the samples and events.
    for (int i = 0; i < clip->notes.size(); ++i)
    {
        auto* note = new Note (*clip->notes[i]);
        note->onset += position;

        // The shown track gets a bar through addNote, which the code then selects; any other track
        // is changed in the model directly, with its own created record and a change report for
        // that track.
        if (target == track)
        {
            if (NoteBar* bar = addNote (note))
                selectNoteBar (bar);
        }
        else
        {
            TimeRange range;
            const int index = target->addNoteWithRange (note, range);

            if (editHistory != nullptr)
            {
                auto* record = new NoteEditingRecord (this, trackIndex, index, index);
                record->kind = NoteEditingRecord::created;
                // A created record holds the new note as both before and after.
                record->before = *note;
                record->after = *note;
                editHistory->add (record);
            }

            if (listener != nullptr)
                listener->notesChanged (range, trackIndex, false);
        }
    }

    addGroupMarker (false);
}

void PianoRollNoteArea::transferSelectionToTrack (int displayOrder, bool copy)
{
    // Nothing happens without a track, a project or a selection, or when the display order is the
    // shown track's own.
    if (track == nullptr || project == nullptr || selectedBars.isEmpty() || displayOrder == track->getDisplayOrder())
        return;

    // A display order no track has is refused (the project's look-up would
    // fall back to its first track).
    Track* target = nullptr;

    for (int i = 0; i < project->getNumTracks() && target == nullptr; ++i)
        if (project->getTrack (i)->getDisplayOrder() == displayOrder)
            target = project->getTrack (i);

    if (target == nullptr || target == track)
        return;

    const int targetIndex = project->indexOfTrack (target);
    Track temporary;
    // The selection goes into a local clip first; the returned origin keeps the notes' times in
    // the target.
    const juce::int64 origin = copySelectionInto (temporary);

    // A transfer deletes the originals, a copy keeps them, and during a drag nothing is deleted.
    // The copy must come first, because deleting empties the selection.
    if (! copy && ! dragging)
        deleteSelectedNotes (false);

    // In sync mode the parameter samples and events travel with the notes as well.
    pasteInto (&temporary, targetIndex, origin);
}

//==============================================================================
void PianoRollNoteArea::applySyncParameterEdits()
{
    // Records are cleared even when nothing can be applied, so stale ones are never applied later.
    if (track == nullptr || syncRecords.isEmpty())
    {
        syncRecords.clear();
        return;
    }

    const int trackIndex = getTrackIndex();

    // Stage 1: the samples under the notes' old places are cleared; those of
    // moved notes reappear shifted by the notes' shift in whole samples.
    for (int k = 0; k < numParameterKinds; ++k)
    {
        // Both maps are worked out from the curve as it stands before either is applied; removal
        // is applied first and addition second, each as its own record.
        ParameterEditingRecord::Changes removal, addition;

        {
            const Track::ScopedReadAll readAll (*track);
            const juce::int64 interval = track->parameters.getInterval();
            const auto& curve = track->getParameterCurve (k);

            for (auto* r : syncRecords)
            {
                const TimeRange before = timeRangeOf (r->before);
                const TimeRange after = timeRangeOf (r->after);
                // With interval 100, a note moved from [250, 450) to begin at 650 gives s0 = 2, s1
                // = 4 and shift = 6 - 2 = 4.
                const juce::int64 s0 = before.begin / interval, s1 = before.end / interval;
                const juce::int64 shift = after.begin / interval - s0;

                forEachSample (curve, s0, s1, [&] (juce::int64 j, float v)
                {
                    // Only nonzero samples are cleared.
                    if (v != 0.0f)
                        removal[toSampleIndex (j)] = { v, 0.0f };
                });

                // Only moves carry samples to the new place; records of any other kind only clear.
                if (r->kind != NoteEditingRecord::onset)
                    continue;

                // Where either the old sample or the one it lands on has a
                // value; the moved sample replaces what it lands on.
                forEachSample (curve, s0, s1, [&] (juce::int64 j, float v)
                {
                    // A moved sample is written at its new place even when its value is 0.
                    addition[toSampleIndex (j + shift)] = { valueAt (curve, j + shift), v };
                });

                forEachSample (curve, s0 + shift, s1 + shift, [&] (juce::int64 t, float w)
                {
                    if (valueAt (curve, t - shift) == 0.0f)
                        addition[toSampleIndex (t)] = { w, 0.0f };
                });
            }
        }

        // Removal goes before addition, so the added samples are not cleared afterwards.
        for (auto* changes : { &removal, &addition })
        {
            if (changes->empty())
                continue;

            auto* record = new ParameterEditingRecord (this, trackIndex, k, *changes);
            record->applyNewValues (*track);
            handOverRecord (record);
        }
    }

    // Stage 2: the events under the notes' old places are deleted with
    // deleted notes, else moved by the last note's shift.
    std::vector<int> indexes;
    bool anyDeletion = false;
    juce::int64 shift = 0;

    for (auto* r : syncRecords)
    {
        // Only moved and deleted notes take their events with them.
        if (r->kind != NoteEditingRecord::onset && r->kind != NoteEditingRecord::deleted)
            continue;

        for (int i : findGSEventsInRange (track, timeRangeOf (r->before)))
            indexes.push_back (i);

        anyDeletion = anyDeletion || r->kind == NoteEditingRecord::deleted;
        // The shift is in ticks, not samples, and it comes from the last qualifying record.
        shift = r->after.onset - r->before.onset;
    }

    std::sort (indexes.begin(), indexes.end());
    // Events under several notes are handled once each.
    indexes.erase (std::unique (indexes.begin(), indexes.end()), indexes.end());

    juce::Array<GSEvent*> events;

    {
        // The events are gathered as pointers under the lock, because the removals and
        // repositioning that follow change the indexes.
        const juce::ScopedLock sl (track->gsEvents.getArrayLock());

        for (int i : indexes)
            if (auto* e = track->gsEvents[i])
                events.add (e);
    }

    // Cleared before the changes below, which hand records over to the listener.
    syncRecords.clear();

    // Each change shifts the indexes of the others: every record takes its
    // event's index at its own change, found by identity, so undo and redo
    // find the same events in reverse order.
    for (auto* e : events)
    {
        const int index = track->gsEvents.indexOf (e);

        if (index < 0)
            continue;

        // A single deleted note in the batch deletes every gathered event, including those under
        // moved notes.
        if (anyDeletion)
        {
            // The record copies the event before removeGSEventAt runs.
            std::unique_ptr<GSEventEditingRecord> record;

            if (listener != nullptr)
            {
                record = std::make_unique<GSEventEditingRecord> (this, trackIndex, index, index);
                record->kind = GSEventEditingRecord::deleted;
                record->before = *e;
            }

            track->removeGSEventAt (index);

            if (record != nullptr)
                handOverRecord (record.release());
        }
        else
        {
            const GSEvent before (*e);

            {
                // The onset is changed on the pending copy and committed while the event lock is
                // held for writing.
                const juce::ScopedWriteLock w (track->getEventsLock());
                auto* pending = e->getPendingCopy();
                pending->onset += shift;
                e->commitPendingCopy();
            }

            // The event is re-sorted after its onset changed; the record keeps both its new and
            // its old index.
            const int newIndex = track->repositionGSEvent (e);

            if (listener != nullptr)
            {
                auto* record = new GSEventEditingRecord (this, trackIndex, newIndex, index);
                record->kind = GSEventEditingRecord::changed;
                record->before = before;
                record->after = *e;
                handOverRecord (record);
            }
        }
    }
}
