#pragma once

#include "model/Track.h"
#include "panels/CoordinatorBase.h"

// Calls visit (const Note&) for each note of the track that may show across
// a component of the given width sharing the coordinator, from the first
// note at the view's start to the last one at its end, each as it is being
// edited (its pending-edit copy when it has one). Never creates a copy: the
// expression thread reads them, and painting must not change the model.
// Message thread.
template <typename Visit>
void forEachVisibleNote (const Track& track, const CoordinatorBase& view, int width, Visit&& visit)
{
    const auto quarters = view.getVisibleQuarterRange (width);
    const juce::int64 start = quartersToTicks (quarters.getStart());
    const juce::int64 end = quartersToTicks (quarters.getEnd());

    const int first = track.findNoteIndexAt (start);
    const int last = track.findLastNoteIndexAt (end);

    for (int i = juce::jmax (0, first); i <= last; ++i)
    {
        const Note* note = track.notes[i];

        if (note == nullptr)
            break;

        visit (note->getEditedState());
    }
}
