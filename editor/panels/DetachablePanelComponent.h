#pragma once

#include "panels/DetachablePanelChild.h"
#include "ui/TextLayoutCache.h"

// A frame around one panel of the piano roll: a 24-pixel title bar with the
// panel's title, clickable option labels and icon buttons (visibility, move
// down, move up, dock menu, close), a resize border and the panel itself.
// Docked at the bottom the title bar is on top; docked at the top it runs
// along the bottom edge; a detached frame has no move buttons. The owner
// (the piano roll) places frames in its stacks and hears them through the
// Listener. Message thread only.
class DetachablePanelComponent : public juce::Component,
                                 public juce::ComponentBoundsConstrainer,
                                 public juce::Button::Listener
{
public:
    enum DockState
    {
        DockedBottom = 0,
        DockedTop = 1,
        Detached = 2
    };

    // Commands of the title bar's buttons.
    enum CommandIDs
    {
        detachPanelCommand = 77,
        dockPanelTopCommand = 78,
        dockPanelBottomCommand = 79,
        closePanelCommand = 80
    };

    static constexpr int titleBarHeight = 24;

    class Listener
    {
    public:
        virtual void panelDetachStateChanged (DetachablePanelComponent*) {}
        virtual void panelResized (DetachablePanelComponent*) {}
        virtual void panelActivated (DetachablePanelComponent*) {}
        virtual void panelMoveRequested (DetachablePanelComponent*, int /*delta*/) {}
        virtual void trackSelectionRequested (int /*trackIndex*/) {}
        virtual void panelMouseMoved (const juce::MouseEvent&) {}

    protected:
        ~Listener() = default;
    };

    DetachablePanelComponent();
    ~DetachablePanelComponent() override;

    // Shows the child (never null); the frame does not own it.
    void setContent (DetachablePanelChild* child);
    // The same, and the frame deletes the child with itself.
    void setOwnedContent (DetachablePanelChild* child);
    // The child, or null when none was set or it has been deleted.
    DetachablePanelChild* getContent() const noexcept { return dynamic_cast<DetachablePanelChild*> (content.getComponent()); }
    bool hasContent() const noexcept { return getContent() != nullptr; }

    void setDockState (DockState state);
    DockState getDockState() const noexcept { return dockState; }

    // Reads title, template and option labels from the child again and lays
    // the title bar out.
    void refreshTitleBar();
    juce::Rectangle<int> getTitleBarBounds() const noexcept;

    void notifyPanelActivated();
    void notifyTrackSelectionRequested (int trackIndex);
    void notifyPanelMouseMoved (const juce::MouseEvent& e);

    // Title bar layout, in pixels from the right end of the grip.
    const juce::StringArray& getTitleSegments() const noexcept { return titleSegments; }
    const juce::StringArray& getOptionLabels() const noexcept { return optionLabels; }
    const juce::Array<int>& getSegmentX() const noexcept { return segmentX; }
    const juce::Array<int>& getSegmentWidths() const noexcept { return segmentWidth; }
    const juce::Array<int>& getLabelX() const noexcept { return labelX; }
    const juce::Array<int>& getLabelWidths() const noexcept { return labelWidth; }
    bool isLabelHovered (int index) const noexcept { return labelHovered[index]; }

    juce::Button& getCloseButton() noexcept { return closeButton; }
    juce::Button& getDockMenuButton() noexcept { return dockMenuButton; }
    juce::Button& getMoveUpButton() noexcept { return moveUpButton; }
    juce::Button& getMoveDownButton() noexcept { return moveDownButton; }
    juce::Button& getVisibilityButton() noexcept { return visibilityButton; }
    juce::Component& getTitleArea() noexcept { return titleArea; }

    // The dock menu of the button (the commands 77, 78 and 79).
    static juce::PopupMenu createDockMenu();

    // Hover and label colour: c moved a third of the way to white.
    static juce::Colour hoverColourOf (juce::Colour c);

    Listener* listener = nullptr;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;
    void buttonClicked (juce::Button*) override;

private:
    void attach (DetachablePanelChild* child, bool owned);
    int getTitleBarY() const noexcept { return dockState == DockedTop ? getHeight() - titleBarHeight : 0; }
    juce::Font getTitleFont() const;
    void updateIcons();

    DockState dockState = DockedBottom;
    juce::Component titleArea;
    juce::DrawableButton closeButton { {}, juce::DrawableButton::ImageRaw };
    juce::DrawableButton dockMenuButton { {}, juce::DrawableButton::ImageRaw };
    juce::DrawableButton moveUpButton { {}, juce::DrawableButton::ImageRaw };
    juce::DrawableButton moveDownButton { {}, juce::DrawableButton::ImageRaw };
    juce::DrawableButton visibilityButton { {}, juce::DrawableButton::ImageRaw };
    std::unique_ptr<juce::ResizableBorderComponent> resizer;
    juce::Component::SafePointer<juce::Component> content;
    bool ownsContent = false;

    juce::StringArray titleSegments, optionLabels;
    juce::Array<int> segmentX, segmentWidth, labelX, labelWidth;
    juce::Array<bool> labelHovered;
    int lastMouseX = -1, lastMouseY = -1;
    TextLayoutCache titleTexts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetachablePanelComponent)
};
