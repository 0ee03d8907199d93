/*
 * Keeps the panel's track and note-guide switch, repainting on each change, and paints the note
 * guides: a faint column over each note of the visible time range, then the notes' left-edge lines
 * together in the panel background colour.
 */
#include "panels/TrackPanelComponent.h"
#include "model/Track.h"
#include "panels/PianoRollLook.h"

void TrackPanelComponent::setVisibility (bool shown)
{
    showNoteGuides = shown;
    repaint();
}

void TrackPanelComponent::setTrack (Track* t)
{
    track = t;
    repaint();
}

void TrackPanelComponent::paintNoteGuides (juce::Graphics& g)
{
    if (track == nullptr || ! showNoteGuides || coordinator == nullptr)
        return;

    PianoRollLook look (*this);
    const int h = getHeight();
    const auto quarters = getVisibleQuarterRange (getWidth());
    const int first = track->findNoteIndexAt (quartersToTicks (quarters.getStart()));
    const int last = track->findLastNoteIndexAt (quartersToTicks (quarters.getEnd()));

    juce::RectangleList<int> edges;
    g.setColour (look.colour (ExtendedColourScheme::noteBarFill).withAlpha (0.1f));

    // A negative first index is raised to 0.
    for (int i = juce::jmax (0, first); i <= last; ++i)
    {
        juce::Rectangle<int> bounds;

        {
            // The lock covers only reading the note and its bounds, not the painting.
            const juce::ScopedReadLock lock (track->getNotesLock());
            const Note* note = track->notes[i];

            // A missing note ends the walk.
            if (note == nullptr)
                break;

            bounds = coordinator->getNoteBounds (note->getEditedState());
        }

        g.fillRect (bounds.getX() + 1, 0, bounds.getWidth() - 2, h);

        if (h > 0)
            edges.addWithoutMerging ({ bounds.getX(), 0, 2, h });
    }

    // The edges are filled after all columns so they lie over them.
    g.setColour (look.colour (ExtendedColourScheme::parameterPanelBackground));
    g.fillRectList (edges);
}
