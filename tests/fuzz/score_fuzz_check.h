// What every score importer must leave behind when it reports success: a
// tempo map and meter the model can use and at least one track.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "model/ScoreImport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

// Answers every question with "everything": all options on, all rows chosen.
struct TakeEverything : ScoreImportChooser
{
    juce::Array<bool> showMidiImportTrackChooser (const juce::Array<MidiImportTrackInfo>& rows) override
    {
        juce::Array<bool> all;
        all.insertMultiple (0, true, rows.size());
        return all;
    }
};

// Records the warnings the importer shows.
struct TakeEverythingAndListen : TakeEverything
{
    juce::StringArray warnings;

    void showWarning (const juce::String& title, const juce::String& message) override
    {
        warnings.add (title + ": " + message);
    }
};

// A refusal always says why and where, never only that the file could not
// be read.
inline void checkRefusalSaysWhy (int result, const juce::String& reason)
{
    if (result == importFailed && reason.trim().isEmpty())
    {
        std::fprintf (stderr, "a refusal without its reason\n");
        std::abort();
    }
}

inline void checkImported (const Project& p, int result)
{
    if (result != importSucceeded)
        return;

    bool ok = p.getNumTempoMarkers() >= 1 && p.getNumTimeSignatures() >= 1 && p.getNumTracks() >= 1;

    for (const auto& m : p.getTempoMarkers())
        ok = ok && m.isValid();

    for (const auto& s : p.getTimeSignatures())
        ok = ok && s.isValid();

    // Whole or refused: every note and tempo one a score can hold.
    for (const auto& m : p.getTempoMarkers())
        ok = ok && m.position >= 0 && m.beatPerMinute >= TempoMarker::minEditorTempo && m.beatPerMinute <= TempoMarker::maxEditorTempo;

    for (int i = 0; i < p.getNumTracks(); ++i)
    {
        const auto& notes = p.getTrack (i)->notes;

        for (int k = 0; k < notes.size(); ++k)
            ok = ok && notes[k]->pitch >= lowestShownPitch && notes[k]->pitch <= highestShownPitch && notes[k]->onset >= 0 && notes[k]->duration > 0
                    && notes[k]->onset <= maxImportTicks - notes[k]->duration;
    }

    for (int i = 0; i < p.getNumTracks(); ++i)
        for (int k = 0; k < numParameterKinds; ++k)
            for (const auto& [index, value] : p.getTrack (i)->getParameterCurve (k))
                ok = ok && std::isfinite (value);

    if (! ok)
    {
        std::fprintf (stderr, "an imported project is outside the model\n");
        std::abort();
    }

    // Conversions over the whole map must stay defined.
    (void) p.ticksToSeconds (p.getEndTicks());
}
