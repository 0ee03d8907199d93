#include "pianoroll/PianoRollUnderlay.h"

#include "pianoroll/PianoRollLook.h"
#include "pianoroll/VisibleNotes.h"

PianoRollUnderlay::PianoRollUnderlay (Coordinator* c)
    : CoordinatorBase (c)
{
    setInterceptsMouseClicks (false, false);
}

void PianoRollUnderlay::setTrack (Track* currentTrack)
{
    track = currentTrack;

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

        juce::Path lines;
        juce::RectangleList<int> squares;

        forEachVisibleNote (*other, *this, getWidth(), [&] (const Note& note)
        {
            const auto r = coordinator->getNoteBounds (note);
            const int m = r.getY() + r.getHeight() / 2;
            lines.startNewSubPath ((float) r.getX(), (float) m);
            lines.lineTo ((float) r.getRight(), (float) m);
            squares.addWithoutMerging ({ r.getX() - 2, m - 2, 4, 4 });
        });

        g.setColour (PianoRollLook::lightened (juce::Colour (other->getColour()), 1.0f / 6.0f).withAlpha ((juce::uint8) 127));
        g.strokePath (lines, juce::PathStrokeType (2.0f));
        g.fillRectList (squares);
    }
}
