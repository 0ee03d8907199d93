#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DetachablePanelComponent;

// The content of a dockable panel frame: it tells the frame its title, the
// clickable option labels of the title bar and its default height, and hears
// label clicks. The title template holds "_" where the title goes and a
// further "_" for each option label.
class DetachablePanelChild : public juce::Component
{
public:
    DetachablePanelChild() = default;

    virtual void refreshPanel() {}
    virtual bool hasVisibilityToggle() { return false; }
    virtual bool getVisibility() { return false; }
    virtual void setVisibility (bool) {}
    // Called once the child has been placed in a frame.
    virtual void panelAttached() {}
    virtual juce::String getTitle() { return TRANS ("Empty Panel"); }
    virtual juce::StringArray getOptionLabels() { return {}; }
    virtual juce::String getTitleTemplate() { return "_"; }
    // A label of the title bar was clicked; x, y: screen position below it.
    virtual void showOptionMenu (int /*labelIndex*/, int /*screenX*/, int /*screenY*/) {}
    virtual int getDefaultHeight() { return 200; }

    // Tells the frame's listener that the frame is active.
    void requestActivation();

    // The frame the child is in; null until it is placed in one.
    DetachablePanelComponent* container = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetachablePanelChild)
};
