#pragma once

// A stand-in for the piano roll component around a note area and its overlay:
// it implements PianoRollNoteArea::Listener by recording every report,
// making a requested track current, and invalidating the changed ranges of
// the tracks' expression buffers (widened to the neighbouring notes as the
// piano roll does). Shared by the note-area tests, the screenshot program and
// the repaint benchmark.

#include "model/EditHistory.h"
#include "model/ExpressionBuffer.h"
#include "pianoroll/PianoRollNoteArea.h"
#include "pianoroll/PianoRollOverlay.h"

#include <functional>
#include <memory>
#include <vector>

class NoteAreaHarness : public juce::Component,
                        public PianoRollNoteArea::Listener
{
public:
    struct Report
    {
        enum Kind { notesChanged, notesChangedInCurrentTrack, selectedNotesEdited, selectionChanged,
                    selectionPropertiesChanged, lyricEditorAreaChanged, trackSelectionRequested, previewNote, scrollView };
        Kind kind;
        TimeRange range;
        int trackIndex = -1;   // notesChanged, trackSelectionRequested
        bool flag = false;     // quiet, or the preview's start
        int value = 0;         // the preview's pitch
    };

    // With expression, every track gets a running expression buffer.
    NoteAreaHarness (Project& p, EditHistory& h, bool withExpression)
        : project (p), history (h), overlay (&area.getCoordinator())
    {
        area.setListener (this);
        area.setEditHistory (&history);
        addAndMakeVisible (area);
        addAndMakeVisible (overlay);

        if (withExpression)
        {
            for (int i = 0; i < project.getNumTracks(); ++i)
            {
                auto buffer = std::make_unique<ExpressionBuffer> (project.getTrack (i), 0.005);
                const auto& c = area.getCoordinator();
                buffer->setPitchRange (c.lowestNotePitch, juce::jmax (c.highestNotePitch + 1, c.lowestNotePitch));
                buffer->start();
                buffers.push_back (std::move (buffer));
            }
        }
    }

    ~NoteAreaHarness() override
    {
        for (auto& b : buffers)
            b->stop();
    }

    void resized() override
    {
        area.setBounds (getLocalBounds());
        overlay.setBounds (getLocalBounds());
        area.layoutNoteBars();
    }

    ExpressionBuffer* getBuffer (int trackIndex) const
    {
        return juce::isPositiveAndBelow (trackIndex, (int) buffers.size()) ? buffers[(size_t) trackIndex].get() : nullptr;
    }

    // Makes the track current in the area and the overlay.
    void setCurrentTrack (int index)
    {
        Track* t = project.getTrack (index);
        area.setTrack (t);
        overlay.setTrack (t, getBuffer (index));
    }

    // Asks every buffer for the frames of the whole project.
    void requestAllFrames()
    {
        const double end = project.ticksToSeconds (project.getEndTicks()) + 1.0;

        for (auto& b : buffers)
            b->requestFrames (nullptr, 0.0, end);
    }

    // Waits until every buffer has the frames of the whole project.
    void waitForAllFrames()
    {
        const double end = project.ticksToSeconds (project.getEndTicks()) + 1.0;

        for (auto& b : buffers)
            b->waitForFrames (0.0, end);
    }

    int countReports (Report::Kind kind) const
    {
        int n = 0;

        for (const auto& r : reports)
            n += r.kind == kind ? 1 : 0;

        return n;
    }

    //==============================================================================
    void scrollView (juce::int64 deltaTicks, double deltaPitch) override
    {
        reports.push_back ({ Report::scrollView, { deltaTicks, deltaTicks }, -1, false, (int) deltaPitch });
    }

    void notesChanged (TimeRange range, int trackIndex, bool quiet) override
    {
        reports.push_back ({ Report::notesChanged, range, trackIndex, quiet });
        invalidate (trackIndex, range);
    }

    void notesChangedInCurrentTrack (TimeRange range, bool quiet) override
    {
        const int index = area.getTrack() != nullptr ? area.getTrack()->getIndexInProject() : -1;
        reports.push_back ({ Report::notesChangedInCurrentTrack, range, index, quiet });
        invalidate (index, range);
        overlay.repaint();
    }

    void selectedNotesEdited (bool quiet) override
    {
        reports.push_back ({ Report::selectedNotesEdited, {}, -1, quiet });
        overlay.repaint();
    }

    void selectionChanged() override                { reports.push_back ({ Report::selectionChanged, {} }); }
    void selectionPropertiesChanged() override      { reports.push_back ({ Report::selectionPropertiesChanged, {} }); }

    void lyricEditorAreaChanged() override
    {
        reports.push_back ({ Report::lyricEditorAreaChanged, {} });
        overlay.setLyricEditorArea (area.getLyricEditorBounds());
    }

    void trackSelectionRequested (int trackIndex) override
    {
        reports.push_back ({ Report::trackSelectionRequested, {}, trackIndex });

        if (switchTracks)
            setCurrentTrack (trackIndex);
    }

    void previewNote (bool start, int pitch) override
    {
        reports.push_back ({ Report::previewNote, {}, -1, start, pitch });
    }

    // Parameter and glottal-event records of Sync-Parameter Mode and paste go
    // into the history (the area applies them on undo and redo).
    void addEditingRecord (EditingRecord* record) override
    {
        history.add (record);
    }

    juce::String getPhonemesForLyric (const juce::String& lyric) override
    {
        return phonemesForLyric != nullptr ? phonemesForLyric (lyric) : juce::String();
    }

    std::function<juce::String (const juce::String&)> phonemesForLyric;

    Project& project;
    EditHistory& history;
    PianoRollNoteArea area;
    PianoRollOverlay overlay;
    std::vector<std::unique_ptr<ExpressionBuffer>> buffers;
    std::vector<Report> reports;
    bool switchTracks = true;

private:
    // The changed range widened from the group two notes before it to the
    // group one note after it, invalidated in the track's buffer.
    void invalidate (int trackIndex, TimeRange range)
    {
        Track* t = project.getTrack (trackIndex);
        ExpressionBuffer* buffer = getBuffer (trackIndex);

        if (t == nullptr || buffer == nullptr || range.end <= range.begin)
            return;

        const int n = t->notes.size();

        if (n > 0)
        {
            const int before = juce::jmax (0, t->findNoteIndexAt (range.begin) - 2);
            const int after = juce::jmin (t->findLastNoteIndexAt (range.end) + 1, n - 1);
            const TimeRange first = t->getNoteOverlapRange (before);
            const TimeRange last = t->getNoteOverlapRange (after);
            range = range.getUnion ({ first.begin, juce::jmax (first.begin, range.end) })
                         .getUnion ({ juce::jmin (last.end, range.begin), last.end });
        }

        const double s0 = project.ticksToSeconds (range.begin);
        buffer->invalidate (s0, juce::jmax (s0, project.ticksToSeconds (range.end)));
        buffer->requestFrames (nullptr, s0, juce::jmax (s0, project.ticksToSeconds (range.end)));
    }
};
