#pragma once

#include "model/Project.h"
#include "panels/CoordinatorBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The painter under the note bars: the notes of the project's other shown
// tracks as thin lines in their track's lightened colour. It takes no mouse
// clicks. Message thread only; reads the notes as they are being edited and
// never creates a pending-edit copy.
class PianoRollUnderlay : public juce::Component,
                          public CoordinatorBase
{
public:
    explicit PianoRollUnderlay (Coordinator* coordinator);

    // The current track (not drawn); its project's other tracks are.
    void setTrack (Track* currentTrack);
    Track* getTrack() const noexcept { return track; }

    void paint (juce::Graphics&) override;

private:
    Track* track = nullptr;
    Project* project = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollUnderlay)
};
