/*
 * Paints, under the current track's notes, the notes of every other displayed track in the project
 * as translucent lines, with a small square at each note's start. setTrack records the track and
 * its project and repaints; paint walks the project's tracks, gathers each one's visible notes
 * with forEachVisibleNote and the coordinator's note bounds, joins overlapping lines on a row,
 * then fills all lines and squares in one colour per track.
 */
#include "pianoroll/PianoRollUnderlay.h"

#include "panels/PianoRollLook.h"
#include "pianoroll/VisibleNotes.h"

#include <unordered_map>
#include <vector>

PianoRollUnderlay::PianoRollUnderlay (Coordinator* c)
    : CoordinatorBase (c)
{
    // Neither it nor any child takes clicks, so they reach the components under it.
    setInterceptsMouseClicks (false, false);
}

void PianoRollUnderlay::setTrack (Track* currentTrack)
{
    track = currentTrack;

    // A null track leaves project as it was, but paint returns early on a null track.
    if (track != nullptr)
        project = track->getProject();

    repaint();
}

void PianoRollUnderlay::paint (juce::Graphics& g)
{
    if (track == nullptr || project == nullptr)
        return;

    for (int t = 0; t < project->getNumTracks(); ++t)
    {
        const Track* other = project->getTrack (t);

        if (other == nullptr || other == track || ! other->getMixer().display)
            continue;

        // Each note: a line 2 pixels thick through the middle of its row (a
        // horizontal stroke with flat ends, so a rectangle; lines overlapping
        // on one row are joined, as one stroked path fills them once) and a
        // 4 by 4 square at its start.
        std::vector<juce::Rectangle<int>> lines;
        // Maps a row's middle y to the index in lines of the line last started on that row; only
        // that line is tried for joining.
        std::unordered_map<int, size_t> lastLineOfRow;
        juce::RectangleList<int> squares;

        forEachVisibleNote (*other, *this, getWidth(), [&] (const Note& note)
        {
            const auto r = coordinator->getNoteBounds (note);
            const int m = r.getY() + r.getHeight() / 2;
            squares.addWithoutMerging ({ r.getX() - 2, m - 2, 4, 4 });

            // A note with no width gets only its square.
            if (r.getWidth() <= 0)
                return;

            const juce::Rectangle<int> line (r.getX(), m - 1, r.getWidth(), 2);
            auto last = lastLineOfRow.find (m);

            // Joins only on true overlap: a line ending at 40 takes one starting at 35 and ending
            // at 55 (its right becomes 55), but one starting exactly at 40 begins a new line.
            if (last != lastLineOfRow.end() && line.getX() < lines[last->second].getRight())
            {
                auto& joined = lines[last->second];
                joined.setRight (juce::jmax (joined.getRight(), line.getRight()));
                return;
            }

            lastLineOfRow[m] = lines.size();
            lines.push_back (line);
        });

        juce::RectangleList<int> lineList;
        lineList.ensureStorageAllocated ((int) lines.size());

        for (const auto& line : lines)
            lineList.addWithoutMerging (line);

        // Alpha 127 of 255 draws the other tracks at about half opacity.
        g.setColour (PianoRollLook::lightened (juce::Colour (other->getColour()), 1.0f / 6.0f).withAlpha ((juce::uint8) 127));
        g.fillRectList (lineList);
        g.fillRectList (squares);
    }
}
