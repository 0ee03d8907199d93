#pragma once

#include "panels/CoordinatorBase.h"
#include "panels/DetachablePanelChild.h"

class Track;

// A panel that shows one track against the piano roll's time axis. Its
// frame's visibility button switches the note guides (a faint column over
// every note with a line at its left edge) on and off.
class TrackPanelComponent : public DetachablePanelChild,
                            public CoordinatorBase
{
public:
    explicit TrackPanelComponent (Coordinator* c) : CoordinatorBase (c) {}

    bool hasVisibilityToggle() override { return true; }
    bool getVisibility() override { return showNoteGuides; }
    void setVisibility (bool shown) override;

    virtual void setTrack (Track* t);
    Track* getTrack() const noexcept { return track; }

protected:
    void paintNoteGuides (juce::Graphics& g);

    Track* track = nullptr;
    bool showNoteGuides = false;
};
