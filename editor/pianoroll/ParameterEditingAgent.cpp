/*
 * Undo and redo share apply, which differs only in whether the record writes its new or its old
 * values to the track. The listener is told which track to select before the values change, and is
 * given the changed tick range afterwards.
 */
#include "pianoroll/ParameterEditingAgent.h"

void ParameterEditingAgent::undoEditingRecord (const EditingRecord& r) { apply (r, false); }
void ParameterEditingAgent::redoEditingRecord (const EditingRecord& r) { apply (r, true); }

void ParameterEditingAgent::apply (const EditingRecord& r, bool redo)
{
    auto* record = dynamic_cast<const ParameterEditingRecord*> (&r);

    // Records of other types, and calls made with no project, are ignored.
    if (record == nullptr || project == nullptr)
        return;

    Track* track = project->getTrack (record->trackIndex);

    if (track == nullptr)
        return;

    if (listener != nullptr)
        listener->parameterTrackSelected (record->trackIndex);

    const TimeRange range = redo ? record->applyNewValues (*track) : record->applyOldValues (*track);

    if (listener != nullptr)
        listener->parameterRangeChanged (range);
}
