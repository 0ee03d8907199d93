#pragma once

// Shared by the piano-roll tests: the message loop, note snapshots and the
// invariant that the note area's bars follow the track's notes.

#include "editor/GuiTestEnvironment.h"
#include "editor/model/NoteBuilder.h"
#include "NoteAreaHarness.h"

#include <gtest/gtest.h>

#include <vector>

// Runs the message loop for a while (posted messages, timers, repaints).
inline void pumpMessages (int milliseconds = 30)
{
    lirenta::test::runMessageLoop (milliseconds);
}

// The committed values of a track's notes, in list order, as project-file
// text (pending edits are not part of it).
inline std::vector<juce::String> noteTexts (const Track& track)
{
    std::vector<juce::String> result;

    for (int i = 0; i < track.notes.size(); ++i)
        result.push_back (juce::JSON::toString (juce::var (track.notes[i]->toDynamicObject().get()), true));

    return result;
}

// Every bar shows the note at its own index, and there is one bar per note.
inline ::testing::AssertionResult barsFollowNotes (const PianoRollNoteArea& area)
{
    const Track* track = area.getTrack();

    if (track == nullptr)
        return area.getNumNoteBars() == 0 ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "bars without a track";

    if (area.getNumNoteBars() != track->notes.size())
        return ::testing::AssertionFailure() << area.getNumNoteBars() << " bars for " << track->notes.size() << " notes";

    for (int i = 0; i < track->notes.size(); ++i)
        if (area.getNoteBar (i)->getNote() != track->notes[i])
            return ::testing::AssertionFailure() << "bar " << i << " shows another note";

    return ::testing::AssertionSuccess();
}

// The number of notes of the project that carry a pending-edit copy.
inline int countPendingCopies (const Project& project)
{
    int n = 0;

    for (int t = 0; t < project.getNumTracks(); ++t)
        for (int i = 0; i < project.getTrack (t)->notes.size(); ++i)
            n += project.getTrack (t)->notes[i]->getPendingEditIfAny() != nullptr ? 1 : 0;

    return n;
}

// The records of a history from first on as text: "[" and "]" for group
// markers, the kind's digit for a note record.
inline std::string recordShape (const EditHistory& history, int first = 0)
{
    std::string s;

    for (int i = first; i < history.size(); ++i)
    {
        const auto* r = history.getRecord (i);

        if (r->type == EditingRecord::groupBegin)
            s += '[';
        else if (r->type == EditingRecord::groupEnd)
            s += ']';
        else if (auto* n = dynamic_cast<const NoteEditingRecord*> (r))
            s += (char) ('0' + n->kind);
        else
            s += '?';
    }

    return s;
}
