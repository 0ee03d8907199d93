/*
 * Frames a DetachablePanelChild with a title bar and a ResizableBorderComponent, and reports what
 * happens to the frame to a listener. The child supplies a title template, option labels and a
 * default height. refreshTitleBar measures these into parallel arrays of positions and widths that
 * resized, paint, mouseMove and mouseDown all read, so it must run again whenever the child's text
 * or the font changes. The dock state decides which edge the resizer drags, where the content sits
 * against the title bar and whether the move buttons show. Clicks on the frame, its content or its
 * buttons activate it through the listener.
 */
#include "panels/DetachablePanelComponent.h"
#include "panels/PianoRollLook.h"
#include "pixels/SoftwareFills.h"
#include "ui/ApplicationServices.h"
#include "ui/ModalShow.h"

#include <cmath>

namespace
{
struct IconPath
{
    const char* data;
    bool shifted;   // drawn one unit lower in its 8 by 8 box
};

const IconPath closeIcon { "M1.41 0l-1.41 1.41.72.72 1.78 1.81-1.78 1.78-.72.69 1.41 1.44.72-.72 1.81-1.81 1.78 1.81.69.72 1.44-1.44-.72-.69-1.81-1.78 1.81-1.81.72-.72-1.44-1.41-.69.72-1.78 1.78-1.81-1.78-.72-.72z", false };
const IconPath dockMenuIcon { "M0 0v1h8v-1h-8zm4 3l-2 2h4l-2-2zm-4 3v2h8v-2h-8z", false };
const IconPath moveUpIcon { "M4 0l-4 4 1.5 1.5 2.5-2.5 2.5 2.5 1.5-1.5-4-4z", true };
const IconPath moveDownIcon { "M1.5 0l-1.5 1.5 4 4 4-4-1.5-1.5-2.5 2.5-2.5-2.5z", true };
const IconPath visibilityIcon { "M4.03 0c-2.53 0-4.03 3-4.03 3s1.5 3 4.03 3c2.47 0 3.97-3 3.97-3s-1.5-3-3.97-3zm-.03 1c1.11 0 2 .9 2 2 0 1.11-.89 2-2 2-1.1 0-2-.89-2-2 0-1.1.9-2 2-2zm0 1c-.55 0-1 .45-1 1s.45 1 1 1 1-.45 1-1c0-.1-.04-.19-.06-.28-.08.16-.24.28-.44.28-.28 0-.5-.22-.5-.5 0-.2.12-.36.28-.44-.09-.03-.18-.06-.28-.06z", true };

// The icon scaled into (8, 8, 8, 8) of a 24 by 24 image, filled with colour.
std::unique_ptr<juce::Drawable> createIcon (const IconPath& icon, juce::Colour colour)
{
    juce::Path path = juce::Drawable::parseSVGPath (icon.data);

    if (icon.shifted)
        path.applyTransform (juce::AffineTransform::translation (0.0f, 1.0f));

    // An empty path has no bounds to scale from, so it is left as it is. Otherwise it is
    // stretched, without keeping its proportions, to fill the 8 by 8 square at (8, 8), leaving a
    // margin of 8 on every side.
    if (! path.isEmpty())
        path.applyTransform (path.getTransformToScaleToFit ({ 8.0f, 8.0f, 8.0f, 8.0f }, false));

    auto shape = std::make_unique<juce::DrawablePath>();
    shape->setPath (path);
    shape->setFill (colour);

    // Content area and bounding box are both 0 to 24, so one unit of the drawable is one pixel of
    // a 24 by 24 icon.
    auto composite = std::make_unique<juce::DrawableComposite>();
    composite->addAndMakeVisible (shape.release());
    composite->setContentArea ({ 0.0f, 0.0f, 24.0f, 24.0f });
    composite->setBoundingBox (juce::Rectangle<float> (0.0f, 0.0f, 24.0f, 24.0f));
    return composite;
}

int ceilWidth (const juce::Font& font, const juce::String& text)
{
    // Rounded up to whole pixels, so a segment or label placed right after this text never starts
    // inside it.
    return (int) std::ceil (font.getStringWidthFloat (text));
}
}

juce::Colour DetachablePanelComponent::hoverColourOf (juce::Colour c)
{
    // Each channel moves about a third of the way toward 255, and alpha is kept: 255 stays 255,
    // and 0 gives a value near 85 because the cast truncates.
    auto channel = [] (juce::uint8 v) { return (juce::uint8) (int) (255.0f - (255.0f - (float) v) * 0.6666667f); };
    return juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
}

DetachablePanelComponent::DetachablePanelComponent()
{
    // The frame is both the component being resized and the resizer's bounds constrainer.
    resizer = std::make_unique<juce::ResizableBorderComponent> (this, this);
    // The resizer must already exist, because setDockState sets its border and then lays out the
    // buttons through resized.
    setDockState (DockedBottom);

    addAndMakeVisible (*resizer);

    for (auto* b : { &closeButton, &dockMenuButton, &moveUpButton, &moveDownButton })
        addAndMakeVisible (b);

    // Hidden until resized finds content that reports a visibility toggle.
    addChildComponent (visibilityButton);

    for (auto* b : { &closeButton, &dockMenuButton, &moveUpButton, &moveDownButton, &visibilityButton })
    {
        b->addListener (this);
        // Clicking an icon button leaves keyboard focus where it was.
        b->setWantsKeyboardFocus (false);
    }

    // The resizer covers the whole frame, so presses on it reach mouseDown and activate the panel.
    resizer->addMouseListener (this, true);
    updateIcons();
    setSize (100, 200);
}

DetachablePanelComponent::~DetachablePanelComponent()
{
    // A panel that outlives its frame no longer points at it.
    if (auto* panel = getContent())
        if (panel->container == this)
            panel->container = nullptr;

    if (auto* child = content.getComponent())
    {
        child->removeMouseListener (this);

        // Only content given through setOwnedContent is deleted here; content from setContent
        // stays with whoever passed it in.
        if (ownsContent)
        {
            removeChildComponent (child);
            delete child;
        }
    }

    titleArea.removeMouseListener (this);
    resizer.reset();
}

void DetachablePanelComponent::setContent (DetachablePanelChild* child)      { attach (child, false); }
void DetachablePanelComponent::setOwnedContent (DetachablePanelChild* child) { attach (child, true); }

void DetachablePanelComponent::attach (DetachablePanelChild* child, bool owned)
{
    jassert (child != nullptr);

    if (child == nullptr)
        return;

    content = child;
    ownsContent = owned;
    // container is set and the child added before panelAttached, so the child can already reach
    // its frame there.
    child->container = this;
    addAndMakeVisible (child);
    child->panelAttached();
    // Presses anywhere inside the content reach mouseDown, which activates the frame.
    child->addMouseListener (this, true);
    // Removing first leaves a single registration however many times a child is attached.
    titleArea.removeMouseListener (this);
    titleArea.addMouseListener (this, false);

    // The resizer and then each button are raised above the new child, so the content never covers
    // the title-bar controls.
    resizer->toFront (false);

    for (auto* b : { &closeButton, &dockMenuButton, &moveUpButton, &moveDownButton, &visibilityButton })
        b->toFront (false);

    // Position and width are kept; only the height comes from the child.
    setBounds (getX(), getY(), getWidth(), child->getDefaultHeight());
    addAndMakeVisible (titleArea);
    refreshTitleBar();
}

void DetachablePanelComponent::setDockState (DockState state)
{
    dockState = state;

    // The thickness is (top, left, bottom, right). Docked at the bottom, only the top edge drags;
    // docked at the top, only the bottom edge drags; detached, both edges drag, the bottom one 3
    // pixels thick.
    if (state == DockedBottom)
        resizer->setBorderThickness ({ titleBarHeight, 0, 0, 0 });
    else if (state == DockedTop)
        resizer->setBorderThickness ({ 0, 0, titleBarHeight, 0 });
    else
        resizer->setBorderThickness ({ titleBarHeight, 0, 3, 0 });

    moveUpButton.setVisible (state != Detached);
    moveDownButton.setVisible (state != Detached);

    // The listener hears of the change before the buttons and content are laid out again.
    if (listener != nullptr)
        listener->panelDetachStateChanged (this);

    resized();
}

juce::Rectangle<int> DetachablePanelComponent::getTitleBarBounds() const noexcept
{
    return { 0, getTitleBarY(), getWidth(), titleBarHeight };
}

juce::Font DetachablePanelComponent::getTitleFont() const
{
    // PianoRollLook is built from a non-const component reference, hence the cast in this const
    // method.
    return PianoRollLook (const_cast<DetachablePanelComponent&> (*this)).interfaceFont();
}

void DetachablePanelComponent::refreshTitleBar()
{
    titleSegments.clear();
    optionLabels.clear();
    segmentX.clearQuick();
    segmentWidth.clearQuick();
    labelX.clearQuick();
    labelWidth.clearQuick();
    labelHovered.clearQuick();

    if (auto* child = getContent())
    {
        const juce::Font font = getTitleFont();
        optionLabels = child->getOptionLabels();

        juce::String text = child->getTitleTemplate();
        const int blank = text.indexOfChar ('_');

        // Only the first "_" takes the title; each further "_" marks where an option label goes.
        if (blank >= 0)
            text = text.substring (0, blank) + child->getTitle() + text.substring (blank + 1);

        // For example, the template "_ (_)" with the title "Pitch" gives the text "Pitch (_)" and
        // the segments "Pitch (" and ")".
        if (text.isNotEmpty())
            titleSegments.addTokens (text, "_", {});

        for (auto& s : titleSegments)
            segmentWidth.add (ceilWidth (font, s));

        segmentX.add (0);

        for (int i = 0; i < optionLabels.size(); ++i)
        {
            // Label i follows segment i. Continuing the example with widths 40 for "Pitch (" and
            // 30 for the label: labelX[0] = 40 and segmentX[1] = 70. A label with no segment
            // before it starts at 0.
            const int x = i < segmentWidth.size() ? segmentX[i] + segmentWidth[i] : 0;
            labelX.add (x);
            labelWidth.add (ceilWidth (font, optionLabels[i]));
            segmentX.add (x + labelWidth[i]);
            labelHovered.add (false);
        }

        // segmentX keeps one entry per segment.
        segmentX.resize (juce::jmin (segmentX.size(), titleSegments.size()));
    }

    // resized sizes titleArea from the new segment positions.
    resized();
    repaint();
}

void DetachablePanelComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int yt = getTitleBarY();

    resizer->setBounds (0, 0, w, h);

    // The area runs from x = 0 across the dock marker (titleBarHeight wide) and all the text. In
    // the example, with ")" 5 wide and a title bar of 24, that is 70 + 5 + 24 = 99. Label hover
    // and clicks are tracked only inside this area.
    const int titleWidth = segmentX.isEmpty() ? 0 : segmentX.getLast() + segmentWidth[segmentX.size() - 1] + titleBarHeight;
    titleArea.setBounds (0, yt, juce::jmax (0, titleWidth), titleBarHeight);

    // The icon buttons are laid out in 24-pixel steps leftward from the right edge; the move
    // buttons are added only while docked, and the visibility button goes left of the last one
    // placed.
    closeButton.setBounds (w - 24, yt, 24, 24);
    dockMenuButton.setBounds (w - 48, yt, 24, 24);

    int leftmost = w - 48;

    if (dockState != Detached)
    {
        moveUpButton.setBounds (w - 72, yt, 24, 24);
        moveDownButton.setBounds (w - 96, yt, 24, 24);
        leftmost = w - 96;
    }

    if (auto* child = getContent())
    {
        visibilityButton.setVisible (child->hasVisibilityToggle());
        visibilityButton.setBounds (leftmost - 24, yt, 24, 24);

        // Docked at the top, the content sits above the title bar; otherwise it sits below it.
        if (dockState == DockedTop)
            child->setBounds (0, 0, w, h - titleBarHeight);
        else
            child->setBounds (0, titleBarHeight, w, h - titleBarHeight);
    }

    if (listener != nullptr)
        listener->panelResized (this);
}

void DetachablePanelComponent::paint (juce::Graphics& g)
{
    PianoRollLook look (*this);
    const int w = getWidth(), h = getHeight();
    const int yt = getTitleBarY();
    // Capped at the height, so a frame shorter than the title bar gets an empty body instead of a
    // negative one.
    const int m = juce::jmin (h, titleBarHeight);
    const juce::Colour background = look.colour (ExtendedColourScheme::parameterPanelBackground);

    // Both see-through in the usual schemes, over the whole width of the roll.
    g.setColour (background);
    fillRectBlended (g, { 0, yt, w, titleBarHeight });

    // The body uses 60% of the background's alpha; the cap keeps the value in a byte.
    g.setColour (background.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (background.getAlpha() * 0.6))));

    if (dockState == DockedTop)
        fillRectBlended (g, { 0, 0, w, h - m });
    else
        fillRectBlended (g, { 0, m, w, h - m });

    g.setColour (look.colour (ExtendedColourScheme::iconButtonFace));
    const float dy = (float) yt;

    // The dock marker is a dot when detached and a triangle otherwise, pointing down when docked
    // at the bottom and up when docked at the top.
    if (dockState == Detached)
    {
        g.fillEllipse (8.4f, 8.4f, 7.2f, 7.2f);
    }
    else
    {
        juce::Path triangle;

        if (dockState == DockedBottom)
            triangle.addTriangle (7.2f, 9.0f + dy, 12.0f, 15.0f + dy, 16.8f, 9.0f + dy);
        else
            triangle.addTriangle (7.2f, 15.0f + dy, 12.0f, 9.0f + dy, 16.8f, 15.0f + dy);

        g.fillPath (triangle);
    }

    if (! hasContent())
        return;

    g.setFont (getTitleFont());
    const juce::Colour hover = hoverColourOf (look.thumbColour());

    // Bounded by both arrays, since refreshTitleBar may keep fewer positions than segments.
    for (int i = 0; i < titleSegments.size() && i < segmentX.size(); ++i)
    {
        g.setColour (juce::Colours::white);
        // Every segment and label is shifted right by titleBarHeight, past the dock marker.
        titleTexts.drawText (g, titleSegments[i], { segmentX[i] + titleBarHeight, yt, juce::jmax (segmentWidth[i], 0), titleBarHeight },
                             juce::Justification::centredLeft);
    }

    for (int i = 0; i < optionLabels.size(); ++i)
    {
        g.setColour (labelHovered[i] ? hover : juce::Colours::white);
        titleTexts.drawText (g, optionLabels[i], { labelX[i] + titleBarHeight, yt, juce::jmax (labelWidth[i], 0), titleBarHeight },
                             juce::Justification::centredLeft);
    }
}

void DetachablePanelComponent::mouseMove (const juce::MouseEvent& e)
{
    // Hover is tracked only over titleArea, which covers all the labels.
    if (e.eventComponent != &titleArea)
        return;

    // Stored in frame coordinates, because mouseDown hit-tests with the last move position rather
    // than its own event.
    const auto p = e.getEventRelativeTo (this).getPosition();
    lastMouseX = p.x;
    lastMouseY = p.y;

    const int yt = getTitleBarY();
    bool changed = false;

    for (int i = 0; i < labelHovered.size(); ++i)
    {
        // The hit box is the label's drawn box: its width and the title bar's height, shifted past
        // the marker.
        const bool over = labelX[i] + titleBarHeight <= p.x && p.x < labelX[i] + titleBarHeight + juce::jmax (labelWidth[i], 0)
                          && yt <= p.y && p.y < yt + titleBarHeight;

        if (over != labelHovered[i])
        {
            labelHovered.set (i, over);
            changed = true;
        }
    }

    // Repaints only when some label's hover state flips.
    if (changed)
        repaint();
}

void DetachablePanelComponent::mouseExit (const juce::MouseEvent&)
{
    // Leaving any listened component clears every hover highlight.
    for (int i = 0; i < labelHovered.size(); ++i)
        labelHovered.set (i, false);

    repaint();
}

void DetachablePanelComponent::mouseDown (const juce::MouseEvent& e)
{
    // Any press in the frame, its content or the resizer activates the panel before anything else
    // happens.
    notifyPanelActivated();

    if (e.eventComponent != &titleArea)
        return;

    auto* child = getContent();

    if (child == nullptr)
        return;

    const int yt = getTitleBarY();

    for (int i = 0; i < labelHovered.size(); ++i)
    {
        if (labelX[i] + titleBarHeight <= lastMouseX && lastMouseX < labelX[i] + titleBarHeight + juce::jmax (labelWidth[i], 0)
            && yt <= lastMouseY && lastMouseY < yt + titleBarHeight)
        {
            // Resetting the stored position stops a second press without a move from reopening the
            // menu.
            lastMouseX = lastMouseY = -1;
            labelHovered.set (i, false);
            const auto screen = getScreenPosition();
            // The menu opens at the label's left edge, just below the title bar, in screen
            // coordinates.
            child->showOptionMenu (i, screen.x + labelX[i] + titleBarHeight, screen.y + yt + titleBarHeight);
            repaint();
            break;
        }
    }
}

void DetachablePanelComponent::lookAndFeelChanged()
{
    // Both the icon colours and the font used to measure the title may differ under the new look.
    updateIcons();
    refreshTitleBar();
}

void DetachablePanelComponent::updateIcons()
{
    PianoRollLook look (*this);
    const juce::Colour face = look.colour (ExtendedColourScheme::iconButtonFace);
    const juce::Colour hover = hoverColourOf (look.thumbColour());

    auto set = [&] (juce::DrawableButton& b, const IconPath& icon)
    {
        auto normal = createIcon (icon, face);
        auto over = createIcon (icon, hover);
        b.setImages (normal.get(), over.get());
    };

    set (closeButton, closeIcon);
    set (dockMenuButton, dockMenuIcon);
    set (moveUpButton, moveUpIcon);
    set (moveDownButton, moveDownIcon);
    set (visibilityButton, visibilityIcon);
}

juce::PopupMenu DetachablePanelComponent::createDockMenu()
{
    juce::PopupMenu menu;

    // Without application services, the menu comes back empty.
    if (auto* services = ApplicationServices::getInstance())
    {
        auto* commands = &services->getCommandManager();
        menu.addCommandItem (commands, detachPanelCommand);
        menu.addCommandItem (commands, dockPanelTopCommand);
        menu.addCommandItem (commands, dockPanelBottomCommand);
    }

    return menu;
}

void DetachablePanelComponent::buttonClicked (juce::Button* button)
{
    // The listener hears of this frame before any command or move that the button starts.
    notifyPanelActivated();

    if (button == &closeButton)
    {
        // true asks the command manager to run the command asynchronously, after this handler
        // returns.
        if (auto* services = ApplicationServices::getInstance())
            services->getCommandManager().invokeDirectly (closePanelCommand, true);
    }
    else if (button == &dockMenuButton)
    {
        const auto screen = dockMenuButton.getScreenPosition();
        // The menu opens just below the 24-pixel button.
        ModalShow::showMenu (createDockMenu(),
                             juce::PopupMenu::Options().withTargetScreenArea ({ screen.x, screen.y + 24, 1, 1 }));
    }
    else if (button == &moveUpButton || button == &moveDownButton)
    {
        if (listener != nullptr)
        {
            // For example, a frame docked at the top sends -1 for its move-up button and 1 for its
            // move-down button; a frame docked at the bottom sends the opposite.
            const int up = dockState == DockedBottom ? 1 : -1;
            listener->panelMoveRequested (this, button == &moveUpButton ? up : -up);
        }
    }
    else if (button == &visibilityButton)
    {
        if (auto* child = getContent())
            child->setVisibility (! child->getVisibility());
    }
}

void DetachablePanelComponent::notifyPanelActivated()
{
    // Like the two notifications below, this does nothing while no listener is set.
    if (listener != nullptr)
        listener->panelActivated (this);
}

void DetachablePanelComponent::notifyTrackSelectionRequested (int trackIndex)
{
    if (listener != nullptr)
        listener->trackSelectionRequested (trackIndex);
}

void DetachablePanelComponent::notifyPanelMouseMoved (const juce::MouseEvent& e)
{
    if (listener != nullptr)
        listener->panelMouseMoved (e);
}
