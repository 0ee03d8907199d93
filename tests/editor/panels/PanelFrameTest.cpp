// The dockable panel frame: title layout, dock states, label clicks and
// activation, with the frame in a real window where events must travel the
// component tree.

#include "editor/panels/PanelTestSupport.h"

#include "panels/DetachablePanelComponent.h"
#include "panels/TrackPanelComponent.h"
#include "ui/ExtendedColourScheme.h"

#include <gtest/gtest.h>

#include <tuple>

namespace PanelFrameTest_cpp
{

namespace
{
struct FrameRecorder : public DetachablePanelComponent::Listener
{
    void panelDetachStateChanged (DetachablePanelComponent*) override { ++detachChanges; }
    void panelResized (DetachablePanelComponent*) override { ++resizes; }
    void panelActivated (DetachablePanelComponent*) override { ++activations; }
    void panelMoveRequested (DetachablePanelComponent*, int delta) override { moves.push_back (delta); }

    int detachChanges = 0, resizes = 0, activations = 0;
    std::vector<int> moves;
};

// A child with two option labels that lists the menus asked for, and a
// nested component to press on.
struct LabelledChild : public DetachablePanelChild
{
    LabelledChild() { addAndMakeVisible (inner); }

    juce::String getTitle() override { return "Title"; }
    juce::String getTitleTemplate() override { return "_: _ / _"; }
    juce::StringArray getOptionLabels() override { return { "First", "Second" }; }
    void showOptionMenu (int index, int x, int y) override { menus.push_back ({ index, x, y }); }
    bool hasVisibilityToggle() override { return true; }
    void panelAttached() override { ++attached; }
    void resized() override { inner.setBounds (getLocalBounds().reduced (10)); }

    struct Menu { int index, x, y; };
    std::vector<Menu> menus;
    int attached = 0;
    juce::Component inner;
};

// A frame that owns a LabelledChild and reports to a recorder.
struct FramedChild
{
    FramedChild()
    {
        frame.setOwnedContent (child);
        frame.listener = &recorder;
    }

    std::tuple<DetachablePanelComponent&, FrameRecorder&, LabelledChild*&> parts() { return { frame, recorder, child }; }

    DetachablePanelComponent frame;
    FrameRecorder recorder;
    LabelledChild* child = new LabelledChild();
};

juce::MouseEvent titleEvent (DetachablePanelComponent& frame, juce::Point<float> at)
{
    auto& title = frame.getTitleArea();
    return mouseAt (title, at - title.getPosition().toFloat(), at - title.getPosition().toFloat(), leftButton(), 1, &title);
}
}

TEST (PanelFrame, DefaultChild)
{
    DetachablePanelComponent frame;
    frame.setOwnedContent (new DetachablePanelChild());
    EXPECT_EQ (frame.getTitleSegments(), juce::StringArray ("Empty Panel"));
    EXPECT_EQ (frame.getHeight(), 200);
    EXPECT_FALSE (frame.getVisibilityButton().isVisible());
}

TEST (PanelFrame, LayoutOfTheDockStates)
{
    struct Case
    {
        DetachablePanelComponent::DockState state;
        int titleY;
        juce::Rectangle<int> child;
        bool moveButtons;
        int visibilityX;
        juce::Point<int> gripInside, gripOutside;   // pixels in and out of the grip mark
    };

    const Case cases[] = {
        { DetachablePanelComponent::DockedBottom, 0, { 0, 24, 500, 176 }, true, 380, { 8, 9 }, { 15, 14 } },
        { DetachablePanelComponent::DockedTop, 176, { 0, 0, 500, 176 }, true, 380, { 8, 176 + 14 }, { 15, 176 + 9 } },
        { DetachablePanelComponent::Detached, 0, { 0, 24, 500, 176 }, false, 428, { 12, 14 }, { 8, 9 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        FramedChild framed;
        auto [frame, recorder, child] = framed.parts();
        frame.setSize (500, 200);
        frame.setDockState (c.state);

        EXPECT_EQ (recorder.detachChanges, 1);
        EXPECT_GE (recorder.resizes, 1);
        EXPECT_EQ (frame.getTitleBarBounds(), juce::Rectangle<int> (0, c.titleY, 500, 24));
        EXPECT_EQ (child->getBounds(), c.child);
        EXPECT_EQ (frame.getCloseButton().getBounds(), juce::Rectangle<int> (476, c.titleY, 24, 24));
        EXPECT_EQ (frame.getDockMenuButton().getBounds(), juce::Rectangle<int> (452, c.titleY, 24, 24));
        EXPECT_EQ (frame.getMoveUpButton().isVisible(), c.moveButtons);
        EXPECT_EQ (frame.getMoveDownButton().isVisible(), c.moveButtons);
        EXPECT_TRUE (frame.getVisibilityButton().isVisible());
        EXPECT_EQ (frame.getVisibilityButton().getBounds(), juce::Rectangle<int> (c.visibilityX, c.titleY, 24, 24));
        EXPECT_EQ (frame.getTitleArea().getY(), c.titleY);

        // The grip: a triangle pointing down (bottom), up (top), or a dot.
        const auto image = paintToImage (frame);
        const auto face = ExtendedColourScheme::getDefault().getUIColour (ExtendedColourScheme::iconButtonFace);
        auto near = [&face] (juce::Colour p) { return std::abs (p.getRed() - face.getRed()) + std::abs (p.getGreen() - face.getGreen())
                                                      + std::abs (p.getBlue() - face.getBlue()) < 40; };
        EXPECT_TRUE (near (image.getPixelAt (c.gripInside.x, c.gripInside.y)));
        EXPECT_FALSE (near (image.getPixelAt (c.gripOutside.x, c.gripOutside.y)));

        // Move buttons: up is +1 at the bottom and -1 at the top.
        frame.buttonClicked (&frame.getMoveUpButton());
        frame.buttonClicked (&frame.getMoveDownButton());
        const int up = c.state == DetachablePanelComponent::DockedBottom ? 1 : -1;
        EXPECT_EQ (recorder.moves, (std::vector<int> { up, -up }));
    }
}

TEST (PanelFrame, LabelClickUsesTheLastMovePosition)
{
    FramedChild framed;
    auto [frame, recorder, child] = framed.parts();
    frame.setBounds (30, 40, 500, 200);
    EXPECT_EQ (child->attached, 1);

    const int firstX = frame.getLabelX()[0] + 24, secondX = frame.getLabelX()[1] + 24;

    // Hovering the second label lights it; the press lands on the first
    // label's place but opens the second label's menu.
    frame.mouseMove (titleEvent (frame, { (float) secondX + 2.0f, 12.0f }));
    EXPECT_TRUE (frame.isLabelHovered (1));
    EXPECT_FALSE (frame.isLabelHovered (0));

    frame.mouseDown (titleEvent (frame, { (float) firstX + 2.0f, 12.0f }));
    ASSERT_EQ (child->menus.size(), 1u);
    EXPECT_EQ (child->menus[0].index, 1);
    EXPECT_EQ (child->menus[0].x, frame.getScreenX() + secondX);
    EXPECT_EQ (child->menus[0].y, frame.getScreenY() + 24);
    EXPECT_FALSE (frame.isLabelHovered (1));
    EXPECT_EQ (recorder.activations, 1);

    // The stored position was cleared: a second press opens nothing.
    frame.mouseDown (titleEvent (frame, { (float) secondX + 2.0f, 12.0f }));
    EXPECT_EQ (child->menus.size(), 1u);
    EXPECT_EQ (recorder.activations, 2);

    // The visibility button flips the child's toggle.
    auto* guides = new TrackPanelComponent (nullptr);
    DetachablePanelComponent trackFrame;
    trackFrame.setOwnedContent (guides);
    EXPECT_FALSE (guides->getVisibility());
    trackFrame.buttonClicked (&trackFrame.getVisibilityButton());
    EXPECT_TRUE (guides->getVisibility());
}

TEST (PanelFrame, APressInTheChildActivatesTheFrame)
{
    juce::Component window;
    window.setOpaque (true);
    window.setBounds (50, 50, 500, 240);
    FramedChild framed;
    auto [frame, recorder, child] = framed.parts();
    frame.setBounds (0, 0, 500, 240);
    window.addAndMakeVisible (frame);
    window.addToDesktop (0);
    window.setVisible (true);
    lirenta::test::runMessageLoop (50);

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    // A real press travels the tree: it lands on the child's nested
    // component, and the frame hears it as a mouse listener.
    const auto inner = child->inner.getBounds().getCentre() + child->getPosition();
    ASSERT_EQ (window.getComponentAt (inner), &child->inner);

    auto send = [&] (juce::ModifierKeys mods)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inner.toFloat(), mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };

    send ({});
    send (leftButton());
    send ({});
    EXPECT_EQ (recorder.activations, 1);

    window.removeFromDesktop();
}

} // namespace PanelFrameTest_cpp
