/*
 * Puts recorded states back into a project for undo and redo. ProjectEditingListener::apply finds
 * the record's class by dynamic_cast and passes it to a routine for that kind. Each routine picks
 * the before state on undo and the after state on redo, and finds the edited object by index,
 * position or measure. It then changes that object through the project's or track's own operations
 * and reports the change through the virtual hooks. Record classes it does not handle are ignored.
 */
#include "EditingRecord.h"

TimeRange ParameterEditingRecord::apply (Track& track, bool newValues) const
{
    if (changes.empty())
        return {};

    // Each changed sample gets its before or after value; the map is ordered by sample index, so
    // the points go in ascending order.
    std::vector<std::pair<int, float>> points;
    points.reserve (changes.size());

    for (const auto& [index, values] : changes)
        points.emplace_back (index, newValues ? values.second : values.first);

    track.setParameterPoints (kind, std::move (points));

    juce::int64 interval;

    {
        const juce::ScopedReadLock r (track.getParameterLock());
        interval = track.parameters.getInterval();
    }

    // Sample indexes times the track's parameter interval give ticks: indexes 3 and 7 at an
    // interval of 256 give the range 768 to 1792.
    const juce::int64 first = (juce::int64) changes.begin()->first * interval;
    const juce::int64 last = (juce::int64) changes.rbegin()->first * interval;
    return { first, juce::jmax (first, last) };
}

//==============================================================================
namespace
{
    // Takes the list's write lock and moves the item from the index where insertion or
    // repositioning left it to the recorded one, through the list's moveAmongEqual.
    template <class Item>
    void moveAmongEqual (TimedObjectList<Item>& list, int from, int to)
    {
        const juce::ScopedWriteLock w (list.getLock());
        list.moveAmongEqual (from, to);
    }

    // Returns the first marker whose position matches exactly, found by a linear scan; when none
    // matches it returns null, and callers then leave the project unchanged.
    TempoMarker* tempoMarkerAtPosition (const Project& p, juce::int64 position)
    {
        for (int i = 0; i < p.getNumTempoMarkers(); ++i)
            if (auto* m = p.getTempoMarker (i); m != nullptr && m->position == position)
                return m;

        return nullptr;
    }
}

void ProjectEditingListener::apply (const EditingRecord& r, bool redo)
{
    // The record classes all derive directly from EditingRecord, so at most one cast succeeds;
    // group markers match none and fall through.
    if (auto* n = dynamic_cast<const NoteEditingRecord*> (&r))
        return applyNote (*n, redo);

    if (auto* e = dynamic_cast<const GSEventEditingRecord*> (&r))
        return applyEvent (*e, redo);

    if (auto* p = dynamic_cast<const ParameterEditingRecord*> (&r))
    {
        if (auto* track = project.getTrack (p->trackIndex))
            trackRangeChanged (p->trackIndex, redo ? p->applyNewValues (*track) : p->applyOldValues (*track));

        return;
    }

    if (auto* t = dynamic_cast<const TempoMarkerEditingRecord*> (&r))
        return applyTempo (*t, redo);

    if (auto* s = dynamic_cast<const TimeSignatureEditingRecord*> (&r))
        return applyMeter (*s, redo);

    if (auto* t = dynamic_cast<const TrackEditingRecord*> (&r))
        return applyTrack (*t, redo);

    if (auto* m = dynamic_cast<const TrackMetaEditingRecord*> (&r))
    {
        if (auto* track = project.getTrack (m->trackIndex))
        {
            // A kind outside name, colour and mixer changes nothing.
            switch (m->kind)
            {
                case TrackMetaEditingRecord::name:   track->setName (redo ? m->nameAfter : m->nameBefore); break;
                case TrackMetaEditingRecord::colour: track->setColour (redo ? m->colourAfter : m->colourBefore); break;
                case TrackMetaEditingRecord::mixer:  track->setMixer (redo ? m->mixerAfter : m->mixerBefore); break;
                default: break;
            }
        }

        return;
    }

    if (auto* d = dynamic_cast<const DBEditingRecord*> (&r))
    {
        if (auto* track = project.getTrack (d->trackIndex))
        {
            // Only a database change calls a hook; new defaults are set without one.
            if (d->kind == DBEditingRecord::database)
            {
                track->setDbName (redo ? d->nameAfter : d->nameBefore);
                voiceDatabaseChanged (d->trackIndex);
            }
            else if (d->kind == DBEditingRecord::defaults)
            {
                track->setDBDefaults (redo ? d->defaultsAfter : d->defaultsBefore);
            }
        }

        return;
    }

    if (auto* i = dynamic_cast<const InstrumentalEditingRecord*> (&r))
    {
        if (i->kind == InstrumentalEditingRecord::file)
        {
            project.instrumental.filename = redo ? i->filenameAfter : i->filenameBefore;
            instrumentalFileChanged();
        }
        else if (i->kind == InstrumentalEditingRecord::offset)
        {
            project.instrumental.offset = redo ? i->offsetAfter : i->offsetBefore;
        }

        return;
    }

    if (auto* m = dynamic_cast<const ProjectMixerEditingRecord*> (&r))
        project.mixer = redo ? m->after : m->before;
}

void ProjectEditingListener::applyNote (const NoteEditingRecord& r, bool redo)
{
    auto* track = project.getTrack (r.trackIndex);

    if (track == nullptr)
        return;

    TimeRange range;
    // Created and deleted mirror each other: redoing a creation or undoing a deletion inserts, and
    // the opposite pair removes, both at indexAfter, which for these kinds holds the note's place
    // in the list.
    const bool insert = (r.kind == NoteEditingRecord::created && redo) || (r.kind == NoteEditingRecord::deleted && ! redo);
    const bool remove = (r.kind == NoteEditingRecord::created && ! redo) || (r.kind == NoteEditingRecord::deleted && redo);

    if (insert)
    {
        const int i = track->addNoteWithRange (new Note (redo ? r.after : r.before), range);
        moveAmongEqual (track->notes, i, r.indexAfter);
    }
    else if (remove)
    {
        // A stale index removes nothing and reports no range.
        if (! juce::isPositiveAndBelow (r.indexAfter, track->notes.size()))
            return;

        range = track->getNoteOverlapRange (r.indexAfter);
        track->removeNoteAt (r.indexAfter);
    }
    else
    {
        // The note is looked up where the state being replaced left it, at indexBefore on redo and
        // at indexAfter on undo. After repositioning it is moved to the other index.
        Note* note = track->notes[redo ? r.indexBefore : r.indexAfter];

        if (note == nullptr)
            return;

        // The overlap range before the change is kept and joined with the new one, so expression
        // is recomputed both where the note was and where it is now.
        const TimeRange old = track->getNoteOverlapRange (track->notes.indexOf (note));

        {
            const juce::ScopedWriteLock w (track->getNotesLock());
            *note = redo ? r.after : r.before;
        }

        const int i = track->updateNotePosition (note, range);
        moveAmongEqual (track->notes, i, redo ? r.indexAfter : r.indexBefore);
        range = range.getUnion (old);
    }

    trackRangeChanged (r.trackIndex, range);
}

void ProjectEditingListener::applyEvent (const GSEventEditingRecord& r, bool redo)
{
    auto* track = project.getTrack (r.trackIndex);

    if (track == nullptr)
        return;

    // Same insert and remove rule as for notes; events report no changed range.
    const bool insert = (r.kind == GSEventEditingRecord::created && redo) || (r.kind == GSEventEditingRecord::deleted && ! redo);
    const bool remove = (r.kind == GSEventEditingRecord::created && ! redo) || (r.kind == GSEventEditingRecord::deleted && redo);

    if (insert)
    {
        const int i = track->addGSEvent (new GSEvent (redo ? r.after : r.before));
        moveAmongEqual (track->gsEvents, i, r.indexAfter);
    }
    else if (remove)
    {
        track->removeGSEventAt (r.indexAfter);
    }
    else
    {
        GSEvent* event = track->gsEvents[redo ? r.indexBefore : r.indexAfter];

        if (event == nullptr)
            return;

        {
            const juce::ScopedWriteLock w (track->getEventsLock());
            *event = redo ? r.after : r.before;
        }

        const int i = track->repositionGSEvent (event);
        moveAmongEqual (track->gsEvents, i, redo ? r.indexAfter : r.indexBefore);
    }
}

void ProjectEditingListener::applyTempo (const TempoMarkerEditingRecord& r, bool redo)
{
    switch (r.kind)
    {
        case TempoMarkerEditingRecord::changed:
            // The marker is found at the position it has now: the before position when redoing and
            // the after position when undoing.
            if (auto* m = tempoMarkerAtPosition (project, redo ? r.before.position : r.after.position))
                project.setTempo (m, redo ? r.after.beatPerMinute : r.before.beatPerMinute);
            break;

        case TempoMarkerEditingRecord::added:
        case TempoMarkerEditingRecord::removed:
        {
            // True for redoing an addition or undoing a removal; the marker state is the after
            // state of an addition and the before state of a removal, in both directions.
            const bool add = (r.kind == TempoMarkerEditingRecord::added) == redo;
            const TempoMarker& state = r.kind == TempoMarkerEditingRecord::added ? r.after : r.before;

            if (add)
                project.addTempoMarker (new TempoMarker (state));
            else if (auto* m = tempoMarkerAtPosition (project, state.position))
                project.removeTempoMarker (m);

            break;
        }

        default:
            break;
    }
}

void ProjectEditingListener::applyMeter (const TimeSignatureEditingRecord& r, bool redo)
{
    switch (r.kind)
    {
        case TimeSignatureEditingRecord::changed:
        {
            const TimeSignature& state = redo ? r.after : r.before;

            // As with tempo, the signature is found at the measure it has now before its meter is
            // set.
            if (auto* s = project.findTimeSignatureAtMeasure (redo ? r.before.measure : r.after.measure))
                project.setMeter (s, state.beatPerMeasure, state.beatGranularity);

            break;
        }

        case TimeSignatureEditingRecord::added:
        case TimeSignatureEditingRecord::removed:
        {
            const bool add = (r.kind == TimeSignatureEditingRecord::added) == redo;
            const TimeSignature& state = r.kind == TimeSignatureEditingRecord::added ? r.after : r.before;

            if (add)
                project.addTimeSignature (new TimeSignature (state));
            else if (auto* s = project.findTimeSignatureAtMeasure (state.measure))
                project.removeTimeSignature (s);

            break;
        }

        default:
            break;
    }
}

void ProjectEditingListener::applyTrack (const TrackEditingRecord& r, bool redo)
{
    // Added and removed mirror each other as for tempo markers.
    const bool add = (r.kind == TrackEditingRecord::added) == redo;

    if (add)
    {
        if (r.track == nullptr)
            return;

        // A copy is inserted so the record keeps its own track for later steps in either
        // direction.
        const int i = project.insertTrack (new Track (*r.track), r.trackIndex);
        trackRestored (i);
    }
    else if (juce::isPositiveAndBelow (r.trackIndex, project.getNumTracks()))
    {
        // The display orders close up as after any removal, so that putting
        // the track back (which makes room at its order) restores them.
        project.removeTrack (r.trackIndex);
        project.renumberDisplayOrders();
    }
}
